// Runs Pictra's application object on the headless display server, as `main` does on the real
// one, for scenario tests: settings and recent documents live in folders of the test's own
// (XDG_CONFIG_HOME, XDG_DATA_HOME, restored afterwards), the command line is the test's, and
// the application may quit by itself (WaitForExit) or be stopped (Finish). Destroying the
// application object writes its settings, as at the end of `main`. The application made by
// default decodes through a WrappingDecoder, whose wrap (SetDecodeWrap) a test may set before or
// during a run. A harness can run several
// applications one after another, sharing the folders (settings that persist across runs).
// Also: small image files written for the scenarios.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GraphicsDefs.h"
#include "HeadlessDriver.h"
#include "HeadlessServer.h"
#include "SupportDefs.h"
#include "TiffPages.h"
#include "WrappingDecoder.h"

class PictraApp;
class PictraWindow;

namespace pictra_test
{

class PictraHarness
{
public:
	explicit PictraHarness(const std::string& name, int32 screenWidth = 1024,
	                       int32 screenHeight = 768);
	~PictraHarness();

	// Installs the server (a fresh one for every run, which may be scripted before Start),
	// builds the application with `make` (PictraApp by default) and runs it with `args` after
	// the program name.
	void Start(const std::vector<std::string>& args,
	           const std::function<PictraApp*()>& make = nullptr);
	// True once the application's loop has ended by itself, within `timeout`.
	bool WaitForExit(bigtime_t timeout = 30000000);
	// Ends the application if it still runs (its windows are closed without being asked),
	// then destroys it: the settings file is written.
	void Finish();

	// The wrap of every source the default application's decodes read, from now on (NULL: the
	// files themselves).
	void SetDecodeWrap(WrappingDecoder::Wrap wrap);

	// Plays the user and reads what the display shows, for the current (or next) run.
	HeadlessDriver& Driver() { return *fDriver; }
	PictraApp* App() { return fApp; }
	const std::filesystem::path& Folder() const { return fFolder; }
	std::filesystem::path SettingsFile() const;

	// The application's document windows, in order.
	std::vector<PictraWindow*> Windows();
	// Waits until the application has `count` document windows, each built to the end and
	// settled (HeadlessApp::Settle). The bound only ends a run that fails.
	bool WaitForWindows(size_t count, bigtime_t timeout = 30000000);
	int32 IdOf(PictraWindow* window);

private:
	std::filesystem::path fFolder;
	std::string fOldConfig, fOldData;
	bool fHadConfig = false, fHadData = false;
	int32 fScreenWidth, fScreenHeight;
	std::unique_ptr<HeadlessServer> fServer;
	std::unique_ptr<HeadlessDriver> fDriver;
	PictraApp* fApp = nullptr;
	WrappingDecoder::Wrap fWrap;
	WrappingDecoder* fDecoder = nullptr; // the default application's
	std::thread fThread;
	std::shared_ptr<std::atomic<bool>> fExited;
};

// Runs `f` with `window` locked (its state may be read from the test's thread).
void WithLock(PictraWindow* window, const std::function<void()>& f);

// Image files. The pixel at (x, y) is `colour(x, y)`.
using PixelFunction = std::function<rgb_color(int32 x, int32 y)>;
// A PNG (or any type a translator writes) of width x height pixels.
void WriteImage(const std::filesystem::path& path, int32 width, int32 height,
                const PixelFunction& colour, uint32 type = 'PNG ');
// A plain-colour PNG.
void WritePlainImage(const std::filesystem::path& path, int32 width, int32 height,
                     rgb_color colour = {40, 80, 120, 255});
// The kit's raw bitmap stream of a B_CMAP8 bitmap (a palette image).
void WritePaletteImage(const std::filesystem::path& path, int32 width, int32 height);

} // namespace pictra_test
