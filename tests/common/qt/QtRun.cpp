/*
 * Runs a test body on a driver thread while the application's loop keeps the calling thread. App
 * settles which application is used before the driver starts. When the loop returns, fEnded,
 * guarded by fLock, tells a body waiting in EndsByItself.
 */
#include "QtRun.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "Message.h"
#include "Messenger.h"
#include "OS.h"
#include "QtDisplay.h"

namespace pictra_test
{

bool Eventually(const std::function<bool()>& check, bigtime_t timeout)
{
	const bigtime_t end = system_time() + timeout;
	while (!check()) {
		// The clock is read only after a failed check, so even a zero timeout gets one try.
		if (system_time() >= end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

QtRun::QtRun(const char* platform)
{
	setenv("QT_QPA_PLATFORM", platform, 1);
	fServer = kit::QtDisplay();
	DisplayServer::Install(fServer);
}

QtRun::~QtRun()
{
	// The application is deleted while its server is still installed.
	fApp.reset();
	DisplayServer::Install(nullptr);
}

void QtRun::Use(BApplication* app)
{
	fApp.reset(app);
	fOwnApp = true;
}

BApplication* QtRun::App()
{
	if (!fApp) {
		fApp = std::make_unique<BApplication>("application/x-vnd.pictra-qt-test");
		char name[] = "test";
		char* argv[] = {name, nullptr};
		fApp->SetArgs(1, argv);
	}
	return fApp.get();
}

void QtRun::Run(const std::function<void()>& body)
{
	BApplication* app = App();
	std::thread driver([&] {
		// However the body ends, the application quits (unless it ends by itself).
		struct QuitAtEnd {
			BApplication* app;
			const std::atomic<bool>* byItself;
			~QuitAtEnd()
			{
				if (!*byItself)
					app->Quit();
			}
		} quitAtEnd{app, &fQuitsByItself};
		if (!fOwnApp) {
			BMessage reply;
			BMessenger(app).SendMessage('stlp', &reply);
		}
		body();
	});
	app->Run(); // the display runs here, on the main thread
	{
		// Setting the flag under the lock keeps a waiter from seeing it false and then missing the
		// notification.
		std::lock_guard<std::mutex> locked(fLock);
		fEnded = true;
	}
	fChanged.notify_all();
	// Joining before the notification would leave a body in EndsByItself waiting out its whole
	// timeout.
	driver.join();
}

bool QtRun::EndsByItself(bigtime_t timeout)
{
	std::unique_lock<std::mutex> locked(fLock);
	const bool ended =
	    fChanged.wait_for(locked, std::chrono::microseconds(timeout), [&] { return fEnded; });
	fQuitsByItself = ended;
	return ended;
}

void RunOnQt(const std::function<void(BApplication* app, DisplayServer* server)>& body)
{
	QtRun run;
	run.Run([&] { body(run.App(), run.Server()); });
}

} // namespace pictra_test
