// Small helpers shared by the tests: scratch folders and file I/O.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pictra_test
{

// A folder unique to this test process, removed when the process ends.
std::filesystem::path ScratchRoot();

// A fresh, empty folder below ScratchRoot() for one test.
std::filesystem::path MakeScratchDir(const std::string& name);

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// The repository's source folder (for data files committed with the tests).
std::filesystem::path SourceDir();

} // namespace pictra_test
