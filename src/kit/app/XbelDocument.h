// XbelDocument: the desktop's shared record of recently used files (recently-used.xbel, an XBEL
// file in the freedesktop desktop-bookmark layout that GTK and KDE read and write), held whole so
// that it can be changed and written back without losing anything another application put there.
//
// SetTo parses the file into a tree of every element, attribute, namespace declaration, text,
// CDATA section, comment and processing instruction, and Flatten writes that tree back: what this
// class does not change keeps its meaning exactly (elements, attributes and their order, prefixes,
// white space inside the root; an element's namespace declarations are written before its
// attributes, and the file comes back as UTF-8). Only the <bookmark> children of the <xbel> root
// are read as recent files; folders and everything else are kept and ignored. Bookmarks whose href
// is not a local file:// URI are kept and never returned.
//
// An application is named in a bookmark by the `name` of a <bookmark:application> element in the
// bookmark's freedesktop metadata; that element's `modified` time is when the application last
// used the file. Record updates the bookmark of a file in place or adds one at the end of the
// root; the time stamps it writes for one application strictly increase, so the newest record is
// never ambiguous. Trim drops an application's oldest records beyond a cap: a bookmark naming no
// other application goes; from a shared one only that application's element is removed.
//
// A file that does not parse, is nested deeper than kMaxDepth or has no <xbel> root is B_BAD_DATA
// and leaves the document empty. A file that would not be written back exactly as it was read is
// read but is not rewritable (IsRewritable false, Flatten refuses with B_NOT_ALLOWED): one with a
// document type declaration (its entities could not be reproduced), and any other whose tree,
// written and read again, would differ (checked when it is first asked, so that a document only
// read costs one parse). Elements added to a
// rewritable document are named only with prefixes the reader takes in names, so it stays
// rewritable. Flatten also checks that what it produces parses, and fails with B_BAD_DATA rather
// than hand out anything that would not read back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "SupportDefs.h"

class XbelDocument
{
public:
	struct RecentFile {
		std::string path;     // the local file, percent-decoded from the bookmark's href
		std::string mimeType; // empty when the bookmark names none
		bigtime_t time;       // microseconds since the epoch; 0 when the file gives none
	};

	static constexpr int kMaxDepth = 64;

	// An empty record, as a missing file is.
	XbelDocument();
	~XbelDocument();

	status_t SetTo(const char* data, size_t size);
	// Whether Flatten may write the document (the round trip is checked at the first call).
	bool IsRewritable() const;

	// The files used by `application` (by any application when NULL), newest first, each file
	// once; `time` is that application's latest use (the latest use of all when NULL).
	std::vector<RecentFile> RecentFiles(const char* application) const;

	// Records that `application`, run by the command `exec`, used the local file `path` of type
	// `mimeType` at `now` (or just after its previous record, whichever is later).
	void Record(const std::string& path, const char* mimeType, const char* application,
	            const char* exec, bigtime_t now);
	// Keeps the `maxCount` newest records of `application`.
	void Trim(const char* application, size_t maxCount);

	// The document as UTF-8 XML.
	status_t Flatten(std::string* data) const;

	// file:// URIs as the desktop writes them: every byte but unreserved ones and "/!$&'()*+,;=:@"
	// percent-encoded. PathFromUri accepts only local files (no host, or "localhost").
	static std::string UriFromPath(const std::string& path);
	static bool PathFromUri(const std::string& uri, std::string* path);

	// ISO 8601 in UTC with microseconds, "2024-05-01T10:00:00.000000Z"; parsing also takes other
	// offsets, fewer fraction digits and none.
	static std::string FormatTime(bigtime_t time);
	static bool ParseTime(const std::string& text, bigtime_t* time);

private:
	struct Node;

	XbelDocument(const XbelDocument&) = delete;
	XbelDocument& operator=(const XbelDocument&) = delete;

	void Clear();
	// Flatten without its checks.
	status_t Serialize(std::string* data) const;
	bool WritesBackFaithfully() const;
	// The whole tree as text, equal for two documents exactly when they hold the same.
	std::string Description() const;
	Node* EnsureRoot();
	Node* FindBookmark(const std::string& path) const;
	bigtime_t LatestTime(const char* application) const;

	std::vector<std::unique_ptr<Node>> fTopLevel; // comments, instructions, the root
	Node* fRoot = nullptr;
	std::string fVersion;
	bool fStandalone = false;
	bool fRewritable = true;    // false for what is known at once (a document type)
	mutable int fFaithful = -1; // the round trip: -1 not checked yet, else 0 or 1
};
