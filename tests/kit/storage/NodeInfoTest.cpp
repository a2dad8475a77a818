// BNodeInfo: the file type from the type attribute or from the contents.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

#include "File.h"
#include "MimeType.h"
#include "Node.h"
#include "NodeInfo.h"
#include "TestUtil.h"
#include "XattrSupport.h"

namespace fs = std::filesystem;
using pictra_test::MakeScratchDir;
using pictra_test::WriteFileBytes;

namespace
{

// The first bytes of a PNG file: signature and the start of the header chunk.
const std::vector<uint8_t> kPngStart = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0,
                                        0,    13,  'I', 'H', 'D',  'R',  0,    0,    0, 1,
                                        0,    0,   0,   1,   8,    6,    0,    0,    0};
// The GIF89a signature and a screen descriptor for a 1 by 1 image, with no image data after it.
// The sizes are little-endian pairs (1, 0), while the PNG header above holds them as four
// big-endian bytes.
const std::vector<uint8_t> kGifStart = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};

std::string TypeOf(const fs::path& path)
{
	BNode node(path.c_str());
	BNodeInfo info(&node);
	char type[B_MIME_TYPE_LENGTH];
	if (info.GetType(type) != B_OK)
		return "<none>";
	return type;
}

} // namespace

TEST(NodeInfo, WithoutATypeAttributeTheContentsDecide)
{
	fs::path dir = MakeScratchDir("sniff");
	// Names that say otherwise: only the contents count.
	WriteFileBytes(dir / "picture.txt", kPngStart);
	WriteFileBytes(dir / "noextension", kGifStart);
	WriteFileBytes(dir / "text.png", {'h', 'e', 'l', 'l', 'o', '\n'});
	EXPECT_EQ(TypeOf(dir / "picture.txt"), "image/png");
	EXPECT_EQ(TypeOf(dir / "noextension"), "image/gif");
	EXPECT_EQ(TypeOf(dir / "text.png"), "text/plain");
	EXPECT_EQ(TypeOf(dir), "inode/directory");
	// Special files are named by kind and never read (a FIFO without a writer would block).
	ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
	EXPECT_EQ(TypeOf(dir / "fifo"), "inode/fifo");
}

TEST(NodeInfo, TheTypeAttributeWinsWhenItIsValid)
{
	fs::path dir = MakeScratchDir("typed");
	// The macro returns from the test body it stands in, so the attribute asserts below run only
	// where the scratch folder accepts user attributes.
	SKIP_WITHOUT_XATTRS(dir);
	fs::path file = dir / "image";
	WriteFileBytes(file, kPngStart);
	{
		// Setting the type has to work through a read-only open too.
		BFile opened(file.c_str(), B_READ_ONLY);
		BNodeInfo info(&opened);
		ASSERT_EQ(info.InitCheck(), B_OK);
		ASSERT_EQ(info.SetType("image/x-custom"), B_OK);
		// A refused type must also leave the stored one in place; the raw read below still finds
		// image/x-custom.
		EXPECT_EQ(info.SetType("not a type"), B_BAD_VALUE);
	}
	char raw[64];
	ssize_t length = getxattr(file.c_str(), "user.mime_type", raw, sizeof(raw));
	// A failed getxattr returns -1, which as a size_t would be a huge length, hence the clamp to
	// 0. The comparison covers the length as well: 14 bytes, with no NUL stored.
	EXPECT_EQ(std::string(raw, size_t(length > 0 ? length : 0)), "image/x-custom");
	EXPECT_EQ(TypeOf(file), "image/x-custom");

	// The explicit length of 11 keeps the NUL after the ten characters of image/jpeg; a plain
	// literal would end before it. Invalid and empty values fall back to the PNG contents.
	struct Case {
		std::string stored;
		const char* read;
	} cases[] = {
	    {std::string("image/jpeg\0", 11), "image/jpeg"}, // written with its NUL
	    {"garbage type", "image/png"},
	    {"", "image/png"},
	};
	for (const Case& c : cases) {
		// Flags of 0 create or replace, so each case overwrites the value left by the one before.
		ASSERT_EQ(setxattr(file.c_str(), "user.mime_type", c.stored.data(), c.stored.size(), 0), 0);
		EXPECT_EQ(TypeOf(file), c.read) << c.stored;
	}

	BNode node(file.c_str());
	BNodeInfo info(&node);
	// A null type removes the attribute, and removing it a second time still succeeds.
	ASSERT_EQ(info.SetType(nullptr), B_OK);
	EXPECT_LT(getxattr(file.c_str(), "user.mime_type", raw, sizeof(raw)), 0);
	EXPECT_EQ(info.SetType(nullptr), B_OK);
	EXPECT_EQ(TypeOf(file), "image/png");
}

TEST(NodeInfo, NeedsAnOpenNode)
{
	BNodeInfo none;
	char type[B_MIME_TYPE_LENGTH];
	EXPECT_EQ(none.InitCheck(), B_NO_INIT);
	EXPECT_EQ(none.GetType(type), B_NO_INIT);
	// A null node and a node that failed to open are told apart: the second passes on the node's
	// own error.
	EXPECT_EQ(BNodeInfo(nullptr).InitCheck(), B_BAD_VALUE);
	BNode missing("/no/such/file");
	EXPECT_EQ(BNodeInfo(&missing).InitCheck(), B_ENTRY_NOT_FOUND);
}
