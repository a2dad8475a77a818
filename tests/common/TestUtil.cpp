/*
 * Gives tests folders of their own and moves whole files to and from byte vectors, with folders
 * from MakeScratchDir placed below the one root that ScratchRoot fixes for the process.
 */
#include "TestUtil.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace pictra_test
{

std::filesystem::path ScratchRoot()
{
	// Computed on the first call and then kept, so changing PICTRA_TEST_TMP later does not move
	// the root.
	static const std::filesystem::path root = [] {
		const char* base = std::getenv("PICTRA_TEST_TMP");
		std::filesystem::path dir = base != nullptr ? base : std::filesystem::temp_directory_path();
		return dir / ("pictra-test-" + std::to_string(getpid()));
	}();
	return root;
}

std::filesystem::path MakeScratchDir(const std::string& name)
{
	static std::atomic<int> counter{0};
	std::filesystem::path dir = ScratchRoot() / (name + "-" + std::to_string(counter++));
	// Process ids get reused, so a folder left by an earlier run may have this name.
	std::filesystem::remove_all(dir);
	std::filesystem::create_directories(dir);
	return dir;
}

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path)
{
	// A file that cannot be opened gives an empty vector, just like an empty file.
	std::ifstream in(path, std::ios::binary);
	return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(reinterpret_cast<const char*>(bytes.data()),
	          static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path SourceDir()
{
	return PICTRA_SOURCE_DIR;
}

} // namespace pictra_test
