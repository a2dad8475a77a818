// Runs a fuzz target over every file of a corpus folder once, so that the seed corpus is checked
// by every build (also without libFuzzer) and a crash reproduces from a plain test.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
	if (argc < 2) {
		std::fprintf(stderr, "usage: %s CORPUS_DIR|FILE...\n", argv[0]);
		return 2;
	}
	int count = 0;
	for (int i = 1; i < argc; i++) {
		std::vector<std::filesystem::path> files;
		std::filesystem::path p(argv[i]);
		if (std::filesystem::is_directory(p)) {
			for (auto& e : std::filesystem::recursive_directory_iterator(p))
				if (e.is_regular_file())
					files.push_back(e.path());
		} else {
			files.push_back(p);
		}
		for (auto& f : files) {
			std::ifstream in(f, std::ios::binary);
			std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
			LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
			count++;
		}
	}
	std::printf("replayed %d inputs\n", count);
	return count > 0 ? 0 : 1;
}
