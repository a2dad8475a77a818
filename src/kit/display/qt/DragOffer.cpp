/*
 * Turns one drag into data for receivers, doing the costly work as late as it can. The constructor
 * only looks up which types can be translated; Data translates or writes a file on the first ask
 * and answers later asks from fMade. An ask for the URI list goes through WriteFile, which calls
 * Data again for the image bytes, then saves them in a numbered folder under one process-wide
 * folder shared by all offers.
 */
#include "DragOffer.h"

#include <QDir>
#include <QMimeDatabase>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "DataIO.h"
#include "File.h"
#include "NodeInfo.h"
#include "TranslationUtils.h"
#include "TranslatorRoster.h"

namespace kit
{

const char* const kDragMessageType = "application/x-vnd.pictra-message";

namespace
{

constexpr const char* kUriList = "text/uri-list";
constexpr const char* kPng = "image/png";

// The process's private drag folder and the number of the next offer's folder in it.
std::mutex gFolderLock;
std::string gFolder;
int32 gNextFolder = 1;

// A new empty folder of its own for one offer's file, or "".
std::string NewOfferFolder()
{
	std::lock_guard<std::mutex> lock(gFolderLock);
	if (gFolder.empty()) {
		std::string pattern = QDir::tempPath().toStdString() + "/pictra-drag-XXXXXX";
		// mkdtemp replaces the X's in place, so afterwards pattern holds the real path.
		if (mkdtemp(pattern.data()) == nullptr)
			return std::string();
		gFolder = pattern;
	}
	std::error_code error;
	for (;;) {
		std::string folder = gFolder + "/" + std::to_string(gNextFolder++);
		// False without an error means the directory already exists, so the loop tries the next
		// number.
		if (std::filesystem::create_directory(folder, error))
			return folder;
		if (error)
			return std::string();
	}
}

} // namespace

bool EncodeSnapshot(const std::string& snapshot, const std::string& mime, std::string* data)
{
	if (snapshot.empty())
		return false;
	BMemoryIO source(snapshot.data(), snapshot.size());
	translation_format format;
	if (!BTranslationUtils::FindOutputFormat(&source, mime.c_str(), &format))
		return false;
	BMallocIO destination;
	if (BTranslatorRoster::Default()->Translate(&source, nullptr, nullptr, &destination,
	                                            format.type) != B_OK ||
	    destination.BufferLength() == 0)
		return false;
	data->assign(static_cast<const char*>(destination.Buffer()), destination.BufferLength());
	return true;
}

std::string ClipFileName(const std::string& clipName)
{
	std::string name;
	for (char c : clipName) {
		const auto byte = uint8(c);
		name += c == '/' || byte < 0x20 || byte == 0x7f ? '_' : c;
	}
	if (name.size() > 200) {
		// name[cut] is the first byte dropped. With a three-byte character at 199 to 201,
		// name[200] is a continuation byte, so cut steps back to 199 and the whole character goes.
		size_t cut = 200;
		// Not inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
		while (cut > 0 && (uint8(name[cut]) & 0xc0) == 0x80)
			cut--;
		name.resize(cut);
	}
	if (name.empty() || name == "." || name == "..")
		return "Clip";
	return name;
}

void RemoveDragFiles()
{
	std::lock_guard<std::mutex> lock(gFolderLock);
	if (gFolder.empty())
		return;
	// With an error code remove_all reports failure instead of throwing; the result is ignored and
	// the folder forgotten either way.
	std::error_code error;
	std::filesystem::remove_all(gFolder, error);
	gFolder.clear();
}

DragOffer::DragOffer(const DragParams& drag) : fDrag(drag)
{
	if (!fDrag.snapshot.empty()) {
		BMemoryIO source(fDrag.snapshot.data(), fDrag.snapshot.size());
		for (const std::string& type : fDrag.types) {
			// Skipping the URI list here also keeps it from becoming fFileType, which would make
			// WriteFile and Data call each other without end.
			if (type == kUriList || type == kDragMessageType ||
			    std::find(fFormats.begin(), fFormats.end(), type) != fFormats.end())
				continue;
			translation_format format;
			if (BTranslationUtils::FindOutputFormat(&source, type.c_str(), &format))
				fFormats.push_back(type);
		}
		if (!fFormats.empty()) {
			fFileType = std::find(fFormats.begin(), fFormats.end(), kPng) != fFormats.end()
			                ? std::string(kPng)
			                : fFormats.front();
			// Added after fFileType is chosen, so front() above can only be an image type.
			fFormats.push_back(kUriList);
		}
	}
	fFormats.push_back(kDragMessageType);
}

bool DragOffer::HasFormat(const std::string& mime) const
{
	return std::find(fFormats.begin(), fFormats.end(), mime) != fFormats.end();
}

bool DragOffer::Data(const std::string& mime, std::string* data)
{
	if (!HasFormat(mime))
		return false;
	auto made = fMade.find(mime);
	if (made != fMade.end()) {
		*data = made->second;
		return true;
	}
	std::string bytes;
	bool ok;
	if (mime == kDragMessageType) {
		bytes = fDrag.message;
		ok = true;
	} else if (mime == kUriList) {
		ok = WriteFile(&bytes);
	} else {
		ok = EncodeSnapshot(fDrag.snapshot, mime, &bytes);
	}
	if (!ok)
		return false;
	fMade[mime] = bytes;
	*data = bytes;
	return true;
}

bool DragOffer::WriteFile(std::string* uriList)
{
	std::string bytes;
	// Going through Data caches the image, so the file and a direct ask for that type give the
	// same bytes.
	if (fFileType.empty() || !Data(fFileType, &bytes))
		return false;
	std::string folder = NewOfferFolder();
	if (folder.empty())
		return false;
	QString suffix =
	    QMimeDatabase().mimeTypeForName(QString::fromStdString(fFileType)).preferredSuffix();
	std::string path = folder + "/" + ClipFileName(fDrag.clipName);
	if (!suffix.isEmpty())
		path += "." + suffix.toStdString();
	BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS);
	if (file.InitCheck() != B_OK)
		return false;
	// The signed comparison catches both a short write and a negative error code.
	if (file.Write(bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
		// No half-written file is ever named to a receiver, nor left behind.
		file.Unset();
		std::error_code error;
		std::filesystem::remove(path, error);
		return false;
	}
	BNodeInfo info(&file);
	// The type attribute is optional: if it can't be set, the file is still offered.
	if (info.InitCheck() == B_OK)
		info.SetType(fFileType.c_str());
	fFilePath = path;
	// Encoding escapes what a URL can't hold: "My clip.png" ends as "My%20clip.png".
	QByteArray url = QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded();
	uriList->assign(url.constData(), size_t(url.size()));
	*uriList += "\r\n";
	return true;
}

} // namespace kit
