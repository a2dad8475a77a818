/*
 * Checks a decoder's replies as a state machine and keeps what they established. Accept tests what
 * is common to all packets, then the state, then the exact size, and passes the message to its
 * handler. The states run from Hello through Describe, Begin, Buffer and Rows to Done; the step
 * from Buffer to Rows is the viewer's own, made by BufferSent after a kNeedBuffer. Handlers finish
 * their checks before they store a field, so a refused message changes nothing but the state and
 * the problem. A broken conversation stays broken.
 */
#include "ReplyChecker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "TranslatorRoster.h"

namespace decoder
{

namespace
{

constexpr uint32 kKnownConfinement = kNoNewPrivileges | kSyscallFilter | kLandlock |
                                     kUserNamespace | kNetworkNamespace | kAddressSpaceLimit |
                                     kResourceLimits;
// What a decoder must have applied before the viewer hands it a file.
constexpr uint32 kRequiredConfinement = kNoNewPrivileges | kSyscallFilter;

template <typename T> bool Read(const Packet& packet, T* out)
{
	// Only an exact size passes, so a handler never reads a field the packet did not fill. Copying
	// also spares any assumption about the alignment of the bytes.
	if (packet.size != sizeof(T))
		return false;
	std::memcpy(out, packet.bytes, sizeof(T));
	return true;
}

bool SideFits(int32 side)
{
	return side >= 1 && side <= kMaxSide;
}

// A NUL within the array, and only printable ASCII before it.
bool PrintableString(const char* text, size_t capacity)
{
	for (size_t i = 0; i < capacity; i++) {
		if (text[i] == '\0')
			return true;
		if (text[i] < 32 || text[i] > 126)
			return false;
	}
	// The array is full and has no NUL: used as a string, it would be read past its end.
	return false;
}

// The smallest side a decode of a `side`-pixel page may make for this request.
int32 SmallestSide(int32 side, int32 region, int32 reduceBy)
{
	// A region larger than the page counts as the page, and the reduction rounds up. For a side of
	// 1000, a region of 300 and reduceBy 3, this gives (300 + 7) >> 3 = 38. The sum is taken in 64
	// bits so that it cannot overflow.
	int32 smallest = region > 0 ? std::min(region, side) : side;
	if (reduceBy > 0)
		smallest = int32((int64(smallest) + (int64(1) << reduceBy) - 1) >> reduceBy);
	return std::max(smallest, int32(1));
}

} // namespace

ReplyChecker::ReplyChecker(const DecodeRequest& request, size_t decodeLimit,
                           BTranslatorRoster* roster)
    : fRequest(request), fDecodeLimit(decodeLimit),
      fRoster(roster != nullptr ? roster : BTranslatorRoster::Default())
{
}

// Keeps the first problem, the one that broke the conversation, and returns kBroken so that each
// check can end with it.
ReplyChecker::Step ReplyChecker::Fail(const char* problem)
{
	if (fState != State::kBroken) {
		fState = State::kBroken;
		fProblem = problem;
	}
	return Step::kBroken;
}

void ReplyChecker::Break(const char* problem)
{
	Fail(problem);
}

// Without this call, Rows and Done are both refused after Began. In any other state it does
// nothing.
void ReplyChecker::BufferSent()
{
	if (fState == State::kBuffer)
		fState = State::kRows;
}

ReplyChecker::Step ReplyChecker::Accept(const Packet& packet)
{
	if (fState == State::kBroken)
		return Step::kBroken;
	// Refused before the bytes are looked at, whatever the message says.
	if (packet.descriptor >= 0)
		return Fail("a descriptor from the decoder");
	MessageHeader header;
	if (packet.size < sizeof(header))
		return Fail("a packet shorter than a message header");
	std::memcpy(&header, packet.bytes, sizeof(header));
	// Checked before the kind, since another version may give the kinds and layouts other
	// meanings.
	if (header.version != kProtocolVersion)
		return Fail("a message of another protocol version");

	switch (header.kind) {
	case kHello: {
		HelloMessage m;
		if (fState != State::kHello)
			return Fail("Hello out of order");
		return Read(packet, &m) ? OnHello(m) : Fail("Hello of the wrong size");
	}
	case kDescribed: {
		DescribedMessage m;
		if (fState != State::kDescribe)
			return Fail("Described out of order");
		return Read(packet, &m) ? OnDescribed(m) : Fail("Described of the wrong size");
	}
	case kBegan: {
		BeganMessage m;
		if (fState != State::kBegin || fRequest.identifyOnly)
			return Fail("Began out of order");
		return Read(packet, &m) ? OnBegan(m) : Fail("Began of the wrong size");
	}
	case kRows: {
		RowsMessage m;
		if (fState != State::kRows)
			return Fail("Rows out of order");
		return Read(packet, &m) ? OnRows(m) : Fail("Rows of the wrong size");
	}
	case kDone: {
		DoneMessage m;
		// Done may end the conversation at any point after Hello but while the viewer owes the
		// decoder its buffer (the decoder waits for it).
		if (fState == State::kHello || fState == State::kBuffer || fState == State::kDone)
			return Fail("Done out of order");
		// After this, state Done accepts no kind of message, so anything more from the decoder
		// breaks the conversation.
		return Read(packet, &m) ? OnDone(m) : Fail("Done of the wrong size");
	}
	default:
		return Fail("a message of an unknown kind");
	}
}

ReplyChecker::Step ReplyChecker::OnHello(const HelloMessage& m)
{
	if ((m.confinement & ~kKnownConfinement) != 0 || m.landlockAbi < 0 || m.landlockAbi > 1000)
		return Fail("Hello with unknown confinement");
	if ((m.confinement & kRequiredConfinement) != kRequiredConfinement)
		return Fail("a decoder that is not confined");
	// The bit and the number must agree: the bit with ABI 0 fails, and so does ABI 3 without the
	// bit.
	if (((m.confinement & kLandlock) != 0) != (m.landlockAbi > 0))
		return Fail("Hello with Landlock and its ABI at odds");
	fConfinement = m.confinement;
	fLandlockAbi = m.landlockAbi;
	fState = State::kDescribe;
	return Step::kHello;
}

// A capped count means counting stopped at the limit, so it must equal kMaxPageCount; an uncapped
// one may be anything from 1 to that limit.
bool ReplyChecker::PagesFit(int32 count, bool capped) const
{
	// Not against the page asked for: a single-page translator decodes its one page whatever
	// the page asked for.
	return count >= 1 && count <= kMaxPageCount && (!capped || count == kMaxPageCount);
}

ReplyChecker::Step ReplyChecker::OnDescribed(const DescribedMessage& m)
{
	const translation_format* formats = nullptr;
	int32 count = 0;
	// The decoder's translator and type are only keys, to be found in the viewer's own roster.
	if (fRoster == nullptr || fRoster->GetInputFormats(m.translator, &formats, &count) != B_OK ||
	    formats == nullptr)
		return Fail("Described names no translator of the roster");
	const translation_format* format = nullptr;
	for (int32 i = 0; i < count && format == nullptr; i++)
		if (formats[i].type == m.type)
			format = &formats[i];
	if (format == nullptr)
		return Fail("Described names a format its translator does not read");
	const auto space = color_space(m.colorSpace);
	if (!SideFits(m.width) || !SideFits(m.height))
		return Fail("Described with a size out of range");
	if (!is_known_color_space(space) || bytes_per_row_for(space, m.width) <= 0)
		return Fail("Described with an unknown colour space");
	if ((m.flags & ~(kCountCapped | kHasOrientation)) != 0)
		return Fail("Described with unknown flags");
	if (!PagesFit(m.documentCount, (m.flags & kCountCapped) != 0))
		return Fail("Described with a page count out of range");
	if ((m.flags & kHasOrientation) == 0 && m.orientation != 0)
		return Fail("Described with an orientation it says it has not");
	if (!PrintableString(m.profile, sizeof(m.profile)))
		return Fail("Described with a profile name that is not printable text");

	// The names, group, quality and capability come from the roster entry, not from the decoder.
	// Only the values checked above are copied from the message.
	DecodeDescription& d = fDescription;
	d.info = translator_info{};
	d.info.type = format->type;
	d.info.translator = m.translator;
	d.info.group = format->group;
	d.info.quality = format->quality;
	d.info.capability = format->capability;
	std::snprintf(d.info.name, sizeof(d.info.name), "%s", format->name);
	std::snprintf(d.info.MIME, sizeof(d.info.MIME), "%s", format->MIME);
	d.width = m.width;
	d.height = m.height;
	d.space = space;
	d.documentCount = m.documentCount;
	d.documentCountCapped = (m.flags & kCountCapped) != 0;
	d.hasOrientation = (m.flags & kHasOrientation) != 0;
	d.orientation = m.orientation;
	std::memcpy(d.profile, m.profile, sizeof(d.profile));
	fState = State::kBegin;
	return Step::kDescribed;
}

ReplyChecker::Step ReplyChecker::OnBegan(const BeganMessage& m)
{
	const DecodeDescription& d = fDescription;
	const auto space = color_space(m.colorSpace);
	if (!SideFits(m.width) || !SideFits(m.height))
		return Fail("Began with a size out of range");
	if (space != d.space)
		return Fail("Began in another colour space than described");
	// The shortest row that holds the width; a longer one is allowed as padding, within the decode
	// limit below.
	const int32 minRow = bytes_per_row_for(space, m.width);
	if (minRow <= 0 || m.bytesPerRow < minRow)
		return Fail("Began with rows too short for its width");
	const long page = sysconf(_SC_PAGESIZE);
	if (page <= 0 || m.offset >= uint64(page))
		return Fail("Began with an offset of a page or more");
	// Both factors are known to be positive here, so the casts keep their values and the 64-bit
	// product cannot wrap. A bitmap exactly at the limit passes.
	if (uint64(uint32(m.bytesPerRow)) * uint64(uint32(m.height)) > fDecodeLimit)
		return Fail("Began with a bitmap past the decode limit");
	const size_t bytes = PixelBufferBytes(m.bytesPerRow, m.height, m.offset);
	if (bytes == 0)
		return Fail("Began with a buffer size that overflows");
	// A plain request must give the page's exact size. With a region or a reduction, anything from
	// the smallest expected side up to the page's side passes: for a page 1000 wide, a region of
	// 300 and reduceBy 1, that is 150 to 1000.
	const bool whole =
	    fRequest.reduceBy == 0 && fRequest.regionWidth == 0 && fRequest.regionHeight == 0;
	if (whole ? (m.width != d.width || m.height != d.height)
	          : (m.width > d.width || m.height > d.height ||
	             m.width < SmallestSide(d.width, fRequest.regionWidth, fRequest.reduceBy) ||
	             m.height < SmallestSide(d.height, fRequest.regionHeight, fRequest.reduceBy)))
		return Fail("Began with a size the request does not allow");
	// OnRows and OnDone measure row counts against this height.
	fShape.width = m.width;
	fShape.height = m.height;
	fShape.space = space;
	fShape.bytesPerRow = m.bytesPerRow;
	fShape.offset = m.offset;
	fShape.bufferBytes = bytes;
	fState = State::kBuffer;
	return Step::kNeedBuffer;
}

ReplyChecker::Step ReplyChecker::OnRows(const RowsMessage& m)
{
	// A repeated count is allowed but reports no progress. At height 600, 200 after 200 gives
	// kContinue, 250 gives kRows, and 150 or 601 breaks the conversation.
	if (m.rows < fRows || m.rows > fShape.height)
		return Fail("Rows that fall back or pass the height");
	const bool grew = m.rows > fRows;
	fRows = m.rows;
	return grew ? Step::kRows : Step::kContinue;
}

ReplyChecker::Step ReplyChecker::OnDone(const DoneMessage& m)
{
	// True only once the buffer was sent, since Done is refused while it is owed.
	const bool began = fState == State::kRows;
	if (m.status > 0)
		return Fail("Done with a status that is neither B_OK nor an error");
	if ((m.flags & ~uint32(kCountCapped)) != 0)
		return Fail("Done with unknown flags");
	// Must come before the loop and the copy below, which trust this count as an index into
	// m.refused.
	if (m.refusedCount > kMaxRefusedCalls)
		return Fail("Done with too many refused calls");
	for (uint32 i = 0; i < m.refusedCount; i++)
		if (m.refused[i] >= 4096)
			return Fail("Done with a refused call out of range");
	if (m.status == B_OK) {
		if (fState == State::kDescribe)
			return Fail("Done with B_OK before describing the page");
		// Success needs Began exactly when the request was more than an identification, and then
		// the full height. Without Began, the row count must be 0.
		if (fRequest.identifyOnly != !began || (began && m.rows != fShape.height) ||
		    (!began && m.rows != 0))
			return Fail("Done with B_OK and rows missing");
		if (!PagesFit(m.documentCount, (m.flags & kCountCapped) != 0))
			return Fail("Done with a page count out of range");
		// The final count replaces the one given in Described.
		fDescription.documentCount = m.documentCount;
		fDescription.documentCountCapped = (m.flags & kCountCapped) != 0;
	} else if (m.rows < fRows || m.rows > (began ? fShape.height : 0)) {
		// A failed decode may stop part way, but it cannot take back rows already reported, and
		// before Began it can claim none.
		return Fail("Done with rows that fall back or pass the height");
	}
	fRows = m.rows;
	// B_CANCELED is kept for the viewer's own Cancel, so a decoder that claims it is recorded as
	// an ordinary failure.
	fStatus = m.status == B_CANCELED ? B_ERROR : m.status;
	fRefused.assign(m.refused, m.refused + m.refusedCount);
	fState = State::kDone;
	return Step::kFinished;
}

} // namespace decoder
