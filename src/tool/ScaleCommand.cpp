// pictra-tool scale IN OUT WIDTHxHEIGHT [--dither] [--threads N] [--type MIME]
//   Scales page 1 of IN to WIDTH x HEIGHT pixels with the viewer's scaler (interpolating when
//   enlarging, area-averaging when shrinking, chosen by the widths) and writes it with the
//   translator for OUT's type (--type, or OUT's extension). --dither reduces the result to the
//   system palette by error diffusion; --threads limits the worker threads (default: every CPU).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "ImageFiles.h"
#include "OS.h"
#include "Scaler.h"
#include "ToolCommand.h"

namespace
{

constexpr const char* kName = "pictra-tool scale";
constexpr int32 kMaxEdge = 1 << 24;

bool ParseCount(const std::string& text, int32 max, int32* value)
{
	if (text.empty() || text.size() > 9 ||
	    text.find_first_not_of("0123456789") != std::string::npos)
		return false;
	long v = std::strtol(text.c_str(), nullptr, 10);
	if (v < 1 || v > max)
		return false;
	*value = int32(v);
	return true;
}

bool ParseSize(const std::string& text, int32* width, int32* height)
{
	size_t x = text.find_first_of("xX");
	return x != std::string::npos && ParseCount(text.substr(0, x), kMaxEdge, width) &&
	       ParseCount(text.substr(x + 1), kMaxEdge, height);
}

int Usage()
{
	std::fprintf(stderr, "usage: %s IN OUT WIDTHxHEIGHT [--dither] [--threads N] [--type MIME]\n",
	             kName);
	return 2;
}

int RunScale(const std::vector<std::string>& args)
{
	std::vector<std::string> positional;
	bool dither = false;
	int32 threads = 0;
	std::string mime;
	for (size_t i = 0; i < args.size(); i++) {
		if (args[i] == "--dither") {
			dither = true;
		} else if (args[i] == "--threads") {
			if (i + 1 >= args.size() || !ParseCount(args[i + 1], 4096, &threads)) {
				std::fprintf(stderr, "%s: --threads needs a number from 1 to 4096\n", kName);
				return 2;
			}
			i++;
		} else if (args[i] == "--type") {
			if (i + 1 >= args.size())
				return Usage();
			mime = args[++i];
		} else {
			positional.push_back(args[i]);
		}
	}
	if (positional.size() != 3)
		return Usage();
	int32 width, height;
	if (!ParseSize(positional[2], &width, &height)) {
		std::fprintf(stderr, "%s: bad size \"%s\" (WIDTHxHEIGHT, each from 1 to %d)\n", kName,
		             positional[2].c_str(), int(kMaxEdge));
		return 2;
	}

	std::unique_ptr<BBitmap> source = ReadImageFile(kName, positional[0]);
	if (!source)
		return 1;
	if (source->ColorSpace() != B_RGB32 && source->ColorSpace() != B_RGBA32) {
		std::fprintf(stderr, "%s: %s: the scaler takes 32-bit images\n", kName,
		             positional[0].c_str());
		return 1;
	}
	// The filters size their worker pool from the CPU count.
	if (threads > 0)
		kit_testing::SetCpuCount(threads);
	Scaler scaler(source.get(), BRect(0, 0, float(width - 1), float(height - 1)), BMessenger(), 0,
	              dither);
	scaler.Start(false);
	std::unique_ptr<BBitmap> result(scaler.DetachBitmap());
	if (!result) {
		std::fprintf(stderr, "%s: cannot make a %dx%d image (out of memory)\n", kName, int(width),
		             int(height));
		return 1;
	}
	return WriteImageFile(kName, std::move(result), positional[1], mime);
}

const ToolCommand kScale("scale", "IN OUT WIDTHxHEIGHT [--dither] [--threads N] [--type MIME]",
                         RunScale);

} // namespace
