// pictra-tool identify FILE...: for each file the translator, format name, size, colour space
// and page count, read from the headers without decoding. Exit status 1 when some file is not
// accepted by any translator (or cannot be read).
#include <cstdio>

#include "File.h"
#include "Message.h"
#include "RosterAccess.h"
#include "ToolCommand.h"
#include "ToolSupport.h"
#include "TranslatorRoster.h"
#include "translators/Translator.h"

namespace
{

int RunIdentify(const std::vector<std::string>& args)
{
	if (args.empty()) {
		std::fprintf(stderr, "pictra-tool identify: give at least one file\n");
		return 2;
	}
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	int result = 0;
	for (const std::string& path : args) {
		BFile file(path.c_str(), B_READ_ONLY);
		if (file.InitCheck() != B_OK) {
			std::fprintf(stderr, "%s: cannot open: %s\n", path.c_str(),
			             StatusText(file.InitCheck()).c_str());
			result = 1;
			continue;
		}
		BMessage extension;
		extension.AddInt32(B_TRANSLATOR_EXT_DOCUMENT_INDEX, 1);
		translator_info info{};
		image_description description{};
		status_t status =
		    kit::RosterAccess::Describe(roster, &file, &extension, &info, &description);
		if (status != B_OK) {
			std::fprintf(stderr, "%s: %s\n", path.c_str(), StatusText(status).c_str());
			result = 1;
			continue;
		}
		const char* translator = "?";
		roster->GetTranslatorInfo(info.translator, &translator, nullptr, nullptr);
		std::string pages = description.pageCount > 0 ? std::to_string(description.pageCount) : "?";
		std::printf("%s: translator %d (%s), %s, %dx%d, %s, %s page%s\n", path.c_str(),
		            int(info.translator), translator, info.name, int(description.width),
		            int(description.height), ColorSpaceName(description.space), pages.c_str(),
		            description.pageCount == 1 ? "" : "s");
	}
	return result;
}

const ToolCommand kIdentify("identify", "FILE...", RunIdentify);

} // namespace
