// A window that records on which thread it was asked to quit, and agrees as told, or after an
// alert as a document with unsaved changes does (button 1 agrees).
#pragma once

#include <atomic>

#include "Alert.h"
#include "OS.h"
#include "Window.h"

class AskedWindow : public BWindow
{
public:
	AskedWindow(const char* title, std::atomic<bool>* agree, bool prompt,
	            std::atomic<thread_id>* askedOn)
	    : BWindow(BRect(50, 60, 249, 159), title, B_DOCUMENT_WINDOW, 0), fAgree(agree),
	      fPrompt(prompt), fAskedOn(askedOn)
	{
	}
	bool QuitRequested() override
	{
		*fAskedOn = find_thread(nullptr);
		if (fPrompt)
			return (new BAlert("Close", "Close it?", "Cancel", "Close"))->Go() == 1;
		return fAgree->load();
	}

private:
	std::atomic<bool>* fAgree;
	bool fPrompt;
	std::atomic<thread_id>* fAskedOn;
};
