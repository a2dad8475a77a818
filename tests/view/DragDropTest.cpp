// Dragging the selection out of the view: the drag the display gets (its message, the image at
// the size shown, the types every translator writes), what other programs are handed, the
// receivers' answers to a file or in a message (and the answers that must write nothing), and
// selections dropped from one document window into another.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "../kit/storage/XattrSupport.h"
#include "BitmapStream.h"
#include "DataIO.h"
#include "EditTestSupport.h"
#include "Entry.h"
#include "MimeType.h"
#include "Node.h"
#include "NodeInfo.h"
#include "RosterAccess.h"
#include "TranslationUtils.h"
#include "TranslatorRoster.h"

using namespace view_test;

namespace
{

constexpr const char* kAllTypes[] = {"image/png", "image/jpeg", "image/tiff",
                                     "image/gif", "image/webp", "image/bmp"};

std::string ReadFile(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
	std::ofstream(path, std::ios::binary) << bytes;
}

std::unique_ptr<BBitmap> Decode(const std::string& bytes)
{
	BMemoryIO stream(bytes.data(), bytes.size());
	return std::unique_ptr<BBitmap>(BTranslationUtils::GetBitmap(&stream));
}

// Whether `bitmap` holds exactly the pattern `seed` over the image rectangle `area`.
testing::AssertionResult HoldsPattern(const BBitmap* bitmap, BRect area, uint32 seed)
{
	if (bitmap == nullptr)
		return testing::AssertionFailure() << "no bitmap";
	const BRect bounds(0, 0, area.Width(), area.Height());
	if (bitmap->Bounds() != bounds)
		return testing::AssertionFailure()
		       << "bounds " << bitmap->Bounds().Width() << " x " << bitmap->Bounds().Height();
	BBitmap rgba(bounds, B_RGBA32);
	if (rgba.ImportBits(bitmap) != B_OK)
		return testing::AssertionFailure() << "colour space " << bitmap->ColorSpace();
	for (int32 y = 0; y <= int32(bounds.bottom); y++)
		for (int32 x = 0; x <= int32(bounds.right); x++) {
			rgb_color want = PatternColor(int32(area.left) + x, int32(area.top) + y, seed);
			rgb_color got = Pixel32(&rgba, x, y);
			if (got.red != want.red || got.green != want.green || got.blue != want.blue)
				return testing::AssertionFailure() << "differs at (" << x << ", " << y << ")";
		}
	return testing::AssertionSuccess();
}

class DragDropTest : public EditTest
{
protected:
	void TearDown() override
	{
		EditTest::TearDown();
		kit::RosterAccess::SetDefaultForTesting(nullptr);
	}

	// Presses inside the selection at `where` (window coordinates): the view lifts it and
	// starts the drag, then waits for the release.
	HeadlessServer::DragInfo StartDrag(BPoint where)
	{
		HeadlessServer::DragInfo drag;
		Driver().MouseDown(WindowId(), where);
		EXPECT_TRUE(Driver().WaitForDrag(&drag));
		return drag;
	}
	// The release over another program: only the source hears of it.
	void ReleaseElsewhere()
	{
		ASSERT_TRUE(Driver().EndDrag(BPoint(1000, 700)));
		Settle();
	}
	// A receiver in another program asks for a file `name` in `folder`, which it has made (empty).
	BMessage AnswerToFile(const char* type, const fs::path& folder, const char* name)
	{
		BMessage answer(B_COPY_TARGET);
		answer.AddString("be:filetypes", type);
		entry_ref ref = RefFor(folder);
		answer.AddRef("directory", &ref);
		answer.AddString("name", name);
		return Driver().AnswerDrag(answer);
	}
	BMessage AnswerInMessage(const char* type)
	{
		BMessage answer(B_COPY_TARGET);
		answer.AddString("be:types", type);
		return Driver().AnswerDrag(answer);
	}
	static std::vector<std::string> Strings(const BMessage& message, const char* name)
	{
		std::vector<std::string> strings;
		const char* s = nullptr;
		for (int32 i = 0; message.FindString(name, i, &s) == B_OK; i++)
			strings.push_back(s);
		return strings;
	}
	static std::vector<std::string> FieldNames(const BMessage& message)
	{
		std::vector<std::string> names;
		char* name = nullptr;
		type_code type;
		for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type) == B_OK; i++)
			names.push_back(name);
		return names;
	}
};

} // namespace

TEST_F(DragDropTest, TheDragShowsTheSelectionAtItsScreenSizeAndOffersEveryTypeWritten)
{
	LoadPattern(120, 60, 3);
	Run([&] { View()->SetZoom(2); });
	Settle();
	Select(10, 5, 109, 54); // 100 x 50 pixels
	Reports();
	HeadlessServer::DragInfo drag = StartDrag(At(30, 20, BPoint(1, 1)));

	BMessage message;
	ASSERT_EQ(message.Unflatten(drag.params.message.data(), drag.params.message.size()), B_OK);
	EXPECT_EQ(message.what, uint32(B_SIMPLE_DATA));
	EXPECT_EQ(
	    FieldNames(message),
	    (std::vector<std::string>{"be:actions", "be:clip_name", "be:_source_point", "be:_frame",
	                              "be:types", "be:filetypes", "be:type_descriptions"}));
	EXPECT_EQ(message.GetInt32("be:actions", 0), int32(B_COPY_TARGET));
	EXPECT_STREQ(message.GetString("be:clip_name", ""), "Bitmap Clip");
	EXPECT_EQ(message.GetPoint("be:_source_point", BPoint()), BPoint(30, 20));
	EXPECT_EQ(message.GetRect("be:_frame", BRect()), BRect(10, 5, 109, 54));
	std::vector<std::string> types(std::begin(kAllTypes), std::end(kAllTypes));
	EXPECT_EQ(Strings(message, "be:filetypes"), types);
	EXPECT_EQ(Strings(message, "be:type_descriptions").size(), types.size());
	types.push_back(B_FILE_MIME_TYPE); // offered last, written by nobody
	EXPECT_EQ(Strings(message, "be:types"), types);

	// The image: the selection as shown at zoom 2, half transparent, held where it was grabbed.
	EXPECT_EQ(drag.params.imageWidth, 200);
	EXPECT_EQ(drag.params.imageHeight, 100);
	EXPECT_TRUE(drag.params.imageAlpha);
	for (BPoint p : {BPoint(0, 0), BPoint(199, 99), BPoint(41, 31)}) {
		const uint8* pixel =
		    drag.params.image.data() + (size_t(p.y) * 200 + size_t(p.x)) * 4; // B, G, R, A
		rgb_color want = PatternColor(10 + int32(p.x) / 2, 5 + int32(p.y) / 2, 3);
		EXPECT_EQ(make_color(pixel[2], pixel[1], pixel[0], pixel[3]),
		          make_color(want.red, want.green, want.blue, 128))
		    << p.x << ", " << p.y;
	}
	EXPECT_EQ(drag.params.hotSpot, BPoint(40, 30));

	// What other programs are handed: the selection at its own size, in the type they take,
	// and a file named after the clip for a file manager.
	std::string png, list, file;
	ASSERT_TRUE(Driver().TakeDragData("image/png", &png));
	EXPECT_TRUE(HoldsPattern(Decode(png).get(), BRect(10, 5, 109, 54), 3));
	ASSERT_TRUE(Driver().TakeDragData("text/uri-list", &list, &file));
	EXPECT_EQ(fs::path(file).filename(), "Bitmap Clip.png");
	EXPECT_TRUE(HoldsPattern(Decode(ReadFile(file)).get(), BRect(10, 5, 109, 54), 3));
	EXPECT_FALSE(Driver().TakeDragData(B_FILE_MIME_TYPE, &png));

	// Released over another program: the selection stays where it was, lifted.
	ReleaseElsewhere();
	SelectionState state = Selection();
	EXPECT_TRUE(state.floating);
	EXPECT_EQ(state.rect, BRect(10, 5, 109, 54));
	bool animating = false;
	Run([&] { animating = View()->IsAnimatingSelection(); });
	EXPECT_TRUE(animating);
	EXPECT_TRUE(ImageArea(BRect(8, 3, 40, 24), 3)); // the image is as it was
}

TEST_F(DragDropTest, AFileManagerDropWritesTheChosenTypeIntoTheFileItMadeAndTypesIt)
{
	LoadPattern(40, 30, 1);
	Select(5, 6, 24, 15);
	StartDrag(At(10, 10));
	ReleaseElsewhere();
	const bool xattrs = pictra_test::SupportsUserXattrs(dir);
	for (const char* type : {"image/bmp", "image/png", "image/tiff"}) {
		SCOPED_TRACE(type);
		const std::string name = std::string("clip of ") + (strchr(type, '/') + 1);
		WriteFile(dir / name, "");
		EXPECT_EQ(AnswerToFile(type, dir, name.c_str()).what, uint32(B_NO_REPLY));
		const std::string bytes = ReadFile(dir / name);
		EXPECT_TRUE(HoldsPattern(Decode(bytes).get(), BRect(5, 6, 24, 15), 1));
		if (xattrs) {
			BNode node((dir / name).c_str());
			BNodeInfo info(&node);
			char stored[B_MIME_TYPE_LENGTH] = {};
			ASSERT_EQ(info.GetType(stored), B_OK);
			EXPECT_STREQ(stored, type);
		}
	}

	// B_FILE_MIME_TYPE, which the drag offers last: no translator writes it, nothing is written.
	WriteFile(dir / "untyped", "");
	EXPECT_EQ(AnswerToFile(B_FILE_MIME_TYPE, dir, "untyped").what, uint32(B_NO_REPLY));
	EXPECT_EQ(ReadFile(dir / "untyped"), "");
	// Nor for a file the receiver did not make.
	EXPECT_EQ(AnswerToFile("image/png", dir, "not made").what, uint32(B_NO_REPLY));
	EXPECT_FALSE(fs::exists(dir / "not made"));
}

TEST_F(DragDropTest, AReceiverAskingInAMessageGetsTheDataInItsReply)
{
	LoadPattern(40, 30, 2);
	Select(0, 0, 9, 4);
	StartDrag(At(3, 3));
	ReleaseElsewhere();
	BMessage reply = AnswerInMessage("image/png");
	ASSERT_EQ(reply.what, uint32(B_MIME_DATA));
	EXPECT_EQ(FieldNames(reply), std::vector<std::string>{"image/png"});
	type_code type = 0;
	int32 count = 0;
	ASSERT_EQ(reply.GetInfo("image/png", &type, &count), B_OK);
	EXPECT_EQ(type, B_MIME_TYPE);
	EXPECT_EQ(count, 1);
	const void* data = nullptr;
	ssize_t size = 0;
	ASSERT_EQ(reply.FindData("image/png", B_MIME_TYPE, &data, &size), B_OK);
	EXPECT_TRUE(
	    HoldsPattern(Decode(std::string(static_cast<const char*>(data), size_t(size))).get(),
	                 BRect(0, 0, 9, 4), 2));

	// A type nobody writes, and an answer that asks for nothing, get no reply.
	EXPECT_EQ(AnswerInMessage(B_FILE_MIME_TYPE).what, uint32(B_NO_REPLY));
	EXPECT_EQ(Driver().AnswerDrag(BMessage(B_COPY_TARGET)).what, uint32(B_NO_REPLY));
}

TEST_F(DragDropTest, AnAnswerWritesNothingOutsideTheFolderItNamesNorOverFilesItDidNotMake)
{
	LoadPattern(40, 30, 1);
	Select(5, 6, 24, 15);
	StartDrag(At(10, 10));
	ReleaseElsewhere();
	const fs::path folder = dir / "drop";
	fs::create_directories(folder / "inner");
	// Files the receiver did not make: ours, a link to one of ours, one outside the folder.
	WriteFile(dir / "precious", "keep me");
	WriteFile(folder / "full", "keep me too");
	fs::create_symlink(dir / "precious", folder / "link");
	WriteFile(folder / "empty", "");
	struct Case {
		const char* what;
		fs::path folder;
		const char* name;
	} cases[] = {
	    {"a name with a slash", folder, "inner/empty"},
	    {"a name climbing out", folder, "../precious"},
	    {"an empty name", folder, ""},
	    {"the folder itself", folder, "."},
	    {"its parent", folder, ".."},
	    {"a folder that is a file", folder / "empty", "x"},
	    {"a folder that is not there", dir / "nowhere", "empty"},
	    {"a file with contents", folder, "full"},
	    {"a link to another file", folder, "link"},
	    {"a folder named as the file", folder, "inner"},
	};
	WriteFile(folder / "inner" / "empty", "");
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EQ(AnswerToFile("image/png", c.folder, c.name).what, uint32(B_NO_REPLY));
	}
	EXPECT_EQ(ReadFile(dir / "precious"), "keep me");
	EXPECT_EQ(ReadFile(folder / "full"), "keep me too");
	EXPECT_EQ(ReadFile(folder / "empty"), "");
	EXPECT_EQ(ReadFile(folder / "inner" / "empty"), "");
	EXPECT_TRUE(fs::is_symlink(folder / "link"));
	EXPECT_FALSE(fs::exists(dir / "nowhere"));

	// The same receiver naming the empty file it made is answered.
	AnswerToFile("image/png", folder, "empty");
	EXPECT_TRUE(HoldsPattern(Decode(ReadFile(folder / "empty")).get(), BRect(5, 6, 24, 15), 1));
}

TEST_F(DragDropTest, AnAnswerTakesTheSelectionAsItIsThenAndNoneIfItWasCleared)
{
	LoadPattern(40, 30, 1);
	Select(5, 6, 24, 15);
	StartDrag(At(10, 10));
	ReleaseElsewhere();
	// Moved since the drag began: the answer has the pixels as they are now.
	Run([&] { View()->SelectAll(); });
	BMessage reply = AnswerInMessage("image/bmp");
	const void* data = nullptr;
	ssize_t size = 0;
	ASSERT_EQ(reply.FindData("image/bmp", B_MIME_TYPE, &data, &size), B_OK);
	EXPECT_TRUE(
	    HoldsPattern(Decode(std::string(static_cast<const char*>(data), size_t(size))).get(),
	                 BRect(0, 0, 39, 29), 1));

	// Cleared before the answer: nothing is written or sent.
	Run([&] { View()->SetHasSelection(false); });
	WriteFile(dir / "late.png", "");
	EXPECT_EQ(AnswerToFile("image/png", dir, "late.png").what, uint32(B_NO_REPLY));
	EXPECT_EQ(ReadFile(dir / "late.png"), "");
	EXPECT_EQ(AnswerInMessage("image/png").what, uint32(B_NO_REPLY));
}

TEST_F(DragDropTest, TwoTranslatorsOfOneTypeListItTwiceAndTheLaterOneIsUsed)
{
	BTranslatorRoster roster;
	ASSERT_EQ(kit::RosterAccess::AddCopyForTesting(&roster, 1), B_OK); // a second PNG writer
	kit::RosterAccess::SetDefaultForTesting(&roster);
	LoadPattern(40, 30, 1);
	Select(5, 6, 24, 15);
	HeadlessServer::DragInfo drag = StartDrag(At(10, 10));
	ReleaseElsewhere();
	BMessage message;
	ASSERT_EQ(message.Unflatten(drag.params.message.data(), drag.params.message.size()), B_OK);
	std::vector<std::string> types(std::begin(kAllTypes), std::end(kAllTypes));
	types.push_back("image/png");
	EXPECT_EQ(Strings(message, "be:filetypes"), types);
	types.push_back(B_FILE_MIME_TYPE);
	EXPECT_EQ(Strings(message, "be:types"), types);

	WriteFile(dir / "twice.png", "");
	AnswerToFile("image/png", dir, "twice.png");
	EXPECT_TRUE(HoldsPattern(Decode(ReadFile(dir / "twice.png")).get(), BRect(5, 6, 24, 15), 1));
	// Other programs are offered it once.
	std::vector<std::string> formats = Driver().DragFormats();
	EXPECT_EQ(std::count(formats.begin(), formats.end(), "image/png"), 1);
}

namespace
{

// Two document windows side by side, each showing a pattern of its own.
class WindowToWindowTest : public DragDropTest
{
protected:
	void SetUp() override
	{
		DragDropTest::SetUp();
		LoadPattern(60, 40, 1);
		other =
		    new ViewHost(BRect(400, 100, 616, 266), BRect(1, 1, 200, 150), &otherRecorder, *loader);
		other->Show();
		pictra_test::HeadlessApp::Settle(other);
		ASSERT_TRUE(WriteImage(dir / "other.png", B_PNG_FORMAT, 50, 30, 2));
		entry_ref ref = RefFor(dir / "other.png");
		status_t status = B_ERROR;
		other->Do([&] { status = other->View()->SetImage(&ref); });
		ASSERT_EQ(status, B_OK);
		pictra_test::HeadlessApp::Settle(other);
		otherRecorder.Take();
	}
	int32 OtherId() { return app->IdOf(other); }
	BPoint OtherAt(float x, float y)
	{
		BPoint point;
		other->Do([&] {
			point = other->View()->ConvertToWindow(other->View()->ImageToView(BPoint(x, y)));
		});
		return point;
	}
	SelectionState OtherSelection()
	{
		SelectionState state;
		other->Do([&] {
			state.has = other->View()->HasSelection();
			state.rect = other->View()->GetSelectionRect();
			state.floating = other->View()->GetSelBitmap() != nullptr;
		});
		return state;
	}
	std::vector<uint32> OtherCodes()
	{
		pictra_test::HeadlessApp::Settle(other);
		std::vector<uint32> codes;
		for (const BMessage& m : otherRecorder.Take())
			if (m.what == kMsgSelectionChanged || m.what == kMsgModified || m.what == kMsgUndoState)
				codes.push_back(m.what);
		return codes;
	}
	void SettleBoth()
	{
		Settle();
		pictra_test::HeadlessApp::Settle(other);
	}

	ViewHost* other = nullptr;
	Recorder otherRecorder;
};

} // namespace

TEST_F(WindowToWindowTest, ASelectionDroppedInAnotherWindowFloatsThereLessItsGrabOffset)
{
	// The other window has a floating selection of its own, which the drop merges first.
	other->Do([&] {
		auto* pasted = new BBitmap(BRect(0, 0, 3, 3), B_RGB32);
		memset(pasted->Bits(), 0, size_t(pasted->BitsLength()));
		other->View()->PasteBitmap(pasted, BPoint(40, 20));
	});
	OtherCodes();

	Select(10, 10, 29, 19);
	StartDrag(At(15, 12)); // held 5 and 2 pixels into the selection
	const BPoint drop = OtherAt(20, 8);
	ASSERT_TRUE(Driver().DropDrag(OtherId(), drop));
	SettleBoth();
	// The drop point on the screen less the grab offset, as an image pixel of the other view.
	SelectionState state = OtherSelection();
	EXPECT_TRUE(state.has);
	EXPECT_TRUE(state.floating);
	EXPECT_EQ(state.rect, BRect(15, 6, 34, 15));
	other->Do([&] {
		EXPECT_TRUE(HoldsPattern(other->View()->GetSelBitmap(), BRect(10, 10, 29, 19), 1));
		// The black square was merged into its image.
		rgb_color merged = Pixel32(other->View()->GetBitmap(), 41, 21);
		EXPECT_EQ(make_color(merged.red, merged.green, merged.blue), make_color(0, 0, 0));
	});
	EXPECT_EQ(OtherCodes(),
	          (std::vector<uint32>{kMsgUndoState, kMsgModified, kMsgSelectionChanged}));
	// The source is as it was, its selection lifted where it was.
	EXPECT_EQ(Selection().rect, BRect(10, 10, 29, 19));
	EXPECT_TRUE(ImageArea(BRect(8, 8, 31, 21), 1));
}

TEST_F(WindowToWindowTest, DropsThatAreNotASelectionOfThisProgramDoNothing)
{
	Select(10, 10, 29, 19);
	HeadlessServer::DragInfo drag = StartDrag(At(15, 12));
	ReleaseElsewhere();

	// The same drag from another program: the bitmap would come as a pointer, which is ours
	// only within one program.
	Driver().DropFromOutside(OtherId(), OtherAt(20, 8), drag.params.message);
	SettleBoth();
	EXPECT_FALSE(OtherSelection().has);
	EXPECT_TRUE(OtherCodes().empty());

	// An 'mSBT' from another program gets no reply; from this program, the selection.
	BMessage reply =
	    HeadlessDriver::SendFromOutside(BMessenger(View()), BMessage(kMsgSelectionBitmap));
	EXPECT_EQ(reply.what, uint32(B_NO_REPLY));
	EXPECT_FALSE(reply.HasPointer("be:_bitmap_ptr"));
	BMessage local;
	ASSERT_EQ(BMessenger(View()).SendMessage(kMsgSelectionBitmap, &local), B_OK);
	std::unique_ptr<BBitmap> copy(static_cast<BBitmap*>(local.GetPointer("be:_bitmap_ptr")));
	EXPECT_TRUE(HoldsPattern(copy.get(), BRect(10, 10, 29, 19), 1));

	// Cleared after the drag began, before the drop: the source has nothing to give.
	StartDrag(At(15, 12));
	std::function<void()> clear = [&] { View()->SetHasSelection(false); };
	host->DoLater(&clear); // queued before the other window asks
	ASSERT_TRUE(Driver().DropDrag(OtherId(), OtherAt(20, 8)));
	SettleBoth();
	EXPECT_FALSE(OtherSelection().has);
	EXPECT_TRUE(OtherCodes().empty());

	// Its own selection dropped on itself is moved by the press, not pasted.
	Select(10, 10, 29, 19);
	Reports();
	const BPoint inside = At(25, 22); // (the window is busy once the drag runs)
	StartDrag(At(15, 12));
	ASSERT_TRUE(Driver().DropDrag(WindowId(), inside));
	Settle();
	EXPECT_EQ(Selection().rect, BRect(20, 20, 39, 29));
	EXPECT_TRUE(Reports().empty());
}
