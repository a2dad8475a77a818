// pictra-tool transform IN[:PAGE] OUT OPERATION... [--type MIME]
//   Applies the image processor's operations to a page of IN, in the order given, and writes the
//   result in OUT's type (--type, or the type OUT's name gives). OPERATION is one of cw, ccw
//   (quarter turns), mirror-lr (swap left and right), mirror-tb (swap top and bottom) and invert
//   (the colour bytes; alpha is kept).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "ImageFiles.h"
#include "ImageProcessor.h"
#include "ToolCommand.h"
#include "ToolOptions.h"
#include "ToolSupport.h"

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

int RunTransform(const ToolOptions& options)
{
	const std::vector<std::string>& args = options.Arguments();
	std::vector<ImageProcessor::operation> operations;
	for (size_t i = 2; i < args.size(); i++) {
		ImageProcessor::operation op;
		if (!ParseOperation(args[i], &op)) {
			std::fprintf(stderr,
			             "%s: unknown operation \"%s\" (cw, ccw, mirror-lr, mirror-tb, invert)\n",
			             kName, PrintableName(args[i]).c_str());
			return kExitUsage;
		}
		operations.push_back(op);
	}
	ImageSource input;
	ImageTarget target;
	std::unique_ptr<BBitmap> image;
	int status = ParseImageSource(kName, args[0], &input);
	if (status == kExitSuccess)
		status = FindImageTarget(kName, args[1], options.Type(), &target);
	if (status == kExitSuccess)
		status = ReadImageFile(kName, input, &image);
	if (status != kExitSuccess)
		return status;
	for (size_t k = 0; k < operations.size(); k++) {
		ImageProcessor processor(operations[k], image.get(), BMessenger(), 0);
		processor.Start(false);
		std::unique_ptr<BBitmap> result(processor.DetachBitmap());
		if (!result) {
			std::fprintf(stderr,
			             "%s: %s: cannot apply \"%s\" (unsupported layout or out of memory)\n",
			             kName, PrintableName(input.path).c_str(), args[2 + k].c_str());
			return kExitFailure;
		}
		image = std::move(result);
	}
	return WriteImageFile(kName, std::move(image), target);
}

const ToolCommand kTransform("transform", "IN[:PAGE] OUT (cw|ccw|mirror-lr|mirror-tb|invert)...",
                             ToolOptions::kType, 3, ToolCommand::kAnyNumber, RunTransform);

} // namespace
