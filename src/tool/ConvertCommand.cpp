// pictra-tool convert IN[:PAGE] OUT [--type MIME]
//   Decodes a page of IN and writes it in OUT's type (--type, or the type OUT's name gives).
//   OUT.pam (or --type image/x-portable-arbitrarymap) writes the decoded pixels as RGBA PAM.
#include "ImageFiles.h"
#include "ToolCommand.h"
#include "ToolOptions.h"
#include "ToolSupport.h"

namespace
{

constexpr const char* kName = "pictra-tool convert";

int RunConvert(const ToolOptions& options)
{
	const std::vector<std::string>& args = options.Arguments();
	ImageSource source;
	ImageTarget target;
	std::unique_ptr<BBitmap> bitmap;
	int status = ParseImageSource(kName, args[0], &source);
	if (status == kExitSuccess)
		status = FindImageTarget(kName, args[1], options.Type(), &target);
	if (status == kExitSuccess)
		status = ReadImageFile(kName, source, &bitmap);
	if (status == kExitSuccess)
		status = WriteImageFile(kName, std::move(bitmap), target);
	return status;
}

const ToolCommand kConvert("convert", "IN[:PAGE] OUT", ToolOptions::kType, 2, 2, RunConvert);

} // namespace
