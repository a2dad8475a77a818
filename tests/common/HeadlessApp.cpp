#include "HeadlessApp.h"

#include <gtest/gtest.h>

#include "Message.h"
#include "Messenger.h"

namespace pictra_test
{

namespace
{
// The headless server's QGuiApplication goes when the tests are done, so nothing it holds leaks.
class HeadlessEnvironment : public testing::Environment
{
public:
	void TearDown() override { HeadlessServer::ReleaseGuiApplication(); }
};
testing::Environment* const gEnvironment =
    testing::AddGlobalTestEnvironment(new HeadlessEnvironment);
} // namespace

HeadlessApp::HeadlessApp(BApplication* app, int32 screenWidth, int32 screenHeight)
    : fServer(std::make_unique<HeadlessServer>(screenWidth, screenHeight)), fDriver(fServer.get())
{
	DisplayServer::Install(fServer.get());
	fApp = app != nullptr ? app : new BApplication("application/x-vnd.pictra-test");
	char name[] = "test";
	char* argv[] = {name, nullptr};
	fApp->SetArgs(1, argv);
	fThread = std::thread([this] { fApp->Run(); });
	// Wait until the application looper runs: it answers once it does.
	BMessage reply;
	BMessenger(fApp).SendMessage('stlp', &reply);
}

HeadlessApp::~HeadlessApp()
{
	fApp->Quit(); // closes the windows still open, without asking them
	if (fThread.joinable())
		fThread.join();
	delete fApp;
	DisplayServer::Install(nullptr);
}

void HeadlessApp::Settle(BWindow* window)
{
	BMessenger messenger(window);
	for (int i = 0; i < 2; i++) {
		BMessage reply;
		BMessage ping('stlp');
		messenger.SendMessage(&ping, &reply);
	}
}

int32 HeadlessApp::IdOf(BWindow* window)
{
	return fDriver.WindowFor(BMessenger(window));
}

} // namespace pictra_test
