// The default roster from several threads at once: every decode gives the same pixels as a
// decode on one thread (and ThreadSanitizer sees no race).
#include <thread>

#include "TestUtil.h"
#include "TranslationTestSupport.h"

using namespace translation_test;

// Six small pictures, each in a different format, are first decoded one after another to fix the
// reference pixels. Four threads then decode the same bytes three times over, sharing the files
// and references without changing them. Differences are counted per thread and judged only after
// every thread has joined.
TEST(Concurrency, DecodesInParallelMatchOneThread)
{
	const auto dir = pictra_test::MakeScratchDir("threads");
	std::vector<std::vector<uint8_t>> files;
	for (const char* name : {"a.png", "a.jpg", "a.tif", "a.gif", "a.webp", "a.bmp"}) {
		const auto path = dir / name;
		ASSERT_TRUE(translation_test::Run("convert -size 64x40 plasma:fractal -seed 9 -depth 8 " +
		                                  Quote(path)));
		files.push_back(pictra_test::ReadFileBytes(path));
	}
	std::vector<RgbaImage> reference;
	for (const auto& f : files) {
		const DecodeResult r = RosterDecodeBytes(f);
		ASSERT_EQ(r.status, B_OK);
		reference.push_back(r.image);
	}
	constexpr int kThreads = 4;
	std::vector<int> mismatches(kThreads, 0);
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++) {
		threads.emplace_back([&, t] {
			for (int round = 0; round < 3; round++)
				for (size_t i = 0; i < files.size(); i++) {
					// Each thread starts one file further on, so different formats tend to be
					// decoded at once: thread 0 begins 0, 1, 2 and thread 3 goes 3, 4, 5, 0, 1, 2.
					const size_t k = (i + size_t(t)) % files.size();
					const DecodeResult r = RosterDecodeBytes(files[k]);
					if (r.status != B_OK || MaxDifference(r.image, reference[k]) != 0)
						mismatches[size_t(t)]++;
				}
		});
	}
	for (auto& th : threads)
		th.join();
	for (int t = 0; t < kThreads; t++)
		EXPECT_EQ(mismatches[size_t(t)], 0) << "thread " << t;
}
