/*
 * Keeps a node's MIME type in an attribute and falls back on the file's contents when there is
 * none to use. SetTo accepts only an initialised node and borrows the pointer; GetType and SetType
 * then work through that node's ReadAttr, WriteAttr and RemoveAttr.
 */
#include "NodeInfo.h"

#include <QMimeDatabase>
#include <QString>
#include <cstring>

#include "Node.h"
#include "TypeConstants.h"

namespace
{

constexpr char kTypeAttribute[] = "mime_type";

} // namespace

BNodeInfo::BNodeInfo() = default;

BNodeInfo::BNodeInfo(BNode* node)
{
	SetTo(node);
}

status_t BNodeInfo::SetTo(BNode* node)
{
	fNode = nullptr;
	if (node == nullptr)
		return fStatus = B_BAD_VALUE;
	if (node->InitCheck() != B_OK)
		return fStatus = node->InitCheck();
	fNode = node;
	return fStatus = B_OK;
}

status_t BNodeInfo::GetType(char* type) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (type == nullptr)
		return B_BAD_VALUE;
	char stored[B_MIME_TYPE_LENGTH];
	// One byte of `stored` is held back for the NUL added below.
	ssize_t length =
	    fNode->ReadAttr(kTypeAttribute, B_MIME_STRING_TYPE, 0, stored, sizeof(stored) - 1);
	// A read error, an empty value and an invalid type all fall through to the contents.
	if (length > 0) {
		// Programs that write a terminating NUL are read as well.
		stored[length] = '\0';
		if (BMimeType::IsValid(stored)) {
			std::memcpy(type, stored, std::strlen(stored) + 1);
			return B_OK;
		}
	}
	// No usable type attribute: recognise the contents of the file the node opened.
	QMimeDatabase database;
	QMimeType sniffed =
	    database.mimeTypeForFile(QString::fromStdString(fNode->fPath), QMimeDatabase::MatchContent);
	QByteArray name = sniffed.name().toUtf8();
	if (!sniffed.isValid() || !BMimeType::IsValid(name.constData()))
		return B_ENTRY_NOT_FOUND;
	// IsValid has bounded the name below B_MIME_TYPE_LENGTH, so it fits the caller's buffer with
	// its NUL.
	std::memcpy(type, name.constData(), size_t(name.size()) + 1);
	return B_OK;
}

status_t BNodeInfo::SetType(const char* type)
{
	if (fStatus != B_OK)
		return fStatus;
	if (type == nullptr) {
		status_t status = fNode->RemoveAttr(kTypeAttribute);
		// Removing a type that was not there counts as success.
		return status == B_ENTRY_NOT_FOUND ? B_OK : status;
	}
	if (!BMimeType::IsValid(type))
		return B_BAD_VALUE;
	ssize_t written =
	    fNode->WriteAttr(kTypeAttribute, B_MIME_STRING_TYPE, 0, type, std::strlen(type));
	return written < 0 ? status_t(written) : B_OK;
}
