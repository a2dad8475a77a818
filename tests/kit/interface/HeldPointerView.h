// A view that holds the window's thread in MouseDown, as a drag loop does: it says it is inside
// (`entered`), waits until the test has queued its input (`proceed`), then reads the pointer with
// GetMouse and returns. Everything that reaches MouseMoved and MouseUp afterwards is counted.
#pragma once

#include <atomic>

#include "OS.h"
#include "View.h"

class HeldPointerView : public BView
{
public:
	HeldPointerView()
	    : BView(BRect(0, 0, 99, 99), "held", B_FOLLOW_NONE, B_WILL_DRAW),
	      entered(create_sem(0, "entered")), proceed(create_sem(0, "proceed"))
	{
	}
	~HeldPointerView() override
	{
		delete_sem(entered);
		delete_sem(proceed);
	}
	void MouseDown(BPoint) override
	{
		release_sem(entered);
		if (acquire_sem_etc(proceed, 1, B_RELATIVE_TIMEOUT, 10000000) != B_OK)
			return;
		GetMouse(&seen, &seenButtons, true);
		GetMouse(&handled, &handledButtons, false);
	}
	void MouseMoved(BPoint, uint32, const BMessage*) override { moves++; }
	void MouseUp(BPoint) override { ups++; }

	const sem_id entered;
	const sem_id proceed;
	// Read after the window has settled.
	BPoint seen, handled;
	uint32 seenButtons = 99, handledButtons = 99;
	std::atomic<int> moves{0};
	std::atomic<int> ups{0};
};
