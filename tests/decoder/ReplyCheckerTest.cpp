// The viewer's checks of what a decoder says (ReplyChecker), without processes: a valid
// conversation goes through and yields what was said, with names from the viewer's roster; each
// field that does not fit the protocol, the request or the viewer's limits breaks it, and a
// broken conversation stays broken.
#include <cstring>
#include <functional>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ReplyChecker.h"
#include "TranslatorRoster.h"

using decoder::ReplyChecker;
using Step = ReplyChecker::Step;

namespace decoder
{
// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace
// that holds ReplyChecker. With it a failed EXPECT_EQ on a step prints the step's name instead of
// a bare value.
void PrintTo(ReplyChecker::Step step, std::ostream* os)
{
	// Indexed by the enum's value, so the names must keep Step's order and number. A step added in
	// the middle of the enum needs its name at the same place here, or failures print the wrong
	// one.
	static const char* const kNames[] = {"kContinue", "kHello",    "kDescribed", "kNeedBuffer",
	                                     "kRows",     "kFinished", "kBroken"};
	*os << kNames[int(step)];
}
} // namespace decoder

namespace
{

// 64 MiB, 67108864 bytes. One of the Began cases derives its row size from this value, so it
// follows when the limit changes.
constexpr size_t kLimit = size_t(64) << 20;
// The default roster has to know a translator under this id that reads B_PNG_FORMAT; otherwise
// Described() is refused and every conversation that goes past Hello fails.
constexpr translator_id kPNG = 1;

// The packet claims `size` bytes, which may be fewer than the message has, to make a truncated
// one. A larger size must not be passed, because the copy would read past `message`; a packet that
// is too long is made by raising packet.size afterwards.
template <typename T> decoder::Packet PacketOf(const T& message, size_t size = sizeof(T))
{
	decoder::Packet packet;
	std::memcpy(packet.bytes, &message, std::min(size, sizeof(packet.bytes)));
	packet.size = size;
	return packet;
}

// Both flags are required: HelloMustSayTheDecoderIsConfined takes away one at a time and expects a
// broken conversation.
decoder::HelloMessage Hello()
{
	auto m = decoder::MakeMessage<decoder::HelloMessage>(decoder::kHello);
	m.confinement = decoder::kNoNewPrivileges | decoder::kSyscallFilter;
	return m;
}

// Fits a default request as it stands, so a case that changes one field breaks because of that
// field. The default size is the one Began() uses, as a whole decode must have the size that was
// described.
decoder::DescribedMessage Described(int32 width = 100, int32 height = 50)
{
	auto m = decoder::MakeMessage<decoder::DescribedMessage>(decoder::kDescribed);
	m.translator = kPNG;
	m.type = B_PNG_FORMAT;
	m.width = width;
	m.height = height;
	m.colorSpace = B_RGBA32;
	m.documentCount = 1;
	std::strcpy(m.profile, "Display P3");
	return m;
}

// Rows are tightly packed at 4 bytes a pixel, so 100 columns give 400 bytes, the least the checker
// takes for that width. The offset is not zero, so that a buffer size which forgot it could be
// noticed.
decoder::BeganMessage Began(int32 width = 100, int32 height = 50)
{
	auto m = decoder::MakeMessage<decoder::BeganMessage>(decoder::kBegan);
	m.width = width;
	m.height = height;
	m.colorSpace = B_RGBA32;
	m.bytesPerRow = width * 4;
	m.offset = 16;
	return m;
}

// `rows` is the number of rows final so far, counted from the top, and not the number added since
// the last message.
decoder::RowsMessage Rows(int32 rows)
{
	auto m = decoder::MakeMessage<decoder::RowsMessage>(decoder::kRows);
	m.rows = rows;
	return m;
}

decoder::DoneMessage Done(status_t status, int32 rows)
{
	auto m = decoder::MakeMessage<decoder::DoneMessage>(decoder::kDone);
	m.status = status;
	m.rows = rows;
	m.documentCount = 1;
	return m;
}

// A checker fed a valid conversation up to and including `through` (0 Hello, 1 Described,
// 2 Began and the buffer sent).
std::unique_ptr<ReplyChecker> After(int through, const decoder::DecodeRequest& request = {},
                                    const decoder::DescribedMessage& described = Described(),
                                    const decoder::BeganMessage& began = Began())
{
	auto checker = std::make_unique<ReplyChecker>(request, kLimit);
	// EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
	// A step that goes wrong here is reported, and the checker is still handed to the test.
	EXPECT_EQ(checker->Accept(PacketOf(Hello())), Step::kHello);
	if (through >= 1) {
		EXPECT_EQ(checker->Accept(PacketOf(described)), Step::kDescribed) << checker->Problem();
	}
	if (through >= 2) {
		EXPECT_EQ(checker->Accept(PacketOf(began)), Step::kNeedBuffer) << checker->Problem();
		// Sending the buffer is the viewer's part of the conversation, so no packet tells the
		// checker about it. The tests that go on with Rows or Done start from this state.
		checker->BufferSent();
	}
	return checker;
}

TEST(ReplyChecker, AValidConversationGivesWhatWasSaid)
{
	auto checker = After(2);
	const decoder::DecodeDescription& d = checker->Description();
	const translation_format* formats = nullptr;
	int32 count = 0;
	// ASSERT, since formats[0] is read next and the pointer stays null if the roster does not
	// answer.
	ASSERT_EQ(BTranslatorRoster::Default()->GetInputFormats(kPNG, &formats, &count), B_OK);
	// Described() sends an id and a type but no name or MIME string, so these two can only have
	// come from the roster.
	EXPECT_STREQ(d.info.name, formats[0].name);
	EXPECT_STREQ(d.info.MIME, formats[0].MIME);
	EXPECT_EQ(d.info.translator, kPNG);
	EXPECT_EQ(d.width, 100);
	EXPECT_EQ(d.space, B_RGBA32);
	EXPECT_STREQ(d.profile, "Display P3");
	EXPECT_EQ(checker->Shape().bytesPerRow, 400);
	EXPECT_EQ(checker->Shape().offset, 16u);
	// The buffer is made of whole pages and has room for the offset and all rows: 16 + 400 * 50 is
	// 20016 bytes, which with pages of 4096 bytes takes at least 20480.
	EXPECT_EQ(checker->Shape().bufferBytes % size_t(sysconf(_SC_PAGESIZE)), 0u);
	EXPECT_GE(checker->Shape().bufferBytes, size_t(16 + 400 * 50));

	// The count is a running total: 10 is news and gives kRows, the same 10 again adds nothing and
	// gives kContinue, and 50 completes the height.
	EXPECT_EQ(checker->Accept(PacketOf(Rows(10))), Step::kRows);
	EXPECT_EQ(checker->Accept(PacketOf(Rows(10))), Step::kContinue);
	EXPECT_EQ(checker->Accept(PacketOf(Rows(50))), Step::kRows);
	auto done = Done(B_OK, 50);
	// Done may revise the page count. Described said 1, and Description() must give 3 afterwards.
	done.documentCount = 3;
	done.refusedCount = 1;
	// Only the first refusedCount entries count, so RefusedCalls() returns this one number and not
	// the whole array.
	done.refused[0] = 99;
	EXPECT_EQ(checker->Accept(PacketOf(done)), Step::kFinished) << checker->Problem();
	EXPECT_EQ(checker->Status(), B_OK);
	EXPECT_EQ(checker->Description().documentCount, 3);
	EXPECT_EQ(checker->RefusedCalls(), std::vector<uint32>{99});
	// Nothing may follow Done.
	EXPECT_EQ(checker->Accept(PacketOf(Rows(50))), Step::kBroken);
}

// With identifyOnly the conversation is Hello, Described, Done. B_OK without rows is then a proper
// end, while for a decode the same message at the same point breaks the conversation.
TEST(ReplyChecker, AnIdentifyEndsAfterTheDescription)
{
	decoder::DecodeRequest identify;
	identify.identifyOnly = true;
	auto checker = After(1, identify);
	EXPECT_EQ(checker->Accept(PacketOf(Began())), Step::kBroken) << "no pixels for an identify";
	// A new checker is needed, because the refused Began has broken the first one for good.
	checker = After(1, identify);
	EXPECT_EQ(checker->Accept(PacketOf(Done(B_OK, 0))), Step::kFinished) << checker->Problem();
}

TEST(ReplyChecker, ATranslationFailureIsItsStatus)
{
	// `said` is the status in the Done message and `status` is what the checker reports. They
	// differ only for B_CANCELED, which is accepted as an end but turned into B_ERROR, so the
	// viewer cannot mistake it for a cancel of its own.
	struct Case {
		const char* name;
		int through;
		status_t said;
		int32 rows;
		status_t status;
	};
	const Case cases[] = {
	    {"before describing", 0, B_NO_TRANSLATOR, 0, B_NO_TRANSLATOR},
	    {"after describing", 1, B_ILLEGAL_DATA, 0, B_ILLEGAL_DATA},
	    {"with final rows", 2, B_NO_MEMORY, 20, B_NO_MEMORY},
	    {"a decoder cannot cancel itself", 2, B_CANCELED, 20, B_ERROR},
	};
	for (const Case& c : cases) {
		auto checker = After(c.through);
		// Reports the 20 rows first, so that Done repeats a count already known. Before Began
		// there is no bitmap, and the other cases therefore end with 0 rows.
		if (c.through == 2)
			checker->Accept(PacketOf(Rows(20)));
		EXPECT_EQ(checker->Accept(PacketOf(Done(c.said, c.rows))), Step::kFinished) << c.name;
		EXPECT_EQ(checker->Status(), c.status) << c.name;
		EXPECT_EQ(checker->Rows(), c.rows) << c.name;
	}
}

// One message that breaks the conversation at the point it comes.
struct Broken {
	const char* name;
	int through; // the valid conversation before it (see After)
	// A function and not a packet, so that one table can hold cases built from different message
	// types, each built when its turn comes.
	std::function<decoder::Packet()> packet;
	// Only the cases about the size in Began need a request of their own, as the sizes allowed
	// there depend on it.
	decoder::DecodeRequest request = {};
};

decoder::Packet WithDescriptor(decoder::Packet packet)
{
	packet.descriptor = 0; // never used: the checker only looks at whether there is one
	return packet;
}

// The lambda holds copies of both arguments, since it runs after this function has returned. It is
// mutable because `change` edits the held message in place.
template <typename T, typename F> std::function<decoder::Packet()> Changed(T message, F change)
{
	return [=]() mutable {
		change(message);
		return PacketOf(message);
	};
}

// For a region, Began may have any size from the region, cut to the page, up to the whole page.
// With 40x30 on a page of 100x50, the sizes 40x30, 48x32 and 100x50 pass, while 39x30 and 101x50
// break the conversation.
decoder::DecodeRequest Region(int32 width, int32 height)
{
	decoder::DecodeRequest r;
	r.regionWidth = width;
	r.regionHeight = height;
	return r;
}

// `by` counts halvings: 2 means a quarter and 3 an eighth. Sides are rounded up, so 100x50 reduced
// by 2 is 25x13; 24x12 is too small, and the full 100x50 is still accepted.
decoder::DecodeRequest Reduced(int32 by)
{
	decoder::DecodeRequest r;
	r.reduceBy = by;
	return r;
}

decoder::DecodeRequest Page(int32 page)
{
	decoder::DecodeRequest r;
	r.page = page;
	return r;
}

TEST(ReplyChecker, EveryFieldThatDoesNotFitBreaksTheConversation)
{
	using M = decoder::DescribedMessage;
	using B = decoder::BeganMessage;
	using D = decoder::DoneMessage;
	// `through` stops right before the message under test: 0 for Described, 1 for Began, 2 for
	// Rows and Done. Values sit close to their bounds where they can: 396 is one pixel short of
	// 400 bytes, and kLimit / 50 + 4 is 1342181 bytes a row, which over 50 rows passes the limit
	// by 186 bytes.
	const Broken cases[] = {
	    // Framing.
	    {"a short packet", 0, [] { return PacketOf(Hello(), 4); }},
	    {"a truncated message", 0, [] { return PacketOf(Described(), sizeof(M) - 1); }},
	    {"a message with a byte too many", 0,
	     [] {
		     // The size is raised after the copy, so PacketOf reads no further than the end of the
		     // message.
		     decoder::Packet p = PacketOf(Rows(1));
		     p.size += 1;
		     return p;
	     }},
	    {"another version", 0,
	     Changed(Described(), [](M& m) { m.header.version = decoder::kProtocolVersion + 1; })},
	    {"an unknown kind", 0, Changed(Described(), [](M& m) { m.header.kind = 'dXXX'; })},
	    {"a descriptor", 0, [] { return WithDescriptor(PacketOf(Described())); }},
	    // Order.
	    {"Hello twice", 0, [] { return PacketOf(Hello()); }},
	    {"Began before Described", 0, [] { return PacketOf(Began()); }},
	    {"Rows before Began", 1, [] { return PacketOf(Rows(1)); }},
	    {"Done with B_OK before Began", 1, [] { return PacketOf(Done(B_OK, 0)); }},
	    {"Began twice", 2, [] { return PacketOf(Began()); }},
	    // Described.
	    {"a translator the roster lacks", 0, Changed(Described(), [](M& m) { m.translator = 99; })},
	    {"a format its translator does not read", 0,
	     Changed(Described(), [](M& m) { m.type = B_JPEG_FORMAT; })},
	    {"no width", 0, Changed(Described(), [](M& m) { m.width = 0; })},
	    {"a negative height", 0, Changed(Described(), [](M& m) { m.height = -5; })},
	    {"a side past the largest", 0,
	     Changed(Described(), [](M& m) { m.width = decoder::kMaxSide + 1; })},
	    {"an unknown colour space", 0, Changed(Described(), [](M& m) { m.colorSpace = 0x7777; })},
	    {"no pages", 0, Changed(Described(), [](M& m) { m.documentCount = 0; })},
	    {"an oversize page count", 0,
	     Changed(Described(), [](M& m) { m.documentCount = decoder::kMaxPageCount + 1; })},
	    {"capped below the cap", 0,
	     Changed(Described(),
	             [](M& m) {
		             // The flag says that counting stopped at kMaxPageCount, so it contradicts any
		             // smaller count, though 20 pages without the flag would be fine.
		             m.documentCount = 20;
		             m.flags = decoder::kCountCapped;
	             })},
	    {"unknown flags", 0, Changed(Described(), [](M& m) { m.flags = 1u << 7; })},
	    {"an orientation it says it has not", 0,
	     Changed(Described(), [](M& m) { m.orientation = 3; })},
	    {"a profile name without its end", 0,
	     Changed(Described(), [](M& m) { std::memset(m.profile, 'a', sizeof(m.profile)); })},
	    {"a profile name with a control character", 0,
	     Changed(Described(), [](M& m) { m.profile[2] = '\x1b'; })},
	    {"a profile name beyond ASCII", 0,
	     Changed(Described(), [](M& m) { m.profile[0] = char(0xc3); })},
	    // Began.
	    {"another colour space", 1, Changed(Began(), [](B& m) { m.colorSpace = B_RGB32; })},
	    {"rows shorter than the width", 1, Changed(Began(), [](B& m) { m.bytesPerRow = 396; })},
	    {"a negative row size", 1, Changed(Began(), [](B& m) { m.bytesPerRow = -400; })},
	    {"an offset of a page", 1,
	     Changed(Began(), [](B& m) { m.offset = uint32(sysconf(_SC_PAGESIZE)); })},
	    {"a bitmap past the decode limit", 1,
	     Changed(Began(100, 50), [](B& m) { m.bytesPerRow = int32(kLimit / 50) + 4; })},
	    {"a whole decode of another size", 1, [] { return PacketOf(Began(100, 49)); }},
	    {"a region larger than the page", 1, [] { return PacketOf(Began(101, 50)); },
	     Region(40, 30)},
	    {"a region smaller than the region", 1, [] { return PacketOf(Began(39, 30)); },
	     Region(40, 30)},
	    {"a reduced decode smaller than reduced", 1, [] { return PacketOf(Began(24, 12)); },
	     Reduced(2)},
	    // Rows.
	    {"rows past the height", 2, [] { return PacketOf(Rows(51)); }},
	    {"negative rows", 2, [] { return PacketOf(Rows(-1)); }},
	    // Done.
	    {"a positive status", 2, [] { return PacketOf(Done(7, 0)); }},
	    {"B_OK with rows missing", 2, [] { return PacketOf(Done(B_OK, 49)); }},
	    {"B_OK with rows past the height", 2, [] { return PacketOf(Done(B_OK, 51)); }},
	    {"a failure with rows past the height", 2, [] { return PacketOf(Done(B_ERROR, 51)); }},
	    {"a failure with rows before Began", 1, [] { return PacketOf(Done(B_ERROR, 3)); }},
	    {"an oversize page count at the end", 2,
	     Changed(Done(B_OK, 50), [](D& m) { m.documentCount = decoder::kMaxPageCount + 1; })},
	    {"too many refused calls", 2,
	     Changed(Done(B_OK, 50), [](D& m) { m.refusedCount = decoder::kMaxRefusedCalls + 1; })},
	    {"a refused call out of range", 2,
	     Changed(Done(B_OK, 50),
	             [](D& m) {
		             // The count has to cover the entry, or the number in refused[0] would not be
		             // part of the message's list.
		             m.refusedCount = 1;
		             m.refused[0] = 1u << 20;
	             })},
	    {"unknown flags at the end", 2, Changed(Done(B_OK, 50), [](D& m) { m.flags = 4; })},
	};
	for (const Broken& c : cases) {
		const decoder::DescribedMessage described = Described();
		// After() checks each step of the valid part itself, so a case whose beginning no longer
		// passes is reported there and is not taken for the break under test.
		auto checker = After(c.through, c.request, described);
		EXPECT_EQ(checker->Accept(c.packet()), Step::kBroken) << c.name;
		EXPECT_TRUE(checker->Broken()) << c.name;
		EXPECT_STRNE(checker->Problem(), "") << c.name;
		// Broken for good: even a message that would have fitted is refused now.
		EXPECT_EQ(checker->Accept(PacketOf(Done(B_ERROR, 0))), Step::kBroken) << c.name;
	}
}

TEST(ReplyChecker, HelloMustSayTheDecoderIsConfined)
{
	using H = decoder::HelloMessage;
	const std::pair<const char*, std::function<void(H&)>> cases[] = {
	    {"no filter", [](H& m) { m.confinement = decoder::kNoNewPrivileges; }},
	    {"no no-new-privileges", [](H& m) { m.confinement = decoder::kSyscallFilter; }},
	    {"unknown confinement", [](H& m) { m.confinement |= 1u << 20; }},
	    {"Landlock without its ABI", [](H& m) { m.confinement |= decoder::kLandlock; }},
	    {"an ABI without Landlock", [](H& m) { m.landlockAbi = 3; }},
	    {"a negative ABI", [](H& m) { m.landlockAbi = -1; }},
	};
	for (const auto& [name, change] : cases) {
		// Built directly and not with After(), which expects its Hello to be accepted.
		ReplyChecker checker({}, kLimit);
		H hello = Hello();
		change(hello);
		EXPECT_EQ(checker.Accept(PacketOf(hello)), Step::kBroken) << name;
	}
	ReplyChecker checker({}, kLimit);
	H hello = Hello();
	// Landlock and the user namespace are optional: Hello() passes without them. Landlock and a
	// positive ABI must come together, and the cases above show that either one alone is refused.
	hello.confinement |= decoder::kLandlock | decoder::kUserNamespace;
	hello.landlockAbi = 6;
	EXPECT_EQ(checker.Accept(PacketOf(hello)), Step::kHello);
	EXPECT_EQ(checker.LandlockAbi(), 6);
}

TEST(ReplyChecker, FirstPicturesMayBeAsLargeAsTheRequestAllows)
{
	struct Case {
		decoder::DecodeRequest request;
		int32 width, height;
	};
	const Case fitting[] = {
	    {Region(40, 30), 40, 30},    // the region itself
	    {Region(40, 30), 48, 32},    // columns rounded up to blocks, rows down to the band
	    {Region(40, 30), 100, 50},   // a format that decodes the whole image
	    {Region(400, 300), 100, 50}, // a region larger than the image
	    {Reduced(2), 25, 13},        // a quarter, rounded up
	    {Reduced(3), 13, 7},         // an eighth
	    {Reduced(2), 100, 50},       // a format that cannot reduce
	};
	for (const Case& c : fitting) {
		// The page is always described as 100x50, so the request alone decides which sizes fit.
		auto checker = After(1, c.request);
		EXPECT_EQ(checker->Accept(PacketOf(Began(c.width, c.height))), Step::kNeedBuffer)
		    << c.width << "x" << c.height << ": " << checker->Problem();
	}
}

TEST(ReplyChecker, PageCountsUpToTheCap)
{
	auto described = Described();
	// Exactly the cap is the one count that may carry kCountCapped; one more is refused with or
	// without it.
	described.documentCount = decoder::kMaxPageCount;
	// kHasOrientation is needed for the orientation set below, since a value without the flag
	// breaks the conversation.
	described.flags = decoder::kCountCapped | decoder::kHasOrientation;
	described.orientation = -7; // any int32, as a file's attribute may hold
	auto checker = After(1, Page(decoder::kMaxPageCount), described);
	EXPECT_FALSE(checker->Broken()) << checker->Problem();
	EXPECT_TRUE(checker->Description().documentCountCapped);
	EXPECT_TRUE(checker->Description().hasOrientation);
	EXPECT_EQ(checker->Description().orientation, -7);
}

} // namespace
