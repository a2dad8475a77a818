// BFile: open modes, reading, writing, seeking, sizes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "TestUtil.h"

namespace fs = std::filesystem;
using pictra_test::MakeScratchDir;
using pictra_test::ReadFileBytes;
using pictra_test::WriteFileBytes;

namespace
{

// Four bytes, one more than the "new" that the mode cases write, so overwriting and erasing leave
// different contents.
const std::vector<uint8_t> kOld = {'o', 'l', 'd', '!'};

std::string Contents(const fs::path& path)
{
	std::vector<uint8_t> bytes = ReadFileBytes(path);
	return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(File, OpenModesCreateEraseAppendAndRefuse)
{
	// Writing at the start without erasing changes three of the four bytes, so "old!" becomes
	// "new!". Erasing first leaves "new", and opening at the end gives "old!new". The refused
	// opens of an existing file must leave "old!" untouched.
	struct Case {
		const char* name;
		uint32 mode;
		bool fileExists;
		status_t status;
		const char* after; // contents after writing "new" (nullptr: the file must not exist)
	} cases[] = {
	    {"read missing", B_READ_ONLY, false, B_ENTRY_NOT_FOUND, nullptr},
	    {"write missing", B_WRITE_ONLY, false, B_ENTRY_NOT_FOUND, nullptr},
	    {"create missing", B_WRITE_ONLY | B_CREATE_FILE, false, B_OK, "new"},
	    {"overwrite start", B_WRITE_ONLY, true, B_OK, "new!"},
	    {"erase", B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE, true, B_OK, "new"},
	    {"append", B_WRITE_ONLY | B_OPEN_AT_END, true, B_OK, "old!new"},
	    {"exclusive new", B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS, false, B_OK, "new"},
	    {"exclusive existing", B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS, true, B_FILE_EXISTS,
	     "old!"},
	    {"bad access mode", 3, true, B_BAD_VALUE, "old!"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// The cases rely on getting a folder without the f of the case before: "exclusive new"
		// needs it missing, though earlier cases leave one behind.
		fs::path dir = MakeScratchDir("modes");
		fs::path target = dir / "f";
		if (c.fileExists)
			WriteFileBytes(target, kOld);
		BFile file(target.c_str(), c.mode);
		ASSERT_EQ(file.InitCheck(), c.status);
		if (c.status == B_OK) {
			EXPECT_EQ(file.Write("new", 3), 3);
		}
		// The file is let go before its contents are read back by name. After a failed open this
		// has nothing to close.
		file.Unset();
		if (c.after == nullptr) {
			EXPECT_FALSE(fs::exists(target));
		} else {
			EXPECT_EQ(Contents(target), c.after);
		}
	}
}

TEST(File, AccessModeDecidesWhichTransfersAreAllowed)
{
	fs::path dir = MakeScratchDir("access");
	WriteFileBytes(dir / "f", kOld);
	char buffer[8];

	BFile readOnly((dir / "f").c_str(), B_READ_ONLY);
	ASSERT_EQ(readOnly.InitCheck(), B_OK);
	EXPECT_TRUE(readOnly.IsReadable());
	EXPECT_FALSE(readOnly.IsWritable());
	EXPECT_EQ(readOnly.Write("x", 1), B_NOT_ALLOWED);
	EXPECT_EQ(readOnly.WriteAt(0, "x", 1), B_NOT_ALLOWED);
	EXPECT_EQ(readOnly.SetSize(0), B_NOT_ALLOWED);
	// The buffer holds eight bytes but the file only four, so the read is short and not an error.
	// It also shows that the refused calls before it changed neither the size nor the position.
	EXPECT_EQ(readOnly.Read(buffer, sizeof(buffer)), 4);

	BFile writeOnly((dir / "f").c_str(), B_WRITE_ONLY);
	ASSERT_EQ(writeOnly.InitCheck(), B_OK);
	EXPECT_EQ(writeOnly.Read(buffer, 1), B_NOT_ALLOWED);
	EXPECT_EQ(writeOnly.ReadAt(0, buffer, 1), B_NOT_ALLOWED);
	// Opening for writing alone does not erase, and the refused reads changed nothing.
	EXPECT_EQ(Contents(dir / "f"), "old!");
}

TEST(File, ReadWriteSeekAndSize)
{
	fs::path dir = MakeScratchDir("rw");
	BFile file((dir / "f").c_str(), B_READ_WRITE | B_CREATE_FILE);
	ASSERT_EQ(file.InitCheck(), B_OK);
	EXPECT_EQ(file.Write("0123456789", 10), 10);
	EXPECT_EQ(file.Position(), 10);
	EXPECT_EQ(file.Seek(2, SEEK_SET), 2);
	char buffer[16] = {};
	EXPECT_EQ(file.Read(buffer, 3), 3);
	// The buffer began as zeros, so the three bytes read are followed by a terminator.
	EXPECT_STREQ(buffer, "234");
	// Offsets count from the place given: one before the end of ten bytes is 9, and two back from
	// there is 7.
	EXPECT_EQ(file.Seek(-1, SEEK_END), 9);
	EXPECT_EQ(file.Seek(-2, SEEK_CUR), 7);
	// A seek to before the start, like one with an unknown origin, fails without moving. The
	// position is still 7 when it is checked below.
	EXPECT_EQ(file.Seek(-100, SEEK_SET), B_BAD_VALUE);
	EXPECT_EQ(file.Seek(0, 42), B_BAD_VALUE);

	// Positioned transfers leave the file position alone; reads stop at the end.
	EXPECT_EQ(file.WriteAt(12, "ab", 2), 2);
	EXPECT_EQ(file.Position(), 7);
	std::fill(std::begin(buffer), std::end(buffer), 0);
	EXPECT_EQ(file.ReadAt(8, buffer, sizeof(buffer)), 6);
	// From offset 8 there are six bytes left: 8, 9, two zeros, a and b. The length is given
	// because a plain string would end at the first zero.
	EXPECT_EQ(std::string(buffer, 6), std::string("89\0\0ab", 6));
	// Starting past the end is a read of nothing, while a negative offset is an error.
	EXPECT_EQ(file.ReadAt(100, buffer, 4), 0);
	EXPECT_EQ(file.ReadAt(-1, buffer, 4), B_BAD_VALUE);

	off_t size = 0;
	ASSERT_EQ(file.GetSize(&size), B_OK);
	EXPECT_EQ(size, 14);
	ASSERT_EQ(file.SetSize(4), B_OK);
	ASSERT_EQ(file.GetSize(&size), B_OK);
	EXPECT_EQ(size, 4);
	EXPECT_EQ(file.Sync(), B_OK);
	file.Unset();
	EXPECT_EQ(Contents(dir / "f"), "0123");
	// Once unset, the object reports that it is uninitialised for transfers and for the position,
	// instead of acting on a closed file.
	EXPECT_EQ(file.Read(buffer, 1), B_NO_INIT);
	EXPECT_EQ(file.Position(), B_NO_INIT);
}

TEST(File, OnlyRegularFilesOpen)
{
	fs::path dir = MakeScratchDir("kinds");
	ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
	fs::create_directory(dir / "folder");
	// A FIFO with no writer would block a plain open for reading.
	EXPECT_EQ(BFile((dir / "fifo").c_str(), B_READ_ONLY).InitCheck(), B_NOT_ALLOWED);
	EXPECT_EQ(BFile((dir / "folder").c_str(), B_READ_ONLY).InitCheck(), B_IS_A_DIRECTORY);
	// A device opens without blocking but is no regular file, so it gets the same answer as the
	// FIFO.
	EXPECT_EQ(BFile("/dev/null", B_READ_ONLY).InitCheck(), B_NOT_ALLOWED);
	EXPECT_EQ(BFile(static_cast<const char*>(nullptr), B_READ_ONLY).InitCheck(), B_BAD_VALUE);
}

TEST(File, FromRefEntryAndFolder)
{
	fs::path dir = MakeScratchDir("from");
	WriteFileBytes(dir / "a", kOld);
	fs::create_symlink("a", dir / "link");
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path((dir / "a").c_str(), &ref), B_OK);
	EXPECT_EQ(BFile(&ref, B_READ_ONLY).InitCheck(), B_OK);
	BEntry entry(&ref);
	EXPECT_EQ(BFile(&entry, B_READ_ONLY).InitCheck(), B_OK);

	// The save flow: a folder ref and a new leaf name, mode 0x601.
	entry_ref folderRef;
	ASSERT_EQ(get_ref_for_path(dir.c_str(), &folderRef), B_OK);
	BDirectory folder(&folderRef);
	BFile created(&folder, "saved.png", B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
	ASSERT_EQ(created.InitCheck(), B_OK);
	EXPECT_EQ(created.Write("png", 3), 3);
	// The new file is closed before it is read back by name.
	created.Unset();
	EXPECT_EQ(Contents(dir / "saved.png"), "png");

	// Writing through a link changes its target.
	BFile throughLink((dir / "link").c_str(), B_WRITE_ONLY | B_ERASE_FILE);
	ASSERT_EQ(throughLink.InitCheck(), B_OK);
	EXPECT_EQ(throughLink.Write("via", 3), 3);
	throughLink.Unset();
	EXPECT_EQ(Contents(dir / "a"), "via");
	// The link must survive the write. Replacing it with a new file would also give the contents
	// "via" by that name, but would leave a unchanged.
	EXPECT_TRUE(fs::is_symlink(dir / "link"));

	BEntry unset;
	// The status of the unset entry is passed on, so the caller sees the real cause and not a
	// missing file.
	EXPECT_EQ(BFile(&unset, B_READ_ONLY).InitCheck(), B_NO_INIT);
	// Creating a file makes only the leaf. The missing folders before it are not created, so the
	// open fails.
	EXPECT_EQ(BFile(&folder, "no/such/leaf", B_WRITE_ONLY | B_CREATE_FILE).InitCheck(),
	          B_ENTRY_NOT_FOUND);
}

TEST(File, StreamsMoreThanOneBufferThroughDataIO)
{
	fs::path dir = MakeScratchDir("stream");
	std::vector<uint8_t> data(300000);
	// The shifted term changes the pattern after 512 bytes: byte 0 is 0 but byte 512 is 1. Without
	// it the data would repeat after 256 bytes, and a block written to the wrong place could go
	// unnoticed.
	for (size_t i = 0; i < data.size(); i++)
		data[i] = uint8_t(i * 7 + (i >> 9));
	{
		// The inner scope closes the file before it is read back.
		BFile file((dir / "big").c_str(), B_WRITE_ONLY | B_CREATE_FILE);
		// The calls go through the base class, so its exact transfers have to work with this
		// file's own reading and writing.
		BDataIO* io = &file;
		ASSERT_EQ(io->WriteExactly(data.data(), data.size()), B_OK);
	}
	EXPECT_EQ(ReadFileBytes(dir / "big"), data);
	BFile file((dir / "big").c_str(), B_READ_ONLY);
	std::vector<uint8_t> back(data.size());
	BDataIO* io = &file;
	ASSERT_EQ(io->ReadExactly(back.data(), back.size()), B_OK);
	EXPECT_EQ(back, data);
	uint8_t extra;
	// The exact read used up all 300000 bytes, and a read at the end gives 0, not an error.
	EXPECT_EQ(file.Read(&extra, 1), 0);
}
