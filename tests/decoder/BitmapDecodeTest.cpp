// A decode followed as a bitmap (BitmapDecode.h): the bitmap is the decoder's shared pixel buffer
// itself (one copy of the pixels, gone with the bitmap), with the pixels a decode in process
// makes; a decoder that crashes leaves the observer the rows it had finished; an observer that
// cancels kills a decoder that no longer answers.
#include <atomic>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Bitmap.h"
#include "BitmapDecode.h"
#include "DecodeObserver.h"
#include "DecoderTestSupport.h"
#include "TestUtil.h"

using namespace decoder_test;

namespace
{

// The name of the mapping of this process that holds `address` ("" for none).
std::string MappingOf(const void* address)
{
	const auto at = reinterpret_cast<uintptr_t>(address);
	std::string name;
	FILE* maps = std::fopen("/proc/self/maps", "re");
	char line[4096];
	while (maps != nullptr && std::fgets(line, sizeof(line), maps) != nullptr) {
		uintptr_t begin = 0, end = 0;
		int consumed = 0;
		if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %*s %*s %*s %*s%n", &begin, &end,
		                &consumed) < 2 ||
		    at < begin || at >= end)
			continue;
		name = line + consumed;
		name.erase(0, name.find_first_not_of(' '));
		name.erase(name.find_last_not_of('\n') + 1);
	}
	if (maps != nullptr)
		std::fclose(maps);
	return name;
}

class Observer : public DecodeObserver
{
public:
	void Began(BBitmap* bitmap) override { fBegan = bitmap; }
	void RowsDone(int32 rows) override
	{
		fRows = rows;
		if (fCancelAfterRows)
			fCancel = true;
	}
	void Abandoned(BBitmap* bitmap) override { fAbandoned.reset(bitmap); }
	bool Cancelled() const override { return fCancel.load(); }

	BBitmap* fBegan = nullptr;
	std::unique_ptr<BBitmap> fAbandoned;
	int32 fRows = 0;
	bool fCancelAfterRows = false;
	std::atomic<bool> fCancel{false};
};

status_t DecodePath(decoder::DecoderClient& client, const std::filesystem::path& file,
                    Observer* observer, BBitmap** out)
{
	const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
	const status_t status =
	    decoder::DecodeFile(client, fd, decoder::DecodeRequest(), observer, out);
	close(fd);
	return status;
}

TEST(BitmapDecode, TheBitmapIsTheSharedBuffer)
{
	const auto file = pictra_test::SourceDir() / "data/samples/plasma.jpg";
	Observer observer;
	BBitmap* raw = nullptr;
	ASSERT_EQ(DecodePath(RealDecoders(), file, &observer, &raw), B_OK);
	std::unique_ptr<BBitmap> bitmap(raw);
	EXPECT_EQ(observer.fBegan, raw);
	EXPECT_EQ(observer.fAbandoned, nullptr);
	EXPECT_EQ(observer.fRows, bitmap->Height());
	const void* last = static_cast<const uint8*>(bitmap->Bits()) + bitmap->BitsLength64() - 1;
	EXPECT_NE(MappingOf(bitmap->Bits()).find("memfd:pictra-pixels"), std::string::npos)
	    << MappingOf(bitmap->Bits());
	EXPECT_EQ(MappingOf(last), MappingOf(bitmap->Bits()));

	const Decoded in = DecodeInProcess(file);
	ASSERT_EQ(in.status, B_OK);
	ASSERT_EQ(bitmap->Width(), in.width);
	ASSERT_EQ(bitmap->Height(), in.height);
	ASSERT_EQ(bitmap->ColorSpace(), in.space);
	const size_t row = PackedRowBytes(in);
	for (int32 y = 0; y < bitmap->Height(); y++)
		ASSERT_EQ(std::memcmp(static_cast<const uint8*>(bitmap->Bits()) +
		                          size_t(y) * size_t(bitmap->BytesPerRow()),
		                      in.pixels.data() + size_t(y) * row, row),
		          0)
		    << "row " << y;

	const void* bits = bitmap->Bits();
	bitmap.reset();
	EXPECT_EQ(MappingOf(bits).find("memfd:pictra-pixels"), std::string::npos)
	    << "the mapping outlives its bitmap";
}

TEST(BitmapDecode, ACrashLeavesTheObserverTheFinishedRows)
{
	Observer observer;
	BBitmap* out = nullptr;
	EXPECT_EQ(DecodePath(TestDecoders(), HostileFile("crash", 64, 64), &observer, &out), B_ERROR);
	EXPECT_EQ(out, nullptr);
	ASSERT_NE(observer.fAbandoned, nullptr);
	EXPECT_EQ(observer.fAbandoned.get(), observer.fBegan);
	ASSERT_EQ(observer.fRows, 32);
	const auto* bits = static_cast<const uint8*>(observer.fAbandoned->Bits());
	for (int32 y = 0; y < 32; y++)
		ASSERT_EQ(bits[size_t(y) * size_t(observer.fAbandoned->BytesPerRow()) + 1], uint8(y));
}

TEST(BitmapDecode, AnObserverThatCancelsKillsASilentDecoder)
{
	// The decoder reports half its rows, then blocks, deaf to the socket, until it is killed.
	const auto file = HostileFile("block", 64, 64);
	Observer observer;
	observer.fCancelAfterRows = true;
	BBitmap* out = nullptr;
	EXPECT_EQ(DecodePath(TestDecoders(), file, &observer, &out), B_CANCELED);
	EXPECT_EQ(out, nullptr);
	ASSERT_NE(observer.fAbandoned, nullptr);
	EXPECT_EQ(observer.fRows, 32);
	// Killed when the call returned: it lets go of the file as it dies (a generous bound).
	bool gone = DecodersOf(file).empty();
	for (int i = 0; i < 10000 && !gone; i++) {
		usleep(1000);
		gone = DecodersOf(file).empty();
	}
	EXPECT_TRUE(gone) << "the decoder lives on";
}

} // namespace
