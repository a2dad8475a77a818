// pictra-tool transform IN OUT OPERATION... [--type MIME]
//   Applies the image processor's operations to page 1 of IN, in the order given, and writes the
//   result with the translator for OUT's type (--type, or OUT's extension). OPERATION is one of
//   cw, ccw (quarter turns), mirror-lr (swap left and right), mirror-tb (swap top and bottom)
//   and invert (the colour bytes; alpha is kept).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "ImageFiles.h"
#include "ImageProcessor.h"
#include "ToolCommand.h"

namespace
{

constexpr const char* kName = "pictra-tool transform";

bool ParseOperation(const std::string& name, ImageProcessor::operation* op)
{
	static const struct {
		const char* name;
		ImageProcessor::operation op;
	} kOperations[] = {
	    {"cw", ImageProcessor::kOpRotateCW},
	    {"ccw", ImageProcessor::kOpRotateCCW},
	    {"mirror-lr", ImageProcessor::kOpMirrorLeftRight},
	    {"mirror-tb", ImageProcessor::kOpMirrorTopBottom},
	    {"invert", ImageProcessor::kOpInvert},
	};
	for (const auto& entry : kOperations) {
		if (name == entry.name) {
			*op = entry.op;
			return true;
		}
	}
	return false;
}

int Usage()
{
	std::fprintf(stderr, "usage: %s IN OUT (cw|ccw|mirror-lr|mirror-tb|invert)... [--type MIME]\n",
	             kName);
	return 2;
}

int RunTransform(const std::vector<std::string>& args)
{
	std::vector<std::string> positional;
	std::string mime;
	for (size_t i = 0; i < args.size(); i++) {
		if (args[i] == "--type") {
			if (i + 1 >= args.size())
				return Usage();
			mime = args[++i];
		} else {
			positional.push_back(args[i]);
		}
	}
	if (positional.size() < 3)
		return Usage();
	std::vector<ImageProcessor::operation> operations;
	for (size_t i = 2; i < positional.size(); i++) {
		ImageProcessor::operation op;
		if (!ParseOperation(positional[i], &op)) {
			std::fprintf(stderr, "%s: unknown operation \"%s\"\n", kName, positional[i].c_str());
			return Usage();
		}
		operations.push_back(op);
	}

	std::unique_ptr<BBitmap> image = ReadImageFile(kName, positional[0]);
	if (!image)
		return 1;
	for (size_t k = 0; k < operations.size(); k++) {
		ImageProcessor processor(operations[k], image.get(), BMessenger(), 0);
		processor.Start(false);
		std::unique_ptr<BBitmap> result(processor.DetachBitmap());
		if (!result) {
			std::fprintf(stderr,
			             "%s: %s: cannot apply \"%s\" (unsupported layout or out of memory)\n",
			             kName, positional[0].c_str(), positional[2 + k].c_str());
			return 1;
		}
		image = std::move(result);
	}
	return WriteImageFile(kName, std::move(image), positional[1], mime);
}

const ToolCommand kTransform("transform",
                             "IN OUT (cw|ccw|mirror-lr|mirror-tb|invert)... [--type MIME]",
                             RunTransform);

} // namespace
