// BPath: cleaning, resolving, appending, leaves and parents.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Directory.h"
#include "Entry.h"
#include "Path.h"
#include "TestUtil.h"

namespace fs = std::filesystem;
using pictra_test::MakeScratchDir;

// Nothing below /no/such exists, so these cases pass only if the constructor works on the text
// alone. Repeated and trailing slashes are dropped, a relative leaf is joined on, and an empty
// leaf counts as none. The root keeps its slash and has an empty leaf, not a null one. Names that
// merely start with dots, such as "..x", are ordinary components.
TEST(Path, CleanAbsolutePathsAreTakenWithoutTheFileSystem)
{
	struct Case {
		const char* path;
		const char* leaf;
		const char* expected;
		const char* expectedLeaf;
	} cases[] = {
	    {"/no/such/folder/file", nullptr, "/no/such/folder/file", "file"},
	    {"/no//such///x", nullptr, "/no/such/x", "x"},
	    {"/no/such/", nullptr, "/no/such", "such"},
	    {"/no/such", "a/b.png", "/no/such/a/b.png", "b.png"},
	    {"/no/such", "", "/no/such", "such"},
	    {"/", nullptr, "/", ""},
	    {"//", nullptr, "/", ""},
	    {"/.hidden/..x", nullptr, "/.hidden/..x", "..x"},
	};
	for (const Case& c : cases) {
		BPath path(c.path, c.leaf);
		ASSERT_EQ(path.InitCheck(), B_OK) << c.path;
		EXPECT_STREQ(path.Path(), c.expected) << c.path;
		EXPECT_STREQ(path.Leaf(), c.expectedLeaf) << c.path;
	}
}

TEST(Path, DotComponentsAndNormalizeResolveAgainstTheFileSystem)
{
	fs::path dir = MakeScratchDir("normalize");
	fs::create_directories(dir / "a" / "b");
	fs::create_directory_symlink(dir / "a" / "b", dir / "short");
	// The scratch folder may itself lie behind a link, so resolved results are compared with its
	// canonical path; only the case that stays as written expects dir.
	std::string real = fs::canonical(dir).string();

	// Resolving needs the folder part to exist but not the leaf: a/b/../new becomes a/new although
	// "new" was never created. A missing folder fails even where ".." would step straight out of
	// it again.
	struct Case {
		std::string path;
		bool normalize;
		status_t status;
		std::string expected;
	} cases[] = {
	    {(dir / "a" / "b" / ".." / "new").string(), false, B_OK, real + "/a/new"},
	    {(dir / "a" / "." / "b").string(), false, B_OK, real + "/a/b"},
	    {(dir / "a" / "b" / "..").string(), false, B_OK, real + "/a"},
	    {(dir / "short" / "file").string(), true, B_OK, real + "/a/b/file"},
	    // Without normalize a clean path is kept as written, link and all.
	    {(dir / "short" / "file").string(), false, B_OK, (dir / "short" / "file").string()},
	    // The leaf itself is not resolved, even when it is a link.
	    {(dir / "short").string(), true, B_OK, real + "/short"},
	    {(dir / "missing" / ".." / "x").string(), false, B_ENTRY_NOT_FOUND, ""},
	    {(dir / "missing" / "x").string(), true, B_ENTRY_NOT_FOUND, ""},
	    {"", false, B_BAD_VALUE, ""},
	};
	for (const Case& c : cases) {
		BPath path(c.path.c_str(), nullptr, c.normalize);
		// An assert, because the branch below reads the path according to the expected status.
		ASSERT_EQ(path.InitCheck(), c.status) << c.path;
		if (c.status == B_OK) {
			EXPECT_STREQ(path.Path(), c.expected.c_str()) << c.path;
		} else {
			// A failed constructor leaves a null path, not an empty string.
			EXPECT_EQ(path.Path(), nullptr) << c.path;
		}
	}
}

TEST(Path, AppendAddsRelativePathsAndKeepsThePathOnFailure)
{
	// "/settings" need not exist: appending clean relative parts is done on the text, including
	// several components at once.
	BPath path("/settings");
	ASSERT_EQ(path.Append("Pictra_settings"), B_OK);
	EXPECT_STREQ(path.Path(), "/settings/Pictra_settings");
	ASSERT_EQ(path.Append("deeper/still"), B_OK);
	EXPECT_STREQ(path.Path(), "/settings/Pictra_settings/deeper/still");

	EXPECT_EQ(path.Append("/absolute"), B_BAD_VALUE);
	EXPECT_EQ(path.Append(nullptr), B_BAD_VALUE);
	EXPECT_EQ(path.Append("../x"), B_ENTRY_NOT_FOUND); // needs the missing folder resolved
	// None of the three refused appends may alter the path or turn the object's status into an
	// error.
	EXPECT_STREQ(path.Path(), "/settings/Pictra_settings/deeper/still");
	EXPECT_EQ(path.InitCheck(), B_OK);

	// The root already ends in a slash, so joining must give "/etc" and not "//etc".
	BPath root("/");
	ASSERT_EQ(root.Append("etc"), B_OK);
	EXPECT_STREQ(root.Path(), "/etc");

	BPath none;
	EXPECT_EQ(none.Append("x"), B_NO_INIT);
	EXPECT_EQ(none.Path(), nullptr);
	EXPECT_EQ(none.Leaf(), nullptr);
	// A leaf has to be relative, in the constructor as in Append.
	EXPECT_EQ(BPath("/a", "/b").InitCheck(), B_BAD_VALUE);
}

TEST(Path, GetParentStopsAtTheRoot)
{
	struct Case {
		const char* path;
		status_t status;
		const char* parent;
	} cases[] = {
	    {"/a/b/c", B_OK, "/a/b"},
	    {"/a", B_OK, "/"},
	    {"/", B_ENTRY_NOT_FOUND, nullptr},
	};
	for (const Case& c : cases) {
		BPath path(c.path);
		// Filled in beforehand so that a failure can be seen to leave the output untouched, as for
		// "/", which has no parent.
		BPath parent("/unchanged");
		ASSERT_EQ(path.GetParent(&parent), c.status) << c.path;
		EXPECT_STREQ(parent.Path(), c.status == B_OK ? c.parent : "/unchanged") << c.path;
	}
	// Output and source may be the same object, so the parent has to be worked out before the old
	// path is released.
	BPath self("/x/y");
	ASSERT_EQ(self.GetParent(&self), B_OK);
	EXPECT_STREQ(self.Path(), "/x");
}

TEST(Path, FromRefsEntriesAndFoldersAndComparison)
{
	fs::path dir = MakeScratchDir("path-from");
	std::string real = fs::canonical(dir).string();
	entry_ref ref;
	// a.png is never created; a ref needs only its folder to exist. The ref, the entry and the
	// folder with a leaf must all lead to the same canonical path.
	ASSERT_EQ(get_ref_for_path((dir / "a.png").c_str(), &ref), B_OK);
	BPath fromRef(&ref);
	EXPECT_STREQ(fromRef.Path(), (real + "/a.png").c_str());
	BEntry entry(&ref);
	EXPECT_TRUE(BPath(&entry) == fromRef);
	BDirectory folder(dir.c_str());
	EXPECT_TRUE(BPath(&folder, "a.png") == fromRef);
	EXPECT_TRUE(fromRef == (real + "/a.png").c_str());
	EXPECT_TRUE(fromRef != "/other");
	// Two unset paths are equal, and an unset one differs from one that is set.
	EXPECT_TRUE(BPath() == BPath());
	EXPECT_TRUE(BPath() != fromRef);

	// The copy owns its text: appending to it must not show in fromRef.
	BPath copy = fromRef;
	copy.Append("x", false);
	EXPECT_STREQ(fromRef.Path(), (real + "/a.png").c_str());
	copy = "/assigned";
	EXPECT_STREQ(copy.Path(), "/assigned");
	BEntry unset;
	// The error of an unset entry is passed on to the path built from it.
	EXPECT_EQ(BPath(&unset).InitCheck(), B_NO_INIT);
}
