// BDirectory: listing a folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "Directory.h"
#include "Entry.h"
#include "Path.h"
#include "TestUtil.h"

namespace fs = std::filesystem;
using pictra_test::MakeScratchDir;
using pictra_test::WriteFileBytes;

namespace
{

// The names the folder's own listing gives, in any order.
std::set<std::string> NamesOnDisk(const fs::path& dir)
{
	std::set<std::string> names;
	for (const fs::directory_entry& item : fs::directory_iterator(dir))
		names.insert(item.path().filename().string());
	return names;
}

// A multiset keeps repeats, so a name handed out twice raises the size that the caller compares.
// The scan uses up the folder's listing position: a second call gives nothing until Rewind().
std::multiset<std::string> ScanNames(BDirectory& folder)
{
	std::multiset<std::string> names;
	entry_ref ref;
	// Any status other than B_OK ends the loop, an error as well as the end of the listing, so
	// callers compare the result with the expected names. The name is copied into a string before
	// the next call overwrites the ref.
	while (folder.GetNextRef(&ref) == B_OK)
		names.insert(ref.name);
	return names;
}

} // namespace

TEST(Directory, GetNextRefListsEveryEntryOnce)
{
	fs::path dir = MakeScratchDir("scan");
	for (const char* name : {"b.png", "A.JPG", "c", ".hidden", "with space.gif", "ü.tif"})
		WriteFileBytes(dir / name, {1});
	fs::create_directory(dir / "sub");
	// The link's target does not exist. The link must still be listed, because an entry is a name
	// in the folder and not what that name leads to.
	fs::create_symlink("gone", dir / "dangling");
	// Together with the six files, the folder and the link above, this makes 308 entries, so a
	// listing that stops after a small first batch would be noticed.
	for (int i = 0; i < 300; i++)
		WriteFileBytes(dir / ("many" + std::to_string(i)), {});

	BDirectory folder(dir.c_str());
	ASSERT_EQ(folder.InitCheck(), B_OK);
	std::set<std::string> expected = NamesOnDisk(dir);
	std::multiset<std::string> listed = ScanNames(folder);
	EXPECT_EQ(listed.size(), expected.size()); // no entry twice
	EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected);
	// The scan has already reached the end here, so the count must cover the whole folder and not
	// just what is left to list.
	EXPECT_EQ(folder.CountEntries(), int32(expected.size()));

	entry_ref ref;
	// Counting must not have moved the listing position: it is still at the end. Only Rewind()
	// makes the full set available again.
	EXPECT_EQ(folder.GetNextRef(&ref), B_ENTRY_NOT_FOUND);
	ASSERT_EQ(folder.Rewind(), B_OK);
	EXPECT_EQ(ScanNames(folder).size(), expected.size());
}

TEST(Directory, RefsEqualThoseOfGetRefForPath)
{
	fs::path dir = MakeScratchDir("refs");
	WriteFileBytes(dir / "one.png", {1});
	fs::path holder = MakeScratchDir("holder");
	fs::create_directory_symlink(dir, holder / "alias");
	// Open the folder through a link: the refs still carry the folder's real path.
	BDirectory viaLink((holder / "alias").c_str());
	ASSERT_EQ(viaLink.InitCheck(), B_OK);
	entry_ref listed;
	ASSERT_EQ(viaLink.GetNextRef(&listed), B_OK);
	entry_ref named;
	ASSERT_EQ(get_ref_for_path((dir / "one.png").c_str(), &named), B_OK);
	// Equality covers folder and name, so the ref listed through the link has to match the one
	// made from the direct path.
	EXPECT_EQ(listed, named);
	EXPECT_EQ(listed.directory, fs::canonical(dir).string());

	BEntry entry;
	ASSERT_EQ(viaLink.Rewind(), B_OK);
	ASSERT_EQ(viaLink.GetNextEntry(&entry), B_OK);
	EXPECT_TRUE(entry.IsFile());
	EXPECT_EQ(viaLink.GetNextEntry(&entry), B_ENTRY_NOT_FOUND);
	// Reaching the end unsets the entry that was passed in. It does not go on naming one.png from
	// the call before.
	EXPECT_EQ(entry.InitCheck(), B_NO_INIT);
}

TEST(Directory, OpensFromRefEntryAndPathAndRefusesOtherNodes)
{
	fs::path dir = MakeScratchDir("open");
	fs::create_directory(dir / "sub");
	WriteFileBytes(dir / "sub" / "x", {1});
	WriteFileBytes(dir / "file", {1});
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path((dir / "sub").c_str(), &ref), B_OK);
	BEntry entry(&ref);
	// Four ways of opening the same folder follow. The one named relative also needs parent, which
	// is why parent is opened first.
	BDirectory fromRef(&ref), fromEntry(&entry), fromPath((dir / "sub").c_str());
	BDirectory parent(dir.c_str());
	BDirectory relative(&parent, "sub");
	for (BDirectory* folder : {&fromRef, &fromEntry, &fromPath, &relative}) {
		ASSERT_EQ(folder->InitCheck(), B_OK);
		EXPECT_EQ(folder->CountEntries(), 1);
		BEntry own;
		ASSERT_EQ(folder->GetEntry(&own), B_OK);
		// GetEntry() gives the folder's own entry, not one inside it, and it must be the same
		// whichever way the folder was opened.
		EXPECT_TRUE(own == entry);
	}

	EXPECT_EQ(BDirectory((dir / "file").c_str()).InitCheck(), B_NOT_A_DIRECTORY);
	EXPECT_EQ(BDirectory((dir / "missing").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
	BDirectory none;
	entry_ref out;
	EXPECT_EQ(none.GetNextRef(&out), B_NO_INIT);
	EXPECT_EQ(none.CountEntries(), B_NO_INIT);
	EXPECT_EQ(none.Rewind(), B_NO_INIT);

	BDirectory root("/");
	ASSERT_EQ(root.InitCheck(), B_OK);
	ASSERT_EQ(root.GetNextRef(&out), B_OK);
	EXPECT_EQ(out.directory, "/");
	// The root already ends in a slash, so joining folder and name must not give a double one: the
	// name tmp becomes /tmp, not //tmp.
	EXPECT_EQ(out.path(), "/" + std::string(out.name));
}

TEST(Directory, AnEmptyFolderListsNothing)
{
	fs::path dir = MakeScratchDir("empty");
	BDirectory folder(dir.c_str());
	entry_ref ref;
	// An empty folder reports the same status as the end of a full listing, while its count is a
	// plain 0 and not an error.
	EXPECT_EQ(folder.GetNextRef(&ref), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(folder.CountEntries(), 0);
}
