// BBitmapStream: a BBitmap seen as a byte stream in the kit's raw bitmap-stream format, the
// common interchange format of the image translators (B_TRANSLATOR_BITMAP, 'bits').
//
// Byte layout (all header fields big-endian, 32 bytes):
//   0  uint32 magic      'bits'
//   4  float  left       bounds; left/top are 0 and right/bottom are width-1/height-1
//   8  float  top
//  12  float  right
//  16  float  bottom
//  20  uint32 rowBytes   bytes per row, at least the packed row size of the colour space
//  24  uint32 colorSpace the kit's color_space value
//  28  uint32 dataSize   rowBytes * height
//  32  pixels, dataSize bytes, top row first
//
// Invariants: a stream over a bitmap reads as the header followed by the bitmap's pixels and
// owns the bitmap until DetachBitmap takes it back. Writing into an empty stream collects the
// header, checks it (magic, bounds, row size, colour space, data size, the decode size limit)
// and then allocates the bitmap, so the pixels that follow go straight into its memory; there
// is never a second full-size copy. A header that fails the checks makes the write fail and
// leaves the stream empty. After DetachBitmap the stream is empty and writable again.
// A decode into an empty stream reports to the stream's DecodeObserver, when the caller set one
// (DecodeObserver.h). Translators see the bitmap a stream holds through kit::BitmapStreamAccess
// (BitmapStreamAccess.h).
#pragma once

#include <memory>

#include "Bitmap.h"
#include "DataIO.h"
#include "TranslatorFormats.h"

class DecodeObserver;

namespace kit
{
struct BitmapStreamAccess;
}

// The header of the raw bitmap-stream format, in host byte order.
struct TranslatorBitmap {
	uint32 magic;
	BRect bounds;
	uint32 rowBytes;
	color_space colors;
	uint32 dataSize;
};

inline constexpr size_t kBitmapStreamHeaderSize = 32;

// Encodes/decodes the 32 header bytes. DecodeBitmapHeader checks the header: B_OK, or
// B_NO_TRANSLATOR for a wrong magic and B_ILLEGAL_DATA for inconsistent fields.
void EncodeBitmapHeader(const TranslatorBitmap& header, uint8 out[kBitmapStreamHeaderSize]);
status_t DecodeBitmapHeader(const uint8 in[kBitmapStreamHeaderSize], TranslatorBitmap* header);
// The header describing `bitmap`.
TranslatorBitmap BitmapHeaderFor(const BBitmap& bitmap);

class BBitmapStream : public BPositionIO
{
public:
	explicit BBitmapStream(BBitmap* bitmap = nullptr);
	~BBitmapStream() override;

	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override { return fPosition; }
	// Only SetSize(0) is allowed: it drops the bitmap (deleting it) and empties the stream.
	status_t SetSize(off_t size) override;
	status_t GetSize(off_t* size) const override;
	off_t Size() const;

	// Hands the bitmap to the caller, who then owns it; B_ERROR when there is none or the
	// stream holds only part of a header.
	status_t DetachBitmap(BBitmap** outBitmap);

	// The observer of a decode into this stream (not owned; NULL: none), set before translating
	// into it and kept alive by the caller for as long as the decode runs.
	void SetObserver(DecodeObserver* observer) { fObserver = observer; }
	DecodeObserver* Observer() const { return fObserver; }

private:
	friend struct kit::BitmapStreamAccess;

	status_t AllocateFromHeader();

	BBitmap* fBitmap;
	TranslatorBitmap fHeader{};
	uint8 fHeaderBytes[kBitmapStreamHeaderSize]{};
	size_t fHeaderFilled = 0; // header bytes received while no bitmap exists
	off_t fPosition = 0;
	DecodeObserver* fObserver = nullptr; // not owned
};
