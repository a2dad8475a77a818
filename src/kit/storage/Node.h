// BNode: an open file system node (file, folder...) and its attributes.
//
// Attributes are Linux extended attributes in the "user." namespace: the attribute "Pictra:x" is
// the extended attribute "user.Pictra:x". Extended attributes carry no type, so the value is the
// raw bytes written (numbers in host byte order), the type passed to ReadAttr/WriteAttr is not
// stored or checked, and GetAttrInfo reports B_RAW_TYPE. A value is at most 64 KiB.
//
// A missing attribute is B_ENTRY_NOT_FOUND. A file system without extended attributes, or a node
// that cannot carry them, gives B_UNSUPPORTED (or the permission error) and nothing else happens:
// callers that treat attributes as optional need no special case.
//
// The node is opened when it is set (links are followed) and closed when it is unset or destroyed.
// Every call on an uninitialised node returns its InitCheck() error.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "StorageDefs.h"

class BEntry;
struct entry_ref;

namespace kit
{
// The extended attribute that holds the attribute `name` ("Pictra:x" gives "user.Pictra:x"), or
// B_BAD_VALUE / B_NAME_TOO_LONG.
status_t AttributeKey(const char* name, std::string* key);
} // namespace kit

struct attr_info {
	uint32 type;
	off_t size;
};

namespace kit
{
struct NodeAccess;
}

class BNode
{
public:
	BNode();
	explicit BNode(const entry_ref* ref);
	explicit BNode(const BEntry* entry);
	explicit BNode(const char* path);
	virtual ~BNode();

	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const BEntry* entry);
	status_t SetTo(const char* path);
	void Unset();
	status_t InitCheck() const { return fStatus; }

	status_t GetStat(struct stat* result) const;

	// Copies up to `size` bytes of the value from `offset` on; returns the count (0 past the end)
	// or an error.
	ssize_t ReadAttr(const char* name, type_code type, off_t offset, void* buffer,
	                 size_t size) const;
	// At offset 0 the value becomes exactly the given bytes; at a later offset the bytes are
	// written into the existing value, which grows (zero filled) as needed. Returns `size` or an
	// error.
	ssize_t WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
	                  size_t size);
	status_t RemoveAttr(const char* name);
	status_t GetAttrInfo(const char* name, attr_info* info) const;
	// The attribute names one after the other, into a buffer of B_ATTR_NAME_LENGTH bytes;
	// B_ENTRY_NOT_FOUND after the last. The list is read at the first call after a rewind.
	status_t GetNextAttrName(char* buffer);
	status_t RewindAttrs();

protected:
	// Resolves `path` (following links when `traverse`), opens it with the open(2) `flags` and
	// keeps the descriptor and the resolved path. Returns the new InitCheck().
	status_t OpenNode(const char* path, bool traverse, int flags);
	// The path for a ref, or an empty string for a malformed ref.
	static std::string PathForRef(const entry_ref* ref);
	static std::string PathForEntry(const BEntry* entry);
	void CloseNode();

	int fFd = -1;
	status_t fStatus = B_NO_INIT;
	std::string fPath; // resolved, absolute

private:
	friend class BNodeInfo; // sniffs the contents of the file at fPath
	friend struct kit::NodeAccess;

	BNode(const BNode&) = delete;
	BNode& operator=(const BNode&) = delete;

	status_t ReadWholeAttr(const std::string& key, std::vector<char>* value) const;

	std::vector<std::string> fAttrNames;
	size_t fNextAttr = 0;
	bool fAttrsListed = false;
};
