// PixelPublisher: the decoder's DecodeObserver. When the translator has allocated its bitmap it
// tells the viewer (Began), takes the viewer's pixel buffer (a sealed memfd) and maps the
// buffer's pages over the bitmap's own, so that the translator writes its rows straight into the
// viewer's memory; as rows become final it reports them (Rows).
//
// Only whole pages inside the bitmap are mapped over: no other object of the process shares
// them, whatever the allocator. The bitmap's first and last partial pages stay private and are
// copied into the buffer (pwrite) before the rows they hold are reported. A bitmap that was
// already filled when the publisher first sees it (a translator that reports nothing while it
// decodes) is copied whole.
//
// Invariants: the bitmap is never freed while the buffer is mapped over it (a failed decode hands
// it to Abandoned, which keeps it; the process ends without freeing it); rows are reported only
// once they, and their private bytes, are in the buffer; reports only grow.
#pragma once

#include "DecodeObserver.h"
#include "DecoderProtocol.h"

class BBitmap;

namespace decoder
{

class PixelPublisher : public DecodeObserver
{
public:
	explicit PixelPublisher(const RequestMessage& request) : fRequest(request) {}

	// Whether the viewer has the bitmap's buffer.
	bool Published() const { return fBits != nullptr; }
	// The rows in the buffer so far.
	int32 RowsPublished() const { return fRowsCopied; }
	// After a successful decode: every row into the buffer (the bitmap first published when it
	// was not yet).
	void Finish(BBitmap* bitmap);

	// DecodeObserver
	void Began(BBitmap* bitmap) override;
	void RowsDone(int32 rows) override;
	void Abandoned(BBitmap* bitmap) override;
	bool Cancelled() const override { return false; }
	int32 ReduceBy() const override { return fRequest.reduceBy; }
	void Region(int32* width, int32* height) const override;

private:
	// Tells the viewer, takes the buffer and (unless `filled`) maps it over the bitmap.
	void Publish(BBitmap* bitmap, bool filled);
	// Makes the buffer's pages ready on a thread of their own, ahead of the translator's writes.
	static void PopulateAhead(uint8* pages, size_t length);
	// Puts the bitmap's private bytes before `end` into the buffer.
	void CopyPrivateBytes(size_t end);
	void Report(int32 rows);

	const RequestMessage fRequest;
	uint8* fBits = nullptr;
	size_t fLength = 0;
	int32 fBytesPerRow = 0;
	int32 fHeight = 0;
	uint32 fOffset = 0;
	// The private parts of the bitmap, as byte ranges: [0, fHeadEnd) and [fTailBegin, fLength).
	size_t fHeadEnd = 0;
	size_t fTailBegin = 0;
	size_t fCopied = 0; // private bytes before this are in the buffer
	int32 fRowsCopied = 0;
	int32 fRowsReported = 0;
	BBitmap* fKept = nullptr;
};

} // namespace decoder
