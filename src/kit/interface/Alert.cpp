/*
 * Shows an alert through the display server and brings the pressed button's index back in one of
 * two ways. The blocking Go never starts the alert's own thread: it waits on a shared Answer that
 * the display's callback fills. The other Go runs the alert as a looper, and the callback posts it
 * a message that MessageReceived turns into the invoker's message. Both paths end in Quit.
 */
#include "Alert.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "DisplayServer.h"
#include "Invoker.h"
#include "LooperAccess.h"
#include "Message.h"

namespace
{

// Where an answer lands; shared with the display's callback, which may outlive the alert.
struct Answer {
	std::mutex mutex;
	std::condition_variable arrived;
	bool done = false;
	int32 index = -1;

	// The value is stored under the mutex before the notify, so a waiter cannot miss it.
	void Set(int32 value)
	{
		{
			std::lock_guard<std::mutex> lock(mutex);
			done = true;
			index = value;
		}
		arrived.notify_all();
	}
	bool IsDone()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return done;
	}
};

constexpr uint32 kMsgAlertAnswered = '_ALA';

} // namespace

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width width, alert_type type)
    : BWindow(BRect(100, 100, 400, 200), title, B_MODAL_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL,
              B_NOT_RESIZABLE, NoPeer{}),
      fText(text != nullptr ? text : ""), fType(type)
{
	// Null labels are skipped, so indices count the labels given: with button0 null and button1
	// "OK", "OK" is index 0.
	for (const char* label : {button0, button1, button2})
		if (label != nullptr)
			fButtons.push_back(label);
}

BAlert::~BAlert() = default;

int32 BAlert::Go()
{
	DisplayServer* server = DisplayServer::Current();
	if (server == nullptr || fButtons.empty()) {
		Quit();
		return -1;
	}
	kit::AlertParams params;
	params.title = Title();
	params.text = fText;
	params.buttons = fButtons;
	params.type = fType;
	BLooper* caller = BLooper::LooperForThread(find_thread(nullptr));
	if (auto* window = dynamic_cast<BWindow*>(caller))
		params.owner = BMessenger(window);

	auto answer = std::make_shared<Answer>();
	fShowing = true;
	server->ShowAlert(params, [answer](int32 index) { answer->Set(index); });
	if (caller != nullptr && caller->IsLocked()) {
		// The caller's looper keeps drawing its window while it waits; nothing else runs.
		kit::LooperAccess::DispatchWhileWaiting(
		    caller, [](const BMessage* m, void*) { return m->what == kit::kMsgUpdate; },
		    [](void* cookie) { return static_cast<Answer*>(cookie)->IsDone(); }, answer.get(),
		    B_INFINITE_TIMEOUT);
	}
	// Returns at once if the loop above saw the answer; a caller with no locked looper does all
	// its waiting here.
	int32 result;
	{
		std::unique_lock<std::mutex> lock(answer->mutex);
		answer->arrived.wait(lock, [&] { return answer->done; });
		result = answer->index;
	}
	fShowing = false;
	// The result is already in a local, because the alert's members are gone after this.
	Quit(); // never ran: deleted at once
	return result;
}

status_t BAlert::Go(BInvoker* invoker)
{
	// Ownership of the invoker passes to the alert here, even when the call then fails.
	fInvoker.reset(invoker);
	DisplayServer* server = DisplayServer::Current();
	if (server == nullptr || fButtons.empty()) {
		Quit();
		return B_ERROR;
	}
	kit::AlertParams params;
	params.title = Title();
	params.text = fText;
	params.buttons = fButtons;
	params.type = fType;
	BLooper* caller = BLooper::LooperForThread(find_thread(nullptr));
	if (auto* window = dynamic_cast<BWindow*>(caller))
		params.owner = BMessenger(window);
	fShowing = true;
	// The alert runs its own thread until the answer comes, then quits there.
	Run();
	// The callback holds a messenger rather than the alert itself, so it never touches the object
	// directly.
	BMessenger self(this);
	server->ShowAlert(params, [self](int32 index) {
		BMessage message(kMsgAlertAnswered);
		message.AddInt32("which", index);
		self.SendMessage(&message);
	});
	return B_OK;
}

void BAlert::MessageReceived(BMessage* message)
{
	if (message->what != kMsgAlertAnswered) {
		BWindow::MessageReceived(message);
		return;
	}
	int32 which = -1;
	message->FindInt32("which", &which);
	if (fInvoker && fInvoker->Message() != nullptr) {
		// "which" goes into a copy, leaving the invoker's own message unchanged.
		BMessage copy(*fInvoker->Message());
		copy.AddInt32("which", which);
		fInvoker->Invoke(&copy);
	}
	fShowing = false;
	Quit();
}
