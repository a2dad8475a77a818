// SharedPixels: the viewer's side of one decode's pixels: a memfd the viewer makes, seals and
// maps, and hands to the decoder, which writes the bitmap's rows into it (DecoderProtocol.h).
//
// The memfd is exactly the size the checked shape needs (PixelBufferBytes) and sealed against
// shrinking, growing and further sealing before the decoder sees it, so no process can make the
// viewer's mapping shorter than the pixels (a read past a file's end would raise SIGBUS in the
// viewer). The decoder can change the bytes while it lives; once it has been reaped, the mapping
// is the viewer's alone.
//
// Invariants: Bits() is the first row, BytesPerRow() apart, Height() rows, inside the mapping
// [Mapping(), Mapping() + MappingBytes()); the mapping is read-write and lives until the object
// is destroyed or Release() hands it to the caller, who then unmaps it.
#pragma once

#include <cstddef>
#include <memory>

#include "ReplyChecker.h"

namespace decoder
{

class SharedPixels
{
public:
	// A buffer for `shape` (checked by ReplyChecker): the mapping, and in *memfd the descriptor
	// to send (the caller closes it once sent). NULL with *status set when the system refuses.
	static std::unique_ptr<SharedPixels> Create(const PixelShape& shape, int* memfd,
	                                            status_t* status);
	~SharedPixels();

	uint8* Bits() const { return static_cast<uint8*>(fMapping) + fShape.offset; }
	int32 Width() const { return fShape.width; }
	int32 Height() const { return fShape.height; }
	int32 BytesPerRow() const { return fShape.bytesPerRow; }
	color_space ColorSpace() const { return fShape.space; }
	// BytesPerRow() * Height().
	size_t BitsLength() const { return size_t(fShape.bytesPerRow) * size_t(fShape.height); }

	void* Mapping() const { return fMapping; }
	size_t MappingBytes() const { return fShape.bufferBytes; }
	// The caller takes the mapping (to make it a bitmap's storage) and unmaps it itself.
	void Release() { fMapping = nullptr; }

private:
	SharedPixels(const PixelShape& shape, void* mapping) : fShape(shape), fMapping(mapping) {}
	SharedPixels(const SharedPixels&) = delete;
	SharedPixels& operator=(const SharedPixels&) = delete;

	const PixelShape fShape;
	void* fMapping;
};

// A sealed, read-only-for-everyone memfd holding a copy of `size` bytes (a clipboard offer or a
// drop), to hand to a decoder as the image's descriptor; -1 with *status set on failure. The
// caller closes it.
int SealedCopy(const void* data, size_t size, status_t* status);

} // namespace decoder
