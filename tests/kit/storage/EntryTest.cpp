// Entries and refs: naming, equality, links, parents.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "Directory.h"
#include "Entry.h"
#include "Path.h"
#include "TestUtil.h"

namespace fs = std::filesystem;
using pictra_test::MakeScratchDir;
using pictra_test::WriteFileBytes;

namespace
{

// Turns an entry into text for comparison. A failed GetPath() gives a marker that equals no
// absolute path, so the expectation fails with a readable message.
std::string PathOf(const BEntry& entry)
{
	BPath path;
	return entry.GetPath(&path) == B_OK ? std::string(path.Path()) : std::string("<none>");
}

} // namespace

TEST(EntryRef, EqualityComparesFolderAndName)
{
	// The name is compared with regard to case, so x and X differ. Two refs without a name are
	// equal, but a ref with a folder and no name differs from one that has both.
	struct Case {
		entry_ref a, b;
		bool equal;
	} cases[] = {
	    {entry_ref("/a", "x"), entry_ref("/a", "x"), true},
	    {entry_ref("/a", "x"), entry_ref("/a", "y"), false},
	    {entry_ref("/a", "x"), entry_ref("/b", "x"), false},
	    {entry_ref("/a", "x"), entry_ref("/a", "X"), false},
	    {entry_ref(), entry_ref(), true},
	    {entry_ref("/a", "x"), entry_ref(), false},
	    {entry_ref("/a", nullptr), entry_ref("/a", "x"), false},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(c.a == c.b, c.equal) << c.a.path() << " vs " << c.b.path();
		// Both operators are checked on the same pair, so they cannot drift apart.
		EXPECT_EQ(c.a != c.b, !c.equal) << c.a.path() << " vs " << c.b.path();
	}
}

TEST(EntryRef, CopiesOwnTheirName)
{
	entry_ref original("/a", "first");
	entry_ref copy(original);
	// Renaming the original must leave the copy alone. This would fail if both shared one name
	// buffer.
	original.set_name("second");
	EXPECT_STREQ(copy.name, "first");
	copy = original;
	EXPECT_STREQ(copy.name, "second");
	// This compares the pointers, not the text: after the assignment both read "second" but from
	// separate buffers.
	EXPECT_NE(copy.name, original.name);
	EXPECT_EQ(entry_ref("/", "x").path(), "/x");
	// The root has no parent folder to be named in, so it is written as the name "." inside "/".
	// Its path is then the plain "/", not "/.".
	EXPECT_EQ(entry_ref("/", ".").path(), "/");
}

TEST(GetRefForPath, NamesExistingAndMissingLeavesInExistingFolders)
{
	fs::path dir = MakeScratchDir("ref");
	WriteFileBytes(dir / "file.png", {1, 2, 3});
	fs::create_directory(dir / "sub");
	std::string real = fs::canonical(dir).string();

	// The leaf may be missing but its folder must exist. Dots and trailing slashes are resolved
	// before the split: sub/../file.png becomes file.png in the scratch folder, and both sub/. and
	// sub/ become the leaf sub. A leaf of 256 characters is one more than common file systems
	// take.
	struct Case {
		std::string path;
		status_t status;
		std::string folder, name;
	} cases[] = {
	    {(dir / "file.png").string(), B_OK, real, "file.png"},
	    {(dir / "missing.png").string(), B_OK, real, "missing.png"},
	    {(dir / "sub" / ".." / "file.png").string(), B_OK, real, "file.png"},
	    {(dir / "sub" / ".").string(), B_OK, real, "sub"},
	    {(dir / "sub/").string(), B_OK, real, "sub"},
	    {(dir / "nofolder" / "file.png").string(), B_ENTRY_NOT_FOUND, "", ""},
	    {(dir / "file.png" / "inside").string(), B_NOT_A_DIRECTORY, "", ""},
	    {(dir / std::string(256, 'n')).string(), B_NAME_TOO_LONG, "", ""},
	    {"", B_BAD_VALUE, "", ""},
	};
	for (const Case& c : cases) {
		entry_ref ref;
		EXPECT_EQ(get_ref_for_path(c.path.c_str(), &ref), c.status) << c.path;
		// The folder and name are compared only after success. The table makes no promise about
		// what a failed call leaves in the ref.
		if (c.status == B_OK) {
			EXPECT_EQ(ref.directory, c.folder) << c.path;
			EXPECT_STREQ(ref.name, c.name.c_str()) << c.path;
		}
	}
}

TEST(GetRefForPath, RelativePathsStartAtTheWorkingFolder)
{
	fs::path dir = MakeScratchDir("relative");
	fs::path saved = fs::current_path();
	fs::current_path(dir);
	entry_ref ref;
	status_t status = get_ref_for_path("picture.jpg", &ref);
	// The working folder belongs to the whole process. It is put back before the assertion,
	// because a failing ASSERT returns at once and would leave later tests running in the scratch
	// folder.
	fs::current_path(saved);
	ASSERT_EQ(status, B_OK);
	EXPECT_EQ(ref, entry_ref(fs::canonical(dir).c_str(), "picture.jpg"));
}

TEST(GetRefForPath, OneEntryThroughDifferentFolderPathsGivesEqualRefs)
{
	fs::path dir = MakeScratchDir("alias");
	fs::create_directory(dir / "real");
	fs::create_directory_symlink(dir / "real", dir / "alias");
	entry_ref direct, throughLink;
	// The file a.gif is never created. Only the folder part has to exist, and resolving that part
	// is what makes the two refs equal.
	ASSERT_EQ(get_ref_for_path((dir / "real" / "a.gif").c_str(), &direct), B_OK);
	ASSERT_EQ(get_ref_for_path((dir / "alias" / "a.gif").c_str(), &throughLink), B_OK);
	EXPECT_EQ(direct, throughLink);
}

TEST(Entry, TraverseFollowsLinksOnlyWhenAsked)
{
	fs::path dir = MakeScratchDir("links");
	WriteFileBytes(dir / "target.png", {0});
	fs::create_symlink("target.png", dir / "link");
	// A chain of two links: link2 leads to link, which leads to target.png. Following only one
	// step would stop at link.
	fs::create_symlink("link", dir / "link2");
	fs::create_symlink("gone.png", dir / "dangling");
	// Two links that point at each other, so following them never reaches an end and must be given
	// up with an error.
	fs::create_symlink("loop-b", dir / "loop-a");
	fs::create_symlink("loop-a", dir / "loop-b");

	// Without traversal the link itself is the entry, so it exists even when its target does not.
	// With traversal the name becomes the target's: dangling turns into gone.png, which is a valid
	// entry but does not exist.
	struct Case {
		const char* leaf;
		bool traverse;
		status_t status;
		const char* resolvedLeaf;
		bool exists, isLink;
	} cases[] = {
	    {"link", false, B_OK, "link", true, true},
	    {"link", true, B_OK, "target.png", true, false},
	    {"link2", true, B_OK, "target.png", true, false},
	    {"dangling", false, B_OK, "dangling", true, true},
	    {"dangling", true, B_OK, "gone.png", false, false},
	    {"loop-a", false, B_OK, "loop-a", true, true},
	    {"loop-a", true, B_LINK_LIMIT, nullptr, false, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.leaf) + (c.traverse ? " traversed" : ""));
		BEntry entry((dir / c.leaf).c_str(), c.traverse);
		ASSERT_EQ(entry.InitCheck(), c.status);
		// An entry that failed to initialise has no name or kind to compare, so the loop case ends
		// here.
		if (c.status != B_OK)
			continue;
		char name[B_FILE_NAME_LENGTH];
		ASSERT_EQ(entry.GetName(name), B_OK);
		EXPECT_STREQ(name, c.resolvedLeaf);
		EXPECT_EQ(entry.Exists(), c.exists);
		EXPECT_EQ(entry.IsSymLink(), c.isLink);
		// Only target.png is a regular file. A link that was not followed is no file, and neither
		// is the missing gone.png.
		EXPECT_EQ(entry.IsFile(), std::string(c.resolvedLeaf) == "target.png");
	}
}

TEST(Entry, ALinkToAFolderElsewhereResolvesIntoThatFolder)
{
	fs::path dir = MakeScratchDir("farlink");
	fs::create_directories(dir / "a" / "b");
	WriteFileBytes(dir / "a" / "b" / "img.tif", {0});
	// The target is relative and so starts at the link's own folder. The resolved entry must lie
	// in a/b and not in the folder that holds the link.
	fs::create_symlink("a/b/img.tif", dir / "shortcut");
	BEntry entry((dir / "shortcut").c_str(), true);
	ASSERT_EQ(entry.InitCheck(), B_OK);
	EXPECT_EQ(PathOf(entry), fs::canonical(dir / "a" / "b" / "img.tif").string());
}

TEST(Entry, GetParentWalksUpAndStopsAtTheRoot)
{
	fs::path dir = MakeScratchDir("parent");
	std::string real = fs::canonical(dir).string();
	// The leaf does not exist, yet its entry is valid and has a parent.
	BEntry entry((dir / "leaf").c_str());
	ASSERT_EQ(entry.InitCheck(), B_OK);

	BEntry parent;
	ASSERT_EQ(entry.GetParent(&parent), B_OK);
	EXPECT_EQ(PathOf(parent), real);
	BDirectory folder;
	ASSERT_EQ(entry.GetParent(&folder), B_OK);
	EXPECT_EQ(folder.InitCheck(), B_OK);

	// Walk to the root: each step is one component shorter, and the root has no parent.
	BEntry walker = parent;
	int steps = 0;
	// The limit of 100 ends the walk if the root were ever to report a parent, so the test fails
	// instead of hanging.
	while (walker.GetParent(&parent) == B_OK && steps < 100) {
		walker = parent;
		steps++;
	}
	EXPECT_EQ(PathOf(walker), "/");
	// A canonical path has one slash for each component. From /x/y/z the walk visits /x/y, /x and
	// /, which is three steps for three slashes.
	EXPECT_EQ(steps, std::count(real.begin(), real.end(), '/'));

	BEntry root("/");
	ASSERT_EQ(root.InitCheck(), B_OK);
	EXPECT_TRUE(root.IsDirectory());
	EXPECT_EQ(root.GetParent(&parent), B_ENTRY_NOT_FOUND);
	// Both overloads of GetParent() have to stop at the root, the one that fills an entry and the
	// one that fills a folder.
	EXPECT_EQ(root.GetParent(&folder), B_ENTRY_NOT_FOUND);
	char name[B_FILE_NAME_LENGTH];
	EXPECT_EQ(root.GetName(name), B_OK);
	EXPECT_STREQ(name, "/");
	EXPECT_EQ(BEntry("/tmp/..").GetPath(nullptr), B_BAD_VALUE);
	// The dots are resolved up to the root, and the entry then gives the same path as one made
	// from "/".
	EXPECT_EQ(PathOf(BEntry("/tmp/..")), "/");
}

TEST(Entry, UninitialisedAndMalformedEntriesReportErrors)
{
	BEntry none;
	// The buffer starts with text so that the check below can tell an emptied name from one left
	// untouched.
	char name[B_FILE_NAME_LENGTH] = "junk";
	BPath path;
	entry_ref ref;
	EXPECT_EQ(none.InitCheck(), B_NO_INIT);
	EXPECT_FALSE(none.Exists());
	EXPECT_EQ(none.GetName(name), B_NO_INIT);
	EXPECT_STREQ(name, "");
	EXPECT_EQ(none.GetPath(&path), B_NO_INIT);
	// A failed GetPath() leaves the path unset, so a caller that skips the status does not read an
	// old value.
	EXPECT_EQ(path.InitCheck(), B_NO_INIT);
	EXPECT_EQ(none.GetRef(&ref), B_NO_INIT);

	// Refs can come from anywhere (a message from another program): a name with a slash, an
	// empty name or a relative folder is refused instead of naming some other file.
	entry_ref withSlash("/tmp", "a/b");
	entry_ref emptyName("/tmp", "");
	entry_ref relative("tmp", "a");
	entry_ref noName("/tmp", nullptr);
	for (const entry_ref* bad : {&withSlash, &emptyName, &relative, &noName}) {
		EXPECT_EQ(BEntry(bad).InitCheck(), B_BAD_VALUE) << bad->path();
	}
	// The cast picks the constructor that takes a ref. A bare nullptr would fit several pointer
	// overloads and not compile.
	EXPECT_EQ(BEntry(static_cast<const entry_ref*>(nullptr)).InitCheck(), B_BAD_VALUE);
}

TEST(Entry, ARefOfAVanishedFolderNoLongerResolves)
{
	fs::path dir = MakeScratchDir("vanish");
	fs::create_directory(dir / "gone");
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path((dir / "gone" / "x.png").c_str(), &ref), B_OK);
	// The ref holds only text and keeps nothing open, so removing the folder does not affect it.
	// The missing folder shows when an entry is built from the ref.
	fs::remove(dir / "gone");
	BEntry entry(&ref);
	EXPECT_EQ(entry.InitCheck(), B_ENTRY_NOT_FOUND);
	BPath path;
	EXPECT_NE(entry.GetPath(&path), B_OK);
}

TEST(Entry, RelativeToAFolder)
{
	fs::path dir = MakeScratchDir("relative-to");
	fs::create_directory(dir / "sub");
	BDirectory folder(dir.c_str());
	ASSERT_EQ(folder.InitCheck(), B_OK);
	// The relative path may have several components. Its folder sub exists and the leaf does not,
	// which is enough for a valid entry.
	BEntry inside(&folder, "sub/new.bmp");
	ASSERT_EQ(inside.InitCheck(), B_OK);
	EXPECT_EQ(PathOf(inside), fs::canonical(dir).string() + "/sub/new.bmp");
	EXPECT_FALSE(inside.Exists());
	// An absolute path wins over the folder it is given with, so the result does not lie below the
	// scratch folder.
	BEntry absolute(&folder, "/tmp");
	EXPECT_EQ(PathOf(absolute), fs::canonical("/tmp").string());
	EXPECT_EQ(BEntry(static_cast<const BDirectory*>(nullptr), "x").InitCheck(), B_BAD_VALUE);
	EXPECT_TRUE(BEntry((dir / "sub").c_str()) == BEntry(&folder, "sub"));
	// Entries can be compared even when one of them names nothing on disk: other was never
	// created.
	EXPECT_TRUE(BEntry((dir / "sub").c_str()) != BEntry(&folder, "other"));
}
