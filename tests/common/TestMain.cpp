// Test entry point: every test process gets its own scratch HOME and XDG folders so that no test
// reads or writes the user's real settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "TestUtil.h"

int main(int argc, char** argv)
{
	testing::InitGoogleTest(&argc, argv);
	std::filesystem::path root = pictra_test::ScratchRoot();
	std::filesystem::create_directories(root / "home" / ".config");
	std::filesystem::create_directories(root / "data");
	setenv("HOME", (root / "home").c_str(), 1);
	setenv("XDG_CONFIG_HOME", (root / "home" / ".config").c_str(), 1);
	setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
	int result = RUN_ALL_TESTS();
	std::error_code ec;
	std::filesystem::remove_all(root, ec);
	return result;
}
