#include "PictraHarness.h"

#include <cstdlib>

#include "Bitmap.h"
#include "BitmapStream.h"
#include "DisplayServer.h"
#include "File.h"
#include "HeadlessApp.h"
#include "ImageLoader.h"
#include "Message.h"
#include "Messenger.h"
#include "PictraApp.h"
#include "PictraWindow.h"
#include "TestUtil.h"
#include "TranslatorFormats.h"
#include "TranslatorRoster.h"

namespace pictra_test
{

namespace
{

void Remember(const char* name, std::string* old, bool* had)
{
	const char* value = std::getenv(name);
	*had = value != nullptr;
	if (value != nullptr)
		*old = value;
}

void Restore(const char* name, const std::string& old, bool had)
{
	if (had)
		setenv(name, old.c_str(), 1);
	else
		unsetenv(name);
}

} // namespace

PictraHarness::PictraHarness(const std::string& name, int32 screenWidth, int32 screenHeight)
    : fFolder(MakeScratchDir(name)), fScreenWidth(screenWidth), fScreenHeight(screenHeight),
      fServer(std::make_unique<HeadlessServer>(screenWidth, screenHeight)),
      fDriver(std::make_unique<HeadlessDriver>(fServer.get()))
{
	Remember("XDG_CONFIG_HOME", &fOldConfig, &fHadConfig);
	Remember("XDG_DATA_HOME", &fOldData, &fHadData);
	std::filesystem::create_directories(fFolder / "config");
	std::filesystem::create_directories(fFolder / "data");
	setenv("XDG_CONFIG_HOME", (fFolder / "config").c_str(), 1);
	setenv("XDG_DATA_HOME", (fFolder / "data").c_str(), 1);
}

PictraHarness::~PictraHarness()
{
	Finish();
	Restore("XDG_CONFIG_HOME", fOldConfig, fHadConfig);
	Restore("XDG_DATA_HOME", fOldData, fHadData);
}

std::filesystem::path PictraHarness::SettingsFile() const
{
	return fFolder / "config" / "Pictra_settings";
}

void PictraHarness::Start(const std::vector<std::string>& args,
                          const std::function<PictraApp*()>& make)
{
	Finish();
	DisplayServer::Install(fServer.get());
	if (make) {
		fApp = make();
	} else {
		fApp = new PictraApp(WrappingLoader(&fDecoder));
		fDecoder->SetWrap(fWrap);
	}
	std::vector<std::string> strings = {"pictra"};
	strings.insert(strings.end(), args.begin(), args.end());
	std::vector<char*> argv;
	for (std::string& s : strings)
		argv.push_back(s.data());
	fApp->SetArgs(int(argv.size()), argv.data());
	fExited = std::make_shared<std::atomic<bool>>(false);
	std::shared_ptr<std::atomic<bool>> exited = fExited;
	PictraApp* app = fApp;
	fThread = std::thread([app, exited] {
		app->Run();
		*exited = true;
	});
}

bool PictraHarness::WaitForExit(bigtime_t timeout)
{
	if (!fExited)
		return false;
	std::shared_ptr<std::atomic<bool>> exited = fExited;
	return HeadlessDriver::WaitFor([exited] { return exited->load(); }, timeout);
}

void PictraHarness::Finish()
{
	if (fApp == nullptr)
		return;
	if (!fExited->load()) {
		// A test that stopped with an alert open leaves its window waiting in the alert, where
		// Quit cannot reach it: each open alert is answered with its first button, so the run
		// ends (and the test fails) instead of hanging.
		while (fDriver->AnswerAlert(0)) {
		}
		fApp->Quit(); // the windows still open are closed without being asked
	}
	if (fThread.joinable())
		fThread.join();
	// A decode the closed windows started may still be ending on the loader's threads; it posts
	// its last word through the application's messenger, which goes with the application.
	fApp->Loader().WaitUntilIdle();
	delete fApp; // writes the settings
	fApp = nullptr;
	fDecoder = nullptr;
	DisplayServer::Install(nullptr);
	// The next run gets a server of its own, which the test may script before Start.
	fDriver.reset();
	fServer = std::make_unique<HeadlessServer>(fScreenWidth, fScreenHeight);
	fDriver = std::make_unique<HeadlessDriver>(fServer.get());
}

void PictraHarness::SetDecodeWrap(WrappingDecoder::Wrap wrap)
{
	fWrap = wrap;
	if (fDecoder != nullptr)
		fDecoder->SetWrap(std::move(wrap));
}

std::vector<PictraWindow*> PictraHarness::Windows()
{
	// Found through the display's records, not the application's list: a window that is going
	// away is never touched. A window counts once it has shown itself, which it does as the
	// last step of building itself; each is looked at with its lock held.
	std::vector<PictraWindow*> windows;
	for (int32 id : fDriver->Windows()) {
		HeadlessServer::WindowInfo info;
		if (!fDriver->GetWindow(id, &info) || !info.visible || !info.target.LockTarget())
			continue;
		BLooper* looper = nullptr;
		info.target.Target(&looper);
		if (auto* window = dynamic_cast<PictraWindow*>(looper))
			windows.push_back(window);
		if (looper != nullptr)
			looper->Unlock();
	}
	return windows;
}

bool PictraHarness::WaitForWindows(size_t count, bigtime_t timeout)
{
	// A window joins the application's list while it is still being built on the application
	// thread; once that thread answers, the windows counted are whole.
	bool whole = HeadlessDriver::WaitFor(
	    [&] {
		    if (Windows().size() != count)
			    return false;
		    // (Asked again while the thread is busy: a ping that timed out proves nothing.)
		    BMessage reply;
		    BMessage ping('hpng');
		    return BMessenger(fApp).SendMessage(&ping, &reply, B_INFINITE_TIMEOUT, 1000000) ==
		               B_OK &&
		           Windows().size() == count;
	    },
	    timeout);
	// And each has handled what it was sent while it was built (the view's first report) and
	// shown the result.
	if (whole)
		for (PictraWindow* window : Windows())
			HeadlessApp::Settle(window);
	return whole;
}

int32 PictraHarness::IdOf(PictraWindow* window)
{
	return fDriver->WindowFor(BMessenger(window));
}

void WithLock(PictraWindow* window, const std::function<void()>& f)
{
	if (!window->Lock())
		return;
	f();
	window->Unlock();
}

void WriteImage(const std::filesystem::path& path, int32 width, int32 height,
                const PixelFunction& colour, uint32 type)
{
	auto* bitmap = new BBitmap(BRect(0, 0, float(width - 1), float(height - 1)), B_RGB32);
	for (int32 y = 0; y < height; y++) {
		auto* row = static_cast<uint8*>(bitmap->Bits()) + size_t(y) * bitmap->BytesPerRow();
		for (int32 x = 0; x < width; x++) {
			rgb_color c = colour(x, y);
			row[x * 4 + 0] = c.blue;
			row[x * 4 + 1] = c.green;
			row[x * 4 + 2] = c.red;
			row[x * 4 + 3] = 255;
		}
	}
	BBitmapStream stream(bitmap); // owns the bitmap
	BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
	BTranslatorRoster::Default()->Translate(&stream, nullptr, nullptr, &file, type);
}

void WritePlainImage(const std::filesystem::path& path, int32 width, int32 height, rgb_color colour)
{
	WriteImage(path, width, height, [colour](int32, int32) { return colour; });
}

void WritePaletteImage(const std::filesystem::path& path, int32 width, int32 height)
{
	auto* bitmap = new BBitmap(BRect(0, 0, float(width - 1), float(height - 1)), B_CMAP8);
	for (int32 y = 0; y < height; y++) {
		auto* row = static_cast<uint8*>(bitmap->Bits()) + size_t(y) * bitmap->BytesPerRow();
		for (int32 x = 0; x < width; x++)
			row[x] = uint8((x + y) % 200);
	}
	BBitmapStream stream(bitmap);
	BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
	BTranslatorRoster::Default()->Translate(&stream, nullptr, nullptr, &file, B_TRANSLATOR_BITMAP);
}

} // namespace pictra_test
