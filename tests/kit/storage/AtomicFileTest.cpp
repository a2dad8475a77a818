// AtomicFile: a file is replaced whole or not at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>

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
