/*
 * Opens a file system node and reads, writes, removes and lists its "user." extended attributes
 * through the open descriptor. The SetTo overloads turn a ref or an entry into a path, and
 * OpenNode resolves and opens it. Its outcome is kept in fStatus, which the attribute calls check
 * before they touch fFd. Listing keeps a snapshot of the names and a cursor in the object, and
 * both are dropped when the node is closed or the listing rewound.
 */
#include "Node.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "Entry.h"
#include "PathResolution.h"
#include "TypeConstants.h"

namespace
{

constexpr size_t kMaxAttrValue = 65536;
constexpr size_t kMaxXattrName = 255;
constexpr char kNamespace[] = "user.";

status_t AttrError(int error)
{
	// ENODATA is how Linux reports that the node has no attribute of that name.
	if (error == ENODATA)
		return B_ENTRY_NOT_FOUND;
	if (error == ENOTSUP)
		return B_UNSUPPORTED;
	return kit_status_from_errno(error);
}

} // namespace

status_t kit::AttributeKey(const char* name, std::string* key)
{
	if (name == nullptr || name[0] == '\0')
		return B_BAD_VALUE;
	*key = kNamespace;
	*key += name;
	// The limit covers the prefix too: "user." takes 5 of the 255 bytes, which leaves 250 for
	// `name`.
	if (key->size() > kMaxXattrName)
		return B_NAME_TOO_LONG;
	return B_OK;
}

BNode::BNode() = default;

BNode::BNode(const entry_ref* ref)
{
	// A constructor cannot return the result; it stays in fStatus for InitCheck().
	SetTo(ref);
}

BNode::BNode(const BEntry* entry)
{
	SetTo(entry);
}

BNode::BNode(const char* path)
{
	SetTo(path);
}

BNode::~BNode()
{
	CloseNode();
}

std::string BNode::PathForRef(const entry_ref* ref)
{
	// The empty string is the only sign of failure, so a relative folder or an invalid leaf name
	// ends here as well as NULL.
	if (ref == nullptr || ref->directory.empty() || ref->directory[0] != '/' ||
	    !kit::IsValidLeaf(ref->name))
		return std::string();
	return kit::JoinEntry(ref->directory, ref->name);
}

std::string BNode::PathForEntry(const BEntry* entry)
{
	entry_ref ref;
	if (entry == nullptr || entry->GetRef(&ref) != B_OK)
		return std::string();
	return ref.path();
}

status_t BNode::SetTo(const entry_ref* ref)
{
	std::string path = PathForRef(ref);
	if (path.empty()) {
		// OpenNode is not reached on this path, so the previous node has to be closed here for fFd
		// not to outlive its status.
		CloseNode();
		return fStatus = B_BAD_VALUE;
	}
	return SetTo(path.c_str());
}

status_t BNode::SetTo(const BEntry* entry)
{
	std::string path = PathForEntry(entry);
	if (path.empty()) {
		CloseNode();
		// An entry that failed to initialise passes on its own error; NULL, or an entry that gives
		// no usable ref, becomes B_BAD_VALUE.
		return fStatus = entry != nullptr && entry->InitCheck() != B_OK ? entry->InitCheck()
		                                                                : B_BAD_VALUE;
	}
	return SetTo(path.c_str());
}

status_t BNode::SetTo(const char* path)
{
	// Non-blocking, so that opening a FIFO cannot hang.
	return OpenNode(path, true, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

void BNode::Unset()
{
	CloseNode();
	fStatus = B_NO_INIT;
}

// Leaves fStatus alone, so each caller that keeps the object in use sets it afterwards. Resetting
// fFd to -1 makes a second call harmless.
void BNode::CloseNode()
{
	if (fFd >= 0)
		close(fFd);
	fFd = -1;
	fPath.clear();
	fAttrNames.clear();
	fNextAttr = 0;
	fAttrsListed = false;
}

status_t BNode::OpenNode(const char* path, bool traverse, int flags)
{
	// The old node goes first, so a failed open leaves the object without a node rather than with
	// the previous one.
	CloseNode();
	std::string folder;
	std::string leaf;
	status_t status = kit::ResolveEntry(path, traverse, &folder, &leaf);
	if (status != B_OK)
		return fStatus = status;
	std::string resolved = kit::JoinEntry(folder, leaf);
	int fd;
	do {
		// The mode 0666, less the umask, matters only when `flags` has O_CREAT.
		fd = open(resolved.c_str(), flags, 0666);
	} while (fd < 0 && errno == EINTR);
	if (fd < 0)
		return fStatus = kit_status_from_errno(errno);
	fFd = fd;
	fPath = std::move(resolved);
	return fStatus = B_OK;
}

status_t BNode::GetStat(struct stat* result) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (result == nullptr)
		return B_BAD_VALUE;
	// Asks the descriptor, not fPath, so the answer is for the opened node even after a rename.
	if (fstat(fFd, result) != 0)
		return kit_status_from_errno(errno);
	return B_OK;
}

status_t BNode::ReadWholeAttr(const std::string& key, std::vector<char>* value) const
{
	// The value may change between asking its size and reading it: try again a few times.
	for (int attempt = 0; attempt < 4; attempt++) {
		// With size 0 the call copies nothing and returns the length of the value.
		ssize_t size = fgetxattr(fFd, key.c_str(), nullptr, 0);
		if (size < 0)
			return AttrError(errno);
		value->resize(std::min(size_t(size), kMaxAttrValue));
		ssize_t got = fgetxattr(fFd, key.c_str(), value->data(), value->size());
		if (got >= 0) {
			value->resize(size_t(got));
			return B_OK;
		}
		// ERANGE means that the value outgrew the buffer since its size was asked; only this is
		// worth another try. After four tries the result is B_BUSY.
		if (errno != ERANGE)
			return AttrError(errno);
	}
	return B_BUSY;
}

ssize_t BNode::ReadAttr(const char* name, type_code, off_t offset, void* buffer, size_t size) const
{
	if (fStatus != B_OK)
		return fStatus;
	std::string key;
	status_t status = kit::AttributeKey(name, &key);
	if (status != B_OK)
		return status;
	if (offset < 0 || (buffer == nullptr && size > 0))
		return B_BAD_VALUE;
	// A zero size must not get here, since fgetxattr would then return the value's length instead
	// of a count of bytes copied.
	if (offset == 0 && size > 0) {
		// The usual case: the whole value fits the caller's buffer.
		ssize_t got = fgetxattr(fFd, key.c_str(), buffer, size);
		if (got >= 0)
			return got;
		if (errno != ERANGE)
			return AttrError(errno);
	}
	// Extended attributes cannot be read in part, so the value is fetched whole and the wanted
	// slice copied. A 10-byte value read into 4 bytes at offset 0 fails above with ERANGE and
	// gives its first 4 bytes here.
	std::vector<char> value;
	status = ReadWholeAttr(key, &value);
	if (status != B_OK)
		return status;
	if (uint64(offset) >= value.size())
		return 0;
	size_t count = std::min(size, value.size() - size_t(offset));
	if (count > 0)
		std::memcpy(buffer, value.data() + offset, count);
	return ssize_t(count);
}

ssize_t BNode::WriteAttr(const char* name, type_code, off_t offset, const void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	std::string key;
	status_t status = kit::AttributeKey(name, &key);
	if (status != B_OK)
		return status;
	// `size` is checked before the subtraction, which would otherwise wrap around. With 65536
	// bytes to write, only offset 0 passes.
	if (offset < 0 || (buffer == nullptr && size > 0) || size > kMaxAttrValue ||
	    uint64(offset) > kMaxAttrValue - size)
		return B_BAD_VALUE;
	std::vector<char> value;
	// fsetxattr replaces the whole value, so a write at a later offset reads the old bytes,
	// patches them and stores everything again. The steps are not atomic: a change made by another
	// writer in between is lost.
	if (offset > 0) {
		status = ReadWholeAttr(key, &value);
		if (status != B_OK && status != B_ENTRY_NOT_FOUND)
			return status;
		// Writing 4 bytes at offset 12 into a 10-byte value gives 16 bytes, with bytes 10 and 11
		// zero. A shorter write inside the value keeps its tail.
		if (value.size() < size_t(offset) + size)
			value.resize(size_t(offset) + size, '\0');
		if (size > 0)
			std::memcpy(value.data() + offset, buffer, size);
	} else if (size > 0) {
		value.assign(static_cast<const char*>(buffer), static_cast<const char*>(buffer) + size);
	}
	if (fsetxattr(fFd, key.c_str(), value.data(), value.size(), 0) != 0)
		return AttrError(errno);
	return ssize_t(size);
}

status_t BNode::RemoveAttr(const char* name)
{
	if (fStatus != B_OK)
		return fStatus;
	std::string key;
	status_t status = kit::AttributeKey(name, &key);
	if (status != B_OK)
		return status;
	if (fremovexattr(fFd, key.c_str()) != 0)
		return AttrError(errno);
	return B_OK;
}

status_t BNode::GetAttrInfo(const char* name, attr_info* info) const
{
	if (fStatus != B_OK)
		return fStatus;
	std::string key;
	status_t status = kit::AttributeKey(name, &key);
	if (status != B_OK)
		return status;
	if (info == nullptr)
		return B_BAD_VALUE;
	ssize_t size = fgetxattr(fFd, key.c_str(), nullptr, 0);
	if (size < 0)
		return AttrError(errno);
	info->type = B_RAW_TYPE;
	info->size = off_t(size);
	return B_OK;
}

status_t BNode::GetNextAttrName(char* buffer)
{
	if (fStatus != B_OK)
		return fStatus;
	if (buffer == nullptr)
		return B_BAD_VALUE;
	// Names added or removed after this listing show up only after a rewind. The flag is set at
	// the end, so a failed listing is tried again by the next call.
	if (!fAttrsListed) {
		fAttrNames.clear();
		fNextAttr = 0;
		std::vector<char> list;
		for (int attempt = 0;; attempt++) {
			ssize_t size = flistxattr(fFd, nullptr, 0);
			if (size < 0)
				return AttrError(errno);
			list.resize(size_t(size));
			ssize_t got = flistxattr(fFd, list.data(), list.size());
			if (got >= 0) {
				list.resize(size_t(got));
				break;
			}
			if (errno != ERANGE || attempt >= 3)
				return AttrError(errno);
		}
		const size_t prefix = sizeof(kNamespace) - 1;
		// The list is a run of names, each ended by a NUL, which the extra 1 steps over.
		for (size_t start = 0; start < list.size();) {
			size_t length = strnlen(list.data() + start, list.size() - start);
			std::string key(list.data() + start, length);
			// Other namespaces are passed over, and so are names that would not fit the caller's
			// B_ATTR_NAME_LENGTH bytes with their NUL. "user.Pictra:x" is kept as "Pictra:x".
			if (key.size() > prefix && key.compare(0, prefix, kNamespace) == 0 &&
			    key.size() - prefix < B_ATTR_NAME_LENGTH)
				fAttrNames.push_back(key.substr(prefix));
			start += length + 1;
		}
		fAttrsListed = true;
	}
	// The cursor stays at the end, so further calls give the same answer until a rewind.
	if (fNextAttr >= fAttrNames.size()) {
		buffer[0] = '\0';
		return B_ENTRY_NOT_FOUND;
	}
	const std::string& name = fAttrNames[fNextAttr++];
	std::memcpy(buffer, name.c_str(), name.size() + 1);
	return B_OK;
}

status_t BNode::RewindAttrs()
{
	if (fStatus != B_OK)
		return fStatus;
	fAttrsListed = false;
	fAttrNames.clear();
	fNextAttr = 0;
	return B_OK;
}
