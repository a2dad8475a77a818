// BHandler: receives messages on its looper's thread through MessageReceived.
// A handler belongs to at most one looper; it is added and removed while that looper is locked.
// Every handler has a process-unique token that messengers use to find it.
#pragma once

#include <string>

#include "SupportDefs.h"

class BLooper;
class BMessage;

class BHandler
{
public:
	explicit BHandler(const char* name = nullptr);
	virtual ~BHandler();

	// Default: hands the message to the next handler; at the end of the chain a waiting sender
	// gets B_MESSAGE_NOT_UNDERSTOOD.
	virtual void MessageReceived(BMessage* message);

	BLooper* Looper() const { return fLooper; }
	void SetName(const char* name);
	const char* Name() const { return fName.empty() && !fHasName ? nullptr : fName.c_str(); }
	virtual void SetNextHandler(BHandler* handler);
	BHandler* NextHandler() const { return fNextHandler; }

	bool LockLooper();
	status_t LockLooperWithTimeout(bigtime_t timeout);
	void UnlockLooper();

	int32 Token() const { return fToken; }

private:
	friend class BLooper;
	BHandler(const BHandler&) = delete;
	BHandler& operator=(const BHandler&) = delete;

	void SetLooper(BLooper* looper);

	std::string fName;
	bool fHasName = false;
	BLooper* fLooper = nullptr;
	BHandler* fNextHandler = nullptr;
	int32 fToken;
};
