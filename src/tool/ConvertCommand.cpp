// pictra-tool convert IN[:PAGE] OUT --type MIME   decode a page, encode it with the translator
//                                                 that writes MIME
// pictra-tool convert IN[:PAGE] OUT.pam           write the decoded pixels as a PAM file
//                                                 (TUPLTYPE RGB_ALPHA; B_RGB32 gets alpha 255)
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Bitmap.h"
#include "BitmapStream.h"
#include "File.h"
#include "Message.h"
#include "ToolCommand.h"
#include "ToolSupport.h"
#include "TranslationUtils.h"
#include "TranslatorRoster.h"

namespace
{

constexpr const char* kName = "pictra-tool convert";

bool EndsWith(const std::string& s, const char* suffix)
{
	const size_t n = std::strlen(suffix);
	return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Splits "path:PAGE" when the suffix is a page number and "path" is the file (a file whose
// own name ends in ":digits" is taken whole).
bool SplitPage(const std::string& arg, std::string* path, int32* page)
{
	*path = arg;
	*page = 1;
	const size_t colon = arg.rfind(':');
	if (colon == std::string::npos || colon + 1 >= arg.size())
		return true;
	const std::string digits = arg.substr(colon + 1);
	if (digits.find_first_not_of("0123456789") != std::string::npos)
		return true;
	struct stat st;
	if (stat(arg.c_str(), &st) == 0)
		return true;
	if (digits.size() > 9)
		return false;
	*path = arg.substr(0, colon);
	*page = int32(std::stol(digits));
	return *page >= 1;
}

status_t WritePAM(const BBitmap* bitmap, BPositionIO* out)
{
	std::unique_ptr<BBitmap> converted;
	if (bitmap->ColorSpace() != B_RGB32 && bitmap->ColorSpace() != B_RGBA32) {
		converted = std::make_unique<BBitmap>(bitmap->Bounds(), 0, B_RGBA32);
		if (converted->InitCheck() != B_OK || converted->ImportBits(bitmap) != B_OK)
			return B_NO_MEMORY;
		bitmap = converted.get();
	}
	const bool alpha = bitmap->ColorSpace() == B_RGBA32;
	char header[160];
	const int length =
	    std::snprintf(header, sizeof(header),
	                  "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
	                  int(bitmap->Width()), int(bitmap->Height()));
	status_t status = out->WriteExactly(header, size_t(length));
	std::vector<uint8> row(size_t(bitmap->Width()) * 4);
	for (int32 y = 0; y < bitmap->Height() && status == B_OK; y++) {
		const uint8* in =
		    static_cast<const uint8*>(bitmap->Bits()) + size_t(y) * size_t(bitmap->BytesPerRow());
		for (int32 x = 0; x < bitmap->Width(); x++, in += 4) {
			row[size_t(x) * 4 + 0] = in[2];
			row[size_t(x) * 4 + 1] = in[1];
			row[size_t(x) * 4 + 2] = in[0];
			row[size_t(x) * 4 + 3] = alpha ? in[3] : 255;
		}
		status = out->WriteExactly(row.data(), row.size());
	}
	return status;
}

int RunConvert(const std::vector<std::string>& args)
{
	std::vector<std::string> positional;
	std::string mime;
	for (size_t i = 0; i < args.size(); i++) {
		if (args[i] == "--type") {
			if (i + 1 >= args.size()) {
				std::fprintf(stderr, "%s: --type needs a MIME type\n", kName);
				return 2;
			}
			mime = args[++i];
		} else if (args[i].rfind("--type=", 0) == 0) {
			mime = args[i].substr(7);
		} else {
			positional.push_back(args[i]);
		}
	}
	if (positional.size() != 2) {
		std::fprintf(stderr, "usage: %s IN[:PAGE] OUT --type MIME | %s IN[:PAGE] OUT.pam\n", kName,
		             kName);
		return 2;
	}
	const std::string& outPath = positional[1];
	const bool pam = mime.empty() && EndsWith(outPath, ".pam");
	if (mime.empty() && !pam) {
		std::fprintf(stderr, "%s: give --type MIME, or an output name ending in .pam\n", kName);
		return 2;
	}
	std::string inPath;
	int32 page = 1;
	if (!SplitPage(positional[0], &inPath, &page)) {
		std::fprintf(stderr, "%s: bad page number in \"%s\"\n", kName, positional[0].c_str());
		return 2;
	}

	BTranslatorRoster* roster = BTranslatorRoster::Default();
	translation_item target{};
	if (!pam) {
		std::vector<translation_item> items;
		BTranslationUtils::GetTranslationItems(&items, B_TRANSLATOR_BITMAP, roster);
		bool found = false;
		for (const translation_item& item : items)
			if (!found && mime == item.MIME) {
				target = item;
				found = true;
			}
		if (!found) {
			std::fprintf(stderr, "%s: no translator writes \"%s\" (see pictra-tool formats)\n",
			             kName, mime.c_str());
			return 2;
		}
	}

	BFile in(inPath.c_str(), B_READ_ONLY);
	if (in.InitCheck() != B_OK) {
		std::fprintf(stderr, "%s: cannot open %s: %s\n", kName, inPath.c_str(),
		             StatusText(in.InitCheck()).c_str());
		return 1;
	}
	BMessage extension;
	extension.AddInt32(B_TRANSLATOR_EXT_DOCUMENT_INDEX, page);
	translator_info info{};
	status_t status = roster->Identify(&in, &extension, &info, 0, nullptr, B_TRANSLATOR_BITMAP);
	if (status != B_OK) {
		std::fprintf(stderr, "%s: %s: %s\n", kName, inPath.c_str(),
		             page > 1 ? "no such page, or no translator reads this file"
		                      : StatusText(status).c_str());
		return 1;
	}
	BBitmapStream decoded;
	status = roster->Translate(&in, &info, &extension, &decoded, B_TRANSLATOR_BITMAP);
	BBitmap* raw = nullptr;
	if (status != B_OK || decoded.DetachBitmap(&raw) != B_OK) {
		std::fprintf(stderr, "%s: %s: cannot decode: %s\n", kName, inPath.c_str(),
		             StatusText(status != B_OK ? status : B_ERROR).c_str());
		return 1;
	}
	std::unique_ptr<BBitmap> bitmap(raw);

	BFile out(outPath.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
	if (out.InitCheck() != B_OK) {
		std::fprintf(stderr, "%s: cannot create %s: %s\n", kName, outPath.c_str(),
		             StatusText(out.InitCheck()).c_str());
		return 1;
	}
	if (pam) {
		status = WritePAM(bitmap.get(), &out);
	} else {
		BBitmapStream source(bitmap.release());
		status = roster->Translate(target.translator, &source, nullptr, &out, target.type);
	}
	if (status != B_OK) {
		std::fprintf(stderr, "%s: writing %s failed: %s\n", kName, outPath.c_str(),
		             StatusText(status).c_str());
		return 1;
	}
	return 0;
}

const ToolCommand kConvert("convert", "IN[:PAGE] OUT (--type MIME | OUT.pam)", RunConvert);

} // namespace
