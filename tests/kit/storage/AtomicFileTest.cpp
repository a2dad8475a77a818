// AtomicFile: a file is replaced whole or not at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "AtomicFile.h"
#include "TestUtil.h"

namespace fs = std::filesystem;
using pictra_test::MakeScratchDir;
using pictra_test::ReadFileBytes;
using pictra_test::WriteFileBytes;

namespace
{

std::string Contents(const fs::path& path)
{
	std::vector<uint8_t> bytes = ReadFileBytes(path);
	return std::string(bytes.begin(), bytes.end());
}

std::set<std::string> Names(const fs::path& dir)
{
	std::set<std::string> names;
	for (const fs::directory_entry& item : fs::directory_iterator(dir))
		names.insert(item.path().filename().string());
	return names;
}

} // namespace

TEST(AtomicFile, TheTargetChangesOnlyAtCommit)
{
	fs::path dir = MakeScratchDir("atomic");
	fs::path target = dir / "settings";
	WriteFileBytes(target, {'o', 'l', 'd'});
	AtomicFile file(target.c_str());
	ASSERT_EQ(file.InitCheck(), B_OK);
	ASSERT_EQ(file.Write("new contents", 12), 12);
	EXPECT_EQ(Contents(target), "old");
	EXPECT_EQ(Names(dir).size(), 2u); // the target and the temporary file beside it
	char buffer[3];
	EXPECT_EQ(file.ReadAt(4, buffer, 3), 3);
	EXPECT_EQ(std::string(buffer, 3), "con");
	ASSERT_EQ(file.Commit(), B_OK);
	EXPECT_EQ(Contents(target), "new contents");
	EXPECT_EQ(Names(dir), std::set<std::string>{"settings"});
	EXPECT_EQ(file.InitCheck(), B_NO_INIT);
	EXPECT_EQ(file.Write("x", 1), B_NO_INIT);
	EXPECT_EQ(file.Commit(), B_NO_INIT);
}

TEST(AtomicFile, CancelOrDestructionLeavesTheTargetAndNoTemporaryFile)
{
	fs::path dir = MakeScratchDir("cancel");
	fs::path target = dir / "settings";
	WriteFileBytes(target, {'o', 'l', 'd'});
	{
		AtomicFile file(target.c_str());
		ASSERT_EQ(file.Write("half", 4), 4);
	}
	AtomicFile cancelled(target.c_str());
	ASSERT_EQ(cancelled.Write("half", 4), 4);
	cancelled.Cancel();
	EXPECT_EQ(Contents(target), "old");
	EXPECT_EQ(Names(dir), std::set<std::string>{"settings"});

	// A new file appears only at commit.
	AtomicFile fresh((dir / "new").c_str());
	ASSERT_EQ(fresh.Write("n", 1), 1);
	EXPECT_FALSE(fs::exists(dir / "new"));
	ASSERT_EQ(fresh.Commit(), B_OK);
	EXPECT_EQ(Contents(dir / "new"), "n");
}

TEST(AtomicFile, KeepsPermissionsAndWritesThroughLinks)
{
	fs::path dir = MakeScratchDir("perm");
	fs::path target = dir / "real";
	WriteFileBytes(target, {'o'});
	ASSERT_EQ(chmod(target.c_str(), 0640), 0);
	fs::create_symlink("real", dir / "link");
	AtomicFile file((dir / "link").c_str());
	ASSERT_EQ(file.Write("via link", 8), 8);
	ASSERT_EQ(file.Commit(), B_OK);
	EXPECT_TRUE(fs::is_symlink(dir / "link"));
	EXPECT_EQ(Contents(target), "via link");
	struct stat st;
	ASSERT_EQ(stat(target.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(AtomicFile, TargetsThatCannotBeReplaced)
{
	fs::path dir = MakeScratchDir("refuse");
	fs::create_directory(dir / "folder");
	EXPECT_EQ(AtomicFile((dir / "folder").c_str()).InitCheck(), B_IS_A_DIRECTORY);
	EXPECT_EQ(AtomicFile((dir / "missing" / "x").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(AtomicFile("/").InitCheck(), B_IS_A_DIRECTORY);
	EXPECT_EQ(AtomicFile(nullptr).InitCheck(), B_BAD_VALUE);
	EXPECT_EQ(Names(dir), std::set<std::string>{"folder"});

	// The target turns into a folder between the start and the commit: the rename fails, the
	// temporary file goes, the folder stays.
	AtomicFile late((dir / "late").c_str());
	ASSERT_EQ(late.Write("x", 1), 1);
	fs::create_directory(dir / "late");
	EXPECT_NE(late.Commit(), B_OK);
	EXPECT_TRUE(fs::is_directory(dir / "late"));
	EXPECT_EQ(Names(dir), (std::set<std::string>{"folder", "late"}));
}

namespace
{

// A listening Unix socket at `path`, closed again at once: the entry stays behind.
bool MakeSocket(const fs::path& path)
{
	int fd = socket(AF_UNIX, SOCK_STREAM, 0);
	if (fd < 0)
		return false;
	sockaddr_un address{};
	address.sun_family = AF_UNIX;
	std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
	const bool made = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
	close(fd);
	return made;
}

// What an entry is, without following links: "fifo", "socket", "folder", "file", "link to X".
std::string Kind(const fs::path& path)
{
	const fs::file_status status = fs::symlink_status(path);
	switch (status.type()) {
	case fs::file_type::fifo:
		return "fifo";
	case fs::file_type::socket:
		return "socket";
	case fs::file_type::directory:
		return "folder";
	case fs::file_type::regular:
		return "file " + Contents(path);
	case fs::file_type::symlink:
		return "link to " + fs::read_symlink(path).string();
	case fs::file_type::not_found:
		return "missing";
	default:
		return "other";
	}
}

} // namespace

// Writing through a link is allowed only into a regular file (or a new one): a FIFO, socket or
// folder behind the link, or a link that leads nowhere, gets nothing written and a message.
TEST(AtomicFile, LinksToAnythingButARegularFileAreRefused)
{
	struct Case {
		const char* name;
		const char* link;        // the path written to, a link in the folder
		status_t status;         // of SetTo
		const char* destination; // where the link leads
		const char* kind;        // what stays there
	};
	const Case cases[] = {
	    {"fifo", "to-fifo", B_NOT_ALLOWED, "fifo", "fifo"},
	    {"socket", "to-socket", B_NOT_ALLOWED, "socket", "socket"},
	    {"folder", "to-folder", B_IS_A_DIRECTORY, "folder", "folder"},
	    {"link to a link to a fifo", "to-to-fifo", B_NOT_ALLOWED, "fifo", "fifo"},
	    {"loop", "loop-a", B_LINK_LIMIT, "loop-b", "link to loop-a"},
	    {"missing folder", "to-nowhere", B_ENTRY_NOT_FOUND, "gone", "missing"},
	};
	fs::path dir = MakeScratchDir("links");
	ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
	ASSERT_TRUE(MakeSocket(dir / "socket"));
	fs::create_directory(dir / "folder");
	fs::create_symlink("fifo", dir / "to-fifo");
	fs::create_symlink("socket", dir / "to-socket");
	fs::create_symlink("folder", dir / "to-folder");
	fs::create_symlink("to-fifo", dir / "to-to-fifo");
	fs::create_symlink("loop-b", dir / "loop-a");
	fs::create_symlink("loop-a", dir / "loop-b");
	fs::create_symlink("gone/settings", dir / "to-nowhere");
	const std::set<std::string> before = Names(dir);

	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const fs::path link = dir / c.link;
		const std::string linkBefore = Kind(link);
		testing::internal::CaptureStderr();
		AtomicFile file(link.c_str());
		const std::string message = testing::internal::GetCapturedStderr();
		EXPECT_EQ(file.InitCheck(), c.status);
		EXPECT_EQ(file.Write("x", 1), c.status);
		EXPECT_EQ(file.Commit(), c.status);
		EXPECT_NE(message.find(link.string()), std::string::npos) << message;
		EXPECT_EQ(Kind(link), linkBefore);
		EXPECT_EQ(Kind(dir / c.destination), c.kind);
	}
	EXPECT_EQ(Names(dir), before); // no temporary file anywhere

	// The same rule without a link: the entry itself must be a regular file.
	testing::internal::CaptureStderr();
	EXPECT_EQ(AtomicFile((dir / "fifo").c_str()).InitCheck(), B_NOT_ALLOWED);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("not a regular file"), std::string::npos);
	EXPECT_EQ(Kind(dir / "fifo"), "fifo");

	// A link whose destination does not exist yet, in a folder that does, creates it.
	fs::create_symlink("fresh", dir / "to-fresh");
	AtomicFile fresh((dir / "to-fresh").c_str());
	ASSERT_EQ(fresh.Write("new", 3), 3);
	ASSERT_EQ(fresh.Commit(), B_OK);
	EXPECT_EQ(Kind(dir / "to-fresh"), "link to fresh");
	EXPECT_EQ(Kind(dir / "fresh"), "file new");
}

// The destination changes between SetTo and Commit: a FIFO put in place of the file is left
// alone, and so is the old file behind a link that now points at a FIFO.
TEST(AtomicFile, TargetsSwappedBeforeTheCommitAreNotReplaced)
{
	fs::path dir = MakeScratchDir("swap");
	WriteFileBytes(dir / "settings", {'o', 'l', 'd'});
	AtomicFile file((dir / "settings").c_str());
	ASSERT_EQ(file.Write("new", 3), 3);
	fs::rename(dir / "settings", dir / "kept");
	ASSERT_EQ(mkfifo((dir / "settings").c_str(), 0600), 0);
	testing::internal::CaptureStderr();
	EXPECT_EQ(file.Commit(), B_NOT_ALLOWED);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("settings"), std::string::npos);
	EXPECT_EQ(Kind(dir / "settings"), "fifo");
	EXPECT_EQ(Kind(dir / "kept"), "file old");
	EXPECT_EQ(Names(dir), (std::set<std::string>{"kept", "settings"}));
}
