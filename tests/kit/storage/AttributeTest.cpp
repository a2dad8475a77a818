// BNode attributes on Linux extended attributes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <sys/xattr.h>

#include "Entry.h"
#include "File.h"
#include "Node.h"
#include "TestUtil.h"
#include "TypeConstants.h"
#include "XattrSupport.h"

namespace fs = std::filesystem;
using pictra_test::MakeScratchDir;
using pictra_test::WriteFileBytes;

namespace
{

// The kit's name for the attribute; on the file it carries the prefix "user.", which the raw calls
// below have to spell out.
constexpr const char* kOrientation = "Pictra:orientation";

struct AttributeTest : ::testing::Test {
	void SetUp() override
	{
		dir = MakeScratchDir("attr");
		// Has to follow the line above, because it is the file system of that folder that must
		// support attributes.
		SKIP_WITHOUT_XATTRS(dir);
		file = dir / "image.png";
		WriteFileBytes(file, {0x89, 'P', 'N', 'G'});
		ASSERT_EQ(node.SetTo(file.c_str()), B_OK);
	}

	// The raw extended attribute, read past the kit.
	std::string RawXattr(const char* name)
	{
		// Large enough for the values written here; a longer one would make getxattr fail and read
		// as "<missing>", like any other error. The string is built from the length, so zero bytes
		// inside a value are kept.
		char buffer[256];
		ssize_t length = getxattr(file.c_str(), name, buffer, sizeof(buffer));
		return length < 0 ? std::string("<missing>") : std::string(buffer, size_t(length));
	}

	fs::path dir;
	fs::path file;
	BNode node;
};

} // namespace

TEST_F(AttributeTest, Int32RoundTripIsStoredInTheUserNamespace)
{
	// Two different non-zero bytes, so a value cut short or put together in the wrong order would
	// show.
	int32 value = 0x105;
	ASSERT_EQ(node.WriteAttr(kOrientation, B_INT32_TYPE, 0, &value, sizeof(value)), 4);
	EXPECT_EQ(RawXattr("user.Pictra:orientation"), std::string(reinterpret_cast<char*>(&value), 4));

	// A fresh node on the same file reads it back: the value is on the file, not in the object.
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(file.c_str(), &ref), B_OK);
	BNode again(&ref);
	int32 back = 0;
	EXPECT_EQ(again.ReadAttr(kOrientation, B_INT32_TYPE, 0, &back, sizeof(back)), 4);
	EXPECT_EQ(back, 0x105);
	attr_info info;
	ASSERT_EQ(again.GetAttrInfo(kOrientation, &info), B_OK);
	EXPECT_EQ(info.size, 4);

	ASSERT_EQ(node.RemoveAttr(kOrientation), B_OK);
	EXPECT_EQ(RawXattr("user.Pictra:orientation"), "<missing>");
	// The removal went through the other node, so this one must not answer from anything it
	// remembers.
	EXPECT_EQ(again.ReadAttr(kOrientation, B_INT32_TYPE, 0, &back, sizeof(back)),
	          B_ENTRY_NOT_FOUND);
	EXPECT_EQ(node.RemoveAttr(kOrientation), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(again.GetAttrInfo(kOrientation, &info), B_ENTRY_NOT_FOUND);
}

TEST_F(AttributeTest, ReadAttrReturnsTheByteCountOfWhatItCopied)
{
	// A short value (as another program might leave) reads as fewer bytes than asked, which is
	// how a reader tells it from a whole int32.
	ASSERT_EQ(setxattr(file.c_str(), "user.Pictra:orientation", "\x01\x02", 2, 0), 0);
	int32 value = -1;
	EXPECT_EQ(node.ReadAttr(kOrientation, B_INT32_TYPE, 0, &value, sizeof(value)), 2);

	ASSERT_EQ(node.WriteAttr("text", B_STRING_TYPE, 0, "abcdefgh", 8), 8);
	// Reads are cut to what is left: from offset 5 of 8 bytes, 100 asked for gives 3. An offset at
	// or past the end gives 0 and no error, while a negative one is an error.
	struct Case {
		off_t offset;
		size_t size;
		ssize_t result;
		const char* bytes;
	} cases[] = {
	    {0, 8, 8, "abcdefgh"},   {0, 3, 3, "abc"}, // a buffer smaller than the value
	    {0, 100, 8, "abcdefgh"}, {5, 100, 3, "fgh"}, {6, 1, 1, "g"},
	    {8, 4, 0, ""},           {100, 4, 0, ""},    {-1, 4, B_BAD_VALUE, ""},
	};
	for (const Case& c : cases) {
		char buffer[128] = {};
		ssize_t result = node.ReadAttr("text", B_STRING_TYPE, c.offset, buffer, c.size);
		EXPECT_EQ(result, c.result) << c.offset << "+" << c.size;
		// A negative result is an error code and would turn into a huge length for the string.
		if (result >= 0) {
			EXPECT_EQ(std::string(buffer, size_t(result)), c.bytes) << c.offset << "+" << c.size;
		}
	}
}

TEST_F(AttributeTest, WritesAtAnOffsetPatchTheValueWritesAtZeroReplaceIt)
{
	ASSERT_EQ(node.WriteAttr("a", B_RAW_TYPE, 0, "0123456789", 10), 10);
	// Two bytes are replaced in place and the length stays 10.
	ASSERT_EQ(node.WriteAttr("a", B_RAW_TYPE, 2, "xy", 2), 2);
	EXPECT_EQ(RawXattr("user.a"), "01xy456789");
	// The value ends at 10, so offset 12 leaves a gap of two bytes that is filled with zeros, for
	// 13 bytes in all. The expected string needs its explicit length because of those zeros.
	ASSERT_EQ(node.WriteAttr("a", B_RAW_TYPE, 12, "z", 1), 1);
	EXPECT_EQ(RawXattr("user.a"), std::string("01xy456789\0\0z", 13));
	ASSERT_EQ(node.WriteAttr("a", B_RAW_TYPE, 0, "new", 3), 3);
	EXPECT_EQ(RawXattr("user.a"), "new");
	// An offset into an attribute that does not exist yet works the same way, with zeros in front.
	ASSERT_EQ(node.WriteAttr("b", B_RAW_TYPE, 3, "q", 1), 1);
	EXPECT_EQ(RawXattr("user.b"), std::string("\0\0\0q", 4));
	// An empty attribute exists: it reads as an empty string and not as "<missing>".
	ASSERT_EQ(node.WriteAttr("empty", B_RAW_TYPE, 0, nullptr, 0), 0);
	EXPECT_EQ(RawXattr("user.empty"), "");
}

TEST_F(AttributeTest, BadNamesAndSizesAreRefused)
{
	char buffer[4];
	std::string longName(251, 'n'); // "user." + 251 is past the 255 bytes Linux allows
	EXPECT_EQ(node.WriteAttr(longName.c_str(), B_RAW_TYPE, 0, "x", 1), B_NAME_TOO_LONG);
	EXPECT_EQ(node.WriteAttr("", B_RAW_TYPE, 0, "x", 1), B_BAD_VALUE);
	EXPECT_EQ(node.WriteAttr(nullptr, B_RAW_TYPE, 0, "x", 1), B_BAD_VALUE);
	EXPECT_EQ(node.ReadAttr(nullptr, B_RAW_TYPE, 0, buffer, 4), B_BAD_VALUE);
	// Linux allows values up to 64 KiB. The size must be refused before the data is read, since
	// the buffer holds four bytes.
	EXPECT_EQ(node.WriteAttr("big", B_RAW_TYPE, 0, buffer, size_t(1) << 20), B_BAD_VALUE);
	// One byte at this offset would need a terabyte of zeros in front, so the offset is checked
	// before a value is built.
	EXPECT_EQ(node.WriteAttr("far", B_RAW_TYPE, off_t(1) << 40, "x", 1), B_BAD_VALUE);
	EXPECT_EQ(node.WriteAttr("neg", B_RAW_TYPE, -1, "x", 1), B_BAD_VALUE);
	EXPECT_EQ(RawXattr("user.far"), "<missing>");

	BNode unset;
	EXPECT_EQ(unset.ReadAttr(kOrientation, B_INT32_TYPE, 0, buffer, 4), B_NO_INIT);
	EXPECT_EQ(unset.WriteAttr(kOrientation, B_INT32_TYPE, 0, buffer, 4), B_NO_INIT);
	EXPECT_EQ(unset.RemoveAttr(kOrientation), B_NO_INIT);
	EXPECT_EQ(BNode((dir / "missing").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
}

TEST_F(AttributeTest, NamesAreListedWithoutTheNamespace)
{
	ASSERT_EQ(node.WriteAttr("one", B_RAW_TYPE, 0, "1", 1), 1);
	ASSERT_EQ(node.WriteAttr("Pictra:two", B_RAW_TYPE, 0, "2", 1), 1);
	// The order in which a file system lists names is not fixed, so they are compared as a set.
	std::set<std::string> names;
	char name[B_ATTR_NAME_LENGTH];
	// The node keeps its place in the list between calls, and at the end it goes on answering
	// B_ENTRY_NOT_FOUND until RewindAttrs.
	while (node.GetNextAttrName(name) == B_OK)
		names.insert(name);
	EXPECT_EQ(names, (std::set<std::string>{"one", "Pictra:two"}));
	EXPECT_EQ(node.GetNextAttrName(name), B_ENTRY_NOT_FOUND);

	// A write during a listing does not restart it; a rewind shows the new name.
	ASSERT_EQ(node.WriteAttr("three", B_RAW_TYPE, 0, "3", 1), 1);
	EXPECT_EQ(node.GetNextAttrName(name), B_ENTRY_NOT_FOUND);
	ASSERT_EQ(node.RewindAttrs(), B_OK);
	names.clear();
	while (node.GetNextAttrName(name) == B_OK)
		names.insert(name);
	EXPECT_EQ(names.size(), 3u);
}

TEST_F(AttributeTest, FilesAndFoldersCarryAttributesToo)
{
	BFile readOnly(file.c_str(), B_READ_ONLY);
	int32 value = 2;
	// Writing an attribute needs no write access to the contents.
	ASSERT_EQ(readOnly.WriteAttr(kOrientation, B_INT32_TYPE, 0, &value, 4), 4);
	// Reading through the fixture's node shows that the value reached the file and is not held by
	// the BFile.
	int32 back = 0;
	EXPECT_EQ(node.ReadAttr(kOrientation, B_INT32_TYPE, 0, &back, 4), 4);
	EXPECT_EQ(back, 2);

	BNode folder(dir.c_str());
	ASSERT_EQ(folder.InitCheck(), B_OK);
	EXPECT_EQ(folder.WriteAttr("f", B_RAW_TYPE, 0, "d", 1), 1);
}

TEST(AttributeUnsupported, NodesThatCannotCarryAttributesFailQuietly)
{
	// /proc has no user attributes: the calls fail with an error and nothing else happens.
	BNode node("/proc/self/status");
	// Opening the node works; it is the attribute calls that are refused.
	ASSERT_EQ(node.InitCheck(), B_OK);
	int32 value = 1;
	EXPECT_EQ(node.WriteAttr(kOrientation, B_INT32_TYPE, 0, &value, 4), B_UNSUPPORTED);
	EXPECT_EQ(node.ReadAttr(kOrientation, B_INT32_TYPE, 0, &value, 4), B_UNSUPPORTED);
	// A failed read leaves the caller's value as it was.
	EXPECT_EQ(value, 1);
	char name[B_ATTR_NAME_LENGTH];
	// Here the exact error is left open, as listing names may fail differently from reading a
	// value.
	EXPECT_NE(node.GetNextAttrName(name), B_OK);
}
