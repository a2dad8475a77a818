#include "TIFFTranslator.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>
#include <utility>
// libtiff would otherwise declare its own, deprecated int32/uint32 names.
#define TIFF_DISABLE_DEPRECATED 1
#include <tiffio.h>
#include <vector>

#include "Bitmap.h"
#include "CodecModule.h"
#include "ColorProfile.h"
#include "DecodeBudget.h"
#include "Orientation.h"
#include "RosterAccess.h"
#include "TranslatorRoster.h"

namespace
{

// The stream seen by libtiff: offsets are relative to where the image starts.
struct Handle {
	BPositionIO* io;
	off_t base;
	bool failed = false;
	bool refusedMemory = false;   // libtiff refused an allocation past the open options' limit
	status_t writeFailure = B_OK; // why writing failed
};

tsize_t ReadProc(thandle_t h, tdata_t buffer, tsize_t size)
{
	auto* handle = static_cast<Handle*>(h);
	size_t got = 0;
	handle->io->ReadExactly(buffer, size_t(size), &got);
	return tsize_t(got);
}

tsize_t WriteProc(thandle_t h, tdata_t buffer, tsize_t size)
{
	auto* handle = static_cast<Handle*>(h);
	size_t done = 0;
	const status_t status = handle->io->WriteExactly(buffer, size_t(size), &done);
	if (status != B_OK && handle->writeFailure == B_OK)
		handle->writeFailure = status;
	return tsize_t(done);
}

toff_t SeekProc(thandle_t h, toff_t offset, int whence)
{
	auto* handle = static_cast<Handle*>(h);
	off_t target;
	switch (whence) {
	case SEEK_SET:
		if (offset > toff_t(INT64_MAX) - toff_t(handle->base))
			return toff_t(-1);
		target = handle->base + off_t(offset);
		break;
	case SEEK_CUR:
		target = handle->io->Seek(off_t(offset), SEEK_CUR);
		return target < handle->base ? toff_t(-1) : toff_t(target - handle->base);
	case SEEK_END:
		target = handle->io->Seek(off_t(offset), SEEK_END);
		return target < handle->base ? toff_t(-1) : toff_t(target - handle->base);
	default:
		return toff_t(-1);
	}
	off_t result = handle->io->Seek(target, SEEK_SET);
	return result < 0 ? toff_t(-1) : toff_t(result - handle->base);
}

int CloseProc(thandle_t)
{
	return 0;
}

toff_t SizeProc(thandle_t h)
{
	auto* handle = static_cast<Handle*>(h);
	off_t size = 0;
	if (handle->io->GetSize(&size) != B_OK || size < handle->base)
		return 0;
	return toff_t(size - handle->base);
}

int MapProc(thandle_t, tdata_t*, toff_t*)
{
	return 0;
}
void UnmapProc(thandle_t, tdata_t, toff_t) {}

int ErrorHandler(TIFF*, void* user, const char*, const char* format, va_list)
{
	auto* handle = static_cast<Handle*>(user);
	handle->failed = true;
	// libtiff's words for an allocation past the limit this translator sets.
	if (format != nullptr && std::strstr(format, "byte limit defined in open options") != nullptr)
		handle->refusedMemory = true;
	return 1;
}

int WarningHandler(TIFF*, void*, const char*, const char*, va_list)
{
	return 1;
}

// An open TIFF over a stream, closed on destruction.
class TIFFFile
{
public:
	TIFFFile(BPositionIO* io, const char* mode) : fHandle{io, io->Position()}
	{
		TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
		if (options == nullptr)
			return;
		TIFFOpenOptionsSetErrorHandlerExtR(options, ErrorHandler, &fHandle);
		TIFFOpenOptionsSetWarningHandlerExtR(options, WarningHandler, &fHandle);
		TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(kit::RosterAccess::DecodeLimit()));
		fTiff = TIFFClientOpenExt("stream", mode, &fHandle, ReadProc, WriteProc, SeekProc,
		                          CloseProc, SizeProc, MapProc, UnmapProc, options);
		TIFFOpenOptionsFree(options);
	}
	~TIFFFile()
	{
		if (fTiff != nullptr)
			TIFFClose(fTiff);
	}
	TIFF* Get() const { return fTiff; }
	BPositionIO* Stream() const { return fHandle.io; }
	// Where the TIFF starts in the stream: file offsets count from here.
	off_t Base() const { return fHandle.base; }
	bool Failed() const { return fHandle.failed; }
	// What a failure of libtiff's reports: B_NO_MEMORY when libtiff refused an allocation past the
	// decode limit, else `status`.
	status_t Failure(status_t status) const { return fHandle.refusedMemory ? B_NO_MEMORY : status; }
	// What a failed encode reports: the destination's own failure, else B_ERROR.
	status_t WriteFailure() const
	{
		return fHandle.writeFailure != B_OK ? fHandle.writeFailure : B_ERROR;
	}

private:
	Handle fHandle;
	TIFF* fTiff = nullptr;
};

bool HasSignature(BPositionIO* source)
{
	uint8 sig[4];
	if (source->ReadExactly(sig, sizeof(sig)) != B_OK)
		return false;
	source->Seek(-4, SEEK_CUR);
	const bool little =
	    sig[0] == 'I' && sig[1] == 'I' && (sig[2] == 42 || sig[2] == 43) && sig[3] == 0;
	const bool big =
	    sig[0] == 'M' && sig[1] == 'M' && sig[2] == 0 && (sig[3] == 42 || sig[3] == 43);
	return little || big;
}

// Reads `size` bytes at `position` without moving the stream (libtiff keeps its own position).
bool ReadAt(BPositionIO* io, off_t position, uint8* buffer, size_t size)
{
	while (size > 0) {
		const ssize_t n = io->ReadAt(position, buffer, size);
		if (n <= 0)
			return false;
		position += n;
		buffer += n;
		size -= size_t(n);
	}
	return true;
}

// An unsigned number of `bytes` bytes in the file's byte order.
uint64 GetNumber(TIFF* tif, const uint8* p, int bytes)
{
	const bool bigEndian = TIFFIsBigEndian(tif) != 0;
	uint64 v = 0;
	for (int i = 0; i < bytes; i++)
		v |= uint64(p[bigEndian ? bytes - 1 - i : i]) << (8 * i);
	return v;
}

// The number of directories (pages) in the file's chain, counted up to `limit`: libtiff's own
// count walks every directory of the file, and keeps every offset, however many there are. A
// directory counts when its entry count and its link to the next can be read, as libtiff counts
// them; the walk stops at the end of the chain, at a link it cannot read and at a directory seen
// before (a cycle).
int32 CountDirectories(const TIFFFile& file, int32 limit)
{
	TIFF* tif = file.Get();
	const bool big = TIFFIsBigTIFF(tif) != 0;
	const int width = big ? 8 : 4; // of an offset
	const size_t countBytes = big ? 8 : 2;
	const uint64 entrySize = big ? 20 : 12;
	uint8 bytes[8];
	if (!ReadAt(file.Stream(), file.Base() + (big ? 8 : 4), bytes, size_t(width)))
		return 0;
	uint64 next = GetNumber(tif, bytes, width);
	std::unordered_set<uint64> seen;
	int32 count = 0;
	while (next != 0 && count < limit && seen.insert(next).second) {
		if (next > uint64(INT64_MAX - file.Base()) - 16 ||
		    !ReadAt(file.Stream(), file.Base() + off_t(next), bytes, countBytes))
			break;
		const uint64 entries = GetNumber(tif, bytes, int(countBytes));
		if (big && entries > 65535)
			break;
		const uint64 link = next + countBytes + entries * entrySize;
		if (link > uint64(INT64_MAX - file.Base()) - 8 ||
		    !ReadAt(file.Stream(), file.Base() + off_t(link), bytes, size_t(width)))
			break;
		next = GetNumber(tif, bytes, width);
		count++;
	}
	return count;
}

// Opens `page` (1-based) and reads its header. probe->pageCount gets the number of pages, counted
// up to ImageTranslator::kCountedPages.
status_t OpenPage(TIFFFile& file, int32 page, ImageProbe* probe)
{
	TIFF* tif = file.Get();
	if (tif == nullptr)
		return file.Failure(B_ILLEGAL_DATA);
	const int32 pages = CountDirectories(file, ImageTranslator::kCountedPages);
	if (pages < 1)
		return B_ILLEGAL_DATA;
	if (page > pages)
		return B_BAD_INDEX;
	if (!TIFFSetDirectory(tif, tdir_t(page - 1)))
		return file.Failure(B_ILLEGAL_DATA);
	uint32 width = 0, height = 0;
	if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
	    !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0 ||
	    width > (1u << 24) || height > (1u << 24))
		return B_ILLEGAL_DATA;
	char message[1024];
	if (!TIFFRGBAImageOK(tif, message))
		return B_ILLEGAL_DATA;
	uint16 orientation = ORIENTATION_TOPLEFT;
	TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
	uint16 extraCount = 0;
	uint16* extra = nullptr;
	TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
	probe->hasAlpha = false;
	for (uint16 i = 0; i < extraCount && extra != nullptr; i++)
		if (extra[i] == EXTRASAMPLE_ASSOCALPHA || extra[i] == EXTRASAMPLE_UNASSALPHA)
			probe->hasAlpha = true;
	probe->width = int32(width);
	probe->height = int32(height);
	if (OrientationSwapsAxes(orientation))
		std::swap(probe->width, probe->height);
	probe->pageCount = pages;
	uint32 profileSize = 0;
	void* profile = nullptr;
	if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile != nullptr)
		probe->profile = ColorProfile::Describe(profile, profileSize);
	return B_OK;
}

// libtiff delivers R, G, B, A bytes with premultiplied alpha; the kit keeps BGRA, straight.
void ToBGRA(uint32* pixels, size_t count, bool alpha)
{
	if (!alpha && std::endian::native == std::endian::little) {
		// Opaque pixels in whole words: swap red and blue, set alpha.
		for (size_t i = 0; i < count; i++) {
			const uint32 v = pixels[i];
			pixels[i] = ((v >> 16) & 0xffu) | (v & 0xff00u) | ((v & 0xffu) << 16) | 0xff000000u;
		}
		return;
	}
	uint8* p = reinterpret_cast<uint8*>(pixels);
	for (size_t i = 0; i < count; i++, p += 4) {
		uint8 r = p[0], b = p[2];
		const uint8 a = p[3];
		uint8 g = p[1];
		if (alpha && a != 255) {
			if (a == 0) {
				r = g = b = 0;
			} else {
				r = uint8(std::min<uint32>(255, (uint32(r) * 255 + a / 2) / a));
				g = uint8(std::min<uint32>(255, (uint32(g) * 255 + a / 2) / a));
				b = uint8(std::min<uint32>(255, (uint32(b) * 255 + a / 2) / a));
			}
		}
		p[0] = b;
		p[1] = g;
		p[2] = r;
		p[3] = alpha ? a : 255;
	}
}

// 8-bit RGB or RGB with straight alpha, the most common layout, is copied exactly; libtiff's
// conversion would premultiply the alpha.
bool IsPlainRGB(TIFF* tif)
{
	uint16 photometric = 0, bps = 0, spp = 0, planar = 0, extraCount = 0;
	uint16* extra = nullptr;
	TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
	TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
	TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
	TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
	TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
	if (photometric != PHOTOMETRIC_RGB || bps != 8 || planar != PLANARCONFIG_CONTIG)
		return false;
	if (spp == 3)
		return true;
	return spp == 4 && extraCount == 1 && extra != nullptr && extra[0] == EXTRASAMPLE_UNASSALPHA;
}

// A put routine in libtiff's form for plain RGB(A): BGRA bytes, as stored.
// libtiff's signature: `data` is not const there.
void PutPlainRGB(TIFFRGBAImage* image, uint32* raster, uint32, uint32, uint32 width, uint32 height,
                 int32 fromskew, int32 toskew, unsigned char* data) // NOLINT
{
	const uint32 spp = image->samplesperpixel;
	const uint8* p = data;
	uint8* q = reinterpret_cast<uint8*>(raster);
	for (uint32 y = 0; y < height; y++) {
		for (uint32 x = 0; x < width; x++, p += spp, q += 4) {
			q[0] = p[2];
			q[1] = p[1];
			q[2] = p[0];
			q[3] = spp == 4 ? p[3] : 255;
		}
		p += ptrdiff_t(fromskew) * spp;
		q += ptrdiff_t(toskew) * 4;
	}
}

// 16-bit grey (with or without alpha) in one plane, which libtiff's own routine cuts to its high
// byte; here each sample is rounded to 8 bits.
bool IsGrey16(TIFF* tif)
{
	uint16 photometric = 0, bps = 0, spp = 0, planar = 0;
	TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
	TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
	TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
	TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
	return (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
	       bps == 16 && planar == PLANARCONFIG_CONTIG && (spp == 1 || spp == 2);
}

// A put routine in libtiff's form for 16-bit grey: R, G, B, A bytes with the alpha premultiplied,
// as libtiff's routines deliver them.
void PutGrey16(TIFFRGBAImage* image, uint32* raster, uint32, uint32, uint32 width, uint32 height,
               int32 fromskew, int32 toskew, unsigned char* data) // NOLINT: libtiff's type
{
	const uint32 spp = image->samplesperpixel;
	const bool white = image->photometric == PHOTOMETRIC_MINISWHITE;
	const bool alpha = spp == 2 && image->alpha != 0;
	const bool straight = image->alpha == EXTRASAMPLE_UNASSALPHA;
	const uint16* p = reinterpret_cast<const uint16*>(data);
	auto round = [](uint32 v) { return (v * 255 + 32767) / 65535; };
	for (uint32 y = 0; y < height; y++) {
		for (uint32 x = 0; x < width; x++, p += spp) {
			uint32 grey = round(white ? 65535u - p[0] : p[0]);
			const uint32 a = alpha ? round(p[1]) : 255;
			if (alpha && straight)
				grey = (grey * a + 127) / 255;
			*raster++ = grey | (grey << 8) | (grey << 16) | (a << 24);
		}
		p += ptrdiff_t(fromskew) * spp;
		raster += toskew;
	}
}

// The photometric interpretation the page's directory itself holds (libtiff replaces a palette
// without a usable colour map by greyscale): -1 when the entry cannot be read.
int32 StoredPhotometric(TIFF* tif, BPositionIO* io, off_t base)
{
	const bool big = TIFFIsBigTIFF(tif) != 0;
	auto get = [tif](const uint8* p, int bytes) { return GetNumber(tif, p, bytes); };
	const off_t directory = base + off_t(TIFFCurrentDirOffset(tif));
	uint8 count[8];
	if (!ReadAt(io, directory, count, big ? 8 : 2))
		return -1;
	const uint64 entries = std::min<uint64>(get(count, big ? 8 : 2), 65535);
	const size_t entrySize = big ? 20 : 12;
	uint8 entry[20];
	for (uint64 i = 0; i < entries; i++) {
		if (!ReadAt(io, directory + (big ? 8 : 2) + off_t(i * entrySize), entry, entrySize))
			return -1;
		if (get(entry, 2) != TIFFTAG_PHOTOMETRIC)
			continue;
		const uint64 type = get(entry + 2, 2);
		const uint8* value = entry + (big ? 12 : 8);
		return type == TIFF_SHORT  ? int32(get(value, 2))
		       : type == TIFF_LONG ? int32(get(value, 4))
		                           : -1;
	}
	return -1;
}

// Reads a page in its stored row order, a band of rows (or a tile) at a time; converts each band
// through libtiff's conversion routines (TIFFRGBAImage's put routines, which know every layout
// its RGBA interface reads) or, for plain RGB, an exact copy; and places it in the sink turned
// by the page's orientation. It takes one band of rows and its converted pixels, and only where
// the layout leaves nothing smaller (planes stored apart, vertically subsampled YCbCr, tiles) one
// whole strip or tile.
class PageReader
{
public:
	PageReader(TIFF* tif, TIFFRGBAImage* image, BitmapSink& sink, bool exact)
	    : fTiff(tif), fImage(image), fSink(sink), fBudget(sink.Budget()), fExact(exact),
	      fWidth(image->width), fHeight(image->height), fOrientation(image->orientation)
	{
		if (image->photometric == PHOTOMETRIC_YCBCR)
			TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &fSubsampling[0],
			                      &fSubsampling[1]);
		fSubsampling[0] = std::max<uint16>(fSubsampling[0], 1);
		fSubsampling[1] = std::max<uint16>(fSubsampling[1], 1);
		// libtiff reads planes 0 (grey, palette) or 0 to 2, and the alpha plane after them.
		const bool grey = image->photometric == PHOTOMETRIC_MINISWHITE ||
		                  image->photometric == PHOTOMETRIC_MINISBLACK ||
		                  image->photometric == PHOTOMETRIC_PALETTE;
		fColorPlanes = image->isContig ? 1 : grey ? 1 : 3;
	}

	// Converts the colours of every band from the page's profile.
	void SetColor(const ColorProfile* color) { fColor = color; }

	status_t Read()
	{
		if (TIFFIsTiled(fTiff))
			return ReadTiles();
		if (fImage->isContig && fSubsampling[1] == 1)
			return ReadScanlines();
		return ReadStrips();
	}

private:
	// The rows of a band: about kBandBytes of converted pixels and their data (enough rows that
	// a turned band writes whole cache lines), a multiple of the vertical subsampling.
	uint32 BandRows(uint32 columns, uint64 dataRowBytes) const
	{
		constexpr uint64 kBandBytes = 4 << 20;
		const uint64 perRow = uint64(columns) * 4 + dataRowBytes;
		uint64 rows = std::max<uint64>(1, kBandBytes / std::max<uint64>(perRow, 1));
		rows = std::max<uint64>(rows / fSubsampling[1], 1) * fSubsampling[1];
		return uint32(std::min<uint64>(rows, fHeight));
	}

	bool Upright() const { return fOrientation < 2 || fOrientation > 8; }

	// The converted pixels of a band go to a raster of their own only when they are turned.
	bool AllocateRaster(uint32 columns, uint32 rows)
	{
		return Upright() ||
		       fRaster.Allocate(fBudget, DecodeBudget::kScratch, size_t(columns) * rows);
	}

	// Bytes from one band row of the data to the next: a row of samples, or for subsampled
	// YCbCr a row of sampling blocks per `vertical subsampling` rows.
	uint64 DataRowBytes(uint64 rowBytes, uint32 columns) const
	{
		if (fSubsampling[0] * fSubsampling[1] == 1)
			return rowBytes;
		const uint64 blocks = (uint64(columns) + fSubsampling[0] - 1) / fSubsampling[0];
		return blocks * (uint64(fSubsampling[0]) * fSubsampling[1] + 2);
	}

	// Converts `rows` rows of `columns` pixels at stored position (x, y), whose data starts at
	// planes[i] (`fromskew` pixels skipped after each row of data), and places them.
	void Put(uint32 x, uint32 y, uint32 columns, uint32 rows, int32 fromskew, uint8* const* planes)
	{
		// An upright page is converted straight into the bitmap's rows.
		const bool upright = Upright();
		const size_t stride = upright ? size_t(fSink.BytesPerRow()) / 4 : columns;
		uint32* raster =
		    upright ? reinterpret_cast<uint32*>(fSink.Row(int32(y))) + x : fRaster.data();
		const int32 toskew = int32(stride - columns);
		if (fImage->isContig)
			fImage->put.contig(fImage, raster, x, y, columns, rows, fromskew, toskew, planes[0]);
		else
			fImage->put.separate(fImage, raster, x, y, columns, rows, fromskew, toskew, planes[0],
			                     planes[1], planes[2], planes[3]);
		if (!fExact)
			for (uint32 r = 0; r < rows; r++)
				ToBGRA(raster + size_t(r) * stride, columns, fImage->alpha != 0);
		if (fColor != nullptr)
			for (uint32 r = 0; r < rows; r++)
				fColor->Apply(reinterpret_cast<uint8*>(raster + size_t(r) * stride), columns);
		if (!upright)
			PutOrientedRect(fSink, fOrientation, int32(fWidth), int32(fHeight), int32(x), int32(y),
			                int32(columns), int32(rows), raster, columns);
	}

	// Puts `rows` rows of whole strip or tile data (plane buffers in fData, each `planeBytes`
	// long, rows `rowBytes` apart) in bands.
	void PutBands(uint32 x, uint32 y, uint32 columns, uint32 rows, int32 fromskew,
	              uint64 dataRowBytes, uint32 band)
	{
		for (uint32 r = 0; r < rows; r += band) {
			uint8* planes[4] = {nullptr, nullptr, nullptr, nullptr};
			const uint64 offset = uint64(r / fSubsampling[1]) * dataRowBytes;
			for (int p = 0; p < 4; p++)
				if (fPlanes[p] != nullptr)
					planes[p] = fPlanes[p] + offset;
			if (fColorPlanes == 1) // grey planes feed the red, green and blue inputs
				planes[1] = planes[2] = planes[0];
			Put(x, y + r, columns, std::min(band, rows - r), fromskew, planes);
		}
	}

	// Sets up fPlanes over one buffer of `planeBytes` per plane read (the format's memory).
	bool AllocatePlanes(uint64 planeBytes)
	{
		const int count = fImage->isContig ? 1 : fColorPlanes + (fImage->alpha ? 1 : 0);
		if (planeBytes == 0 || planeBytes > SIZE_MAX / 4 ||
		    !fData.Allocate(fBudget, DecodeBudget::kFormat, size_t(planeBytes) * size_t(count)))
			return false;
		for (int p = 0; p < count; p++) {
			// Contig data and colour planes fill 0..2, the alpha plane is the fourth input.
			const int slot = (!fImage->isContig && p == fColorPlanes) ? 3 : p;
			fPlanes[slot] = fData.data() + size_t(planeBytes) * size_t(p);
		}
		return true;
	}

	// The plane index in the file of buffer slot `slot`.
	uint16 FilePlane(int slot) const { return uint16(slot == 3 ? fColorPlanes : slot); }

	// Contiguous strips without vertical subsampling: scanlines, which libtiff decodes as they
	// are asked for, so even a page stored as one huge compressed strip needs one band only.
	status_t ReadScanlines()
	{
		const uint64 scanline = TIFFScanlineSize64(fTiff);
		if (scanline == 0)
			return B_ILLEGAL_DATA;
		const uint32 band = BandRows(fWidth, scanline);
		if (!AllocateRaster(fWidth, band) ||
		    !fData.Allocate(fBudget, DecodeBudget::kScratch, size_t(scanline) * band))
			return B_NO_MEMORY;
		for (uint32 y = 0; y < fHeight; y += band) {
			if (fSink.Cancelled())
				return B_CANCELED;
			const uint32 rows = std::min(band, fHeight - y);
			for (uint32 r = 0; r < rows; r++)
				if (TIFFReadScanline(fTiff, fData.data() + size_t(scanline) * r, y + r, 0) < 0)
					return B_ILLEGAL_DATA;
			uint8* planes[4] = {fData.data(), nullptr, nullptr, nullptr};
			Put(0, y, fWidth, rows, 0, planes);
		}
		return B_OK;
	}

	status_t ReadStrips()
	{
		uint32 rowsPerStrip = fHeight;
		TIFFGetFieldDefaulted(fTiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
		rowsPerStrip = std::clamp<uint32>(rowsPerStrip, 1, fHeight);
		const uint64 scanline = TIFFScanlineSize64(fTiff);
		const uint64 stripBytes = TIFFStripSize64(fTiff);
		const uint64 dataRow = DataRowBytes(scanline, fWidth);
		if (scanline == 0 || !AllocatePlanes(stripBytes))
			return B_NO_MEMORY;
		const uint32 band = BandRows(fWidth, 0);
		if (!AllocateRaster(fWidth, band))
			return B_NO_MEMORY;
		for (uint32 y = 0; y < fHeight; y += rowsPerStrip) {
			if (fSink.Cancelled())
				return B_CANCELED;
			for (int slot = 0; slot < 4; slot++) {
				if (fPlanes[slot] == nullptr || (slot > 0 && fColorPlanes == 1 && slot < 3))
					continue;
				const uint32 strip = TIFFComputeStrip(fTiff, y, FilePlane(slot));
				if (TIFFReadEncodedStrip(fTiff, strip, fPlanes[slot], tmsize_t(stripBytes)) < 0)
					return B_ILLEGAL_DATA;
			}
			PutBands(0, y, fWidth, std::min(rowsPerStrip, fHeight - y), 0, dataRow, band);
		}
		return B_OK;
	}

	status_t ReadTiles()
	{
		uint32 tileWidth = 0, tileHeight = 0;
		TIFFGetField(fTiff, TIFFTAG_TILEWIDTH, &tileWidth);
		TIFFGetField(fTiff, TIFFTAG_TILELENGTH, &tileHeight);
		const uint64 tileBytes = TIFFTileSize64(fTiff);
		if (tileWidth == 0 || tileHeight == 0 || tileBytes == 0)
			return B_ILLEGAL_DATA;
		const uint64 dataRow = DataRowBytes(TIFFTileRowSize64(fTiff), tileWidth);
		if (!AllocatePlanes(tileBytes))
			return B_NO_MEMORY;
		const uint32 band = std::min(BandRows(tileWidth, 0), tileHeight);
		if (!AllocateRaster(tileWidth, band))
			return B_NO_MEMORY;
		for (uint32 y = 0; y < fHeight; y += tileHeight) {
			if (fSink.Cancelled())
				return B_CANCELED;
			for (uint32 x = 0; x < fWidth; x += tileWidth) {
				for (int slot = 0; slot < 4; slot++) {
					if (fPlanes[slot] == nullptr || (slot > 0 && fColorPlanes == 1 && slot < 3))
						continue;
					if (TIFFReadTile(fTiff, fPlanes[slot], x, y, 0, FilePlane(slot)) < 0)
						return B_ILLEGAL_DATA;
				}
				const uint32 columns = std::min(tileWidth, fWidth - x);
				PutBands(x, y, columns, std::min(tileHeight, fHeight - y),
				         int32(tileWidth - columns), dataRow, band);
			}
		}
		return B_OK;
	}

	TIFF* fTiff;
	TIFFRGBAImage* fImage;
	BitmapSink& fSink;
	DecodeBudget& fBudget;
	const bool fExact;
	const uint32 fWidth;
	const uint32 fHeight;
	const int32 fOrientation;
	uint16 fSubsampling[2] = {1, 1};
	int fColorPlanes = 1;
	BudgetArray<uint32> fRaster;
	BudgetArray<uint8> fData;
	uint8* fPlanes[4] = {nullptr, nullptr, nullptr, nullptr};
	const ColorProfile* fColor = nullptr;
};

} // namespace

TIFFTranslator::TIFFTranslator() : ImageTranslator(InfoOf(Codec::kTIFF))
{
	// Anything libtiff still reports globally (outside a file) is dropped, never printed.
	TIFFSetErrorHandler(nullptr);
	TIFFSetWarningHandler(nullptr);
}

status_t TIFFTranslator::Probe(BPositionIO* source, int32 page, ImageProbe* probe) const
{
	if (!HasSignature(source))
		return B_NO_TRANSLATOR;
	TIFFFile file(source, "rm");
	return OpenPage(file, page, probe);
}

status_t TIFFTranslator::Decode(BPositionIO* source, int32 page, BitmapSink& sink,
                                int32* pageCount) const
{
	if (!HasSignature(source))
		return B_NO_TRANSLATOR;
	const off_t base = source->Position();
	TIFFFile file(source, "rm");
	ImageProbe probe;
	status_t status = OpenPage(file, page, &probe);
	if (status != B_OK)
		return status == B_BAD_INDEX ? B_BAD_VALUE : status;
	*pageCount = probe.pageCount;
	TIFF* tif = file.Get();

	// A palette page whose colour map is missing or cut short is damaged, not greyscale.
	uint16 photometric = 0;
	TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
	if (photometric != PHOTOMETRIC_PALETTE &&
	    StoredPhotometric(tif, source, base) == PHOTOMETRIC_PALETTE)
		return B_ILLEGAL_DATA;

	char message[1024];
	TIFFRGBAImage image;
	if (!TIFFRGBAImageBegin(&image, tif, 1, message))
		return B_ILLEGAL_DATA;
	// Rows come in stored order; the reader applies the orientation itself (libtiff's own
	// reading handles only the flips, and through a second full-size raster).
	const bool exact = IsPlainRGB(tif);
	if (exact)
		image.put.contig = PutPlainRGB;
	else if (IsGrey16(tif) && image.isContig)
		image.put.contig = PutGrey16;
	status = sink.Begin(probe.width, probe.height, probe.hasAlpha ? B_RGBA32 : B_RGB32);
	ColorProfile color;
	uint32 profileSize = 0;
	void* profile = nullptr;
	if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile != nullptr)
		color.SetICC(profile, profileSize,
		             photometric == PHOTOMETRIC_MINISBLACK ||
		                 photometric == PHOTOMETRIC_MINISWHITE);
	if (status == B_OK) {
		PageReader reader(tif, &image, sink, exact);
		if (color.Active())
			reader.SetColor(&color);
		status = reader.Read();
	}
	TIFFRGBAImageEnd(&image);
	if (status == B_OK && file.Failed())
		return file.Failure(B_ILLEGAL_DATA);
	return status == B_ILLEGAL_DATA ? file.Failure(status) : status;
}

status_t TIFFTranslator::Encode(const BBitmap& bitmap, BPositionIO* destination) const
{
	TIFFFile file(destination, "w");
	TIFF* tif = file.Get();
	if (tif == nullptr)
		return file.WriteFailure();
	const bool alpha = bitmap.ColorSpace() == B_RGBA32;
	const uint16 samples = alpha ? 4 : 3;
	const uint32 width = uint32(bitmap.Width());
	const uint32 height = uint32(bitmap.Height());
	TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
	TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
	TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
	TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
	TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
	TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
	TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
	TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
	TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
	if (alpha) {
		const uint16 extra[1] = {EXTRASAMPLE_UNASSALPHA};
		TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
	}
	TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
	std::vector<uint8> row(size_t(width) * samples);
	const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
	for (uint32 y = 0; y < height; y++) {
		const uint8* p = bits + size_t(y) * size_t(bitmap.BytesPerRow());
		uint8* q = row.data();
		for (uint32 x = 0; x < width; x++, p += 4) {
			*q++ = p[2];
			*q++ = p[1];
			*q++ = p[0];
			if (alpha)
				*q++ = p[3];
		}
		if (TIFFWriteScanline(tif, row.data(), y, 0) < 0)
			return file.WriteFailure();
	}
	if (!TIFFWriteDirectory(tif) || file.Failed())
		return file.WriteFailure();
	return B_OK;
}
