// The decode guard, with the window's image still decoding (its file held at a gate just before its
// end, for as long as the test likes): every command that reads or changes pixels waits for the
// whole image, and then does exactly what it does on an image decoded before it came; the keys that
// need no pixels (scrolling, zooming, page steps) act at once. Also the start-up: the files of a
// command line decode at once, each window takes over the decode begun for it, and the open panel
// waits until every one of those loads has ended.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../view/GatedFile.h"
#include "AppDefs.h"
#include "Bitmap.h"
#include "DocumentWindowFixture.h"
#include "InterfaceDefs.h"
#include "PictraApp.h"
#include "PictraMessages.h"
#include "PictraView.h"
#include "TiffPages.h"
#include "TranslatorFormats.h"
#include "WrappingDecoder.h"

namespace fs = std::filesystem;
using pictra_test::DocumentWindowFixture;
using pictra_test::Gate;
using pictra_test::GatedFile;

namespace
{

// A round trip the window has not answered within this is held up by the command before it. (A busy
// machine only makes a window that waits look more so; one that answers did not wait.)
constexpr bigtime_t kAnswersAtOnce = 300000;

rgb_color Noise(int32 x, int32 y)
{
	uint32 h = uint32(x) * 2654435761u ^ uint32(y) * 40503u;
	h ^= h >> 13;
	h *= 0x5bd1e995u;
	return make_color(uint8(h), uint8(h >> 8), uint8(h >> 16));
}

std::string BytesOf(const BBitmap* bitmap)
{
	if (bitmap == nullptr)
		return "(none)";
	const BRect b = bitmap->Bounds();
	std::string bytes =
	    std::to_string(b.IntegerWidth() + 1) + "x" + std::to_string(b.IntegerHeight() + 1) + ":";
	bytes.append(static_cast<const char*>(bitmap->Bits()), size_t(bitmap->BitsLength64()));
	return bytes;
}

std::string RectText(BRect r)
{
	return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
	       "," + std::to_string(r.bottom);
}

class DecodeGuardTest : public DocumentWindowFixture
{
protected:
	void SetUp() override
	{
		DocumentWindowFixture::SetUp();
		// Taller than the screen and larger than the decoders' reads of 64 KiB, so that the window
		// shows its first rows while the rest waits.
		file = folder / "tall.jpg";
		WriteFile();
		size = off_t(fs::file_size(file));
		ASSERT_GT(size, 4 * 65536);
		ASSERT_EQ(get_ref_for_path(file.c_str(), &held), B_OK);
	}
	// The file anew: the same pixels, without the orientation a command stored in its attributes.
	void WriteFile()
	{
		fs::remove(file);
		pictra_test::WriteImage(file, 600, 2400, Noise, B_JPEG_FORMAT);
	}
	void TearDown() override
	{
		gate.Open();
		harness.reset(); // the application goes, and its loader with it
	}
	// Starts Pictra on the file with the whole decode held at the gate before its last byte (the
	// first picture's side decodes go on); returns once the window shows and the decode waits.
	void OpenHeld()
	{
		harness->SetDecodeWrap([this](const entry_ref& ref, BPositionIO* source,
		                              const DecodeObserver* observer) -> BPositionIO* {
			const bool whole =
			    observer != nullptr && !pictra_test::WrappingDecoder::IsSideDecode(observer);
			return ref == held && whole ? new GatedFile(source, &gate, size - 1) : nullptr;
		});
		Open({file}, false);
		gate.WaitForReader();
		ASSERT_TRUE(Loading()) << "the image was decoded whole before its last bytes";
	}
	// Starts Pictra on the file, decoded whole before the test goes on.
	void OpenWhole()
	{
		harness->SetDecodeWrap(nullptr);
		Open({file});
		ASSERT_FALSE(Loading());
	}
	bool Loading()
	{
		return Read<bool>([](PictraWindow* w) { return w->ImageView()->IsLoading(); });
	}
	// Whether the window answers a round trip at once.
	bool AnswersAtOnce()
	{
		BMessage ping('stlp'), reply;
		return messenger.SendMessage(&ping, &reply, B_INFINITE_TIMEOUT, kAnswersAtOnce) == B_OK;
	}
	// Round trips the window answers (a bound that only a window waiting for the decode misses).
	bool WaitAnswered()
	{
		for (int i = 0; i < 2; i++) {
			BMessage ping('stlp'), reply;
			if (messenger.SendMessage(&ping, &reply, B_INFINITE_TIMEOUT, 30000000) != B_OK)
				return false;
		}
		return true;
	}
	std::string ShownBytes()
	{
		return Read<std::string>(
		    [](PictraWindow* w) { return BytesOf(w->ImageView()->GetBitmap()); });
	}

	fs::path file;
	off_t size = 0;
	entry_ref held;
	Gate gate;
};

class EveryGuardedCommandTest;

// One command of the guard: the messages that make it, what it left (the shown pixels, the
// selection, the clipboard, a file it wrote, the page it printed), and what the test does for it
// once it ran (NULL: nothing): the paste's data coming back, the print dialogs answered.
struct GuardCase {
	const char* name;
	std::function<std::vector<BMessage>(const fs::path& folder)> messages;
	std::function<std::string(EveryGuardedCommandTest& test)> outcome;
	std::function<void(EveryGuardedCommandTest& test)> finish;
};

void PrintTo(const GuardCase& c, std::ostream* os)
{
	*os << c.name;
}

class EveryGuardedCommandTest : public DecodeGuardTest,
                                public testing::WithParamInterface<GuardCase>
{
public:
	std::string Shown() { return ShownBytes(); }
	std::string Selection()
	{
		return Read<std::string>([](PictraWindow* w) {
			PictraView* view = w->ImageView();
			return (view->HasSelection() ? RectText(view->GetSelectionRect()) : "none") + " " +
			       BytesOf(view->GetSelBitmap());
		});
	}
	std::string Clipboard()
	{
		BMessage clip;
		const std::string bytes = Driver().ClipboardBytes();
		if (clip.Unflatten(bytes.data(), bytes.size()) != B_OK)
			return "(nothing)";
		std::unique_ptr<BBitmap> bitmap(dynamic_cast<BBitmap*>(BBitmap::Instantiate(&clip)));
		return BytesOf(bitmap.get());
	}
	std::string Saved() { return Bytes(folder / "saved.png"); }
	// The outcome of the case's messages sent to the window just opened, once all is settled.
	std::string Run(bool whileDecoding)
	{
		const GuardCase& c = GetParam();
		// The same small picture on the clipboard, for Paste.
		std::unique_ptr<BBitmap> small(new BBitmap(BRect(0, 0, 9, 7), B_RGB32));
		memset(small->Bits(), 0x5a, size_t(small->BitsLength64()));
		BMessage data;
		EXPECT_EQ(small->Archive(&data, true), B_OK);
		std::string flat(size_t(data.FlattenedSize()), '\0');
		EXPECT_EQ(data.Flatten(flat.data(), ssize_t(flat.size())), B_OK);
		Driver().SetClipboardFromOutside(flat);
		fs::remove(folder / "saved.png");
		Driver().ScriptPrintDialogAnswer(Letter()); // page setup, for Print…
		for (BMessage message : c.messages(folder))
			messenger.SendMessage(&message);
		if (whileDecoding) {
			// The window is held in the first command until the image is whole.
			EXPECT_FALSE(AnswersAtOnce()) << "the command did not wait for the whole image";
			gate.Open();
		}
		SettleLoads();
		if (c.finish)
			c.finish(*this);
		SettleLoads();
		return c.outcome(*this);
	}
	// A paste reads the clipboard on the display's side, and its data comes back as a message.
	void WaitForPaste()
	{
		HeadlessDriver::WaitFor([&] {
			return Read<bool>(
			    [](PictraWindow* w) { return w->ImageView()->GetSelBitmap() != nullptr; });
		});
	}
	// Print…: page setup (answered before the command), the print options ("Print") and the
	// print dialog, confirmed on a Letter sheet.
	static kit::PrintDialogResult Letter()
	{
		kit::PrintSettings s;
		s.printer = "Office";
		s.paperWidth = 612;
		s.paperHeight = 792;
		s.marginLeft = s.marginTop = s.marginRight = s.marginBottom = 18;
		s.resolution = 72;
		return kit::PrintDialogResult{true, s};
	}
	void AnswerPrintDialogs()
	{
		int32 dialog = -1;
		ASSERT_TRUE(HeadlessDriver::WaitFor(
		    [&] { return (dialog = Driver().FindWindow("Print Options")) >= 0; }, 30000000));
		HeadlessServer::WindowInfo info;
		ASSERT_TRUE(Driver().GetWindow(dialog, &info));
		Settle(info.target);
		Driver().ScriptPrintDialogAnswer(Letter());
		ASSERT_TRUE(Driver().ClickWidget(dialog, "job setup"));
		ASSERT_TRUE(
		    HeadlessDriver::WaitFor([&] { return Driver().FindWindow("Print Options") < 0; }));
		Settle();
	}
	std::string Printed()
	{
		const auto jobs = Driver().PrintJobs();
		if (jobs.empty() || jobs.back()->pages.empty() || jobs.back()->pages[0].images.empty())
			return "(nothing)";
		const kit::PrintImage& image = jobs.back()->pages[0].images[0];
		return std::to_string(image.width) + "x" + std::to_string(image.height) + ":" +
		       std::string(image.bits.begin(), image.bits.end());
	}
};

TEST_P(EveryGuardedCommandTest, WaitsForTheWholeImageAndActsOnIt)
{
	OpenWhole();
	const std::string untouched = GetParam().outcome(*this);
	const std::string expected = Run(false);
	ASSERT_NE(expected, untouched) << "the command does nothing to check";
	harness->Finish();
	WriteFile();

	OpenHeld();
	if (HasFatalFailure())
		return;
	EXPECT_EQ(Run(true), expected);
	harness->SetDecodeWrap(nullptr);
}

std::function<std::vector<BMessage>(const fs::path&)> Codes(std::initializer_list<uint32> codes)
{
	std::vector<uint32> list(codes);
	return [list](const fs::path&) {
		std::vector<BMessage> messages;
		for (uint32 code : list)
			messages.emplace_back(code);
		return messages;
	};
}

std::string ShownOf(EveryGuardedCommandTest& test)
{
	return test.Shown();
}

std::string SelectionOf(EveryGuardedCommandTest& test)
{
	return test.Selection();
}

std::string ClipboardOf(EveryGuardedCommandTest& test)
{
	return test.Clipboard();
}

BMessage SaveAsPng(const fs::path& folder)
{
	BMessage save(kMsgSaveToFile);
	entry_ref where;
	get_ref_for_path(folder.c_str(), &where);
	save.AddRef("directory", &where);
	save.AddString("name", "saved.png");
	save.AddInt32("be:translator", 1);
	save.AddInt32("be:type", B_PNG_FORMAT);
	return save;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, EveryGuardedCommandTest,
    testing::Values(GuardCase{"RotateClockwise", Codes({kMsgRotate90}), ShownOf},
                    GuardCase{"RotateCounterClockwise", Codes({kMsgRotate270}), ShownOf},
                    GuardCase{"MirrorVertical", Codes({kMsgMirrorVertical}), ShownOf},
                    GuardCase{"MirrorHorizontal", Codes({kMsgMirrorHorizontal}), ShownOf},
                    GuardCase{"Invert", Codes({kMsgInvert}), ShownOf},
                    GuardCase{"SelectAll", Codes({kMsgSelectAll}), SelectionOf},
                    GuardCase{"Copy", Codes({kMsgSelectAll, B_COPY}), ClipboardOf},
                    GuardCase{"Cut", Codes({kMsgSelectAll, B_CUT}),
                              [](EveryGuardedCommandTest& t) { return t.Clipboard() + t.Shown(); }},
                    GuardCase{"Paste", Codes({B_PASTE}), SelectionOf,
                              [](EveryGuardedCommandTest& t) { t.WaitForPaste(); }},
                    GuardCase{"Print",
                              [](const fs::path&) {
	                              return std::vector<BMessage>{BMessage(kMsgPrepareForPrint)};
                              },
                              [](EveryGuardedCommandTest& t) { return t.Printed(); },
                              [](EveryGuardedCommandTest& t) { t.AnswerPrintDialogs(); }},
                    GuardCase{"Save",
                              [](const fs::path& folder) {
	                              return std::vector<BMessage>{SaveAsPng(folder)};
                              },
                              [](EveryGuardedCommandTest& t) { return t.Saved(); }}),
    [](const testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

} // namespace

// While the image decodes, the keys that need no pixels act on what is decoded so far: a scroll key
// scrolls, a zoom key zooms, and the window answers after each without waiting for the decode
// (which cannot end until the gate opens).
TEST_F(DecodeGuardTest, ScrollAndZoomKeysActAtOnce)
{
	OpenHeld();
	if (HasFatalFailure())
		return;
	auto view = [&](const std::function<float(PictraView*)>& read) {
		return Read<float>([&](PictraWindow* w) { return read(w->ImageView()); });
	};
	// At 1:1 (neither fit mode), so that the image scrolls and zooms.
	for (uint32 fit : {kMsgShrinkToWindow, kMsgZoomToWindow})
		if (Read<bool>([fit](PictraWindow* w) {
			    return fit == kMsgShrinkToWindow ? w->ImageView()->GetShrinkToBounds()
			                                     : w->ImageView()->GetZoomToBounds();
		    }))
			messenger.SendMessage(fit);
	ASSERT_TRUE(WaitAnswered());

	const float top = view([](PictraView* v) { return v->Bounds().top; });
	Driver().KeyDown(id, "\x1f"); // down arrow
	ASSERT_TRUE(WaitAnswered());
	EXPECT_GT(view([](PictraView* v) { return v->Bounds().top; }), top);

	const float zoom = view([](PictraView* v) { return v->GetZoom(); });
	Driver().KeyDown(id, "+", B_COMMAND_KEY);
	ASSERT_TRUE(WaitAnswered());
	EXPECT_GT(view([](PictraView* v) { return v->GetZoom(); }), zoom);
	EXPECT_TRUE(Loading()) << "the decode ended before the gate opened";
	gate.Open();
	SettleLoads();
	harness->SetDecodeWrap(nullptr);
}

// A page step while the page's decode is held: the window answers at once (the page decodes off
// its thread), keeps showing the page it had, and shows the new one once it is decoded.
TEST_F(DecodeGuardTest, APageStepActsAtOnce)
{
	const fs::path tiff = folder / "pages.tif";
	ASSERT_TRUE(pictra_test::WriteTiffPages(tiff.c_str(), 3, 300, 200));
	entry_ref pages;
	ASSERT_EQ(get_ref_for_path(tiff.c_str(), &pages), B_OK);
	Open({tiff});
	auto page = [&] {
		return Read<int32>([](PictraWindow* w) { return w->ImageView()->CurrentPage(); });
	};
	ASSERT_EQ(page(), 1);
	// From now on, the decodes of the file wait at the gate.
	harness->SetDecodeWrap([&](const entry_ref& ref, BPositionIO* source,
	                           const DecodeObserver* observer) -> BPositionIO* {
		const bool whole =
		    observer != nullptr && !pictra_test::WrappingDecoder::IsSideDecode(observer);
		return ref == pages && whole ? new GatedFile(source, &gate, 8) : nullptr;
	});
	Driver().KeyDown(id, "\x1d", B_COMMAND_KEY); // Next Page
	ASSERT_TRUE(gate.WaitForReader(std::chrono::seconds(30))) << "page 2 was not decoded";
	EXPECT_TRUE(WaitAnswered()) << "the window waited for the page's decode";
	EXPECT_EQ(page(), 1);
	EXPECT_TRUE(Read<bool>([](PictraWindow* w) { return w->ImageView()->IsStepping(); }));
	gate.Open();
	SettleLoads();
	EXPECT_EQ(page(), 2);
	harness->SetDecodeWrap(nullptr);
}

// The files of a command line decode at once: each file's reads wait at a gate of its own, and both
// wait there together, neither behind the other. The windows then show in their order.
TEST_F(DecodeGuardTest, TheFilesOfACommandLineDecodeAtOnce)
{
	const fs::path files[] = {Image("first.png"), Image("second.png")};
	entry_ref refs[2];
	for (int i = 0; i < 2; i++)
		ASSERT_EQ(get_ref_for_path(files[i].c_str(), &refs[i]), B_OK);
	Gate gates[2];
	// However the test ends, no read is left waiting at a gate that goes.
	struct Opener {
		Gate* gates;
		~Opener()
		{
			gates[0].Open();
			gates[1].Open();
		}
	} opener{gates};
	harness->SetDecodeWrap(
	    [&](const entry_ref& ref, BPositionIO* source, const DecodeObserver*) -> BPositionIO* {
		    for (int i = 0; i < 2; i++)
			    if (ref == refs[i])
				    return new GatedFile(source, &gates[i], 8);
		    return nullptr;
	    });
	harness->Start({files[0].string(), files[1].string()});
	EXPECT_TRUE(gates[1].WaitForReader(std::chrono::seconds(30)))
	    << "the second file waited for the first";
	EXPECT_TRUE(gates[0].WaitForReader(std::chrono::seconds(30)));
	gates[0].Open();
	gates[1].Open();
	ASSERT_TRUE(harness->WaitForWindows(2));
	const std::vector<PictraWindow*> windows = harness->Windows();
	for (int i = 0; i < 2; i++) {
		std::string title;
		pictra_test::WithLock(windows[size_t(i)], [&] { title = windows[size_t(i)]->Title(); });
		EXPECT_EQ(title, files[i].string());
	}
	harness->Finish();
	harness->SetDecodeWrap(nullptr);
}

// The decode begun for a file of the command line before the application exists (as main begins it,
// beside the display's start) is the one its window shows: the file is decoded whole once.
TEST_F(DecodeGuardTest, TheFirstWindowTakesOverThePrefetchOfItsFile)
{
	pictra_test::WrappingDecoder* decoder = nullptr;
	std::unique_ptr<ImageLoader> loader = pictra_test::WrappingLoader(&decoder);
	std::atomic<int32> wholeDecodes{0};
	decoder->SetWrap(
	    [&](const entry_ref& ref, BPositionIO*, const DecodeObserver* observer) -> BPositionIO* {
		    if (ref == held && observer != nullptr &&
		        !pictra_test::WrappingDecoder::IsSideDecode(observer))
			    wholeDecodes++;
		    return nullptr;
	    });
	loader->Prefetch(held);
	OpenWithApp({file}, [&] { return new PictraApp(std::move(loader)); });
	EXPECT_FALSE(Loading());
	EXPECT_EQ(wholeDecodes.load(), 1) << "the window decoded its file again";
	harness->Finish(); // before the counter goes
}

// Start-up ends only once every load it began has ended: while the image of a window that showed
// without it (its decode held) still loads, the quit pulse has not started; once the image is whole
// it has, and the open panel never showed.
TEST_F(DecodeGuardTest, TheQuitPulseWaitsForEveryLoadOfTheStartUp)
{
	class RateApp : public PictraApp
	{
	public:
		using PictraApp::PictraApp;
		bigtime_t Rate() const { return PulseInterval(); }
	};
	RateApp* app = nullptr;
	pictra_test::WrappingDecoder* decoder = nullptr;
	std::unique_ptr<ImageLoader> loader = pictra_test::WrappingLoader(&decoder);
	decoder->SetWrap(
	    [this](const entry_ref& ref, BPositionIO* source, const DecodeObserver*) -> BPositionIO* {
		    return ref == held ? new GatedFile(source, &gate, 8) : nullptr;
	    });
	harness->Start({file.string()}, [&] { return app = new RateApp(std::move(loader)); });
	ASSERT_TRUE(harness->WaitForWindows(1));
	Use(harness->Windows()[0]);
	// Shown without its image, after the window's wait for its first picture.
	ASSERT_TRUE(HeadlessDriver::WaitFor(
	    [&] {
		    HeadlessServer::WindowInfo info;
		    return Driver().GetWindow(id, &info) && info.visible;
	    },
	    30000000));
	ASSERT_TRUE(WaitAnswered()); // it has told the application it showed
	BMessage reply;
	BMessenger(app).SendMessage('stlp', &reply);
	EXPECT_EQ(app->Rate(), 0) << "the start-up was over before the window's image came";
	ASSERT_TRUE(Read<bool>([](PictraWindow* w) { return w->ImageView()->IsOpening(); }));

	gate.Open();
	SettleLoads();
	EXPECT_TRUE(HeadlessDriver::WaitFor([&] { return app->Rate() == PictraApp::kQuitPulseRate; }));
	EXPECT_TRUE(Driver().Panels().empty()) << "the open panel showed";
}
