// BNodeInfo: the file type of a node.
//
// The type is kept in the attribute "mime_type" (the extended attribute "user.mime_type" that
// other Linux programs read and write too), without a terminating NUL. When the node has no valid
// type attribute, GetType recognises the type from the node's contents through the system's
// shared MIME database; a file of unrecognised contents is B_FILE_MIME_TYPE. The BNodeInfo does
// not own its node, which must outlive it.
#pragma once

#include "MimeType.h"
#include "StorageDefs.h"

class BNode;

class BNodeInfo
{
public:
	BNodeInfo();
	explicit BNodeInfo(BNode* node);
	~BNodeInfo() = default;

	status_t SetTo(BNode* node);
	// B_OK with an initialised node; B_BAD_VALUE for none, else the node's own error.
	status_t InitCheck() const { return fStatus; }

	// Into a buffer of B_MIME_TYPE_LENGTH bytes.
	status_t GetType(char* type) const;
	// NULL removes the type attribute; an invalid type is B_BAD_VALUE.
	status_t SetType(const char* type);

	// B_OK with `icon` drawn from the node's thumbnail; B_ENTRY_NOT_FOUND without a fresh one;
	// B_BAD_VALUE for an unsuitable bitmap (see BMimeType::GetIcon).
	status_t GetIcon(BBitmap* icon, icon_size which = B_LARGE_ICON) const;

private:
	BNodeInfo(const BNodeInfo&) = delete;
	BNodeInfo& operator=(const BNodeInfo&) = delete;

	BNode* fNode = nullptr;
	status_t fStatus = B_NO_INIT;
};
