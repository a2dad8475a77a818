/*
 * Translates in two directions: errno values into the kit's status codes, and status codes into
 * words for people. The two functions share the numeric range above B_POSIX_ERROR_BASE: an errno
 * without its own kit code is stored there by kit_status_from_errno, and status_text recovers it
 * by subtraction and asks strerror_r. Both keep to kPosixRange, so a code made by the first is
 * recognised by the second.
 */
#include "Errors.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{

// errno values travel as B_POSIX_ERROR_BASE + errno; the range leaves room for every errno.
constexpr int kPosixRange = 0x1000;

} // namespace

// The mapping loses detail where several errno values share a code, so the original errno cannot
// always be recovered. One without a case keeps its number: ESRCH, 3 on Linux, becomes
// B_POSIX_ERROR_BASE + 3.
int32_t kit_status_from_errno(int error)
{
	switch (error) {
	case 0:
		return B_OK;
	case ENOMEM:
		return B_NO_MEMORY;
	case EIO:
		return B_IO_ERROR;
	// Both refusals give one code, so callers cannot tell missing access rights from an operation
	// that is not permitted.
	case EACCES:
	case EPERM:
		return B_PERMISSION_DENIED;
	case EINVAL:
		return B_BAD_VALUE;
	case EINTR:
		return B_INTERRUPTED;
	// EWOULDBLOCK has the same value on Linux, so it needs no case of its own, and a second label
	// would not compile.
	case EAGAIN:
		return B_WOULD_BLOCK;
	case EBUSY:
		return B_BUSY;
	case ETIMEDOUT:
		return B_TIMED_OUT;
	// A missing file gives B_ENTRY_NOT_FOUND, not B_FILE_NOT_FOUND; code that tests for absence
	// after a system call must compare with the former.
	case ENOENT:
		return B_ENTRY_NOT_FOUND;
	case EEXIST:
		return B_FILE_EXISTS;
	case ENAMETOOLONG:
		return B_NAME_TOO_LONG;
	case ENOTDIR:
		return B_NOT_A_DIRECTORY;
	case ENOTEMPTY:
		return B_DIRECTORY_NOT_EMPTY;
	case ENOSPC:
		return B_DEVICE_FULL;
	case EROFS:
		return B_READ_ONLY_DEVICE;
	case EISDIR:
		return B_IS_A_DIRECTORY;
	// The limit of the process and the limit of the whole system are reported alike.
	case EMFILE:
	case ENFILE:
		return B_NO_MORE_FDS;
	case EXDEV:
		return B_CROSS_DEVICE_LINK;
	case ELOOP:
		return B_LINK_LIMIT;
	case EPIPE:
		return B_BUSTED_PIPE;
	case ENOTSUP:
		return B_UNSUPPORTED;
	// Linux reports a missing extended attribute this way, so an absent attribute looks like an
	// absent file.
	case ENODATA:
		return B_ENTRY_NOT_FOUND;
	default:
		// Negative values and those of 0x1000 or more would fall outside the range status_text
		// decodes, so they become the plain B_ERROR.
		return error > 0 && error < kPosixRange ? B_POSIX_ERROR_BASE + error : B_ERROR;
	}
}

const char* status_text(status_t code)
{
	// There is no default case: values without words of their own drop out of the switch to the
	// errno and unknown handling below. B_NO_ERROR equals B_OK and is covered by its label.
	switch (code) {
	case B_OK:
		return "no error";
	case B_ERROR:
		return "the operation failed";

	case B_NO_MEMORY:
		return "not enough memory, or more than the size limit allows";
	case B_IO_ERROR:
		return "input/output error";
	case B_PERMISSION_DENIED:
		return "permission denied";
	case B_BAD_INDEX:
		return "index out of range";
	case B_BAD_TYPE:
		return "wrong type";
	case B_BAD_VALUE:
		return "invalid argument";
	case B_MISMATCHED_VALUES:
		return "mismatched values";
	case B_NAME_NOT_FOUND:
		return "name not found";
	case B_NAME_IN_USE:
		return "name already in use";
	case B_TIMED_OUT:
		return "timed out";
	case B_INTERRUPTED:
		return "interrupted";
	case B_WOULD_BLOCK:
		return "the operation would block";
	case B_CANCELED:
		return "cancelled";
	case B_NO_INIT:
		return "not initialised";
	case B_BUSY:
		return "busy";
	case B_NOT_ALLOWED:
		return "not allowed";
	case B_BAD_DATA:
		return "bad data";
	case B_DONT_DO_THAT:
		return "not allowed in this state";
	case B_UNSUPPORTED:
		return "not supported";

	case B_BAD_SEM_ID:
		return "no such semaphore";
	case B_NO_MORE_SEMS:
		return "no semaphores left";
	case B_BAD_THREAD_ID:
		return "no such thread";
	case B_NO_MORE_THREADS:
		return "no threads left";
	case B_BAD_THREAD_STATE:
		return "the thread is in the wrong state";
	case B_BAD_TEAM_ID:
		return "no such team";
	case B_NO_MORE_TEAMS:
		return "no teams left";
	case B_BAD_PORT_ID:
		return "no such port";
	case B_NO_MORE_PORTS:
		return "no ports left";

	case B_BAD_REPLY:
		return "bad reply";
	case B_DUPLICATE_REPLY:
		return "the message was already answered";
	case B_MESSAGE_TO_SELF:
		return "a looper cannot wait for its own reply";
	case B_BAD_HANDLER:
		return "no such handler";
	case B_ALREADY_RUNNING:
		return "already running";
	case B_LAUNCH_FAILED:
		return "launch failed";
	case B_AMBIGUOUS_APP_LAUNCH:
		return "more than one application could be launched";
	case B_UNKNOWN_MIME_TYPE:
		return "unknown file type";
	case B_BAD_SCRIPT_SYNTAX:
		return "bad scripting request";
	case B_LAUNCH_FAILED_NO_RESOLVE_LINK:
		return "launch failed: the link cannot be resolved";
	case B_LAUNCH_FAILED_EXECUTABLE:
		return "launch failed: not an executable";
	case B_LAUNCH_FAILED_APP_NOT_FOUND:
		return "launch failed: no such application";
	case B_LAUNCH_FAILED_APP_IN_TRASH:
		return "launch failed: the application is in the trash";
	case B_LAUNCH_FAILED_NO_PREFERRED_APP:
		return "launch failed: no preferred application";
	case B_LAUNCH_FAILED_FILES_APP_NOT_FOUND:
		return "launch failed: the file's application is missing";
	case B_BAD_MIME_SNIFFER_RULE:
		return "bad file type rule";
	case B_NOT_A_MESSAGE:
		return "not a message";
	case B_SHUTDOWN_CANCELLED:
		return "shutdown cancelled";
	case B_SHUTTING_DOWN:
		return "shutting down";

	case B_NO_TRANSLATOR:
		return "no translator reads this data";
	case B_ILLEGAL_DATA:
		return "the data is damaged or truncated";
	case B_NOT_INITIALIZED:
		return "the translator is not initialised";
	case B_DECODE_WORK_LIMIT:
		return "decoding would take more work than one image may";

	case B_FILE_ERROR:
		return "file error";
	case B_FILE_NOT_FOUND:
		return "file not found";
	case B_FILE_EXISTS:
		return "the file already exists";
	case B_ENTRY_NOT_FOUND:
		return "no such file or folder";
	case B_NAME_TOO_LONG:
		return "the name is too long";
	case B_NOT_A_DIRECTORY:
		return "not a folder";
	case B_DIRECTORY_NOT_EMPTY:
		return "the folder is not empty";
	case B_DEVICE_FULL:
		return "the disk is full";
	case B_READ_ONLY_DEVICE:
		return "read-only file system";
	case B_IS_A_DIRECTORY:
		return "is a folder";
	case B_NO_MORE_FDS:
		return "too many open files";
	case B_CROSS_DEVICE_LINK:
		return "cannot move across file systems";
	case B_LINK_LIMIT:
		return "too many symbolic links in a row (a loop?)";
	case B_BUSTED_PIPE:
		return "broken pipe";
	case B_UNSUPPORTED_OPERATION:
		return "operation not supported";
	case B_PARTITION_TOO_SMALL:
		return "partition too small";

	case B_NO_PRINT_SERVER:
		return "no printing service";
	}

	// Each thread has its own buffer, so threads do not overwrite each other's text. A later call
	// on the same thread that gets this far does, so a caller that keeps the words must copy them.
	thread_local char text[128];
	// Both ends are excluded: B_POSIX_ERROR_BASE itself would stand for errno 0 and is treated as
	// unknown.
	if (code > B_POSIX_ERROR_BASE && code < B_POSIX_ERROR_BASE + kPosixRange) {
		// GNU strerror_r: returns the text, which need not be in `text`.
		const char* words = strerror_r(int(code - B_POSIX_ERROR_BASE), text, sizeof(text));
		// The first letter is changed next, so the words must be in our own buffer and not in a
		// constant string of the library.
		if (words != text)
			std::snprintf(text, sizeof(text), "%s", words);
		// Matches the lowercase style of the table: "No such process" becomes "no such process".
		// The cast matters because tolower is undefined for negative char values other than EOF.
		text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
		return text;
	}
	// The number is printed as signed decimal, so an unlisted error code shows up as a negative
	// number.
	std::snprintf(text, sizeof(text), "unknown error %d", int(code));
	return text;
}
