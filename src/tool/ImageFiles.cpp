#include "ImageFiles.h"

#include <QMimeDatabase>
#include <QString>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "BitmapStream.h"
#include "File.h"
#include "ToolSupport.h"
#include "TranslationUtils.h"
#include "TranslatorRoster.h"

namespace
{

// The translator output whose MIME type is `mime`, or the type the extension of `path` names
// (aliases count: image/x-bmp and image/bmp are one type).
bool FindOutput(const std::string& path, const std::string& mime, translation_item* found)
{
	QMimeDatabase database;
	QMimeType wanted = mime.empty() ? database.mimeTypeForFile(QString::fromStdString(path),
	                                                           QMimeDatabase::MatchExtension)
	                                : database.mimeTypeForName(QString::fromStdString(mime));
	std::vector<translation_item> items;
	BTranslationUtils::GetTranslationItems(&items, B_TRANSLATOR_BITMAP, nullptr);
	for (const translation_item& item : items) {
		if (item.type == B_TRANSLATOR_BITMAP && mime != item.MIME)
			continue; // the raw bitmap stream only when asked for by name
		QMimeType type = database.mimeTypeForName(QString::fromLatin1(item.MIME));
		if (mime == item.MIME || (wanted.isValid() && !wanted.isDefault() && type == wanted)) {
			*found = item;
			return true;
		}
	}
	return false;
}

} // namespace

std::unique_ptr<BBitmap> ReadImageFile(const char* command, const std::string& path)
{
	BFile in(path.c_str(), B_READ_ONLY);
	if (in.InitCheck() != B_OK) {
		std::fprintf(stderr, "%s: cannot open %s: %s\n", command, path.c_str(),
		             StatusText(in.InitCheck()).c_str());
		return nullptr;
	}
	std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap(&in));
	if (!bitmap || !bitmap->IsValid()) {
		std::fprintf(stderr, "%s: %s: no translator reads this file, or it is damaged\n", command,
		             path.c_str());
		return nullptr;
	}
	return bitmap;
}

int WriteImageFile(const char* command, std::unique_ptr<BBitmap> bitmap, const std::string& path,
                   const std::string& mime)
{
	translation_item target{};
	if (!FindOutput(path, mime, &target)) {
		std::fprintf(stderr, "%s: no translator writes %s (see pictra-tool formats)\n", command,
		             mime.empty() ? ("files named " + path).c_str() : ("\"" + mime + "\"").c_str());
		return 2;
	}
	status_t status;
	{
		BFile out(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
		status = out.InitCheck();
		if (status == B_OK) {
			BBitmapStream source(bitmap.release());
			status = BTranslatorRoster::Default()->Translate(target.translator, &source, nullptr,
			                                                 &out, target.type);
		} else {
			std::fprintf(stderr, "%s: cannot create %s: %s\n", command, path.c_str(),
			             StatusText(status).c_str());
			return 1;
		}
	}
	if (status != B_OK) {
		unlink(path.c_str());
		std::fprintf(stderr, "%s: writing %s failed: %s\n", command, path.c_str(),
		             StatusText(status).c_str());
		return 1;
	}
	return 0;
}
