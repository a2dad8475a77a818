// find_directory: the settings folder from the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "FindDirectory.h"
#include "Path.h"
#include "TestUtil.h"

namespace fs = std::filesystem;
using pictra_test::MakeScratchDir;

namespace
{

// Sets or clears an environment variable for one scope.
class ScopedEnv
{
public:
	// Only the pointer to the name is kept, so the name must outlive the object. String literals,
	// as used here, do.
	ScopedEnv(const char* name, const char* value) : fName(name)
	{
		// The old value is copied before the variable is changed, because the text returned by
		// getenv may no longer be valid after that.
		if (const char* old = std::getenv(name))
			fOld = old;
		if (value != nullptr)
			setenv(name, value, 1);
		else
			unsetenv(name);
	}
	~ScopedEnv()
	{
		// A variable that was unset is removed again and not left as an empty string, since code
		// that reads it may tell the two apart.
		if (fOld)
			setenv(fName, fOld->c_str(), 1);
		else
			unsetenv(fName);
	}

private:
	const char* fName;
	// Without a value the variable was unset before; an empty string means it was set but empty.
	std::optional<std::string> fOld;
};

// A failure becomes the text "error" with the status number. It cannot be mistaken for an absolute
// path, and one comparison covers both outcomes.
std::string Found(directory_which which, bool create = false)
{
	BPath path;
	status_t status = find_directory(which, &path, create);
	return status == B_OK ? std::string(path.Path()) : "error " + std::to_string(status);
}

} // namespace

TEST(FindDirectory, SettingsFolderFollowsXdgConfigHome)
{
	fs::path dir = MakeScratchDir("xdg");
	std::string home = (dir / "home").string();
	// The home folder is only a path and is not created, so the answers below cannot depend on its
	// being there.
	ScopedEnv homeEnv("HOME", home.c_str());

	// An empty value counts as unset and falls back to .config in the home folder. A trailing
	// slash is dropped, so trailing/ gives the path trailing.
	struct Case {
		std::optional<std::string> xdg; // nullopt: unset
		std::string expected;
	} cases[] = {
	    {(dir / "config").string(), (dir / "config").string()},
	    {std::nullopt, home + "/.config"},
	    {"", home + "/.config"},
	    {"relative/config", home + "/.config"}, // not absolute: ignored
	    {(dir / "trailing/").string(), (dir / "trailing").string()},
	};
	for (const Case& c : cases) {
		// The variable is restored at the end of the loop body, before the next case sets its own
		// value.
		ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg ? c.xdg->c_str() : nullptr);
		EXPECT_EQ(Found(B_COMMON_SETTINGS_DIRECTORY), c.expected) << c.xdg.value_or("unset");
		EXPECT_EQ(Found(B_USER_SETTINGS_DIRECTORY), c.expected) << c.xdg.value_or("unset");
	}
	EXPECT_EQ(Found(B_USER_DIRECTORY), home);
	// Nothing was created by asking.
	EXPECT_FALSE(fs::exists(dir / "config"));
	EXPECT_FALSE(fs::exists(dir / "home"));
}

TEST(FindDirectory, CreatesTheFolderOnlyWhenAsked)
{
	fs::path dir = MakeScratchDir("create");
	// The folders a and b are missing too, so creating the settings folder has to make the whole
	// chain.
	fs::path config = dir / "a" / "b" / "config";
	ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
	EXPECT_EQ(Found(B_COMMON_SETTINGS_DIRECTORY, false), config.string());
	EXPECT_FALSE(fs::exists(config));
	EXPECT_EQ(Found(B_COMMON_SETTINGS_DIRECTORY, true), config.string());
	ASSERT_TRUE(fs::is_directory(config));
	struct stat st;
	ASSERT_EQ(stat(config.c_str(), &st), 0);
	// The mask keeps just the permission bits: the owner has full access, the group and others
	// have none. Only the last folder of the chain is checked.
	EXPECT_EQ(st.st_mode & 0777, 0700u);
	// Already there: fine. A file in the way: an error.
	EXPECT_EQ(Found(B_COMMON_SETTINGS_DIRECTORY, true), config.string());
	pictra_test::WriteFileBytes(dir / "file", {1});
	// This nests inside the first override of the same variable. Destruction runs in reverse
	// order, so the config path comes back first and then the value from before the test.
	ScopedEnv blocked("XDG_CONFIG_HOME", (dir / "file").c_str());
	EXPECT_EQ(Found(B_COMMON_SETTINGS_DIRECTORY, true),
	          "error " + std::to_string(B_NOT_A_DIRECTORY));
}

TEST(FindDirectory, BadArguments)
{
	// The path starts with a value to show that a failed call unsets it and does not leave the old
	// folder in place.
	BPath path("/kept");
	EXPECT_EQ(find_directory(directory_which(12345), &path), B_BAD_VALUE);
	EXPECT_EQ(path.InitCheck(), B_NO_INIT);
	EXPECT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, nullptr), B_BAD_VALUE);
}
