// DragOffer: what a drag (DragParams) offers to receivers in other programs, and the data each
// is given, made only when it is asked for, from the snapshot the drag's source gave when the
// drag began. This is how the source's answer to B_COPY_TARGET reaches a desktop whose receivers
// take the data while the drop happens:
// - an image type of "be:types" is the answer "in a message": the snapshot translated into that
//   type, by the translator the source would use (of those offering exactly that MIME type, the
//   last in roster order);
// - text/uri-list is the answer "to a file": a file named after "be:clip_name" (with the type's
//   suffix) in a folder of its own inside the process's private drag folder, written in PNG,
//   or in the first offered image type when PNG is not offered; the list names that one file;
// - kDragMessageType, the dragged message flattened, for drops on other kit programs.
//
// Formats(): the drag's types that a translator writes from the snapshot, once each and in the
// drag's order, then text/uri-list, then kDragMessageType; without a snapshot only
// kDragMessageType. A type no translator writes (B_FILE_MIME_TYPE) is not offered: a receiver
// that took it would get nothing.
//
// Invariants: each format is made at most once and later asks get the same bytes (the file is
// written once; every list names the same file). The private folder (mode 0700, in the temporary
// folder) is made on first need and removed with every file in it by RemoveDragFiles, which the
// display server calls when the program ends. Not thread-safe: one thread uses an offer (the Qt
// server's main thread; a test's driver); the private folder itself is guarded.
//
// The header names no Qt type, so the headless test server uses offers too.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "DisplayServer.h"

namespace kit
{

// The MIME type of a flattened BMessage between kit programs: drags and the clipboard.
extern const char* const kDragMessageType;

class DragOffer
{
public:
	explicit DragOffer(const DragParams& drag);

	const DragParams& Params() const { return fDrag; }
	const std::vector<std::string>& Formats() const { return fFormats; }
	bool HasFormat(const std::string& mime) const;
	// The data for `mime`; false when it is not offered or cannot be made (then nothing is
	// written and the next ask tries again).
	bool Data(const std::string& mime, std::string* data);
	// The file text/uri-list names once it was asked for ("" before or when it failed).
	const std::string& FilePath() const { return fFilePath; }

private:
	bool Encode(const std::string& mime, std::string* data);
	bool WriteFile(std::string* uriList);

	DragParams fDrag;
	std::vector<std::string> fFormats;
	std::string fFileType; // the type of the file text/uri-list names, "" without one
	std::string fFilePath;
	std::map<std::string, std::string> fMade;
};

// The translated snapshot (a raw bitmap stream) in `mime`, with the translator a source picks for
// it; false when no translator offers that type or the translation fails.
bool EncodeSnapshot(const std::string& snapshot, const std::string& mime, std::string* data);
// A file name made from a clip name: no '/', no control characters, not "." or "..", at most
// 200 bytes (cut at a character boundary); "Clip" when nothing is left.
std::string ClipFileName(const std::string& clipName);
// Removes the private drag folder and everything in it (the program's end); a later drag makes a
// new one.
void RemoveDragFiles();

} // namespace kit
