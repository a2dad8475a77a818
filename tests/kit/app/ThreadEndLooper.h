// A looper whose thread, once it has handled 'note', writes a plain int as the thread ends (from
// a thread-local object's destructor, where Qt destroys its data for a thread). The int is not
// atomic on purpose: whoever reads it after the looper has gone must be ordered after the end of
// its thread, or ThreadSanitizer reports the race.
#pragma once

#include "Looper.h"
#include "Message.h"

class ThreadEndLooper : public BLooper
{
public:
	explicit ThreadEndLooper(int* ended) : BLooper("thread end"), fEnded(ended) {}

	void MessageReceived(BMessage* message) override
	{
		if (message->what != 'note') {
			BLooper::MessageReceived(message);
			return;
		}
		sNote.slot = fEnded;
		BMessage reply(B_REPLY);
		message->SendReply(&reply);
	}

private:
	struct Note {
		int* slot = nullptr;
		~Note()
		{
			if (slot != nullptr)
				*slot = 1;
		}
	};
	static thread_local Note sNote;
	int* fEnded;
};

inline thread_local ThreadEndLooper::Note ThreadEndLooper::sNote;
