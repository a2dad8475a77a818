// Helpers for the image view's scenario tests: small image files made here through the
// translators (and libtiff for files with several pages), and a shown window that hosts one
// PictraView the way the document window does (in a scroll view, with two scroll bars that
// target it) and records what the view tells its window.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "Bitmap.h"
#include "Entry.h"
#include "HeadlessApp.h"
#include "Message.h"
#include "PictraView.h"
#include "Window.h"
#include "WrappingDecoder.h"

namespace view_test
{

namespace fs = std::filesystem;

// The colour of image pixel (x, y) in the test pattern `seed`: every pixel differs from its
// neighbours, and no two seeds give the same picture.
rgb_color PatternColor(int32 x, int32 y, uint32 seed);
// A B_RGB32 bitmap of the pattern (or of one colour).
BBitmap* MakePattern(int32 width, int32 height, uint32 seed);
BBitmap* MakeSolid(int32 width, int32 height, rgb_color color);
// Writes `bitmap` as a file of type `format` (B_PNG_FORMAT, B_JPEG_FORMAT, B_BMP_FORMAT, ...;
// B_TRANSLATOR_BITMAP for the raw stream, which keeps any colour space); true on success.
bool WriteBitmap(const fs::path& path, const BBitmap* bitmap, uint32 format);
bool WriteImage(const fs::path& path, uint32 format, int32 width, int32 height, uint32 seed = 0);
// A TIFF with one page per seed, each `width` by `height` (+ the page index in width, so the
// pages can be told apart by their size).
bool WriteMultiPageTiff(const fs::path& path, int32 pages, int32 width, int32 height);
// Whether the folder's file system keeps user extended attributes.
bool SupportsUserXattrs(const fs::path& dir);
// Waits, polling, until `condition` holds (false after 5 s).
bool WaitFor(const std::function<bool()>& condition);
// A file that identifies as a PNG but cannot be decoded: the header is whole, the pixels cut.
bool WriteBrokenPng(const fs::path& path, int32 width, int32 height);
void WriteText(const fs::path& path, const char* text);
entry_ref RefFor(const fs::path& path);

// The messages the view sent its window.
class Recorder
{
public:
	void Add(const BMessage* message);
	std::vector<BMessage> Take(); // everything so far, emptied
	std::vector<uint32> Codes();
	size_t Count(uint32 what);
	BMessage Last(uint32 what); // what 0 when none

private:
	std::mutex fLock;
	std::vector<BMessage> fMessages;
};

// A PictraView that also records, on the window's thread, every scaler completion it handled.
class TestView : public PictraView
{
public:
	using PictraView::PictraView;
	void MessageReceived(BMessage* message) override;
	void Draw(BRect update) override;
	// Blocks until `count` completions have been handled (false after 10 s).
	bool WaitForScalerDone(int32 count);
	int32 ScalerDoneCount();
	int32 DrawCount();
	// The update rectangle of the last Draw.
	BRect LastUpdate();

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	int32 fScalerDone = 0;
	int32 fDraws = 0;
	BRect fLastUpdate;
};

// The window: the view at `viewFrame` (window coordinates) inside a one-unit plain-border
// scroll view, a horizontal and a vertical scroll bar beside it. No pulse rate: tests post
// B_PULSE themselves.
class ViewHost : public BWindow
{
public:
	// The view loads through `loader` and reads and stores `preferences` (none by default: its
	// own defaults).
	ViewHost(BRect frame, BRect viewFrame, Recorder* recorder, ImageLoader& loader,
	         const Preferences& preferences = Preferences());
	void MessageReceived(BMessage* message) override;

	TestView* View() const { return fView; }
	// Runs `work` on the window's thread with the window locked, and returns when it is done.
	void Do(const std::function<void()>& work);
	// Queues `work` (which must outlive its run) for the window's thread and returns at once,
	// for a window that is busy until the test does something more.
	void DoLater(const std::function<void()>* work);

private:
	TestView* fView;
	Recorder* fRecorder;
};

// A headless application with one host window, shown; view frames give the view's bounds.
class ViewTest : public testing::Test
{
protected:
	void SetUp() override;
	void TearDown() override;

	// Creates and shows the host with the view's bounds (0, 0, width - 1, height - 1).
	void MakeHost(int32 viewWidth, int32 viewHeight);
	PictraView* View() { return host->View(); }
	void Run(const std::function<void()>& work) { host->Do(work); }
	void Settle() { pictra_test::HeadlessApp::Settle(host); }
	// Round trips until the view has shown the file a step or a first load is decoding.
	void SettleLoads();
	// Round trips until the view shows the first picture of the image BeginImage started (or
	// that image's decode ended).
	void SettleFirstPicture();
	// Posts `count` B_PULSE messages, letting the window handle each (and show the file a slide
	// show's step decodes) before the next.
	void Pulse(int32 count = 1);
	status_t Load(const fs::path& path);
	// What the window shows at a point of the view (view coordinates at the current scroll).
	rgb_color ViewPixel(int32 x, int32 y);
	int32 WindowId();
	// The test's hand on the display: input, pop-up menus, front buffers.
	HeadlessDriver& Driver() { return app->Driver(); }

	std::unique_ptr<pictra_test::HeadlessApp> app;
	// The loader of the test's views, decoding through `decoder`.
	pictra_test::WrappingDecoder* decoder = nullptr;
	std::unique_ptr<ImageLoader> loader;
	ViewHost* host = nullptr;
	Recorder recorder;
	fs::path dir;
	// Where the view's left-top lies in the window (the scroll view's border is one unit).
	BPoint viewOrigin{1, 1};
};

} // namespace view_test
