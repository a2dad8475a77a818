// JPEGCoefficients: where libjpeg keeps the coefficients of a JPEG of several scans (progressive,
// or with its components in separate scans), which it reads whole before the first row comes out.
//
// libjpeg asks its memory manager for them as one virtual block array per component. This takes
// over the manager's three entry points for block arrays (request, realize, access) and keeps the
// coefficients where they cost nothing: in the rows of the output bitmap that the output pass has
// not written yet. That pass writes the bitmap top to bottom, and while it makes the output of
// iMCU row k it reads the coefficients of a window of iMCU rows around k (block smoothing reads
// some rows above and below), never wider than the window libjpeg declares for the array; so the
// coefficients of iMCU row j are kept that window's height of iMCU rows below j's own output rows,
// where they are read for the last time before the output reaches them. What does not fit there
// (the last rows, and whatever passes the output's bytes: 4:4:4 takes 6 bytes of coefficients a
// pixel against 4 of the bitmap, 4:2:0 3 bytes, grey 2) is kept in one heap block, reserved in
// the decode's budget as the format's memory. Without a lent bitmap every coefficient is on the
// heap, as libjpeg's own manager would keep it; the decoded pixels are the same either way.
//
// Invariants: every block row is 32-byte aligned (libjpeg-turbo's SIMD loads) and reads as zero
// until written; a block row kept in the bitmap is never read once the output may have reached
// it: every access is checked against the rows the current output call writes, and one that
// could see overwritten coefficients fails the decode (the layout above makes that impossible
// for the access pattern libjpeg declares). One object serves one decompressor and must outlive
// its decode; the heap block is released with the object.
#pragma once

#include <cstddef>
#include <cstdio> // jpeglib.h needs FILE
#include <memory>

#include <jpeglib.h>

#include "DecodeBudget.h"

class JPEGCoefficients
{
public:
	JPEGCoefficients();
	~JPEGCoefficients();

	// Takes over the block arrays of `cinfo` (after jpeg_create_decompress, before
	// jpeg_start_decompress); the heap block is reserved in `budget`.
	void Install(j_decompress_ptr cinfo, DecodeBudget* budget);
	// Lends the output bitmap (before jpeg_start_decompress): output row y is written at
	// bits + y * rowBytes, top to bottom, and no row is written before the output pass.
	void LendBitmap(uint8* bits, size_t rowBytes, int32 rows);
	// The next jpeg_read_scanlines writes output rows up to `end` (exclusive).
	void Writing(int32 end) { fWriteEnd = size_t(end) * fRowBytes; }
	// Zeroes what coefficients left in the bitmap below row `row` (a failed decode hands over a
	// bitmap whose rows past the final ones read as never written).
	void ClearBitmapFrom(int32 row);

	// Bytes of coefficients kept on the heap, and in the bitmap.
	size_t HeapBytes() const { return fHeapBytes; }
	size_t BitmapBytes() const { return fBitmapBytes; }

private:
	JPEGCoefficients(const JPEGCoefficients&) = delete;
	JPEGCoefficients& operator=(const JPEGCoefficients&) = delete;

	static jvirt_barray_ptr Request(j_common_ptr cinfo, int pool, boolean preZero,
	                                JDIMENSION blocksPerRow, JDIMENSION rows, JDIMENSION maxAccess);
	static void Realize(j_common_ptr cinfo);
	static JBLOCKARRAY Access(j_common_ptr cinfo, jvirt_barray_ptr array, JDIMENSION start,
	                          JDIMENSION count, boolean writable);
	void Layout(j_decompress_ptr cinfo);
	bool Owns(jvirt_barray_ptr array) const;

	static constexpr int kMaxArrays = MAX_COMPONENTS;

	DecodeBudget* fBudget = nullptr;
	decltype(jpeg_memory_mgr::request_virt_barray) fRequest = nullptr; // libjpeg's own
	decltype(jpeg_memory_mgr::realize_virt_arrays) fRealize = nullptr;
	decltype(jpeg_memory_mgr::access_virt_barray) fAccess = nullptr;
	// libjpeg's handle type, opaque to its users: defined by us for our arrays.
	std::unique_ptr<jvirt_barray_control[]> fArrays;
	int fCount = 0;
	bool fRealized = false;

	uint8* fBits = nullptr; // the lent bitmap
	size_t fRowBytes = 0;
	size_t fBitmapSize = 0;
	size_t fWriteEnd = 0;   // bytes of the bitmap the current output call may write
	size_t fTouchedEnd = 0; // bytes of the bitmap coefficients were kept in, from its start
	BudgetArray<uint8> fHeap;
	size_t fHeapBytes = 0;
	size_t fBitmapBytes = 0;
};
