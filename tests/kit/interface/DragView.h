// A view that starts a drag when pressed (as its fields describe it), waits in MouseDown for the
// release as a program's drag loop does, and records every message it gets with its delivery
// state. It answers the kit's ask for its data as a raw bitmap stream with kSnapshot, and any
// other B_COPY_TARGET with a B_MIME_DATA of the type asked for.
#pragma once

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "AppDefs.h"
#include "Bitmap.h"
#include "Message.h"
#include "Messenger.h"
#include "OS.h"
#include "Recording.h"
#include "View.h"

inline constexpr const char* kSnapshotType = "image/x-be-bitmap";
inline const std::string kSnapshot = "the source's pixels";

// What a view saw of one message: its code, its delivery state and its fields.
struct Seen {
	BMessage message;
	bool dropped = false;
	bool remote = false;
	bool reply = false;
	BPoint dropPoint, dropOffset;
	BMessenger returnAddress;
};

class DragView : public BView
{
public:
	explicit DragView(BRect frame) : BView(frame, "drag", B_FOLLOW_NONE, B_WILL_DRAW) {}

	void MouseDown(BPoint where) override
	{
		if (!drags)
			return;
		if (entered >= 0) {
			release_sem(entered);
			acquire_sem_etc(proceed, 1, B_RELATIVE_TIMEOUT, 10000000);
		}
		BMessage message(B_SIMPLE_DATA);
		message.AddString("be:clip_name", "Clip");
		for (const std::string& type : types)
			message.AddString("be:types", type.c_str());
		message.AddPoint("be:_source_point", where);
		// The release comes here wherever the pointer is.
		SetMouseEventMask(B_POINTER_EVENTS);
		DragMessage(&message, image, mode, hotSpot, replyTo);
		image = nullptr; // the kit's now
		BPoint point;
		uint32 buttons = 1;
		const bigtime_t deadline = system_time() + 10000000;
		for (;;) {
			GetMouse(&point, &buttons, true);
			if (buttons == 0 || system_time() > deadline)
				break;
			snooze(1000);
		}
		released = point;
		releases++;
	}
	void MouseUp(BPoint) override { ups++; }
	void MessageReceived(BMessage* message) override
	{
		Seen seen;
		seen.message = *message;
		seen.dropped = message->WasDropped();
		seen.remote = message->IsSourceRemote();
		seen.reply = message->IsReply();
		seen.dropPoint = message->DropPoint(&seen.dropOffset);
		seen.returnAddress = message->ReturnAddress();
		{
			std::lock_guard<std::mutex> l(fLock);
			fSeen.push_back(seen);
		}
		if (message->what == B_COPY_TARGET) {
			const char* type = message->GetString("be:types", "");
			BMessage data(B_MIME_DATA);
			if (strcmp(type, kSnapshotType) == 0) {
				if (!answersSnapshot)
					return;
				data.AddData(kSnapshotType, B_MIME_TYPE, kSnapshot.data(),
				             ssize_t(kSnapshot.size()));
			} else {
				data.AddData(type, B_MIME_TYPE, "data", 4);
			}
			message->SendReply(&data);
			return;
		}
		record.Add(message);
	}
	std::vector<Seen> Seens()
	{
		std::lock_guard<std::mutex> l(fLock);
		return fSeen;
	}

	// The next drag (set before the press, read after the window settled).
	bool drags = true;
	bool answersSnapshot = true;
	std::vector<std::string> types = {"image/png", "image/png", "application/octet-stream"};
	BBitmap* image = nullptr;
	drawing_mode mode = B_OP_ALPHA;
	BPoint hotSpot{3, 4};
	BHandler* replyTo = nullptr;
	// When set, MouseDown says it is inside and waits to be let on before the drag begins.
	sem_id entered = -1;
	sem_id proceed = -1;
	std::atomic<int> releases{0};
	std::atomic<int> ups{0};
	BPoint released;
	Record record; // what reached MessageReceived, B_COPY_TARGET aside

private:
	std::mutex fLock;
	std::vector<Seen> fSeen;
};
