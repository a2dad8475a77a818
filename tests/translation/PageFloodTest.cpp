// Files of very many pages and frames cost what their first pages are worth: page counts stop at
// the cap ("/documentCount" at most 10000, "/documentCountCapped" beyond), identifying and
// decoding read as much of a file of 200,000 pages as of one of 20,000, and an animation's
// canvas is all the memory a page of it takes however many frames there are. Work is measured
// as the bytes and reads the translator asks of its stream, memory by the allocation counter
// (or the kernel's resident high-water mark); times are printed, never asserted.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "../../bench/FloodFiles.h"
#include "../../fuzz/AllocationCounter.h"
#include "BitmapStream.h"
#include "DataIO.h"
#include "Message.h"
#include "RosterAccess.h"
#include "TestUtil.h"
#include "TiffPages.h"
#include "TranslationTestSupport.h"
#include "TranslatorRoster.h"
#include "translators/AnimationCache.h"
#include "translators/CodecModule.h"
#include "translators/DecodeBudget.h"
#include "translators/Translator.h"

using namespace translation_test;

namespace
{

constexpr size_t kMB = size_t(1) << 20;
constexpr int32 kCap = B_TRANSLATOR_MAX_DOCUMENT_COUNT;

using flood_files::Bytes;
using flood_files::ChainEnd;
using flood_files::GIFFrames;
using flood_files::TIFFChain;
using flood_files::WebPFrames;

// A stream over bytes in memory that counts what is asked of it.
class CountingIO : public BPositionIO
{
public:
	explicit CountingIO(const Bytes& bytes) : fIO(bytes.data(), bytes.size()) {}
	ssize_t ReadAt(off_t position, void* buffer, size_t size) override
	{
		fReads++;
		const ssize_t n = fIO.ReadAt(position, buffer, size);
		if (n > 0)
			fBytes += uint64_t(n);
		return n;
	}
	ssize_t WriteAt(off_t, const void*, size_t) override { return B_NOT_ALLOWED; }
	off_t Seek(off_t position, uint32 mode) override { return fIO.Seek(position, mode); }
	off_t Position() const override { return fIO.Position(); }
	uint64_t Reads() const { return fReads; }
	uint64_t Bytes() const { return fBytes; }

private:
	BMemoryIO fIO;
	uint64_t fReads = 0;
	uint64_t fBytes = 0;
};

size_t StatusKB(const char* field)
{
	std::ifstream status("/proc/self/status");
	std::string line;
	const std::string prefix = std::string(field) + ":";
	while (std::getline(status, line))
		if (line.rfind(prefix, 0) == 0)
			return size_t(std::stoull(line.substr(prefix.size())));
	return 0;
}

// What one identification or decode asked of its stream and took in memory.
struct Cost {
	status_t status = B_ERROR;
	int32 pageCount = 0;
	bool capped = false;
	uint64_t reads = 0;
	uint64_t bytesRead = 0;
	size_t peak = 0; // bytes, as the allocation counter or the kernel saw them
	double seconds = 0;
	DecodeBudget::Figures figures;
	RgbaImage image;
};

enum class Call { kIdentify, kDescribe, kDecode };

Cost Measure(const Bytes& file, Call call, int32 page)
{
	Cost cost;
	CountingIO io(file);
	BMessage extension;
	extension.AddInt32(B_TRANSLATOR_EXT_DOCUMENT_INDEX, page);
	translator_info info{};
	image_description description{};
	BBitmapStream out;
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	const bool counted = allocation_counter::Available();
	size_t baseline = 0;
	if (counted) {
		allocation_counter::Start();
	} else {
		std::ofstream("/proc/self/clear_refs") << "5";
		baseline = StatusKB("VmRSS");
	}
	const auto start = std::chrono::steady_clock::now();
	switch (call) {
	case Call::kIdentify:
		cost.status = roster->Identify(&io, &extension, &info, 0, nullptr, B_TRANSLATOR_BITMAP);
		break;
	case Call::kDescribe:
		cost.status = kit::RosterAccess::Describe(roster, &io, &extension, &info, &description);
		break;
	case Call::kDecode:
		cost.status = roster->Translate(&io, nullptr, &extension, &out, B_TRANSLATOR_BITMAP);
		break;
	}
	cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	if (counted) {
		cost.peak = allocation_counter::Peak();
	} else {
		const size_t high = StatusKB("VmHWM");
		cost.peak = high > baseline ? (high - baseline) * 1024 : 0;
	}
	cost.reads = io.Reads();
	cost.bytesRead = io.Bytes();
	if (call == Call::kDescribe) {
		cost.pageCount = description.pageCount;
		cost.capped = description.morePages;
	} else {
		extension.FindInt32(B_TRANSLATOR_EXT_DOCUMENT_COUNT, &cost.pageCount);
		cost.capped = extension.GetBool(B_TRANSLATOR_EXT_DOCUMENT_COUNT_CAPPED, false);
	}
	if (call == Call::kDecode) {
		cost.figures = DecodeBudget::LastDecode();
		BBitmap* bitmap = nullptr;
		if (cost.status == B_OK && out.DetachBitmap(&bitmap) == B_OK && bitmap != nullptr)
			cost.image = FromBitmap(*bitmap);
		delete bitmap;
	}
	return cost;
}

const char* CallName(Call call)
{
	return call == Call::kIdentify ? "identify" : call == Call::kDescribe ? "describe" : "decode";
}

void Report(const std::string& name, Call call, int32 page, size_t fileSize, const Cost& c)
{
	std::printf("[ flood    ] %-34s %-8s page %5d of %9zu bytes: %s, %d%s pages, %7llu reads, "
	            "%9llu bytes read, peak %6.1f MB (%s), %.3f s\n",
	            name.c_str(), CallName(call), int(page), fileSize, status_text(c.status),
	            int(c.pageCount), c.capped ? "+" : "", static_cast<unsigned long long>(c.reads),
	            static_cast<unsigned long long>(c.bytesRead), double(c.peak) / kMB,
	            allocation_counter::Available() ? "allocations" : "resident", c.seconds);
}

// Files whose last page is of its own colour: `last`, the RGBA of the page's pixel at (x, 0), x
// being `lastX`, or for -1 the column of the page's own frame.
struct Flood {
	const char* name;
	std::function<Bytes(int pages)> make;
	std::array<uint8_t, 4> last;
	int lastX;
};

const Flood kFloods[] = {
    {"tiff, 1x1 pages", [](int n) { return TIFFChain(n); }, {255, 255, 255, 255}, 0},
    {"bigtiff, 1x1 pages", [](int n) { return TIFFChain(n, true); }, {255, 255, 255, 255}, 0},
    {"gif, 1x1 frames", [](int n) { return GIFFrames(n); }, {255, 255, 255, 255}, 0},
    {"webp, 1x1 frames on a 64 x 64 canvas",
     [](int n) { return WebPFrames(n, 64); },
     {0, 255, 0, 255},
     -1},
};

// Counts at, below and past the cap: exact up to it, the cap with the flag past it, the same
// from identification, description and decoding; the last page within the cap decodes, the one
// past it is refused.
TEST(PageFlood, CountsStopAtTheCap)
{
	for (const Flood& flood : kFloods) {
		for (const int pages : {kCap - 1, kCap, kCap + 1, 3 * kCap}) {
			SCOPED_TRACE(std::string(flood.name) + ", " + std::to_string(pages) + " pages");
			const Bytes file = flood.make(pages);
			const int32 counted = std::min(pages, kCap);
			const bool capped = pages > kCap;
			for (const Call call : {Call::kIdentify, Call::kDescribe, Call::kDecode}) {
				SCOPED_TRACE(CallName(call));
				const Cost c = Measure(file, call, 1);
				ASSERT_EQ(c.status, B_OK) << status_text(c.status);
				EXPECT_EQ(c.pageCount, counted);
				EXPECT_EQ(c.capped, capped);
			}
			// The last page read, and the first one not read.
			const Cost last = Measure(file, Call::kDecode, counted);
			ASSERT_EQ(last.status, B_OK) << status_text(last.status);
			EXPECT_EQ(last.pageCount, counted);
			EXPECT_EQ(last.capped, capped);
			const RgbaImage& image = last.image;
			ASSERT_FALSE(image.rgba.empty());
			// The last page of the file is the one of another colour; a capped file's page
			// 10000 is an ordinary one.
			const int x = flood.lastX >= 0 ? flood.lastX : ((counted - 1) * 2) % image.width;
			const uint8_t* p = &image.rgba[size_t(x) * 4];
			const std::array<uint8_t, 4> got = {p[0], p[1], p[2], p[3]};
			if (!capped) {
				EXPECT_EQ(got, flood.last);
			} else {
				EXPECT_NE(got, flood.last);
			}
			for (const Call call : {Call::kIdentify, Call::kDescribe, Call::kDecode}) {
				SCOPED_TRACE(std::string("page past the cap, ") + CallName(call));
				const Cost past = Measure(file, call, kCap + 1);
				EXPECT_NE(past.status, B_OK);
				// Only the signatures every translator looks at are read.
				EXPECT_LE(past.bytesRead, 1024u) << "a page past the cap was looked for";
			}
		}
	}
}

// A file of 200,000 pages or frames costs what one of 20,000 does: identifying it, decoding its
// first page and its last page within the cap read the same bytes of both, and take memory in
// proportion to the page, not to the file.
TEST(PageFlood, WorkStopsAtTheCap)
{
	struct Case {
		const char* name;
		std::function<Bytes(int pages)> make;
		int pages;
	};
	const Case cases[] = {
	    {"tiff, 1x1 pages", [](int n) { return TIFFChain(n); }, 200000},
	    {"gif, 1x1 frames", [](int n) { return GIFFrames(n); }, 100000},
	    {"webp, 1x1 frames on a 2048 x 2048 canvas", [](int n) { return WebPFrames(n, 2048); },
	     100000},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const Bytes flood = c.make(c.pages);
		const Bytes smaller = c.make(2 * kCap);
		for (const Call call : {Call::kIdentify, Call::kDescribe, Call::kDecode}) {
			for (const int32 page : {1, kCap}) {
				if (call != Call::kDecode && page != 1)
					continue;
				SCOPED_TRACE(std::string(CallName(call)) + " page " + std::to_string(page));
				AnimationCache::Clear();
				const Cost small = Measure(smaller, call, page);
				AnimationCache::Clear();
				const Cost big = Measure(flood, call, page);
				Report(c.name, call, page, flood.size(), big);
				ASSERT_EQ(big.status, B_OK) << status_text(big.status);
				EXPECT_EQ(big.pageCount, kCap);
				EXPECT_TRUE(big.capped);
				EXPECT_EQ(big.bytesRead, small.bytesRead);
				EXPECT_EQ(big.reads, small.reads);
				// Nothing near the whole file is read, unless the page needs it.
				const size_t prefix = flood.size() * size_t(kCap + 1) / size_t(c.pages);
				EXPECT_LE(big.bytesRead, 3 * prefix + 64 * 1024);
				const size_t bitmap =
				    call == Call::kDecode ? size_t(big.image.width) * big.image.height * 4 : 0;
				EXPECT_LE(double(big.peak), 1.5 * double(bitmap) + double(4 * kMB) +
				                                (page == 1 ? 0.0 : double(prefix)));
			}
		}
	}
}

// libtiff's count of a chain of directories is the one the translator reports, however the
// chain ends: at 0, in a cycle, past the file's end or in a cut directory; and a cycle is no
// endless file.
TEST(PageFlood, TIFFChainsCountAsLibTIFFCountsThem)
{
	const std::filesystem::path dir = pictra_test::MakeScratchDir("tiff-chains");
	struct Case {
		const char* name;
		ChainEnd end;
	};
	const Case cases[] = {
	    {"ends at 0", ChainEnd::kZero},
	    {"cycles to the first", ChainEnd::kCycle},
	    {"cycles to itself", ChainEnd::kSelfCycle},
	    {"links past the end", ChainEnd::kPastEnd},
	    {"cut short", ChainEnd::kCutShort},
	};
	for (const bool big : {false, true}) {
		for (const Case& c : cases) {
			for (const int pages : {1, 2, 5}) {
				SCOPED_TRACE(std::string(big ? "bigtiff, " : "tiff, ") + c.name + ", " +
				             std::to_string(pages) + " pages");
				const Bytes file = TIFFChain(pages, big, c.end);
				const std::filesystem::path path = dir / "chain.tif";
				{
					std::ofstream out(path, std::ios::binary);
					out.write(reinterpret_cast<const char*>(file.data()), long(file.size()));
				}
				const int expected = pictra_test::LibTiffPageCount(path.c_str());
				const Cost described = Measure(file, Call::kDescribe, 1);
				if (expected < 1) {
					EXPECT_NE(described.status, B_OK);
					continue;
				}
				ASSERT_EQ(described.status, B_OK) << status_text(described.status);
				EXPECT_EQ(described.pageCount, expected);
				// Every page counted opens; the one after does not.
				EXPECT_EQ(Measure(file, Call::kDescribe, expected).status, B_OK);
				EXPECT_NE(Measure(file, Call::kDescribe, expected + 1).status, B_OK);
			}
		}
	}
}

// An animation is read only as far as the page needs: a frame damaged after the page leaves the
// page readable, and the damaged one fails.
TEST(PageFlood, AnAnimationIsReadUpToThePage)
{
	Bytes file = WebPFrames(6, 64);
	// Damage frame 4: the signature byte of its VP8L bitstream, after the ANMF chunk's 16 bytes of
	// frame header and the VP8L chunk's own header.
	size_t position = 12, frame = 0;
	while (position + 8 <= file.size()) {
		const size_t size = size_t(file[position + 4]) | (size_t(file[position + 5]) << 8) |
		                    (size_t(file[position + 6]) << 16) | (size_t(file[position + 7]) << 24);
		if (std::string(file.begin() + long(position), file.begin() + long(position) + 4) ==
		        "ANMF" &&
		    ++frame == 4) {
			ASSERT_EQ(file[position + 8 + 16 + 8], 0x2f);
			file[position + 8 + 16 + 8] = 0;
			break;
		}
		position += 8 + size + (size & 1);
	}
	ASSERT_EQ(frame, 4u);
	for (int32 page = 1; page <= 6; page++) {
		SCOPED_TRACE(page);
		const Cost c = Measure(file, Call::kDecode, page);
		if (page < 4) {
			EXPECT_EQ(c.status, B_OK) << status_text(c.status);
			EXPECT_EQ(c.pageCount, 6);
		} else {
			EXPECT_EQ(c.status, B_ILLEGAL_DATA) << status_text(c.status);
			EXPECT_TRUE(c.image.rgba.empty());
		}
	}
}

// A 1-pixel-wide TIFF of `rows` rows, one row a strip, its strip offsets and byte counts stored as
// arrays of `rows` longs: libtiff keeps each array in memory as 8 bytes an entry, far more than
// the bitmap of 4 bytes a row.
Bytes ManyStripsTIFF(uint32_t rows)
{
	Bytes t = {'I', 'I', 42, 0};
	flood_files::Put32(t, 8);
	const uint16_t entries = 10;
	const uint32_t offsets = 8 + 2 + entries * 12 + 4;
	const uint32_t counts = offsets + 4 * rows;
	const uint32_t pixels = counts + 4 * rows;
	flood_files::Put16(t, entries);
	auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
		flood_files::Put16(t, tag);
		flood_files::Put16(t, type);
		flood_files::Put32(t, count);
		flood_files::Put32(t, value);
	};
	entry(256, 3, 1, 1);
	entry(257, 4, 1, rows);
	entry(258, 3, 1, 8);
	entry(259, 3, 1, 1);
	entry(262, 3, 1, 1);
	entry(273, 4, rows, offsets);
	entry(277, 3, 1, 1);
	entry(278, 3, 1, 1);
	entry(279, 4, rows, counts);
	entry(284, 3, 1, 1);
	flood_files::Put32(t, 0);
	for (uint32_t r = 0; r < rows; r++)
		flood_files::Put32(t, pixels + r);
	for (uint32_t r = 0; r < rows; r++)
		flood_files::Put32(t, 1);
	for (uint32_t r = 0; r < rows; r++)
		t.push_back(uint8_t(r));
	return t;
}

// libtiff allocates within the decode limit too: a directory whose arrays alone pass the limit is
// refused before libtiff allocates them, though the bitmap would fit; under the machine's limit
// the same file decodes.
TEST(PageFlood, LibTIFFAllocatesWithinTheDecodeLimit)
{
	const uint32_t rows = 200000;
	const Bytes file = ManyStripsTIFF(rows);
	const Cost decoded = Measure(file, Call::kDecode, 1);
	ASSERT_EQ(decoded.status, B_OK) << status_text(decoded.status);
	ASSERT_EQ(decoded.image.height, int32(rows));
	EXPECT_EQ(decoded.image.rgba[4 * 1000], uint8_t(1000 % 256));

	const size_t limit = 1 * kMB; // above the bitmap (800 KB), below one array (1.6 MB)
	kit::RosterAccess::SetDecodeLimitForTesting(limit);
	const Cost refused = Measure(file, Call::kDecode, 1);
	kit::RosterAccess::SetDecodeLimitForTesting(0);
	EXPECT_NE(refused.status, B_OK);
	EXPECT_TRUE(refused.image.rgba.empty());
	if (allocation_counter::Available()) {
		EXPECT_LE(refused.peak, limit + kMB);
	}
	// The translator tells why (the roster reports any translator's refusal as none reading it).
	CodecTranslator tiff(Codec::kTIFF);
	BMemoryIO io(file.data(), file.size());
	image_description description{};
	kit::RosterAccess::SetDecodeLimitForTesting(limit);
	EXPECT_EQ(tiff.Describe(&io, 1, &description), B_NO_MEMORY);
	kit::RosterAccess::SetDecodeLimitForTesting(0);
}

} // namespace
