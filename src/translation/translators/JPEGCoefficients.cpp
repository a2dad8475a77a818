#include "JPEGCoefficients.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include <jerror.h>

// One block array: its shape as libjpeg asked for it, and where each of its block rows is.
struct jvirt_barray_control {
	JDIMENSION blocksPerRow = 0;
	JDIMENSION rows = 0;
	JDIMENSION maxAccess = 0; // the most rows one access may ask for
	std::unique_ptr<JBLOCKROW[]> row;
};

namespace
{

constexpr size_t kAlign = 32;

size_t RoundUp(size_t value, size_t unit)
{
	return (value + unit - 1) / unit * unit;
}

} // namespace

JPEGCoefficients::JPEGCoefficients() = default;
JPEGCoefficients::~JPEGCoefficients() = default;

void JPEGCoefficients::Install(j_decompress_ptr cinfo, DecodeBudget* budget)
{
	fBudget = budget;
	cinfo->client_data = this;
	jpeg_memory_mgr* mem = cinfo->mem;
	fRequest = mem->request_virt_barray;
	fRealize = mem->realize_virt_arrays;
	fAccess = mem->access_virt_barray;
	mem->request_virt_barray = Request;
	mem->realize_virt_arrays = Realize;
	mem->access_virt_barray = Access;
}

void JPEGCoefficients::LendBitmap(uint8* bits, size_t rowBytes, int32 rows)
{
	fBits = bits;
	fRowBytes = rowBytes;
	fBitmapSize = rowBytes * size_t(std::max(rows, int32(0)));
}

void JPEGCoefficients::ClearBitmapFrom(int32 row)
{
	const size_t from = size_t(std::max(row, int32(0))) * fRowBytes;
	if (fBits != nullptr && from < fTouchedEnd)
		std::memset(fBits + from, 0, fTouchedEnd - from);
}

bool JPEGCoefficients::Owns(jvirt_barray_ptr array) const
{
	const auto at = reinterpret_cast<uintptr_t>(array);
	const auto first = reinterpret_cast<uintptr_t>(fArrays.get());
	return fArrays != nullptr && at >= first &&
	       at < first + size_t(fCount) * sizeof(jvirt_barray_control);
}

jvirt_barray_ptr JPEGCoefficients::Request(j_common_ptr cinfo, int pool, boolean preZero,
                                           JDIMENSION blocksPerRow, JDIMENSION rows,
                                           JDIMENSION maxAccess)
{
	auto* self = static_cast<JPEGCoefficients*>(cinfo->client_data);
	// Arrays of another lifetime, of an encoder, or requested after the layout are libjpeg's.
	if (pool != JPOOL_IMAGE || !cinfo->is_decompressor || !preZero || self->fRealized ||
	    self->fCount == kMaxArrays || rows == 0 || blocksPerRow == 0)
		return self->fRequest(cinfo, pool, preZero, blocksPerRow, rows, maxAccess);
	if (self->fArrays == nullptr) {
		self->fArrays.reset(new (std::nothrow) jvirt_barray_control[kMaxArrays]);
		if (self->fArrays == nullptr)
			ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
	}
	jvirt_barray_control& array = self->fArrays[self->fCount++];
	array.blocksPerRow = blocksPerRow;
	array.rows = rows;
	array.maxAccess = std::max<JDIMENSION>(maxAccess, 1);
	return &array;
}

void JPEGCoefficients::Realize(j_common_ptr cinfo)
{
	auto* self = static_cast<JPEGCoefficients*>(cinfo->client_data);
	self->fRealize(cinfo);
	if (self->fRealized || self->fCount == 0)
		return;
	self->fRealized = true;
	self->Layout(reinterpret_cast<j_decompress_ptr>(cinfo));
}

void JPEGCoefficients::Layout(j_decompress_ptr cinfo)
{
	for (int c = 0; c < fCount; c++) {
		jvirt_barray_control& array = fArrays[c];
		array.row.reset(new (std::nothrow) JBLOCKROW[array.rows]);
		if (array.row == nullptr)
			ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
	}
	// The arrays are the components' in order, each a whole number of iMCU rows of
	// v_samp_factor block rows, when their shapes say so; only then is the bitmap used.
	const JDIMENSION iMCURows = cinfo->total_iMCU_rows;
	bool lend = fBits != nullptr && fCount == cinfo->num_components && iMCURows > 0;
	size_t lead = 0; // iMCU rows of output between an iMCU row and its coefficients
	for (int c = 0; c < fCount && lend; c++) {
		const jpeg_component_info& component = cinfo->comp_info[c];
		const jvirt_barray_control& array = fArrays[c];
		const size_t h = size_t(std::max(component.h_samp_factor, 1));
		const size_t v = size_t(std::max(component.v_samp_factor, 1));
		lend = array.rows == RoundUp(component.height_in_blocks, v) &&
		       array.blocksPerRow == RoundUp(component.width_in_blocks, h) &&
		       array.rows == v * iMCURows;
		// Reading for the output of iMCU row k takes a window of at most maxAccess block rows
		// that holds row k's own: it reaches back fewer than that many iMCU rows.
		lead = std::max(lead, (size_t(array.maxAccess) + v - 1) / v);
	}
	const size_t outputRows = size_t(std::max(cinfo->max_v_samp_factor, 0)) *
	                          size_t(std::max(cinfo->min_DCT_scaled_size, 0));
	lend = lend && outputRows > 0;
	const size_t slot = outputRows * fRowBytes; // the bitmap's bytes of one iMCU row
	const uintptr_t base = reinterpret_cast<uintptr_t>(fBits);
	const size_t origin = lend ? RoundUp(base, kAlign) - base : 0;

	// The coefficients of iMCU row j go into the bitmap's slot of iMCU row j + lead, as far as
	// they fit; the rest is left for the heap.
	size_t heapBytes = 0;
	for (int c = 0; c < fCount; c++)
		for (JDIMENSION r = 0; r < fArrays[c].rows; r++)
			fArrays[c].row[r] = nullptr;
	for (JDIMENSION j = 0; lend && j < iMCURows; j++) {
		size_t at = origin + RoundUp((size_t(j) + lead) * slot, kAlign);
		const size_t end = std::min(origin + (size_t(j) + lead + 1) * slot, fBitmapSize);
		for (int c = 0; c < fCount; c++) {
			jvirt_barray_control& array = fArrays[c];
			const JDIMENSION v = array.rows / iMCURows;
			const size_t bytes = size_t(array.blocksPerRow) * sizeof(JBLOCK);
			for (JDIMENSION r = j * v; r < (j + 1) * v; r++) {
				if (at > end || bytes > end - at)
					continue;
				array.row[r] = reinterpret_cast<JBLOCKROW>(fBits + at);
				at += bytes;
				fBitmapBytes += bytes;
				fTouchedEnd = std::max(fTouchedEnd, at);
			}
		}
	}
	for (int c = 0; c < fCount; c++)
		for (JDIMENSION r = 0; r < fArrays[c].rows; r++)
			if (fArrays[c].row[r] == nullptr)
				heapBytes += size_t(fArrays[c].blocksPerRow) * sizeof(JBLOCK);
	// The heap block is zeroed when allocated, the bitmap's rows once it was granted.
	if (heapBytes > 0 && (fBudget == nullptr ||
	                      !fHeap.Allocate(*fBudget, DecodeBudget::kFormat, heapBytes + kAlign)))
		ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
	fHeapBytes = heapBytes;
	const uintptr_t heap = reinterpret_cast<uintptr_t>(fHeap.data());
	uint8* next = fHeap.data() + (RoundUp(heap, kAlign) - heap);
	for (int c = 0; c < fCount; c++) {
		jvirt_barray_control& array = fArrays[c];
		const size_t bytes = size_t(array.blocksPerRow) * sizeof(JBLOCK);
		for (JDIMENSION r = 0; r < array.rows; r++) {
			if (array.row[r] != nullptr) {
				std::memset(array.row[r], 0, bytes);
				continue;
			}
			array.row[r] = reinterpret_cast<JBLOCKROW>(next);
			next += bytes;
		}
	}
}

JBLOCKARRAY JPEGCoefficients::Access(j_common_ptr cinfo, jvirt_barray_ptr array, JDIMENSION start,
                                     JDIMENSION count, boolean writable)
{
	auto* self = static_cast<JPEGCoefficients*>(cinfo->client_data);
	if (!self->Owns(array))
		return self->fAccess(cinfo, array, start, count, writable);
	if (array->row == nullptr || count > array->maxAccess || start > array->rows ||
	    count > array->rows - start)
		ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
	// No block row in the bitmap may be one the output has reached.
	const uintptr_t bits = reinterpret_cast<uintptr_t>(self->fBits);
	for (JDIMENSION r = start; r < start + count && self->fWriteEnd > 0; r++) {
		const uintptr_t at = reinterpret_cast<uintptr_t>(array->row[r]) - bits;
		if (at < self->fWriteEnd)
			ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
	}
	return array->row.get() + start;
}
