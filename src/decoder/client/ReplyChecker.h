// ReplyChecker: the viewer's reading of what one decoder process says, packet by packet, checked
// against the protocol (DecoderProtocol.h), against what the viewer asked for and against the
// viewer's own limits. A decoder may have been taken over by the file it decodes, so nothing it
// sends is believed: every field is checked before it is used, and the first packet that does
// not fit ends the conversation.
//
// Checks: packets of the right size, kind and version, in the conversation's order (Hello, then
// Described, Began, Rows…, Done), with a descriptor on none of them; the translator and format
// one of the viewer's own roster's (the names shown come from that roster, not from the
// decoder); sizes from 1 to kMaxSide, the bitmap within the decode limit and as large as the
// request allows against the described page (the whole page exactly, a region at least the
// region and a reduced decode at least the reduced size, never more than the page); the
// described colour space, a row size that holds a row of it; a row count that never falls and
// never passes the height; page counts from 1 to kMaxPageCount (and kMaxPageCount when capped);
// a NUL-terminated profile description of printable ASCII; a status that is B_OK or an error.
//
// Invariants: once Broken, the checker stays broken and Problem() says why; Description() and
// Shape() are only filled with checked values; Rows() only grows. It does no I/O: the caller
// feeds it packets and acts on the steps (DecoderProcess), and so does the fuzz target.
#pragma once

#include <cstddef>
#include <vector>

#include "DecodeRequest.h"
#include "DecoderSocket.h"

class BTranslatorRoster;

namespace decoder
{

// The bitmap the decoder allocated, as checked: what the viewer maps.
struct PixelShape {
	int32 width = 0;
	int32 height = 0;
	color_space space = B_NO_COLOR_SPACE;
	int32 bytesPerRow = 0;
	uint32 offset = 0;      // of the first row in the buffer
	size_t bufferBytes = 0; // PixelBufferBytes: the memfd's size
};

class ReplyChecker
{
public:
	enum class Step {
		kContinue,   // nothing for the caller to do
		kHello,      // the decoder is confined and ready
		kDescribed,  // Description() is filled
		kNeedBuffer, // Shape() is filled: make the buffer, send it, then call BufferSent()
		kRows,       // Rows() grew
		kFinished,   // Done: Status() is the outcome
		kBroken,     // the decoder broke the protocol: Problem() says how
	};

	// `roster`: whose translators the decoder may name (NULL: BTranslatorRoster::Default()).
	// `decodeLimit`: the largest pixel buffer the viewer makes.
	ReplyChecker(const DecodeRequest& request, size_t decodeLimit,
	             BTranslatorRoster* roster = nullptr);

	// The next packet. Its descriptor is not taken: one on any packet breaks the conversation,
	// and the caller closes it.
	Step Accept(const Packet& packet);
	// The caller sent the buffer that kNeedBuffer asked for.
	void BufferSent();
	// The caller ends the conversation for a reason of its own (the decoder died, no reply).
	void Break(const char* problem);

	bool Broken() const { return fState == State::kBroken; }
	const char* Problem() const { return fProblem; }
	uint32 Confinement() const { return fConfinement; }
	int32 LandlockAbi() const { return fLandlockAbi; }
	const DecodeDescription& Description() const { return fDescription; }
	const PixelShape& Shape() const { return fShape; }
	int32 Rows() const { return fRows; }
	// After kFinished: B_OK, or the decoder's error (B_CANCELED from a decoder, which cannot
	// cancel itself, reads as B_ERROR).
	status_t Status() const { return fStatus; }
	// After kFinished: the system calls the decoder's filter refused (for diagnostics).
	const std::vector<uint32>& RefusedCalls() const { return fRefused; }

private:
	enum class State { kHello, kDescribe, kBegin, kBuffer, kRows, kDone, kBroken };

	Step Fail(const char* problem);
	Step OnHello(const HelloMessage& m);
	Step OnDescribed(const DescribedMessage& m);
	Step OnBegan(const BeganMessage& m);
	Step OnRows(const RowsMessage& m);
	Step OnDone(const DoneMessage& m);
	// Whether a page count and its capped flag fit.
	bool PagesFit(int32 count, bool capped) const;

	const DecodeRequest fRequest;
	const size_t fDecodeLimit;
	BTranslatorRoster* fRoster;
	State fState = State::kHello;
	const char* fProblem = "";
	uint32 fConfinement = 0;
	int32 fLandlockAbi = 0;
	DecodeDescription fDescription;
	PixelShape fShape;
	int32 fRows = 0;
	status_t fStatus = B_ERROR;
	std::vector<uint32> fRefused;
};

} // namespace decoder
