// pictra-tool formats: every translator of the roster with its id, name, input MIME types and
// output formats.
#include <cstdio>

#include "ToolCommand.h"
#include "ToolOptions.h"
#include "ToolSupport.h"
#include "TranslatorRoster.h"

namespace
{

// Prints one line per translator, followed by indented lines for its input and output formats,
// with columns separated by tabs.
int RunFormats(const ToolOptions&)
{
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	translator_id* ids = nullptr;
	int32 count = 0;
	// On success the id array belongs to this function, which releases it with delete[] after the
	// loop.
	if (roster->GetAllTranslators(&ids, &count) != B_OK) {
		std::fprintf(stderr, "pictra-tool formats: no translators\n");
		return kExitFailure;
	}
	for (int32 i = 0; i < count; i++) {
		const char* name = nullptr;
		const char* info = nullptr;
		int32 version = 0;
		roster->GetTranslatorInfo(ids[i], &name, &info, &version);
		std::printf("%d\t%s\n", int(ids[i]), name);
		const translation_format* formats = nullptr;
		int32 n = 0;
		// A translator that cannot give its input list just gets no "in" lines; its output formats
		// are still tried. The lists are borrowed from the translator and not freed here.
		if (roster->GetInputFormats(ids[i], &formats, &n) == B_OK)
			for (int32 j = 0; j < n; j++)
				std::printf("\tin \t%s\t%s\t%s\n", TypeCodeText(formats[j].type).c_str(),
				            formats[j].MIME, formats[j].name);
		if (roster->GetOutputFormats(ids[i], &formats, &n) == B_OK)
			for (int32 j = 0; j < n; j++)
				std::printf("\tout\t%s\t%s\t%s\n", TypeCodeText(formats[j].type).c_str(),
				            formats[j].MIME, formats[j].name);
	}
	delete[] ids;
	return kExitSuccess;
}

// Takes no options and no arguments: both the minimum and the maximum are 0.
const ToolCommand kFormats("formats", "", 0, 0, 0, RunFormats);

} // namespace
