#include "AVIFDecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <sched.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

#include <avif/avif.h>

#include "ColorProfile.h"
#include "DecodeBudget.h"
#include "Orientation.h"
#include "RosterAccess.h"

namespace avif_decoder
{

namespace
{

// Rows converted at a time: a band of the picture, even for subsampled chroma.
constexpr int32 kBand = 64;
// Below this many pixels dav1d decodes on the calling thread alone.
constexpr uint64 kThreadedPixels = uint64(1) << 20;

// What libavif and dav1d take besides dav1d's picture, as measured (dav1d's own state about a
// third of a byte a pixel and a megabyte or two; a quarter of a megabyte a worker thread), with
// room to spare.
constexpr size_t kStateBytesPerPixel = 1;
constexpr size_t kStateBytes = size_t(4) << 20;
constexpr size_t kThreadBytes = size_t(1) << 20;

// The stream as libavif reads it: a buffer that holds the last range read.
struct Reader {
	avifIO io{};
	BPositionIO* source = nullptr;
	off_t base = 0;
	uint64 size = 0;
	std::unique_ptr<uint8[]> buffer;
	size_t capacity = 0;
};

avifResult Read(avifIO* io, uint32_t flags, uint64_t offset, size_t size, avifROData* out)
{
	auto* r = static_cast<Reader*>(io->data);
	if (flags != 0 || offset > r->size)
		return AVIF_RESULT_IO_ERROR;
	size = size_t(std::min<uint64>(size, r->size - offset));
	if (size > r->capacity) {
		r->buffer.reset(new (std::nothrow) uint8[size]);
		r->capacity = r->buffer != nullptr ? size : 0;
		if (r->buffer == nullptr)
			return AVIF_RESULT_OUT_OF_MEMORY;
	}
	for (size_t done = 0; done < size;) {
		const ssize_t n =
		    r->source->ReadAt(r->base + off_t(offset + done), r->buffer.get() + done, size - done);
		if (n <= 0)
			return AVIF_RESULT_IO_ERROR;
		done += size_t(n);
	}
	out->data = r->buffer.get();
	out->size = size;
	return AVIF_RESULT_OK;
}

struct DecoderDeleter {
	void operator()(avifDecoder* d) const { avifDecoderDestroy(d); }
};
struct ImageDeleter {
	void operator()(avifImage* i) const { avifImageDestroy(i); }
};

int32 Processors()
{
	cpu_set_t set;
	CPU_ZERO(&set);
	if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
		return int32(CPU_COUNT(&set));
	return int32(std::max(1u, std::thread::hardware_concurrency()));
}

// The bytes of a dav1d picture of `width` x `height`: each plane's rows padded to 128 pixels and
// its height to 128 rows, a stride of a multiple of 1024 bytes moved off by 64.
size_t PictureBytes(uint64 width, uint64 height, int depth, avifPixelFormat format)
{
	const uint64 sample = depth > 8 ? 2 : 1;
	uint64 stride = ((width + 127) & ~uint64(127)) * sample;
	if ((stride & 1023) == 0)
		stride += 64;
	const uint64 rows = (height + 127) & ~uint64(127);
	uint64 planes = 4; // in quarters of the luma plane
	if (format == AVIF_PIXEL_FORMAT_YUV444)
		planes = 12;
	else if (format == AVIF_PIXEL_FORMAT_YUV422)
		planes = 8;
	else if (format == AVIF_PIXEL_FORMAT_YUV420)
		planes = 6;
	const uint64 bytes = stride * rows * planes / 4;
	return bytes > SIZE_MAX ? SIZE_MAX : size_t(bytes);
}

// The EXIF orientation code of the rotation (irot, counter-clockwise quarters) followed by the
// mirror (imir; mode 0 exchanges top and bottom, 1 left and right).
int32 OrientationOf(const avifImage* image)
{
	static const int32 kCodes[4][3] = {
	    // no mirror, top-bottom, left-right
	    {1, 4, 2},
	    {8, 5, 7},
	    {3, 2, 4},
	    {6, 7, 5},
	};
	const int quarter =
	    (image->transformFlags & AVIF_TRANSFORM_IROT) != 0 ? image->irot.angle & 3 : 0;
	const int mirror = (image->transformFlags & AVIF_TRANSFORM_IMIR) != 0
	                       ? 1 + (image->imir.mode == 1 ? 1 : 0)
	                       : 0;
	return kCodes[quarter][mirror];
}

// Gives the whole pages of [begin, end) back to the system: memory of dav1d's picture that is
// never read again (the decoder is destroyed once the rows are converted), so that it does not
// stay resident beside the bitmap the rows went to. Reading it would give zeros.
void GiveBack(const uint8* begin, const uint8* end)
{
	static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
	const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
	const uintptr_t last = reinterpret_cast<uintptr_t>(end) & ~(page - 1);
	if (last > first)
		madvise(reinterpret_cast<void*>(first), // NOLINT(performance-no-int-to-ptr): page-aligned
		        last - first, MADV_DONTNEED);
}

// The rows of every plane of `image` above row `rows` of the luma, when the planes are given back
// as they are converted.
struct Consumed {
	const avifImage* image = nullptr;
	int shiftY = 0;
	int32 done[4] = {}; // rows given back, per plane (Y, U, V, alpha)

	void Upto(int32 rows)
	{
		const uint8* planes[4] = {image->yuvPlanes[0], image->yuvPlanes[1], image->yuvPlanes[2],
		                          image->alphaPlane};
		const uint32 strides[4] = {image->yuvRowBytes[0], image->yuvRowBytes[1],
		                           image->yuvRowBytes[2], image->alphaRowBytes};
		for (int p = 0; p < 4; p++) {
			if (planes[p] == nullptr || strides[p] == 0)
				continue;
			const int32 planeRows = p == 1 || p == 2 ? rows >> shiftY : rows;
			if (planeRows <= done[p])
				continue;
			GiveBack(planes[p] + size_t(done[p]) * strides[p],
			         planes[p] + size_t(planeRows) * strides[p]);
			done[p] = planeRows;
		}
	}
};

status_t StatusOf(avifResult result)
{
	switch (result) {
	case AVIF_RESULT_OK:
		return B_OK;
	case AVIF_RESULT_OUT_OF_MEMORY:
		return B_NO_MEMORY;
	case AVIF_RESULT_NOT_IMPLEMENTED:
	case AVIF_RESULT_NO_CODEC_AVAILABLE:
		return B_NO_TRANSLATOR;
	default:
		return B_ILLEGAL_DATA;
	}
}

// A file parsed by libavif: its primary item and what it declares.
struct Parsed {
	Reader reader;
	std::unique_ptr<avifDecoder, DecoderDeleter> decoder;

	bool Open(BPositionIO* source, off_t base, off_t size)
	{
		if (size <= 0 ||
		    avifCodecName(AVIF_CODEC_CHOICE_DAV1D, AVIF_CODEC_FLAG_CAN_DECODE) == nullptr)
			return false;
		reader.source = source;
		reader.base = base;
		reader.size = uint64(size);
		reader.io.read = Read;
		reader.io.sizeHint = uint64(size);
		reader.io.persistent = AVIF_FALSE;
		reader.io.data = &reader;
		decoder.reset(avifDecoderCreate());
		if (decoder == nullptr)
			return false;
		decoder->codecChoice = AVIF_CODEC_CHOICE_DAV1D;
		// The checks libheif does not make either are left to the box checks made before.
		decoder->strictFlags = AVIF_STRICT_DISABLED;
		decoder->ignoreExif = AVIF_TRUE;
		decoder->ignoreXMP = AVIF_TRUE;
		// libavif takes no larger limit than its default (a larger image goes to libheif).
		const uint64 limitPixels = kit::RosterAccess::DecodeLimit() / 4;
		decoder->imageSizeLimit =
		    uint32(std::clamp<uint64>(limitPixels, 1, AVIF_DEFAULT_IMAGE_SIZE_LIMIT));
		if (avifDecoderSetSource(decoder.get(), AVIF_DECODER_SOURCE_PRIMARY_ITEM) != AVIF_RESULT_OK)
			return false;
		avifDecoderSetIO(decoder.get(), &reader.io);
		return avifDecoderParse(decoder.get()) == AVIF_RESULT_OK;
	}
};

} // namespace

bool HasAlpha(BPositionIO* source, off_t base, off_t size)
{
	Parsed parsed;
	return parsed.Open(source, base, size) && parsed.decoder->alphaPresent != 0;
}

status_t Decode(BPositionIO* source, off_t base, off_t size, int32 width, int32 height,
                bool declaredAlpha, BitmapSink& sink)
{
	Parsed parsed;
	if (!parsed.Open(source, base, size))
		return B_UNSUPPORTED;
	avifDecoder* decoder = parsed.decoder.get();

	// What libavif will decode, before it does: the transformed size must be what libheif
	// reported.
	const avifImage* info = decoder->image;
	const uint32 codedWidth = info->width, codedHeight = info->height;
	const uint32 depth = info->depth;
	const avifPixelFormat format = info->yuvFormat;
	avifCropRect crop{0, 0, codedWidth, codedHeight};
	if ((info->transformFlags & AVIF_TRANSFORM_CLAP) != 0) {
		avifDiagnostics diagnostics{};
		if (!avifCropRectConvertCleanApertureBox(&crop, &info->clap, codedWidth, codedHeight,
		                                         format, &diagnostics))
			return B_UNSUPPORTED;
	}
	// Bands of the crop are views of the planes, which start on whole chroma samples.
	avifPixelFormatInfo formatInfo{};
	avifGetPixelFormatInfo(format, &formatInfo);
	if ((crop.x & uint32(formatInfo.chromaShiftX)) != 0 ||
	    (crop.y & uint32(formatInfo.chromaShiftY)) != 0)
		return B_UNSUPPORTED;
	const int32 orientation = OrientationOf(info);
	const bool swap = OrientationSwapsAxes(orientation);
	// An alpha item that libheif leaves out (it takes the alpha plane only when its size is the
	// transformed image's, where libavif transforms it with the colour) is used.
	const bool alpha = decoder->alphaPresent != 0;
	if (int64(swap ? crop.height : crop.width) != width ||
	    int64(swap ? crop.width : crop.height) != height || (declaredAlpha && !alpha) ||
	    format == AVIF_PIXEL_FORMAT_NONE || depth < 8 || depth > 12 || crop.width == 0 ||
	    crop.height == 0)
		return B_UNSUPPORTED;

	// libavif keeps the coded data and dav1d a copy while it decodes; dav1d's picture, its state
	// and its threads', and as much again for the alpha decoder's picture, stay until the rows
	// are converted.
	DecodeBudget& budget = sink.Budget();
	const uint64 pixels = uint64(codedWidth) * codedHeight;
	const int32 threads = pixels > kThreadedPixels ? Processors() : 1;
	decoder->maxThreads = threads;
	const size_t decoders = alpha ? 2 : 1;
	const uint64 library =
	    uint64(PictureBytes(codedWidth, codedHeight, int(depth), format)) +
	    (alpha ? PictureBytes(codedWidth, codedHeight, int(depth), AVIF_PIXEL_FORMAT_YUV400) : 0) +
	    decoders * (pixels * kStateBytesPerPixel + kStateBytes + size_t(threads) * kThreadBytes) +
	    2 * uint64(size);
	BudgetReservation reserved;
	if (library > SIZE_MAX / 2 || !reserved.Take(budget, DecodeBudget::kFormat, size_t(library)))
		return B_NO_MEMORY;
	const size_t bitmap = size_t(width) * size_t(height) * 4;
	if (budget.Available(DecodeBudget::kBitmap) < bitmap)
		return B_NO_MEMORY;

	status_t status = StatusOf(avifDecoderNextImage(decoder));
	if (status != B_OK)
		return status;
	avifImage* image = decoder->image;
	// The coded frames must be what the container said, which is what was reserved.
	if (image->width != codedWidth || image->height != codedHeight || image->depth != depth ||
	    image->yuvFormat != format || (alpha && image->alphaPlane == nullptr) ||
	    image->yuvPlanes[0] == nullptr)
		return B_ILLEGAL_DATA;

	status = sink.Begin(width, height, alpha ? B_RGBA32 : B_RGB32);
	if (status != B_OK)
		return status;
	ColorProfile color;
	if (image->icc.size > 0)
		color.SetICC(image->icc.data, image->icc.size);
	else
		color.SetCodePoints(int(image->colorPrimaries), int(image->transferCharacteristics));
	// Deep samples go through the colour conversion at 16 bits.
	const bool wide = depth > 8 && color.UseWideInput(false);
	const bool upright = orientation == 1;
	BudgetArray<uint8> band;
	const size_t bandRow = size_t(crop.width) * (wide ? 8 : 4);
	if ((wide || !upright) &&
	    !band.Allocate(budget, DecodeBudget::kScratch, bandRow * size_t(kBand)))
		return B_NO_MEMORY;
	BudgetArray<uint32> out; // a band of the wide conversion's 8-bit pixels, when turned
	if (wide && !upright &&
	    !out.Allocate(budget, DecodeBudget::kScratch, size_t(crop.width) * size_t(kBand)))
		return B_NO_MEMORY;

	std::unique_ptr<avifImage, ImageDeleter> view(avifImageCreateEmpty());
	if (view == nullptr)
		return B_NO_MEMORY;
	Consumed consumed;
	consumed.image = image;
	consumed.shiftY = formatInfo.chromaShiftY;
	const int32 columns = int32(crop.width), rows = int32(crop.height);
	for (int32 y = 0; y < rows; y += kBand) {
		if (sink.Cancelled())
			return B_CANCELED;
		const int32 count = std::min(kBand, rows - y);
		const avifCropRect rect{crop.x, crop.y + uint32(y), crop.width, uint32(count)};
		if (avifImageSetViewRect(view.get(), image, &rect) != AVIF_RESULT_OK)
			return B_ILLEGAL_DATA;
		avifRGBImage rgb;
		avifRGBImageSetDefaults(&rgb, view.get());
		rgb.format = wide ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_BGRA;
		rgb.depth = wide ? 16 : 8;
		// Nearest chroma, so that a band converts as it would within the whole picture.
		rgb.chromaUpsampling = AVIF_CHROMA_UPSAMPLING_NEAREST;
		rgb.alphaPremultiplied = AVIF_FALSE;
		const bool direct = upright && !wide;
		rgb.pixels = direct ? sink.Row(y) : band.data();
		rgb.rowBytes = uint32(direct ? size_t(sink.BytesPerRow()) : bandRow);
		if (avifImageYUVToRGB(view.get(), &rgb) != AVIF_RESULT_OK)
			return B_ILLEGAL_DATA;
		if (direct) {
			color.ApplyRows(sink.Row(y), columns, count, size_t(sink.BytesPerRow()));
		} else {
			for (int32 i = 0; i < count; i++) {
				if (!wide) {
					color.Apply(band.data() + size_t(i) * bandRow, size_t(columns));
					continue;
				}
				uint8* target = upright
				                    ? sink.Row(y + i)
				                    : reinterpret_cast<uint8*>(out.data() + size_t(i) * columns);
				const auto* samples =
				    reinterpret_cast<const uint16*>(band.data() + size_t(i) * bandRow);
				for (int32 x = 0; x < columns; x++)
					target[size_t(x) * 4 + 3] =
					    uint8((uint32(samples[size_t(x) * 4 + 3]) * 255 + 32767) / 65535);
				color.ApplyWide(samples, size_t(columns), target);
			}
			if (!upright) {
				const uint32* pixels =
				    wide ? out.data() : reinterpret_cast<const uint32*>(band.data());
				PutOrientedRect(sink, orientation, columns, rows, 0, y, columns, count, pixels,
				                size_t(columns));
			}
		}
		consumed.Upto(int32(crop.y) + y + count);
	}
	return B_OK;
}

} // namespace avif_decoder
