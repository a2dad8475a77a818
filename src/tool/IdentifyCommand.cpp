// pictra-tool identify FILE[:PAGE]...: for each file the translator, format name, size, colour
// space (in words), page count ("10000+" past the page cap) and colour profile, read from the
// headers without decoding (of page 1, or of the page given). One line per file; every file is
// tried, and the exit status is the worst of them: 1 when some file cannot be read or no translator
// accepts it, 2 for a bad page number.
#include <algorithm>
#include <cstdio>

#include "ImageFiles.h"
#include "ToolCommand.h"
#include "ToolOptions.h"
#include "ToolSupport.h"
#include "TranslatorRoster.h"

namespace
{

constexpr const char* kName = "pictra-tool identify";

int RunIdentify(const ToolOptions& options)
{
	int result = kExitSuccess;
	for (const std::string& argument : options.Arguments()) {
		ImageSource source;
		translator_info info{};
		image_description description{};
		int status = ParseImageSource(kName, argument, &source);
		if (status == kExitSuccess)
			status = DescribeImageFile(kName, source, &info, &description);
		if (status != kExitSuccess) {
			result = std::max(result, status);
			continue;
		}
		const char* translator = "?";
		BTranslatorRoster::Default()->GetTranslatorInfo(info.translator, &translator, nullptr,
		                                                nullptr);
		// Past the page cap the count is the cap, shown as "10000+".
		std::string pages = description.pageCount > 0 ? std::to_string(description.pageCount) : "?";
		if (description.morePages)
			pages += "+";
		// The colour profile the file declares, when it declares one.
		const std::string profile = description.profile[0] != '\0'
		                                ? std::string(", profile \"") + description.profile + "\""
		                                : std::string();
		std::printf("%s: translator %d (%s), %s, %dx%d, %s, %s page%s%s\n",
		            PrintableName(argument).c_str(), int(info.translator), translator, info.name,
		            int(description.width), int(description.height),
		            ColorSpaceName(description.space), pages.c_str(),
		            description.pageCount == 1 ? "" : "s", profile.c_str());
	}
	return result;
}

const ToolCommand kIdentify("identify", "FILE[:PAGE]...", 0, 1, ToolCommand::kAnyNumber,
                            RunIdentify);

} // namespace
