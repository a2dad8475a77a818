// PictraSettings: defaults, typed keys, the settings file and its atomic replacement.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <optional>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "File.h"
#include "Message.h"
#include "PictraSettings.h"
#include "TestUtil.h"

namespace fs = std::filesystem;
using pictra_test::MakeScratchDir;
using pictra_test::ReadFileBytes;
using pictra_test::WriteFileBytes;

namespace
{

// Has to match the name PictraSettings uses inside the configuration folder.
constexpr const char* kFileName = "Pictra_settings";

// Each test gets its own settings folder through XDG_CONFIG_HOME, restored afterwards.
class SettingsTest : public ::testing::Test
{
protected:
	// Runs before the test body creates a PictraSettings, so the store finds the scratch folder
	// and not the user's own settings.
	void SetUp() override
	{
		// A variable that was set but empty is saved as an empty string, which TearDown can tell
		// from one that was not set.
		if (const char* old = std::getenv("XDG_CONFIG_HOME"))
			fOldConfig = old;
		folder = MakeScratchDir("settings");
		setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
	}

	void TearDown() override
	{
		if (fOldConfig)
			setenv("XDG_CONFIG_HOME", fOldConfig->c_str(), 1);
		else
			unsetenv("XDG_CONFIG_HOME");
	}

	fs::path File() const { return folder / kFileName; }

	// The settings file as a message; B_OK only when it is a valid flattened message.
	status_t ReadFile(BMessage* message) const
	{
		// The whole file is read first and then unflattened, so damaged contents show up as an
		// error status and not as a partly filled message.
		std::vector<uint8_t> bytes = ReadFileBytes(File());
		return message->Unflatten(reinterpret_cast<const char*>(bytes.data()), bytes.size());
	}

	// Writes the file without going through PictraSettings, so a test can plant entries of any
	// type. A failed ASSERT here leaves this helper but not the calling test.
	void WriteFile(const BMessage& message) const
	{
		std::vector<uint8_t> bytes(size_t(message.FlattenedSize()));
		ASSERT_EQ(message.Flatten(reinterpret_cast<char*>(bytes.data()), ssize_t(bytes.size())),
		          B_OK);
		WriteFileBytes(File(), bytes);
	}

	// Lists the names directly inside the folder, subfolders included but not their contents.
	// Comparing the whole set also reveals a leftover temporary file whatever its name is.
	std::set<std::string> FolderContents() const
	{
		std::set<std::string> names;
		for (const fs::directory_entry& item : fs::directory_iterator(folder))
			names.insert(item.path().filename().string());
		return names;
	}

	fs::path folder;

private:
	// Holds no value when the variable was not set, in which case TearDown removes it again.
	std::optional<std::string> fOldConfig;
};

// The program's keys with the defaults its readers pass.
void ExpectProgramDefaults(PictraSettings& settings)
{
	// The helper takes and releases the lock itself, so the tests call it before their own Lock.
	ASSERT_TRUE(settings.Lock());
	EXPECT_FALSE(settings.GetBool("Dither", false));
	EXPECT_FALSE(settings.GetBool("ShrinkToBounds", false));
	EXPECT_FALSE(settings.GetBool("ZoomToBounds", false));
	EXPECT_EQ(settings.GetInt32("SlideShowDelay", 30), 30);
	EXPECT_FALSE(settings.GetBool("ScaleBilinear", false));
	EXPECT_TRUE(settings.GetBool("ShowCaption", true));
	EXPECT_EQ(settings.GetInt32("PO:Option", 2), 2);
	EXPECT_EQ(settings.GetFloat("PO:ZoomFactor", 1.5f), 1.5f);
	settings.Unlock();
}

} // namespace

// The file is written when the PictraSettings object is destroyed, so the inner block stands for
// one run of the program and the checks come after it.
TEST_F(SettingsTest, NoFileGivesDefaultsAndExitWritesTheKeysOfTheRun)
{
	{
		PictraSettings settings;
		ExpectProgramDefaults(settings);
		EXPECT_FALSE(fs::exists(File())); // reading creates nothing
		ASSERT_TRUE(settings.Lock());
		settings.SetBool("Dither", true);
		settings.SetInt32("SlideShowDelay", 55);
		settings.Unlock();
	}
	BMessage stored;
	ASSERT_EQ(ReadFile(&stored), B_OK);
	EXPECT_EQ(stored.what, 0u);
	// The defaults check asked for eight keys, yet the file holds just the two that were set:
	// reading a default does not store it.
	EXPECT_EQ(stored.CountNames(B_ANY_TYPE), 2);
	EXPECT_TRUE(stored.GetBool("Dither", false));
	EXPECT_EQ(stored.GetInt32("SlideShowDelay", 0), 55);
	EXPECT_EQ(FolderContents(), std::set<std::string>{kFileName});
}

// The first object is destroyed at the end of its block and the second one loads the file, so the
// values read below have been through the disk.
TEST_F(SettingsTest, ValuesOfEveryTypeSurviveARestart)
{
	const BRect frame(10, 20, 300.5f, 400);
	{
		PictraSettings settings;
		ASSERT_TRUE(settings.Lock());
		settings.SetString("Name", "first");
		settings.SetString("Name", "second"); // replaces
		settings.SetRect("Frame", frame);
		settings.SetFloat("PO:DPI", 300.0f);
		settings.SetFloat("PO:DPI", 72.5f);
		settings.SetInt32("SlideShowDelay", 7);
		settings.SetInt32("SlideShowDelay", -3);
		settings.SetBool("ShowCaption", false);
		// A null string stores nothing: the key reads as its default later on and is missing from
		// the count of five names at the end.
		settings.SetString("Nothing", nullptr);
		settings.Unlock();
	}
	PictraSettings settings;
	ASSERT_TRUE(settings.Lock());
	EXPECT_STREQ(settings.GetString("Name", "default"), "second");
	EXPECT_EQ(settings.GetRect("Frame", BRect()), frame);
	EXPECT_EQ(settings.GetFloat("PO:DPI", 0), 72.5f);
	EXPECT_EQ(settings.GetInt32("SlideShowDelay", 30), -3);
	EXPECT_FALSE(settings.GetBool("ShowCaption", true));
	EXPECT_STREQ(settings.GetString("Nothing", "default"), "default");
	settings.Unlock();

	// Each key holds one entry: writes replaced rather than added.
	BMessage stored;
	// The second object is still alive here, so this is the file as the first one wrote it.
	ASSERT_EQ(ReadFile(&stored), B_OK);
	for (const char* key : {"Name", "Frame", "PO:DPI", "SlideShowDelay", "ShowCaption"}) {
		type_code type;
		int32 count = 0;
		ASSERT_EQ(stored.GetInfo(key, &type, &count), B_OK) << key;
		EXPECT_EQ(count, 1) << key;
	}
	EXPECT_EQ(stored.CountNames(B_ANY_TYPE), 5);
}

// Runs through all 25 pairs of stored type and other type. The values in the helpers below are
// chosen so that stored value, overwritten value and default can be told apart.
TEST_F(SettingsTest, AKeyOfAnotherTypeReadsAsTheDefaultAndIsNotOverwritten)
{
	// Store "k" as each type in turn; every getter of another type must give its default and
	// every setter of another type must leave the stored entry alone.
	enum Kind { kString, kRect, kFloat, kInt32, kBool };
	auto store = [](PictraSettings& s, Kind kind) {
		switch (kind) {
		case kString:
			s.SetString("k", "stored");
			break;
		case kRect:
			s.SetRect("k", BRect(1, 2, 3, 4));
			break;
		case kFloat:
			s.SetFloat("k", 2.5f);
			break;
		case kInt32:
			s.SetInt32("k", 42);
			break;
		case kBool:
			s.SetBool("k", true);
			break;
		}
	};
	// For the types other than bool, these values differ both from what store writes and from the
	// defaults in readsDefault. An overwrite that wrongly succeeded would therefore be noticed.
	auto overwrite = [](PictraSettings& s, Kind kind) {
		switch (kind) {
		case kString:
			s.SetString("k", "other");
			break;
		case kRect:
			s.SetRect("k", BRect(9, 9, 9, 9));
			break;
		case kFloat:
			s.SetFloat("k", -1.0f);
			break;
		case kInt32:
			s.SetInt32("k", -1);
			break;
		case kBool:
			s.SetBool("k", false);
			break;
		}
	};
	// True when the getter of `kind` returns its default, false when it returns the stored value.
	auto readsDefault = [](PictraSettings& s, Kind kind) {
		switch (kind) {
		case kString:
			return std::string(s.GetString("k", "dflt")) == "dflt";
		case kRect:
			return s.GetRect("k", BRect(5, 5, 6, 6)) == BRect(5, 5, 6, 6);
		case kFloat:
			return s.GetFloat("k", 0.25f) == 0.25f;
		case kInt32:
			return s.GetInt32("k", 17) == 17;
		case kBool:
			// A bool has no third value to serve as a recognisable default, so it is read with
			// both defaults. A stored true fails the first half and a stored false fails the
			// second; the expression is true only when each call returns the default it was given.
			return !s.GetBool("k", false) && s.GetBool("k", true);
		}
		return false;
	};
	const Kind kinds[] = {kString, kRect, kFloat, kInt32, kBool};
	for (Kind stored : kinds) {
		for (Kind other : kinds) {
			SCOPED_TRACE(testing::Message() << "stored " << stored << ", other " << other);
			// The previous round's object wrote its file when it was destroyed. Removing it before
			// the next object is created makes each pair start from an empty store.
			fs::remove(File());
			PictraSettings settings;
			ASSERT_TRUE(settings.Lock());
			store(settings, stored);
			// When the types match, the getter must return the stored value; when they differ, it
			// must return the default.
			EXPECT_EQ(readsDefault(settings, other), stored != other);
			overwrite(settings, other);
			// A same-type write replaced the value; any other left the original in place.
			EXPECT_EQ(readsDefault(settings, stored), false);
			// The check above shows that something other than the default is stored; this one
			// shows that it is still the exact original value. For an int32 overwritten as a
			// string, that is 42.
			if (stored != other) {
				PictraSettings* s = &settings;
				switch (stored) {
				case kString:
					EXPECT_STREQ(s->GetString("k", ""), "stored");
					break;
				case kRect:
					EXPECT_EQ(s->GetRect("k", BRect()), BRect(1, 2, 3, 4));
					break;
				case kFloat:
					EXPECT_EQ(s->GetFloat("k", 0), 2.5f);
					break;
				case kInt32:
					EXPECT_EQ(s->GetInt32("k", 0), 42);
					break;
				case kBool:
					EXPECT_TRUE(s->GetBool("k", false));
					break;
				}
			}
			settings.Unlock();
		}
	}
}

// Here the mistyped entry comes from a file and not from a setter of the same run, and it must
// survive the load, a refused write and the save.
TEST_F(SettingsTest, DitherStoredAsInt32StaysAsItWas)
{
	BMessage old;
	// Planted directly in the message, since SetBool would store the key with the type that the
	// program expects.
	old.AddInt32("Dither", 1);
	old.AddBool("ZoomToBounds", true);
	WriteFile(old);
	{
		PictraSettings settings;
		ASSERT_TRUE(settings.Lock());
		EXPECT_FALSE(settings.GetBool("Dither", false));
		EXPECT_TRUE(settings.GetBool("ZoomToBounds", false));
		settings.SetBool("Dither", true); // switching dithering on later
		// The refused write gives no error, so a caller sees the default even right after setting
		// the value.
		EXPECT_FALSE(settings.GetBool("Dither", false));
		settings.Unlock();
	}
	BMessage stored;
	ASSERT_EQ(ReadFile(&stored), B_OK);
	type_code type = 0;
	int32 count = 0;
	ASSERT_EQ(stored.GetInfo("Dither", &type, &count), B_OK);
	// Type and count together show that the int32 was neither converted nor joined by a second
	// entry under the same name.
	EXPECT_EQ(type, B_INT32_TYPE);
	EXPECT_EQ(count, 1);
	EXPECT_EQ(stored.GetInt32("Dither", 0), 1);
}

// Whatever the damage, nothing of the old contents may be used: the store starts empty, works
// normally and replaces the damaged file when it is destroyed.
TEST_F(SettingsTest, ACorruptFileGivesAnEmptyStoreAndAValidFileAtExit)
{
	BMessage valid;
	valid.AddInt32("SlideShowDelay", 99);
	valid.AddString("Long", std::string(200, 'x').c_str());
	std::vector<uint8_t> good(size_t(valid.FlattenedSize()));
	ASSERT_EQ(valid.Flatten(reinterpret_cast<char*>(good.data()), ssize_t(good.size())), B_OK);

	std::vector<uint8_t> flipped = good;
	// Flips one bit in the middle byte. The length stays right, so this damage cannot be
	// recognised by the file's size.
	flipped[flipped.size() / 2] ^= 0x40;
	struct Case {
		const char* name;
		std::vector<uint8_t> bytes;
	} cases[] = {
	    {"empty", {}},
	    {"text", {'h', 'e', 'l', 'l', 'o', '\n'}},
	    {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2))},
	    {"one byte changed", flipped},
	    {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		WriteFileBytes(File(), c.bytes);
		{
			PictraSettings settings;
			ExpectProgramDefaults(settings);
			ASSERT_TRUE(settings.Lock());
			// The undamaged message holds 99 here, so reading 30 shows that no entry was salvaged
			// from a partly readable file.
			EXPECT_EQ(settings.GetInt32("SlideShowDelay", 30), 30);
			settings.SetBool("ScaleBilinear", true);
			settings.Unlock();
		}
		BMessage stored;
		ASSERT_EQ(ReadFile(&stored), B_OK);
		// One name means that neither SlideShowDelay nor Long was carried over into the new file.
		EXPECT_EQ(stored.CountNames(B_ANY_TYPE), 1);
		EXPECT_TRUE(stored.GetBool("ScaleBilinear", false));
	}
}

// Each pass of the loop is a full load and save. The unrelated file shows that saving leaves its
// neighbours alone, and the final value 2 comes from the last of the runs 0, 1 and 2.
TEST_F(SettingsTest, NoTemporaryFileIsLeftBehind)
{
	WriteFileBytes(folder / "unrelated", {1});
	for (int run = 0; run < 3; run++) {
		PictraSettings settings;
		ASSERT_TRUE(settings.Lock());
		settings.SetInt32("Run", run);
		settings.Unlock();
	}
	EXPECT_EQ(FolderContents(), (std::set<std::string>{kFileName, "unrelated"}));
	PictraSettings settings;
	ASSERT_TRUE(settings.Lock());
	EXPECT_EQ(settings.GetInt32("Run", -1), 2);
	settings.Unlock();
}

TEST_F(SettingsTest, AWriteThatFailsHalfwayKeepsTheOldFile)
{
	// The store grows past the largest file this process may write, so the new file cannot be
	// written whole: the old one must survive intact, and no temporary file may remain.
	BMessage old;
	old.AddInt32("SlideShowDelay", 12);
	WriteFile(old);
	std::vector<uint8_t> before = ReadFileBytes(File());

	struct rlimit saved;
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
	// Exceeding the file size limit raises SIGXFSZ, which by default ends the process. With the
	// signal ignored, the write fails with an error that the save can handle.
	struct sigaction ignore = {}, savedAction;
	ignore.sa_handler = SIG_IGN;
	ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &savedAction), 0);
	{
		PictraSettings settings;
		ASSERT_TRUE(settings.Lock());
		EXPECT_EQ(settings.GetInt32("SlideShowDelay", 30), 12);
		// 64 KiB of text is well over the 4096 bytes allowed below, so the new file cannot be
		// completed.
		settings.SetString("Big", std::string(64 * 1024, 'b').c_str());
		settings.Unlock();
		// The limit is lowered as the last step of the block, so it is in force when the
		// destructor saves. Only the soft limit changes, which lets the process raise it again
		// afterwards.
		struct rlimit small = saved;
		small.rlim_cur = 4096;
		ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
	}
	// Restored before the checks, so that later writes by the test program are not limited. The
	// size limit goes back first, while the signal is still ignored.
	setrlimit(RLIMIT_FSIZE, &saved);
	sigaction(SIGXFSZ, &savedAction, nullptr);

	EXPECT_EQ(ReadFileBytes(File()), before);
	EXPECT_EQ(FolderContents(), std::set<std::string>{kFileName});
}

namespace
{

// Makes a folder unwritable for this process for one scope: permission bits for a normal user,
// the immutable flag for root (who ignores permission bits). `active` is false when neither works.
class ReadOnlyFolder
{
public:
	// Either way the block is on creating, renaming and removing entries in the folder. Files
	// already inside can still be read, and their contents are not protected by it. If nothing
	// works, both flags stay false and the caller has to ask active().
	explicit ReadOnlyFolder(const fs::path& path) : fPath(path)
	{
		if (geteuid() != 0) {
			fChmodded = chmod(path.c_str(), 0555) == 0;
			return;
		}
		int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
		if (fd < 0)
			return;
		int flags = 0;
		// The current flags are read first so that setting the immutable bit keeps the others.
		if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
			flags |= FS_IMMUTABLE_FL;
			fImmutable = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
		}
		close(fd);
	}
	// Undoes just what the constructor managed to do. An immutable folder left behind could not be
	// emptied or removed, even by root.
	~ReadOnlyFolder()
	{
		if (fChmodded)
			chmod(fPath.c_str(), 0755);
		if (fImmutable) {
			int fd = open(fPath.c_str(), O_RDONLY | O_DIRECTORY);
			int flags = 0;
			if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
				// The flags are read afresh and a single bit is cleared, which leaves the folder's
				// other flags as they are.
				flags &= ~FS_IMMUTABLE_FL;
				ioctl(fd, FS_IOC_SETFLAGS, &flags);
			}
			if (fd >= 0)
				close(fd);
		}
	}
	bool active() const { return fChmodded || fImmutable; }

private:
	fs::path fPath;
	// At most one of the two becomes true, since the constructor takes one path or the other.
	bool fChmodded = false;
	bool fImmutable = false;
};

} // namespace

// The read-only guard is declared outside the block of the settings object, so the save in the
// destructor happens while the folder is still closed. Skipping also runs the guard's destructor.
TEST_F(SettingsTest, AReadOnlyFolderGetsNothingWritten)
{
	BMessage old;
	old.AddInt32("SlideShowDelay", 8);
	WriteFile(old);
	std::vector<uint8_t> before = ReadFileBytes(File());
	{
		ReadOnlyFolder readOnly(folder);
		if (!readOnly.active())
			GTEST_SKIP() << "cannot make " << folder << " read-only here";
		{
			PictraSettings settings;
			ASSERT_TRUE(settings.Lock());
			EXPECT_EQ(settings.GetInt32("SlideShowDelay", 30), 8); // still readable
			settings.SetInt32("SlideShowDelay", 9);
			settings.Unlock();
		}
		EXPECT_EQ(FolderContents(), std::set<std::string>{kFileName});
	}
	EXPECT_EQ(ReadFileBytes(File()), before);
}

// "Pictra_settings" is a link to a FIFO (where a device node could be as well): the save writes
// nothing, replaces nothing and says so on stderr. The old settings file that the link pointed
// to when the program started stays as it was.
TEST_F(SettingsTest, ALinkToAFifoGetsNothingSavedAndAMessage)
{
	fs::create_directory(folder / "elsewhere");
	const fs::path fifo = folder / "elsewhere" / "fifo";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	const fs::path old = folder / "old_settings";
	BMessage stored;
	stored.AddInt32("SlideShowDelay", 8);
	std::vector<uint8_t> bytes(size_t(stored.FlattenedSize()));
	ASSERT_EQ(stored.Flatten(reinterpret_cast<char*>(bytes.data()), ssize_t(bytes.size())), B_OK);
	WriteFileBytes(old, bytes);

	struct Case {
		const char* name;
		fs::path loadFrom; // where the link points while the settings are read
		fs::path saveTo;   // where it points when they are saved
	};
	// The first case meets the FIFO when loading and saving; the others load a good file and meet
	// the FIFO at the save, directly or through a second link. This shows that the target is
	// examined again when saving.
	const Case cases[] = {
	    {"fifo from the start", fifo, fifo},
	    {"file, then fifo", old, fifo},
	    {"file, then a link to the fifo", old, folder / "elsewhere" / "to-fifo"},
	};
	// A relative link target is resolved from the link's own folder, so "fifo" means
	// elsewhere/fifo.
	fs::create_symlink("fifo", folder / "elsewhere" / "to-fifo");
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// Removing a symbolic link removes the link and leaves its target, so the FIFO and the old
		// file last through the cases.
		fs::remove(File());
		fs::create_symlink(c.loadFrom, File());
		// Capturing has to surround the inner block, because the message is printed by the save in
		// the destructor.
		testing::internal::CaptureStderr();
		{
			PictraSettings settings;
			ASSERT_TRUE(settings.Lock());
			// Loading follows the link, so the old file gives 8. The FIFO gives the default 30,
			// and loading must not wait for a writer, as there is none and the test would hang.
			EXPECT_EQ(settings.GetInt32("SlideShowDelay", 30), c.loadFrom == old ? 8 : 30);
			settings.SetInt32("SlideShowDelay", 9);
			settings.Unlock();
			// The link is switched after loading and before the end of the block, so the save
			// finds a different target from the one that was read.
			fs::remove(File());
			fs::create_symlink(c.saveTo, File());
		}
		const std::string message = testing::internal::GetCapturedStderr();
		EXPECT_NE(message.find(File().string()), std::string::npos) << message;
		EXPECT_NE(message.find("not a regular file"), std::string::npos) << message;
		// The link itself must survive too: a save that renamed a new file over it would leave a
		// regular file here.
		EXPECT_TRUE(fs::is_symlink(File()));
		EXPECT_EQ(fs::read_symlink(File()), c.saveTo);
		EXPECT_TRUE(fs::is_fifo(fifo));
		EXPECT_EQ(ReadFileBytes(old), bytes);
		EXPECT_EQ(FolderContents(),
		          (std::set<std::string>{kFileName, "elsewhere", "old_settings"}));
	}
}

TEST_F(SettingsTest, AMissingOrBlockedSettingsFolderIsNeitherCreatedNorReported)
{
	fs::path missing = folder / "not-there";
	// Replaces the folder set by SetUp with one that does not exist. TearDown still restores the
	// original value.
	setenv("XDG_CONFIG_HOME", missing.c_str(), 1);
	{
		PictraSettings settings;
		ExpectProgramDefaults(settings);
		ASSERT_TRUE(settings.Lock());
		settings.SetBool("Dither", true);
		BFile file;
		// Even opening for writing, which creates a missing file, must not create the missing
		// folder.
		EXPECT_FALSE(settings.OpenSettingsFile(&file, true));
		EXPECT_FALSE(settings.OpenSettingsFile(&file, false));
		settings.Unlock();
	}
	EXPECT_FALSE(fs::exists(missing));

	// "Pictra_settings" is a folder: nothing is read or written, and the folder stays.
	setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
	// A folder takes the place of the settings file, so loading finds no file and the save in the
	// destructor has nothing it may replace.
	fs::create_directory(File());
	{
		PictraSettings settings;
		ExpectProgramDefaults(settings);
		ASSERT_TRUE(settings.Lock());
		settings.SetBool("Dither", true);
		settings.Unlock();
	}
	EXPECT_TRUE(fs::is_directory(File()));
	EXPECT_EQ(FolderContents(), std::set<std::string>{kFileName});
}

// The second argument selects the mode: true opens an existing file for reading, false opens for
// writing and creates or empties the file. The same BFile is used throughout, so each successful
// call also has to replace what it had open before.
TEST_F(SettingsTest, OpenSettingsFileOpensTheSettingsFileInTheGivenMode)
{
	PictraSettings settings;
	BFile file;
	EXPECT_FALSE(settings.OpenSettingsFile(&file, true)); // no file yet
	// A null file is answered with false, not with a crash.
	EXPECT_FALSE(settings.OpenSettingsFile(nullptr, true));
	WriteFileBytes(File(), {'o', 'l', 'd'});
	ASSERT_TRUE(settings.OpenSettingsFile(&file, true));
	EXPECT_TRUE(file.IsReadable());
	EXPECT_FALSE(file.IsWritable());
	ASSERT_TRUE(settings.OpenSettingsFile(&file, false));
	EXPECT_TRUE(file.IsWritable());
	EXPECT_EQ(fs::file_size(File()), 0u); // erased on opening for writing
	fs::remove(File());
	ASSERT_TRUE(settings.OpenSettingsFile(&file, false)); // and created
	EXPECT_TRUE(fs::exists(File()));
}

// Four threads add 1 to the same key 500 times each, so the result must be 2000. If two threads
// could read the same old value, one increment would be lost and the total would fall short.
TEST_F(SettingsTest, TheLockSerialisesReadModifyWriteFromManyThreads)
{
	constexpr int kThreads = 4;
	constexpr int kRounds = 500;
	PictraSettings settings;
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++) {
		threads.emplace_back([&settings] {
			for (int i = 0; i < kRounds; i++) {
				if (!settings.Lock())
					continue;
				// The read and the write are under one lock. Locking each call separately would
				// still let another thread in between them.
				settings.SetInt32("Counter", settings.GetInt32("Counter", 0) + 1);
				settings.Unlock();
			}
		});
	}
	// Every thread must have ended before the total is read, and before the store they refer to is
	// destroyed.
	for (std::thread& thread : threads)
		thread.join();
	ASSERT_TRUE(settings.Lock());
	EXPECT_EQ(settings.GetInt32("Counter", 0), kThreads * kRounds);
	settings.Unlock();
}
