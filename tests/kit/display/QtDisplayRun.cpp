/*
 * The calling thread stays in the application's Run while a driver thread executes the test body,
 * which posts closures to reach the display's thread.
 */
#include "QtDisplayRun.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "Application.h"
#include "DisplayServer.h"
#include "HeadlessDriver.h"
#include "Message.h"
#include "Messenger.h"
#include "QtDisplay.h"
#include "QtDisplayServer.h"

namespace pictra_test
{

void RunOnQtDisplay(const std::function<void()>& drive)
{
	// Qt reads this when its application object is constructed, so it is set first.
	setenv("QT_QPA_PLATFORM", "offscreen", 1);
	DisplayServer* server = kit::QtDisplay();
	DisplayServer::Install(server);
	auto* app = new BApplication("application/x-vnd.pictra-qt-desktop-test");
	std::thread driver([&] {
		struct QuitAtEnd {
			BApplication* app;
			~QuitAtEnd() { app->Quit(); }
		} quitAtEnd{app};
		BMessage reply;
		BMessenger(app).SendMessage('stlp', &reply); // the application looper runs
		drive();
	});
	app->Run();
	// The driver's last act is a call on app, so deletion waits for the join.
	driver.join();
	delete app;
	DisplayServer::Install(nullptr);
}

bool OnDisplay(const std::function<void()>& work)
{
	struct Done {
		std::mutex lock;
		std::condition_variable ran;
		bool done = false;
	};
	// Shared and captured by value: after a timeout this function returns while the closure may
	// still run.
	auto done = std::make_shared<Done>();
	kit::QtDisplayServer::Instance()->Post([done, work] {
		work();
		std::lock_guard<std::mutex> l(done->lock);
		done->done = true;
		done->ran.notify_all();
	});
	std::unique_lock<std::mutex> l(done->lock);
	// The flag catches work that finished before the wait began, whose notification nobody heard.
	return done->ran.wait_for(l, std::chrono::seconds(10), [&] { return done->done; });
}

bool Eventually(const std::function<bool()>& check)
{
	return HeadlessDriver::WaitFor(check, 3000000);
}

} // namespace pictra_test
