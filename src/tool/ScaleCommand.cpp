// pictra-tool scale IN[:PAGE] OUT WIDTHxHEIGHT [--type MIME] [--dither] [--threads N]
//   Scales a page of IN to WIDTH x HEIGHT pixels with the viewer's scaler (interpolating when
//   enlarging, area-averaging when shrinking, chosen by the widths) and writes it in OUT's type
//   (--type, or the type OUT's name gives). --dither reduces the result to the system palette by
//   error diffusion; --threads limits the worker threads (default: every CPU).
#include <cstdio>
#include <memory>
#include <string>

#include "Bitmap.h"
#include "ImageFiles.h"
#include "OS.h"
#include "Scaler.h"
#include "ToolCommand.h"
#include "ToolOptions.h"
#include "ToolSupport.h"

namespace
{

constexpr const char* kName = "pictra-tool scale";
constexpr int32 kMaxEdge = 1 << 24;

bool ParseSize(const std::string& text, int32* width, int32* height)
{
	size_t x = text.find_first_of("xX");
	return x != std::string::npos && ParseCount(text.substr(0, x), kMaxEdge, width) &&
	       ParseCount(text.substr(x + 1), kMaxEdge, height);
}

int RunScale(const ToolOptions& options)
{
	const std::vector<std::string>& args = options.Arguments();
	int32 width, height;
	if (!ParseSize(args[2], &width, &height)) {
		std::fprintf(stderr, "%s: bad size \"%s\" (WIDTHxHEIGHT, each from 1 to %d)\n", kName,
		             PrintableName(args[2]).c_str(), int(kMaxEdge));
		return kExitUsage;
	}
	ImageSource input;
	ImageTarget target;
	std::unique_ptr<BBitmap> source;
	int status = ParseImageSource(kName, args[0], &input);
	if (status == kExitSuccess)
		status = FindImageTarget(kName, args[1], options.Type(), &target);
	if (status == kExitSuccess)
		status = ReadImageFile(kName, input, &source);
	if (status != kExitSuccess)
		return status;
	if (source->ColorSpace() != B_RGB32 && source->ColorSpace() != B_RGBA32) {
		std::fprintf(stderr, "%s: %s: the scaler takes 32-bit images\n", kName,
		             PrintableName(input.path).c_str());
		return kExitFailure;
	}
	// The filters size their worker pool from the CPU count.
	if (options.Threads() > 0)
		kit_testing::SetCpuCount(options.Threads());
	Scaler scaler(source.get(), BRect(0, 0, float(width - 1), float(height - 1)), BMessenger(), 0,
	              options.Dither());
	scaler.Start(false);
	std::unique_ptr<BBitmap> result(scaler.DetachBitmap());
	if (!result) {
		std::fprintf(stderr, "%s: cannot make a %dx%d image: %s\n", kName, int(width), int(height),
		             StatusMessage(B_NO_MEMORY));
		return kExitFailure;
	}
	return WriteImageFile(kName, std::move(result), target);
}

const ToolCommand kScale("scale", "IN[:PAGE] OUT WIDTHxHEIGHT",
                         ToolOptions::kType | ToolOptions::kDither | ToolOptions::kThreads, 3, 3,
                         RunScale);

} // namespace
