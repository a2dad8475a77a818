// kit::MessengerAccess: a messenger's tokens, which the kit flattens into messages and the
// display server keys its windows by, and the messenger rebuilt from them. The program must not
// use them. A rebuilt messenger is valid only while its looper (and handler) still exist.
#pragma once

#include "Messenger.h"

namespace kit
{

struct MessengerAccess {
	static int32 LooperToken(const BMessenger& m) { return m.fLooperToken; }
	// -1: the looper's preferred handler.
	static int32 HandlerToken(const BMessenger& m) { return m.fHandlerToken; }
	static BMessenger FromTokens(int32 looperToken, int32 handlerToken)
	{
		return BMessenger::FromTokens(looperToken, handlerToken);
	}
};

} // namespace kit
