// Status codes. Error codes are negative; B_OK is 0. The values of the general errors follow the
// platform's numbering (B_INTERRUPTED is 0x8000000A), the kit-specific ones are our own. An errno
// value the kit has no code of its own for travels as B_POSIX_ERROR_BASE + errno.
//
// Invariant: status_text has words for every code defined here; tests/support/ErrorsTest.cpp
// reads this header and fails for a code without them.
#pragma once

#include <climits>
#include <cstdint>

#define B_GENERAL_ERROR_BASE INT32_MIN
#define B_OS_ERROR_BASE (B_GENERAL_ERROR_BASE + 0x1000)
#define B_APP_ERROR_BASE (B_GENERAL_ERROR_BASE + 0x2000)
#define B_INTERFACE_ERROR_BASE (B_GENERAL_ERROR_BASE + 0x3000)
#define B_MEDIA_ERROR_BASE (B_GENERAL_ERROR_BASE + 0x4000)
#define B_TRANSLATION_ERROR_BASE (B_GENERAL_ERROR_BASE + 0x4800)
#define B_STORAGE_ERROR_BASE (B_GENERAL_ERROR_BASE + 0x6000)
#define B_POSIX_ERROR_BASE (B_GENERAL_ERROR_BASE + 0x7000)
#define B_PRINT_ERROR_BASE (B_GENERAL_ERROR_BASE + 0x8000)

enum : int32_t {
	B_OK = 0,
	B_NO_ERROR = 0,
	B_ERROR = -1,

	B_NO_MEMORY = B_GENERAL_ERROR_BASE + 0,
	B_IO_ERROR,
	B_PERMISSION_DENIED,
	B_BAD_INDEX,
	B_BAD_TYPE,
	B_BAD_VALUE,
	B_MISMATCHED_VALUES,
	B_NAME_NOT_FOUND,
	B_NAME_IN_USE,
	B_TIMED_OUT,
	B_INTERRUPTED, // 0x8000000A
	B_WOULD_BLOCK,
	B_CANCELED,
	B_NO_INIT,
	B_BUSY,
	B_NOT_ALLOWED,
	B_BAD_DATA,
	B_DONT_DO_THAT,
	B_UNSUPPORTED,

	B_BAD_SEM_ID = B_OS_ERROR_BASE + 0,
	B_NO_MORE_SEMS,
	B_BAD_THREAD_ID = B_OS_ERROR_BASE + 0x100,
	B_NO_MORE_THREADS,
	B_BAD_THREAD_STATE,
	B_BAD_TEAM_ID,
	B_NO_MORE_TEAMS,
	B_BAD_PORT_ID = B_OS_ERROR_BASE + 0x200,
	B_NO_MORE_PORTS,

	B_BAD_REPLY = B_APP_ERROR_BASE + 0,
	B_DUPLICATE_REPLY,
	B_MESSAGE_TO_SELF,
	B_BAD_HANDLER,
	B_ALREADY_RUNNING,
	B_LAUNCH_FAILED,
	B_AMBIGUOUS_APP_LAUNCH,
	B_UNKNOWN_MIME_TYPE,
	B_BAD_SCRIPT_SYNTAX,
	B_LAUNCH_FAILED_NO_RESOLVE_LINK,
	B_LAUNCH_FAILED_EXECUTABLE,
	B_LAUNCH_FAILED_APP_NOT_FOUND,
	B_LAUNCH_FAILED_APP_IN_TRASH,
	B_LAUNCH_FAILED_NO_PREFERRED_APP,
	B_LAUNCH_FAILED_FILES_APP_NOT_FOUND,
	B_BAD_MIME_SNIFFER_RULE,
	B_NOT_A_MESSAGE,
	B_SHUTDOWN_CANCELLED,
	B_SHUTTING_DOWN,

	B_NO_TRANSLATOR = B_TRANSLATION_ERROR_BASE + 0,
	B_ILLEGAL_DATA,
	B_NOT_INITIALIZED,
	// A decode would take more work (frames composited, scans read) than one decode may.
	B_DECODE_WORK_LIMIT,

	B_FILE_ERROR = B_STORAGE_ERROR_BASE + 0,
	B_FILE_NOT_FOUND,
	B_FILE_EXISTS,
	B_ENTRY_NOT_FOUND,
	B_NAME_TOO_LONG,
	B_NOT_A_DIRECTORY,
	B_DIRECTORY_NOT_EMPTY,
	B_DEVICE_FULL,
	B_READ_ONLY_DEVICE,
	B_IS_A_DIRECTORY,
	B_NO_MORE_FDS,
	B_CROSS_DEVICE_LINK,
	B_LINK_LIMIT,
	B_BUSTED_PIPE,
	B_UNSUPPORTED_OPERATION,
	B_PARTITION_TOO_SMALL,

	B_NO_PRINT_SERVER = B_PRINT_ERROR_BASE + 0,
};

// The message code sent back to a synchronous sender whose message was deleted unanswered.
#define B_NO_REPLY 'NONE'

// Maps an errno value to the kit's status code (B_POSIX_ERROR_BASE + error when the kit has no
// code of its own for it).
int32_t kit_status_from_errno(int error);

typedef int32_t status_t; // as in SupportDefs.h, which includes this header

// What `code` means, in a few lowercase words ("no such file or folder", "the disk is full"):
// words for every code above, strerror's text for B_POSIX_ERROR_BASE + errno, and for any other
// value "unknown error" with the number. The text is static (or per thread for the last case).
const char* status_text(status_t code);
