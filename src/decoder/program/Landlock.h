// Landlock: a ruleset that handles every access right the running kernel knows (filesystem,
// network, scopes), found by asking the kernel about each bit rather than by the rights these
// headers name, and grants none: after RestrictSelf the calling thread and every thread it makes
// can open no file, bind or connect no TCP port, connect to no abstract UNIX socket and signal
// no process outside its domain. Descriptors open before stay usable.
//
// The restriction holds for the calling thread and its future threads only, so it is applied
// while the decoder is single-threaded. It needs PR_SET_NO_NEW_PRIVS set first.
#pragma once

#include "SupportDefs.h"

namespace decoder
{

// The kernel's Landlock ABI version; 0 when it has no Landlock (or it is disabled).
int32 LandlockAbi();
// B_OK once restricted; B_UNSUPPORTED without Landlock; another error when the kernel refused.
status_t RestrictSelf();

} // namespace decoder
