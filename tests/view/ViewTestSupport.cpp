/*
 * Builds test pictures from a computed colour pattern and runs an image view in a window that a
 * test drives from its own thread. Work goes to the window as a message carrying a pointer to a
 * function, and what the view tells the window goes into a Recorder guarded by a lock. SetUp makes
 * the application and the loader, but a test has to call MakeHost before it uses the view, loading
 * or pixel helpers. The settling helpers alternate round trips through the window with waits for
 * the decoding.
 */
#include "ViewTestSupport.h"

#include "ImageLoader.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <sys/xattr.h>
// Has to stand before tiffio.h: it keeps libtiff from declaring its old integer names such as
// uint8 and uint32, which would meet the application's own types of those names.
#define TIFF_DISABLE_DEPRECATED 1
#include <tiffio.h>

#include "AppDefs.h"
#include "BitmapStream.h"
#include "File.h"
#include "Messenger.h"
#include "PictraMessages.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "TestUtil.h"
#include "TranslatorRoster.h"

namespace view_test
{

namespace
{
constexpr uint32 kRunWork = 'vrun';
} // namespace

// Each channel wraps at 256 through the cast. Pixel (1, 2) of seed 1 gives red 40 + 17 = 57, green
// 80 + 29 = 109 and blue 60 + 61 + 7 = 128; at x = 7 with seed 0, red is 280 - 256 = 24.
rgb_color PatternColor(int32 x, int32 y, uint32 seed)
{
	return make_color(uint8(x * 40 + seed * 17), uint8(y * 40 + seed * 29),
	                  uint8((x + y) * 20 + seed * 61 + 7));
}

namespace
{
// B_RGB32 lies in memory as blue, green, red, alpha. Rows are stepped by BytesPerRow, which may
// include padding, and the alpha of c is ignored in favour of 255. Coordinates are not checked.
void SetPixel(BBitmap* bitmap, int32 x, int32 y, rgb_color c)
{
	uint8* p = static_cast<uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow() + x * 4;
	p[0] = c.blue;
	p[1] = c.green;
	p[2] = c.red;
	p[3] = 255;
}
} // namespace

BBitmap* MakePattern(int32 width, int32 height, uint32 seed)
{
	auto* bitmap = new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGB32);
	for (int32 y = 0; y < height; y++)
		for (int32 x = 0; x < width; x++)
			SetPixel(bitmap, x, y, PatternColor(x, y, seed));
	return bitmap;
}

BBitmap* MakeSolid(int32 width, int32 height, rgb_color color)
{
	auto* bitmap = new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGB32);
	for (int32 y = 0; y < height; y++)
		for (int32 x = 0; x < width; x++)
			SetPixel(bitmap, x, y, color);
	return bitmap;
}

bool WriteBitmap(const fs::path& path, const BBitmap* bitmap, uint32 format)
{
	BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
	if (file.InitCheck() != B_OK)
		return false;
	// The stream deletes the bitmap it is given, so it gets a copy and the caller keeps its own.
	BBitmapStream stream(new BBitmap(bitmap));
	// The raw format needs no translator: the stream's bytes, header included, already are the
	// file.
	if (format == B_TRANSLATOR_BITMAP) {
		off_t size = 0;
		stream.GetSize(&size);
		std::vector<uint8> bytes(static_cast<size_t>(size));
		if (stream.ReadAt(0, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
			return false;
		return file.Write(bytes.data(), bytes.size()) == ssize_t(bytes.size());
	}
	return BTranslatorRoster::Default()->Translate(&stream, nullptr, nullptr, &file, format) ==
	       B_OK;
}

bool WriteImage(const fs::path& path, uint32 format, int32 width, int32 height, uint32 seed)
{
	std::unique_ptr<BBitmap> bitmap(MakePattern(width, height, seed));
	return WriteBitmap(path, bitmap.get(), format);
}

bool WriteMultiPageTiff(const fs::path& path, int32 pages, int32 width, int32 height)
{
	TIFF* tiff = TIFFOpen(path.c_str(), "w");
	if (tiff == nullptr)
		return false;
	bool ok = true;
	for (int32 page = 1; page <= pages && ok; page++) {
		// Pages count from 1: with width 10, three pages are 11, 12 and 13 wide, painted with
		// seeds 1, 2 and 3.
		const int32 w = width + page;
		TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32(w));
		TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32(height));
		TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
		TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
		TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
		TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
		TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32(height));
		TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
		TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16(page - 1), uint16(pages));
		std::vector<uint8> row(size_t(w) * 3);
		for (int32 y = 0; y < height && ok; y++) {
			for (int32 x = 0; x < w; x++) {
				rgb_color c = PatternColor(x, y, uint32(page));
				row[size_t(x) * 3] = c.red;
				row[size_t(x) * 3 + 1] = c.green;
				row[size_t(x) * 3 + 2] = c.blue;
			}
			ok = TIFFWriteScanline(tiff, row.data(), uint32(y), 0) == 1;
		}
		// Finishes this page's directory and starts a blank one, which is why the tags are set
		// again for each page.
		ok = ok && TIFFWriteDirectory(tiff) == 1;
	}
	TIFFClose(tiff);
	return ok;
}

bool WriteBrokenPng(const fs::path& path, int32 width, int32 height)
{
	if (!WriteImage(path, B_PNG_FORMAT, width, height, 99))
		return false;
	// At most 33 + 20 = 53 bytes are kept. The min keeps resize from padding a shorter file with
	// zeros.
	std::vector<uint8_t> bytes = pictra_test::ReadFileBytes(path);
	// Signature (8) and IHDR (25) stay; the image data is cut short.
	bytes.resize(std::min<size_t>(bytes.size(), 33 + 20));
	pictra_test::WriteFileBytes(path, bytes);
	return true;
}

void WriteText(const fs::path& path, const char* text)
{
	std::ofstream(path) << text;
}

bool SupportsUserXattrs(const fs::path& dir)
{
	const fs::path probe = dir / ".xattr-probe";
	std::ofstream(probe).put('x');
	const bool supported = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
	std::error_code ignored;
	fs::remove(probe, ignored);
	return supported;
}

bool WaitFor(const std::function<bool()>& condition)
{
	return HeadlessDriver::WaitFor(condition);
}

entry_ref RefFor(const fs::path& path)
{
	entry_ref ref;
	get_ref_for_path(path.c_str(), &ref);
	return ref;
}

void Recorder::Add(const BMessage* message)
{
	std::lock_guard<std::mutex> lock(fLock);
	fMessages.push_back(*message);
}

// Swapping under the lock means a message added meanwhile lands either in this result or in the
// next one, and is not lost between reading and emptying.
std::vector<BMessage> Recorder::Take()
{
	std::lock_guard<std::mutex> lock(fLock);
	std::vector<BMessage> all;
	all.swap(fMessages);
	return all;
}

std::vector<uint32> Recorder::Codes()
{
	std::lock_guard<std::mutex> lock(fLock);
	std::vector<uint32> codes;
	for (const BMessage& m : fMessages)
		codes.push_back(m.what);
	return codes;
}

size_t Recorder::Count(uint32 what)
{
	std::lock_guard<std::mutex> lock(fLock);
	size_t n = 0;
	for (const BMessage& m : fMessages)
		n += m.what == what ? 1 : 0;
	return n;
}

BMessage Recorder::Last(uint32 what)
{
	std::lock_guard<std::mutex> lock(fLock);
	for (auto it = fMessages.rbegin(); it != fMessages.rend(); ++it)
		if (it->what == what)
			return *it;
	return BMessage();
}

void TestView::MessageReceived(BMessage* message)
{
	// The base class goes first, so a waiter that wakes up finds the completion already handled.
	PictraView::MessageReceived(message);
	if (message->what == kMsgScalerDone) {
		std::lock_guard<std::mutex> lock(fLock);
		fScalerDone++;
		fChanged.notify_all();
	}
}

void TestView::Draw(BRect update)
{
	PictraView::Draw(update);
	std::lock_guard<std::mutex> lock(fLock);
	fDraws++;
	fLastUpdate = update;
}

BRect TestView::LastUpdate()
{
	std::lock_guard<std::mutex> lock(fLock);
	return fLastUpdate;
}

// The count is the total since the view was made, not since this call. Calling it on the window's
// thread would hold up the very thread that does the counting.
bool TestView::WaitForScalerDone(int32 count)
{
	std::unique_lock<std::mutex> lock(fLock);
	return fChanged.wait_for(lock, std::chrono::seconds(10), [&] { return fScalerDone >= count; });
}

int32 TestView::ScalerDoneCount()
{
	std::lock_guard<std::mutex> lock(fLock);
	return fScalerDone;
}

int32 TestView::DrawCount()
{
	std::lock_guard<std::mutex> lock(fLock);
	return fDraws;
}

ViewHost::ViewHost(BRect frame, BRect viewFrame, Recorder* recorder, ImageLoader& loader,
                   const Preferences& preferences)
    : BWindow(frame, "view host", B_DOCUMENT_WINDOW, 0), fRecorder(recorder)
{
	fView = new TestView(viewFrame, "image_view", B_FOLLOW_ALL,
	                     B_WILL_DRAW | B_FRAME_EVENTS | B_FULL_UPDATE_ON_RESIZE | B_PULSE_NEEDED,
	                     loader, preferences);
	auto* scroller =
	    new BScrollView("image_scroller", fView, B_FOLLOW_ALL, 0, false, false, B_PLAIN_BORDER);
	AddChild(scroller);
	const BRect s = scroller->Frame();
	// For a view at (1, 1, 200, 150) the scroller's frame is (0, 0, 201, 151), so this bar lies at
	// (0, 152, 201, 166) and the vertical one at (202, 0, 216, 151).
	AddChild(new BScrollBar(BRect(s.left, s.bottom + 1, s.right, s.bottom + 1 + 14), "hscroll",
	                        fView, 0, 150, B_HORIZONTAL));
	AddChild(new BScrollBar(BRect(s.right + 1, s.top, s.right + 1 + 14, s.bottom), "vscroll", fView,
	                        0, 150, B_VERTICAL));
}

void ViewHost::MessageReceived(BMessage* message)
{
	if (message->what == kRunWork) {
		std::function<void()>* work = nullptr;
		message->FindPointer("work", reinterpret_cast<void**>(&work));
		if (work != nullptr)
			(*work)();
		message->SendReply(B_REPLY);
		return;
	}
	// The program's own codes begin with 'm'; the tests' round trips are left out. Drops come
	// here only when the view passed them on.
	if ((message->what >> 24) == 'm' || message->what == B_SIMPLE_DATA ||
	    message->what == B_COPY_TARGET)
		fRecorder->Add(message);
	BWindow::MessageReceived(message);
}

void ViewHost::DoLater(const std::function<void()>* work)
{
	BMessage message(kRunWork);
	message.AddPointer("work", work);
	BMessenger(this).SendMessage(&message);
}

void ViewHost::Do(const std::function<void()>& work)
{
	// The message carries just an address. The copy on this stack stays valid because SendMessage
	// blocks until the reply, which is sent after the work. Do must therefore not be called on the
	// window's thread, which has to handle the message.
	std::function<void()> copy = work;
	BMessage message(kRunWork);
	message.AddPointer("work", &copy);
	BMessage reply;
	BMessenger(this).SendMessage(&message, &reply);
}

void ViewTest::SetUp()
{
	app = std::make_unique<pictra_test::HeadlessApp>();
	loader = pictra_test::WrappingLoader(&decoder);
	dir = pictra_test::MakeScratchDir("view");
}

void ViewTest::TearDown()
{
	// The windows go first, then the loader their views used.
	app.reset();
	loader.reset();
}

void ViewTest::MakeHost(int32 viewWidth, int32 viewHeight)
{
	const BRect viewFrame(1, 1, viewWidth, viewHeight);
	// The 16 extra units hold the border and the scroll bar: for a width of 200 the vertical bar
	// ends at 216.
	host = new ViewHost(BRect(100, 100, 100 + viewWidth + 16, 100 + viewHeight + 16), viewFrame,
	                    &recorder, *loader);
	host->Show();
	Settle();
}

void ViewTest::Pulse(int32 count)
{
	for (int32 i = 0; i < count; i++) {
		BMessenger(host).SendMessage(B_PULSE);
		SettleLoads();
	}
}

void ViewTest::SettleLoads()
{
	for (;;) {
		Settle();
		bool busy = false;
		Run([&] { busy = View()->IsStepping() || View()->IsLoading() || View()->IsOpening(); });
		if (!busy)
			return;
		// The decode the view waits for has ended once the loader is idle; its message is
		// handled by the next round trip.
		loader->WaitUntilIdle();
	}
}

void ViewTest::SettleFirstPicture()
{
	for (;;) {
		Settle();
		// Sharing the job keeps it alive while the test polls it, even if the view lets go of it
		// meanwhile.
		std::shared_ptr<LoadJob> job;
		Run([&] { job = View()->Document().Opening(); });
		if (job == nullptr)
			break;
		// The job's news comes as a message, which the next round trip handles.
		HeadlessDriver::WaitFor([&] { return job->FirstPictureReady(); }, 10000000);
	}
	Settle();
}

status_t ViewTest::Load(const fs::path& path)
{
	status_t status = B_ERROR;
	entry_ref ref = RefFor(path);
	Run([&] { status = View()->SetImage(&ref); });
	Settle();
	return status;
}

rgb_color ViewTest::ViewPixel(int32 x, int32 y)
{
	// With the default origin, view point (0, 0) is window point (1, 1).
	return Driver().PixelAt(WindowId(), int32(viewOrigin.x) + x, int32(viewOrigin.y) + y);
}

int32 ViewTest::WindowId()
{
	return app->IdOf(host);
}

} // namespace view_test
