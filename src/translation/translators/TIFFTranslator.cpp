/*
 * Reads and writes TIFF pages by giving libtiff callbacks over a BPositionIO. A TIFFFile ties the
 * callbacks, the error flag and the open TIFF together; OpenPage must select and check the page
 * before any pixels are read. Decode then takes one of two paths: ReadPlainRGB for contiguous
 * 8-bit RGB, which keeps the stored values, or libtiff's RGBA raster followed by ToBGRA for the
 * rest. The sink is begun with the size after orientation, while the readers work in stored rows
 * and columns. Encode writes one LZW-compressed page of RGB or straight RGBA.
 */
#include "TIFFTranslator.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
// libtiff would otherwise declare its own, deprecated int32/uint32 names.
#define TIFF_DISABLE_DEPRECATED 1
#include <tiffio.h>
#include <vector>

#include "Bitmap.h"
#include "Orientation.h"
#include "RosterAccess.h"
#include "TranslatorRoster.h"

namespace
{

translation_format TIFFFormat()
{
	translation_format f{};
	f.type = B_TIFF_FORMAT;
	f.group = B_TRANSLATOR_BITMAP;
	f.quality = 0.7f;
	f.capability = 0.6f;
	std::strcpy(f.MIME, "image/tiff");
	std::strcpy(f.name, "TIFF image");
	return f;
}

// The stream seen by libtiff: offsets are relative to where the image starts.
struct Handle {
	BPositionIO* io;
	off_t base;
	// Set by ErrorHandler and never cleared, so one check after a series of libtiff calls covers
	// them all.
	bool failed = false;
};

tsize_t ReadProc(thandle_t h, tdata_t buffer, tsize_t size)
{
	auto* handle = static_cast<Handle*>(h);
	size_t got = 0;
	// The status is dropped on purpose: libtiff compares the returned count with what it asked for
	// and treats a short one as an error.
	handle->io->ReadExactly(buffer, size_t(size), &got);
	return tsize_t(got);
}

tsize_t WriteProc(thandle_t h, tdata_t buffer, tsize_t size)
{
	auto* handle = static_cast<Handle*>(h);
	size_t done = 0;
	handle->io->WriteExactly(buffer, size_t(size), &done);
	return tsize_t(done);
}

toff_t SeekProc(thandle_t h, toff_t offset, int whence)
{
	// Every result is given back relative to `base`: with base 100, SEEK_SET to 8 moves the stream
	// to 108 and returns 8. A position before `base` is reported as a failure, since it has no
	// valid relative offset.
	auto* handle = static_cast<Handle*>(h);
	off_t target;
	switch (whence) {
	case SEEK_SET:
		// `offset` is unsigned and comes from the file, so the sum is checked before it can
		// overflow off_t.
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
	// The stream belongs to the caller and stays open.
	return 0;
}

toff_t SizeProc(thandle_t h)
{
	auto* handle = static_cast<Handle*>(h);
	off_t size = 0;
	// An unknown size is reported as 0, as is one that ends before the image.
	if (handle->io->GetSize(&size) != B_OK || size < handle->base)
		return 0;
	return toff_t(size - handle->base);
}

int MapProc(thandle_t, tdata_t*, toff_t*)
{
	// Zero means that no mapping is available, so libtiff reads through ReadProc.
	return 0;
}
void UnmapProc(thandle_t, tdata_t, toff_t) {}

int ErrorHandler(TIFF*, void* user, const char*, const char*, va_list)
{
	// `user` is the Handle registered in the TIFFFile constructor. The nonzero return tells
	// libtiff that the message is handled and must not go on to the global handler.
	static_cast<Handle*>(user)->failed = true;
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
	// The current position becomes offset 0 of the TIFF, so the stream must stand at the image's
	// first byte. libtiff keeps the address of fHandle, so the object must not be copied or moved
	// while the file is open.
	TIFFFile(BPositionIO* io, const char* mode) : fHandle{io, io->Position()}
	{
		// When the options or the open fail, fTiff stays null; callers must test Get() before
		// using it.
		TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
		if (options == nullptr)
			return;
		TIFFOpenOptionsSetErrorHandlerExtR(options, ErrorHandler, &fHandle);
		TIFFOpenOptionsSetWarningHandlerExtR(options, WarningHandler, &fHandle);
		// Caps each single allocation by libtiff, not their sum, so a false size in a tag cannot
		// demand more than the decode limit at once.
		TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(kit::RosterAccess::DecodeLimit()));
		fTiff = TIFFClientOpenExt("stream", mode, &fHandle, ReadProc, WriteProc, SeekProc,
		                          CloseProc, SizeProc, MapProc, UnmapProc, options);
		TIFFOpenOptionsFree(options);
	}
	~TIFFFile()
	{
		// TIFFClose may still use the callbacks; fHandle is alive here because members are
		// destroyed after this body.
		if (fTiff != nullptr)
			TIFFClose(fTiff);
	}
	TIFF* Get() const { return fTiff; }
	bool Failed() const { return fHandle.failed; }

private:
	Handle fHandle;
	TIFF* fTiff = nullptr;
};

bool HasSignature(BPositionIO* source)
{
	uint8 sig[4];
	if (source->ReadExactly(sig, sizeof(sig)) != B_OK)
		return false;
	// Steps back over the four bytes, because TIFFFile takes the position it finds as the start of
	// the image.
	source->Seek(-4, SEEK_CUR);
	// 42 marks classic TIFF and 43 BigTIFF, stored in the byte order that the first two letters
	// announce.
	const bool little =
	    sig[0] == 'I' && sig[1] == 'I' && (sig[2] == 42 || sig[2] == 43) && sig[3] == 0;
	const bool big =
	    sig[0] == 'M' && sig[1] == 'M' && sig[2] == 0 && (sig[3] == 42 || sig[3] == 43);
	return little || big;
}

// Opens `page` (1-based) and reads its header. *pages gets the number of pages.
status_t OpenPage(TIFFFile& file, int32 page, ImageProbe* probe)
{
	TIFF* tif = file.Get();
	if (tif == nullptr)
		return B_ILLEGAL_DATA;
	const tdir_t pages = TIFFNumberOfDirectories(tif);
	if (pages < 1)
		return B_ILLEGAL_DATA;
	// A separate status for a page past the end lets callers tell it from damage; Decode turns it
	// into B_BAD_VALUE.
	if (page > int32(pages))
		return B_BAD_INDEX;
	if (!TIFFSetDirectory(tif, tdir_t(page - 1)))
		return B_ILLEGAL_DATA;
	// Both sides are limited to 16,777,216, so the casts to int32 here and in Decode keep their
	// values.
	uint32 width = 0, height = 0;
	if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
	    !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0 ||
	    width > (1u << 24) || height > (1u << 24))
		return B_ILLEGAL_DATA;
	char message[1024];
	// Refuses layouts that libtiff's RGBA interface cannot convert before the sink is begun; plain
	// RGB pages pass through this check as well.
	if (!TIFFRGBAImageOK(tif, message))
		return B_ILLEGAL_DATA;
	uint16 orientation = ORIENTATION_TOPLEFT;
	TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
	uint16 extraCount = 0;
	uint16* extra = nullptr;
	TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
	// Only samples marked as associated or unassociated alpha count; extra samples of another kind
	// leave the page opaque.
	probe->hasAlpha = false;
	for (uint16 i = 0; i < extraCount && extra != nullptr; i++)
		if (extra[i] == EXTRASAMPLE_ASSOCALPHA || extra[i] == EXTRASAMPLE_UNASSALPHA)
			probe->hasAlpha = true;
	probe->width = int32(width);
	probe->height = int32(height);
	// The probe reports the size as displayed: a stored 300 x 200 page with a transposing
	// orientation becomes 200 x 300.
	if (OrientationSwapsAxes(orientation))
		std::swap(probe->width, probe->height);
	probe->pageCount = int32(pages);
	return B_OK;
}

// libtiff delivers R, G, B, A bytes with premultiplied alpha; the kit keeps BGRA, straight.
void ToBGRA(uint32* pixels, size_t count, bool alpha)
{
	uint8* p = reinterpret_cast<uint8*>(pixels);
	for (size_t i = 0; i < count; i++, p += 4) {
		uint8 r = p[0], b = p[2];
		const uint8 a = p[3];
		uint8 g = p[1];
		// Undoes the premultiplication with rounding: r = 64 at a = 128 gives (16320 + 64) / 128 =
		// 128. A colour larger than its alpha would pass 255, hence the clamp, and alpha 0 is
		// handled apart to avoid dividing by zero.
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

// 8-bit RGB or RGB with straight alpha, the most common layout, is read by scanlines or tiles
// with exact values; libtiff's RGBA interface would premultiply the alpha.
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
	// A fourth sample must be declared as straight alpha. Associated alpha goes the RGBA way,
	// where ToBGRA divides it out.
	return spp == 4 && extraCount == 1 && extra != nullptr && extra[0] == EXTRASAMPLE_UNASSALPHA;
}

// `width` and `height` are the stored ones, before orientation; PutOrientedRow gets them with each
// stored row and its number. The sink must already have been begun.
status_t ReadPlainRGB(TIFF* tif, BitmapSink& sink, int32 width, int32 height, int32 orientation)
{
	uint16 spp = 3;
	TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
	const size_t lineBytes = static_cast<size_t>(width) * spp;
	uint32 tileWidth = 0, tileHeight = 0;
	const bool tiled = TIFFIsTiled(tif) != 0;
	if (tiled) {
		TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
		TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
		// libtiff writes whole tiles into `tile`, so its own tile size must equal the size the
		// buffer is given below. The product is formed in 64 bits, and the side limits keep it
		// small.
		if (tileWidth == 0 || tileHeight == 0 || tileWidth > (1u << 16) ||
		    tileHeight > (1u << 16) ||
		    uint64(TIFFTileSize64(tif)) != uint64(tileWidth) * tileHeight * spp)
			return B_ILLEGAL_DATA;
	} else if (TIFFScanlineSize64(tif) != uint64(lineBytes)) {
		// A scanline of another size would not fit the one-row buffer that TIFFReadScanline fills.
		return B_ILLEGAL_DATA;
	}
	// Tiled pages are read one band of tiles at a time.
	const uint32 bandRows = tiled ? tileHeight : 1;
	// Holds one row for scanlines, or a full row of tiles cut to the page's width.
	std::vector<uint8> band(lineBytes * bandRows);
	std::vector<uint8> tile(tiled ? size_t(tileWidth) * tileHeight * spp : 0);
	std::vector<uint32> row(static_cast<size_t>(width));
	for (int32 y = 0; y < height; y++) {
		// With bandRows 1 this is always 0, so scanline pages use the start of `band` for each
		// row.
		const uint32 inBand = uint32(y) % bandRows;
		if (!tiled) {
			if (TIFFReadScanline(tif, band.data(), uint32(y), 0) < 0)
				return B_ILLEGAL_DATA;
		} else if (inBand == 0) {
			for (uint32 tx = 0; tx < uint32(width); tx += tileWidth) {
				if (TIFFReadTile(tif, tile.data(), tx, uint32(y), 0, 0) < 0)
					return B_ILLEGAL_DATA;
				// Edge tiles are stored at full size, and only the part inside the page is copied.
				// A page 100 wide with 64-wide tiles takes 64 columns from the first tile and 36
				// from the second; the last band is cut the same way in height.
				const uint32 columns = std::min(tileWidth, uint32(width) - tx);
				const uint32 rows = std::min(tileHeight, uint32(height - y));
				for (uint32 r = 0; r < rows; r++)
					std::memcpy(&band[r * lineBytes + size_t(tx) * spp],
					            &tile[size_t(r) * tileWidth * spp], size_t(columns) * spp);
			}
		}
		const uint8* p = band.data() + inBand * lineBytes;
		uint8* q = reinterpret_cast<uint8*>(row.data());
		for (int32 x = 0; x < width; x++, p += spp, q += 4) {
			q[0] = p[2];
			q[1] = p[1];
			q[2] = p[0];
			q[3] = spp == 4 ? p[3] : 255;
		}
		PutOrientedRow(sink, orientation, width, height, y, row.data());
	}
	return B_OK;
}

} // namespace

TIFFTranslator::TIFFTranslator()
    : ImageTranslator(TIFFFormat(), "TIFF images", "TIFF images through libtiff", true, true)
{
	// Anything libtiff still reports globally (outside a file) is dropped, never printed.
	TIFFSetErrorHandler(nullptr);
	// These handlers are global to the process, unlike the ones each TIFFFile installs for itself.
	TIFFSetWarningHandler(nullptr);
}

status_t TIFFTranslator::Probe(BPositionIO* source, int32 page, ImageProbe* probe) const
{
	if (!HasSignature(source))
		return B_NO_TRANSLATOR;
	// The "m" turns off memory mapping, so that all access goes through the stream callbacks.
	TIFFFile file(source, "rm");
	return OpenPage(file, page, probe);
}

status_t TIFFTranslator::Decode(BPositionIO* source, int32 page, BitmapSink& sink,
                                int32* pageCount) const
{
	if (!HasSignature(source))
		return B_NO_TRANSLATOR;
	TIFFFile file(source, "rm");
	ImageProbe probe;
	status_t status = OpenPage(file, page, &probe);
	if (status != B_OK)
		return status == B_BAD_INDEX ? B_BAD_VALUE : status;
	*pageCount = probe.pageCount;
	TIFF* tif = file.Get();

	if (IsPlainRGB(tif)) {
		// Read again because the sides in `probe` may have been swapped for the orientation, while
		// ReadPlainRGB needs the stored ones.
		uint32 width = 0, height = 0;
		uint16 orientation = ORIENTATION_TOPLEFT;
		TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
		TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
		TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
		status = sink.Begin(probe.width, probe.height, probe.hasAlpha ? B_RGBA32 : B_RGB32);
		if (status != B_OK)
			return status;
		status = ReadPlainRGB(tif, sink, int32(width), int32(height), orientation);
		// libtiff can report an error and still return success from a read, so the flag is checked
		// even when all rows arrived.
		return status == B_OK && file.Failed() ? B_ILLEGAL_DATA : status;
	}

	char message[1024];
	TIFFRGBAImage image;
	// The 1 makes libtiff stop at the first read error instead of going on with a partly filled
	// raster. Once this succeeds, every way out must call TIFFRGBAImageEnd.
	if (!TIFFRGBAImageBegin(&image, tif, 1, message))
		return B_ILLEGAL_DATA;
	// Ask for the stored row order, then apply the orientation ourselves (libtiff handles only
	// the flips, not the transposing orientations).
	const int32 orientation = image.orientation;
	// Equal requested and stored orientations make libtiff leave the rows unflipped; otherwise
	// PutOrientedRow would turn an already flipped image.
	image.req_orientation = image.orientation;
	const int32 width = int32(image.width);
	const int32 height = int32(image.height);
	status = sink.Begin(probe.width, probe.height, probe.hasAlpha ? B_RGBA32 : B_RGB32);
	if (status != B_OK) {
		TIFFRGBAImageEnd(&image);
		return status;
	}
	int ok;
	// libtiff writes rows without gaps, so it may fill the sink directly only when the sink's rows
	// have no padding and the stored order is the final one.
	if (orientation == ORIENTATION_TOPLEFT && sink.BytesPerRow() == width * 4) {
		ok = TIFFRGBAImageGet(&image, reinterpret_cast<uint32*>(sink.Bits()), uint32(width),
		                      uint32(height));
		if (ok)
			ToBGRA(reinterpret_cast<uint32*>(sink.Bits()), size_t(width) * size_t(height),
			       probe.hasAlpha);
	} else {
		// Turned and mirrored pages go through a raster of their own.
		const size_t count = size_t(width) * size_t(height);
		std::unique_ptr<uint32[]> raster(new (std::nothrow) uint32[count]);
		if (raster == nullptr) {
			TIFFRGBAImageEnd(&image);
			return B_NO_MEMORY;
		}
		ok = TIFFRGBAImageGet(&image, raster.get(), uint32(width), uint32(height));
		if (ok) {
			ToBGRA(raster.get(), count, probe.hasAlpha);
			for (int32 y = 0; y < height; y++)
				PutOrientedRow(sink, orientation, width, height, y,
				               raster.get() + size_t(y) * size_t(width));
		}
	}
	TIFFRGBAImageEnd(&image);
	if (!ok || file.Failed())
		return B_ILLEGAL_DATA;
	return B_OK;
}

status_t TIFFTranslator::Encode(const BBitmap& bitmap, BPositionIO* destination) const
{
	TIFFFile file(destination, "w");
	TIFF* tif = file.Get();
	if (tif == nullptr)
		return B_ERROR;
	// Only B_RGBA32 keeps its fourth byte; other bitmaps are read as four bytes a pixel with the
	// last one skipped.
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
	// Compression is set before the predictor, because the predictor tag is known to libtiff only
	// once a codec that supports it is chosen.
	TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
	TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
	if (alpha) {
		// Declares the alpha as straight, matching the bitmap, so that IsPlainRGB accepts the file
		// when it is read back.
		const uint16 extra[1] = {EXTRASAMPLE_UNASSALPHA};
		TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
	}
	// The default strip size is worked out from the bytes in a scanline, so width, depth and
	// sample count must be set before this.
	TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
	std::vector<uint8> row(size_t(width) * samples);
	const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
	// Rows go out from top to bottom, since LZW strips are written in sequence; each BGRA pixel is
	// reordered to the R, G, B order of the file.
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
			return B_ERROR;
	}
	// Writes out the last strip and the page's directory, without which the file has no readable
	// page; the flag also catches errors reported during earlier calls.
	if (!TIFFWriteDirectory(tif) || file.Failed())
		return B_ERROR;
	return B_OK;
}
