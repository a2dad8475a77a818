// Limits and open modes shared by the storage classes.
//
// The open modes keep the platform's numbers (B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE is
// 0x601) so that values stored or passed around as integers keep their meaning; BFile maps them
// to the Linux open(2) flags.
#pragma once

#include "SupportDefs.h"

// Buffer sizes, terminating NUL included. A leaf name is at most 255 bytes, as on Linux.
#define B_FILE_NAME_LENGTH 256
#define B_PATH_NAME_LENGTH 1024
#define B_ATTR_NAME_LENGTH 256

enum : uint32 {
	B_READ_ONLY = 0x0000,
	B_WRITE_ONLY = 0x0001,
	B_READ_WRITE = 0x0002,
	B_ACCESS_MODE_MASK = 0x0003,

	B_FAIL_IF_EXISTS = 0x0100, // with B_CREATE_FILE: fail when the file is already there
	B_CREATE_FILE = 0x0200,
	B_ERASE_FILE = 0x0400,  // truncate on open
	B_OPEN_AT_END = 0x0800, // every write appends
};
