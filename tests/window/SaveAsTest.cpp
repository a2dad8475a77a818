// Save As on the headless display: one save panel at a time and no closing while it is open; the
// chosen translator writing the shown image over an existing file (its permissions, attributes,
// hard and symbolic links kept, its orientation attribute dropped); every way a save can fail — a
// translator that cannot write the type, a full disk, a folder closed to us or gone, names that are
// no file of the folder or link to none — showing the one alert and leaving the old file byte for
// byte and the folder as they were; saving again in another format; messages without their fields;
// and a turned image saved over its own file (shown turned once when it is opened again, the view's
// orientation starting again from it).
#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

#include "AppDefs.h"
#include "Bitmap.h"
#include "DocumentWindowFixture.h"
#include "Entry.h"
#include "File.h"
#include "ImageLoader.h"
#include "Node.h"
#include "PictraMessages.h"
#include "PictraView.h"
#include "TranslationUtils.h"
#include "TranslatorFormats.h"
#include "TranslatorRoster.h"

namespace fs = std::filesystem;
using pictra_test::DocumentWindowFixture;

namespace
{

constexpr char kSaveAs[] = "File/Save As\xE2\x80\xA6/";

// The picture's colours, 0x00RRGGBB, row after row (whatever alpha the bitmap keeps).
std::vector<uint32> Colours(const BBitmap* bitmap)
{
	std::vector<uint32> colours;
	if (bitmap == nullptr)
		return colours;
	BBitmap converted(bitmap->Bounds(), B_RGBA32);
	if (converted.ImportBits(bitmap) != B_OK)
		return colours;
	for (int32 y = 0; y < converted.Height(); y++) {
		const auto* row = reinterpret_cast<const uint32*>(
		    static_cast<const uint8*>(converted.Bits()) + size_t(y) * converted.BytesPerRow());
		for (int32 x = 0; x < converted.Width(); x++)
			colours.push_back(row[x] & 0x00ffffff);
	}
	return colours;
}

std::unique_ptr<BBitmap> Decode(const fs::path& path)
{
	BFile file(path.c_str(), B_READ_ONLY);
	return std::unique_ptr<BBitmap>(BTranslationUtils::GetBitmap(&file));
}

rgb_color Noise(int32 x, int32 y)
{
	uint32 h = uint32(x) * 2654435761u ^ uint32(y) * 40503u;
	h ^= h >> 13;
	h *= 0x5bd1e995u;
	return make_color(uint8(h), uint8(h >> 8), uint8(h >> 16));
}

class SaveAsTest : public DocumentWindowFixture
{
protected:
	std::vector<uint32> Shown()
	{
		return Read<std::vector<uint32>>(
		    [](PictraWindow* w) { return Colours(w->ImageView()->GetBitmap()); });
	}
	bool HasPanel()
	{
		return Read<bool>([](PictraWindow* w) { return w->HasSavePanel(); });
	}
	bool Modified()
	{
		return Read<bool>([](PictraWindow* w) { return w->IsModified(); });
	}
	// The user confirms `name` in `where` in the open save panel.
	bool Confirm(const fs::path& where, const char* name)
	{
		kit::PanelResult result;
		result.confirmed = true;
		result.directory = where.string();
		result.name = name;
		bool answered = Driver().AnswerPanel(result);
		Settle();
		return answered;
	}
	bool SaveAs(const char* format, const char* name)
	{
		return Choose((std::string(kSaveAs) + format).c_str()) && Confirm(folder, name);
	}
	// Waits until the application has handled what it was sent.
	void SettleApp()
	{
		BMessage reply;
		BMessenger(harness->App()).SendMessage('stlp', &reply);
	}
};

} // namespace

TEST_F(SaveAsTest, OnePanelAtATimeAndTheWindowStaysWhileItIsOpen)
{
	Open({Image("a.png")});
	ASSERT_TRUE(Choose((std::string(kSaveAs) + "PNG image").c_str()));
	std::vector<HeadlessServer::PanelInfo> panels = OpenPanels();
	ASSERT_EQ(panels.size(), 1u);
	EXPECT_EQ(panels[0].params.mode, kit::kSavePanel);
	EXPECT_FALSE(panels[0].params.allowMultiple);
	EXPECT_TRUE(HasPanel());

	// Another format while it is open: nothing.
	ASSERT_TRUE(Choose((std::string(kSaveAs) + "JPEG image").c_str()));
	EXPECT_EQ(Driver().Panels().size(), 1u);

	// Every way of closing is refused, the application's quit too.
	ASSERT_TRUE(Choose("File/Close"));
	EXPECT_TRUE(WindowAlive());
	Driver().CloseBox(id);
	Settle();
	EXPECT_TRUE(WindowAlive());
	Driver().KeyDown(id, "w", B_COMMAND_KEY);
	Settle();
	EXPECT_TRUE(WindowAlive());
	ASSERT_TRUE(Choose("File/Quit"));
	SettleApp();
	Settle();
	EXPECT_TRUE(WindowAlive());
	EXPECT_FALSE(harness->WaitForExit(0));

	// Confirmed, it writes the file in the format first chosen and goes away; then the window
	// closes as usual, and with it the program.
	ASSERT_TRUE(Confirm(folder, "copy.png"));
	EXPECT_FALSE(HasPanel());
	std::unique_ptr<BBitmap> saved = Decode(folder / "copy.png");
	ASSERT_NE(saved, nullptr);
	EXPECT_EQ(Colours(saved.get()), Shown());
	ASSERT_TRUE(Choose("File/Close"));
	EXPECT_TRUE(harness->WaitForExit());
	EXPECT_TRUE(Alerts().empty());
}

TEST_F(SaveAsTest, SavingOverAFileReplacesItKeepingItsPermissionsAndLinksToIt)
{
	pictra_test::WriteImage(folder / "a.png", 50, 40, [](int32 x, int32 y) {
		return make_color(uint8(x * 5), uint8(y * 6), uint8(x + y));
	});
	Image("old.png", 10, 10, {200, 10, 10, 255});
	ASSERT_EQ(chmod((folder / "old.png").c_str(), 0640), 0);
	Image("real.png", 12, 12, {10, 200, 10, 255});
	fs::create_symlink("real.png", folder / "link.png");
	Open({folder / "a.png"});
	Post(BMessage(kMsgModified));
	ASSERT_TRUE(Modified());

	for (const char* target : {"old.png", "link.png"}) {
		SCOPED_TRACE(target);
		ASSERT_TRUE(SaveAs("PNG image", target));
		EXPECT_FALSE(Modified());
		std::unique_ptr<BBitmap> saved = Decode(folder / target);
		ASSERT_NE(saved, nullptr);
		EXPECT_EQ(Colours(saved.get()), Shown());
	}
	struct stat info;
	ASSERT_EQ(stat((folder / "old.png").c_str(), &info), 0);
	EXPECT_EQ(info.st_mode & 07777, 0640u);
	ASSERT_TRUE(fs::is_symlink(folder / "link.png"));
	EXPECT_EQ(fs::read_symlink(folder / "link.png"), "real.png");
	EXPECT_EQ(Colours(Decode(folder / "real.png").get()), Shown());
	EXPECT_EQ(Listing(folder), (std::set<std::string>{"a.png", "link.png", "old.png", "real.png"}));

	// Saved, the image closes without a question.
	ASSERT_TRUE(Choose("File/Close"));
	EXPECT_TRUE(harness->WaitForExit());
	EXPECT_TRUE(Alerts().empty());
}

TEST_F(SaveAsTest, AFailedWriteShowsTheAlertAndLeavesTheOldFileAndTheImageAsTheyWere)
{
	// Noise, so that the encoded image is far larger than the file size limit below.
	pictra_test::WriteImage(folder / "a.png", 200, 200, Noise);
	Image("old.png", 10, 10, {200, 10, 10, 255});
	fs::create_directory(folder / "sub");
	ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0644), 0);
	fs::create_symlink("pipe", folder / "to-pipe.png");
	Open({folder / "a.png"});

	struct Fault {
		const char* name;
		int32 translator; // the format item's fields
		uint32 type;
		const char* folder; // below `folder`, "" for itself
		const char* file;
		bool fullDisk = false;
		bool closedFolder = false;
	};
	const Fault faults[] = {
	    {"the translator cannot write that type", 1, B_JPEG_FORMAT, "", "old.png"},
	    {"the disk is full", 1, B_PNG_FORMAT, "", "old.png", true},
	    {"the folder is closed to us", 1, B_PNG_FORMAT, "", "old.png", false, true},
	    {"the folder is gone", 1, B_PNG_FORMAT, "gone", "old.png"},
	    {"the name is a folder", 1, B_PNG_FORMAT, "", "sub"},
	    {"the name links to no file", 1, B_PNG_FORMAT, "", "to-pipe.png"},
	    {"the name leads into a folder", 1, B_PNG_FORMAT, "", "sub/new.png"},
	    {"the name leads out of the folder", 1, B_PNG_FORMAT, "sub", "../old.png"},
	    {"no name", 1, B_PNG_FORMAT, "", ""},
	};
	const std::string old = Bytes(folder / "old.png");
	const std::set<std::string> listing = Listing(folder);
	const std::vector<uint32> shown = Shown();
	for (const Fault& fault : faults) {
		SCOPED_TRACE(fault.name);
		if (fault.closedFolder && geteuid() == 0) {
			// Permissions do not stop root; the full disk covers the same ground there.
			continue;
		}
		Post(BMessage(kMsgModified));
		BMessage format(B_TRANSLATION_MENU);
		format.AddInt32("be:translator", fault.translator);
		format.AddInt32("be:type", int32(fault.type));
		Post(format);
		ASSERT_TRUE(HasPanel());

		struct rlimit oldLimit;
		getrlimit(RLIMIT_FSIZE, &oldLimit);
		if (fault.fullDisk) {
			// Writes past 16 KiB fail as on a full disk (EFBIG, and no signal).
			signal(SIGXFSZ, SIG_IGN);
			struct rlimit limit = {16384, oldLimit.rlim_max};
			ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
		}
		if (fault.closedFolder) {
			ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
		}
		size_t alerts = Alerts().size();
		Driver().ScriptAlertAnswers({0});
		ASSERT_TRUE(Confirm(*fault.folder != '\0' ? folder / fault.folder : folder, fault.file));
		if (fault.closedFolder)
			chmod(folder.c_str(), 0755);
		if (fault.fullDisk) {
			setrlimit(RLIMIT_FSIZE, &oldLimit);
			signal(SIGXFSZ, SIG_DFL);
		}

		std::vector<HeadlessServer::AlertInfo> shownAlerts = Alerts();
		ASSERT_EQ(shownAlerts.size(), alerts + 1);
		const kit::AlertParams& alert = shownAlerts.back().params;
		EXPECT_EQ(alert.title, "");
		EXPECT_EQ(alert.text, "Error writing image file.");
		EXPECT_EQ(alert.buttons, std::vector<std::string>{"Ok"});
		EXPECT_EQ(alert.type, B_INFO_ALERT);
		EXPECT_TRUE(Modified());
		EXPECT_FALSE(HasPanel());
		EXPECT_TRUE(Bytes(folder / "old.png") == old) << "the old file changed";
		EXPECT_EQ(Listing(folder), listing);
		EXPECT_TRUE(Listing(folder / "sub").empty());
		EXPECT_EQ(Shown(), shown);
	}
}

TEST_F(SaveAsTest, TheImageCanBeSavedAgainInAnotherFormat)
{
	Open({Image("a.png", 60, 50, {30, 140, 200, 255})});
	const BBitmap* before = Read<const BBitmap*>(
	    [](PictraWindow* w) { return static_cast<const BBitmap*>(w->ImageView()->GetBitmap()); });
	const std::vector<uint32> shown = Shown();
	ASSERT_TRUE(SaveAs("PNG image", "copy.png"));
	ASSERT_TRUE(SaveAs("JPEG image", "copy.jpg"));
	EXPECT_TRUE(Alerts().empty());

	// The view keeps its bitmap and shows it.
	EXPECT_EQ(Read<const BBitmap*>([](PictraWindow* w) {
		          return static_cast<const BBitmap*>(w->ImageView()->GetBitmap());
	          }),
	          before);
	EXPECT_EQ(Shown(), shown);
	EXPECT_EQ(Driver().PixelAt(id, 30, 30), make_color(30, 140, 200));

	std::unique_ptr<BBitmap> png = Decode(folder / "copy.png");
	ASSERT_NE(png, nullptr);
	EXPECT_EQ(Colours(png.get()), shown);
	BFile jpegFile((folder / "copy.jpg").c_str(), B_READ_ONLY);
	translator_info info;
	ASSERT_EQ(BTranslatorRoster::Default()->Identify(&jpegFile, nullptr, &info), B_OK);
	EXPECT_EQ(info.type, uint32(B_JPEG_FORMAT));
	std::unique_ptr<BBitmap> jpeg = Decode(folder / "copy.jpg");
	ASSERT_NE(jpeg, nullptr);
	EXPECT_EQ(jpeg->Bounds(), png->Bounds());
	for (uint32 colour : Colours(jpeg.get())) {
		ASSERT_NEAR(int((colour >> 16) & 0xff), 30, 8);
		ASSERT_NEAR(int((colour >> 8) & 0xff), 140, 8);
		ASSERT_NEAR(int(colour & 0xff), 200, 8);
	}
}

TEST_F(SaveAsTest, MessagesWithoutTheirFieldsDoNothing)
{
	Open({Image("a.png")});
	const std::set<std::string> listing = Listing(folder);
	for (const char* missing : {"be:translator", "be:type"}) {
		BMessage format(B_TRANSLATION_MENU);
		if (std::string(missing) != "be:translator")
			format.AddInt32("be:translator", 1);
		if (std::string(missing) != "be:type")
			format.AddInt32("be:type", B_PNG_FORMAT);
		Post(format);
		EXPECT_FALSE(HasPanel()) << "without " << missing;
	}
	EXPECT_TRUE(Driver().Panels().empty());

	entry_ref where;
	ASSERT_EQ(get_ref_for_path(folder.c_str(), &where), B_OK);
	for (const char* missing : {"directory", "name", "be:translator", "be:type"}) {
		BMessage save(kMsgSaveToFile);
		if (std::string(missing) != "directory")
			save.AddRef("directory", &where);
		if (std::string(missing) != "name")
			save.AddString("name", "new.png");
		if (std::string(missing) != "be:translator")
			save.AddInt32("be:translator", 1);
		if (std::string(missing) != "be:type")
			save.AddInt32("be:type", B_PNG_FORMAT);
		Post(save);
		EXPECT_EQ(Listing(folder), listing) << "without " << missing;
	}
	EXPECT_TRUE(Alerts().empty());
}

TEST_F(SaveAsTest, ATurnedImageSavedOverItsOwnFileOpensTurnedOnce)
{
	pictra_test::WriteImage(folder / "a.png", 40, 30, [](int32 x, int32 y) {
		return make_color(uint8(x * 6), uint8(y * 8), 90);
	});
	Open({folder / "a.png"});
	ASSERT_TRUE(Choose("Image/Rotate +90"));
	int32 orientation = 0;
	BNode node((folder / "a.png").c_str());
	if (node.ReadAttr("Pictra:orientation", B_INT32_TYPE, 0, &orientation, sizeof(orientation)) !=
	    ssize_t(sizeof(orientation)))
		GTEST_SKIP() << "this file system keeps no attributes";
	const std::vector<uint32> turned = Shown();
	ASSERT_TRUE(SaveAs("PNG image", "a.png"));

	// The file holds the turned pixels and no longer says to turn them.
	BMessage refs(B_REFS_RECEIVED);
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path((folder / "a.png").c_str(), &ref), B_OK);
	refs.AddRef("refs", &ref);
	BMessenger(harness->App()).SendMessage(&refs);
	ASSERT_TRUE(harness->WaitForWindows(2));
	Use(harness->Windows()[1]);
	EXPECT_EQ(Read<BRect>([](PictraWindow* w) { return w->ImageView()->GetBitmap()->Bounds(); }),
	          BRect(0, 0, 29, 39));
	EXPECT_EQ(Shown(), turned);
}

namespace
{

std::string Xattr(const fs::path& path, const char* name)
{
	char value[256];
	const ssize_t size = getxattr(path.c_str(), name, value, sizeof(value));
	return size < 0 ? std::string("<missing>") : std::string(value, size_t(size));
}

ino_t Inode(const fs::path& path)
{
	struct stat info {
	};
	stat(path.c_str(), &info);
	return info.st_ino;
}

} // namespace

TEST_F(SaveAsTest, SavingOverAFileKeepsItsAttributesAndEveryLinkSeesTheNewImage)
{
	pictra_test::WriteImage(folder / "a.png", 50, 40, [](int32 x, int32 y) {
		return make_color(uint8(x * 5), uint8(y * 6), uint8(x + y));
	});
	Image("old.png", 10, 10, {200, 10, 10, 255});
	fs::create_hard_link(folder / "old.png", folder / "twin.png");
	if (setxattr((folder / "old.png").c_str(), "user.xdg.comment", "kept", 4, 0) != 0)
		GTEST_SKIP() << "this file system keeps no attributes";
	const int32 turned = 1;
	ASSERT_EQ(setxattr((folder / "old.png").c_str(), "user.Pictra:orientation", &turned,
	                   sizeof(turned), 0),
	          0);
	const ino_t inode = Inode(folder / "old.png");
	Open({folder / "a.png"});

	ASSERT_TRUE(SaveAs("PNG image", "old.png"));
	EXPECT_TRUE(Alerts().empty());
	// Both names are still the one file, and it holds the image as shown, to be shown unturned.
	EXPECT_EQ(Inode(folder / "old.png"), inode);
	EXPECT_EQ(Inode(folder / "twin.png"), inode);
	std::unique_ptr<BBitmap> twin = Decode(folder / "twin.png");
	ASSERT_NE(twin, nullptr);
	EXPECT_EQ(Colours(twin.get()), Shown());
	EXPECT_EQ(Xattr(folder / "twin.png", "user.xdg.comment"), "kept");
	EXPECT_EQ(Xattr(folder / "twin.png", "user.Pictra:orientation"), "<missing>");
	EXPECT_EQ(Listing(folder), (std::set<std::string>{"a.png", "old.png", "twin.png"}));
}

// The saved pixels are the shown ones: saved over the file shown (by its name, through a link to
// it or through another of its hard links), the view's orientation starts again from them, so
// that the next turn stores one quarter turn. Saved elsewhere, the view and its file keep theirs.
TEST_F(SaveAsTest, SavedOverTheShownFileTheViewsOrientationStartsAgain)
{
	struct Case {
		const char* name;
		const char* target;
		bool shownFile;
	};
	const Case cases[] = {
	    {"by its own name", "a.png", true},
	    {"through a symbolic link", "link.png", true},
	    {"through another hard link", "twin.png", true},
	    {"another file", "other.png", false},
	};
	Open({Image("start.png")});
	size_t windows = 1;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		fs::create_directory(folder / (std::string("case-") + c.target));
		const fs::path dir = folder / (std::string("case-") + c.target);
		pictra_test::WriteImage(dir / "a.png", 40, 30, [](int32 x, int32 y) {
			return make_color(uint8(x * 6), uint8(y * 8), 90);
		});
		fs::create_symlink("a.png", dir / "link.png");
		fs::create_hard_link(dir / "a.png", dir / "twin.png");
		BMessage refs(B_REFS_RECEIVED);
		entry_ref ref;
		ASSERT_EQ(get_ref_for_path((dir / "a.png").c_str(), &ref), B_OK);
		refs.AddRef("refs", &ref);
		BMessenger(harness->App()).SendMessage(&refs);
		ASSERT_TRUE(harness->WaitForWindows(++windows));
		Use(harness->Windows()[windows - 1]);

		ASSERT_TRUE(Choose("Image/Rotate +90"));
		ASSERT_TRUE(Choose("Image/Invert"));
		int32 stored = 0;
		BNode node((dir / "a.png").c_str());
		if (node.ReadAttr("Pictra:orientation", B_INT32_TYPE, 0, &stored, sizeof(stored)) !=
		    ssize_t(sizeof(stored)))
			GTEST_SKIP() << "this file system keeps no attributes";
		ASSERT_EQ(stored, 0x101);
		ASSERT_TRUE(Choose((std::string(kSaveAs) + "PNG image").c_str()));
		ASSERT_TRUE(Confirm(dir, c.target));
		EXPECT_TRUE(Alerts().empty());

		EXPECT_EQ(
		    Read<int32>([](PictraWindow* w) { return w->ImageView()->GetImageOrientation(); }),
		    c.shownFile ? 0 : 1);
		EXPECT_EQ(Read<bool>([](PictraWindow* w) { return w->ImageView()->IsInverted(); }),
		          !c.shownFile);
		ASSERT_TRUE(Choose("Image/Rotate +90"));
		stored = 0;
		node.SetTo((dir / "a.png").c_str());
		EXPECT_EQ(node.ReadAttr("Pictra:orientation", B_INT32_TYPE, 0, &stored, sizeof(stored)),
		          ssize_t(sizeof(stored)));
		EXPECT_EQ(stored, c.shownFile ? 0x001 : 0x102);
	}
}

namespace
{

// A file's bytes in memory, of which those from `held` on are read only once Release() was
// called: a decode of it runs until the test lets it end.
class HeldBackSource
{
public:
	HeldBackSource(std::string bytes, off_t held)
	    : fBytes(std::make_shared<std::string>(std::move(bytes))), fHeld(held),
	      fReleased(fRelease.get_future().share())
	{
	}
	~HeldBackSource() { Release(); }
	void Release()
	{
		if (!fDone) {
			fDone = true;
			fRelease.set_value();
		}
	}
	BPositionIO* Open() { return new Reader(fBytes, fHeld, fReleased); }

private:
	class Reader : public BMemoryIO
	{
	public:
		Reader(std::shared_ptr<const std::string> bytes, off_t held,
		       std::shared_future<void> released)
		    : BMemoryIO(static_cast<const void*>(bytes->data()), bytes->size()),
		      fBytes(std::move(bytes)), fHeld(held), fReleased(std::move(released))
		{
		}
		ssize_t ReadAt(off_t position, void* buffer, size_t size) override
		{
			if (position + off_t(size) > fHeld)
				fReleased.wait();
			return BMemoryIO::ReadAt(position, buffer, size);
		}

	private:
		std::shared_ptr<const std::string> fBytes;
		off_t fHeld;
		std::shared_future<void> fReleased;
	};

	std::shared_ptr<const std::string> fBytes;
	off_t fHeld;
	std::promise<void> fRelease;
	std::shared_future<void> fReleased;
	bool fDone = false;
};

} // namespace

// A file that cannot be made is reported as soon as that is known, without waiting for the rest
// of the image's decode: here the decode cannot end until the test lets it, and the alert comes
// all the same.
TEST_F(SaveAsTest, AFileThatCannotBeMadeIsReportedWhileTheImageIsStillDecoding)
{
	const fs::path tall = folder / "tall.png";
	pictra_test::WriteImage(tall, 300, 3000, Noise);
	const off_t size = off_t(fs::file_size(tall));
	ASSERT_GT(size, 4 * 65536);
	HeldBackSource source(Bytes(tall), size - 1);
	const entry_ref held = [&] {
		entry_ref ref;
		get_ref_for_path(tall.c_str(), &ref);
		return ref;
	}();
	harness->SetDecodeWrap([&](const entry_ref& ref, BPositionIO*, const DecodeObserver*) {
		return ref == held ? source.Open() : nullptr;
	});
	Open({tall}, false); // the decode is held back: its end is not waited for
	ASSERT_TRUE(Read<bool>([](PictraWindow* w) { return w->ImageView()->IsLoading(); }))
	    << "the image was decoded whole before its last bytes";

	BMessage save(kMsgSaveToFile);
	entry_ref gone;
	ASSERT_EQ(get_ref_for_path((folder / "gone").c_str(), &gone), B_OK);
	save.AddRef("directory", &gone);
	save.AddString("name", "copy.png");
	save.AddInt32("be:translator", 1);
	save.AddInt32("be:type", B_PNG_FORMAT);
	const size_t before = Alerts().size();
	// The window's handler of the confirmed save panel, on a thread of its own with the window
	// locked: the alert blocks it until it is answered.
	std::thread saving([&] { pictra_test::WithLock(window, [&] { window->SaveToFile(&save); }); });
	auto alert = [&] { return Alerts().size() > before; };
	const bool alerted = HeadlessDriver::WaitFor(alert, 30000000);
	// However it went, the save ends: the decode is let go, the alert answered.
	source.Release();
	HeadlessDriver::WaitFor(alert, 30000000);
	Driver().AnswerAlert(0);
	saving.join();
	ASSERT_TRUE(alerted) << "no alert while the decode was held";
	EXPECT_EQ(Alerts().back().params.text, "Error writing image file.");
	harness->App()->Loader().WaitUntilIdle();
	harness->SetDecodeWrap(nullptr);
}
