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

#include "AnimationCache.h"
#include "ColorProfile.h"
#include "DecodeBudget.h"
#include "ImageTranslator.h"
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

// Pixels of pictures a frame of a sequence may cost beyond its own: the pictures decoded on the
// way from its key frame.
constexpr uint64 kFrameWork = uint64(1) << 27;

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

// A file parsed by libavif: its primary item, or its image sequence, and what it declares.
struct Parsed : AnimationCache::Kept {
	Reader reader;
	std::unique_ptr<avifDecoder, DecoderDeleter> decoder;
	size_t held = 0; // what the decoder was last reserved for

	bool Open(BPositionIO* source, off_t base, off_t size, avifDecoderSource from)
	{
		if (size <= 0 ||
		    avifCodecName(AVIF_CODEC_CHOICE_DAV1D, AVIF_CODEC_FLAG_CAN_DECODE) == nullptr)
			return false;
		Point(source, base, size);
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
		if (avifDecoderSetSource(decoder.get(), from) != AVIF_RESULT_OK)
			return false;
		avifDecoderSetIO(decoder.get(), &reader.io);
		return avifDecoderParse(decoder.get()) == AVIF_RESULT_OK;
	}
	// Reads from `source` from now on (a session's next decode passes its stream again).
	void Point(BPositionIO* source, off_t base, off_t size)
	{
		reader.source = source;
		reader.base = base;
		reader.size = uint64(size);
	}
	size_t Bytes() const override { return held + reader.capacity; }
};

// How the pictures libavif decodes become the bitmap.
struct Layout {
	uint32 codedWidth = 0, codedHeight = 0;
	uint32 depth = 0;
	avifPixelFormat format = AVIF_PIXEL_FORMAT_NONE;
	avifCropRect crop{};
	avifPixelFormatInfo formatInfo{};
	int32 orientation = 1;
	bool alpha = false;
	int32 width = 0, height = 0; // of the bitmap: the crop, turned
};

// The layout of what `decoder` (parsed) will decode; false when it is none this decoder takes.
bool Plan(const avifDecoder* decoder, Layout* layout)
{
	const avifImage* info = decoder->image;
	layout->codedWidth = info->width;
	layout->codedHeight = info->height;
	layout->depth = info->depth;
	layout->format = info->yuvFormat;
	layout->crop = {0, 0, layout->codedWidth, layout->codedHeight};
	if ((info->transformFlags & AVIF_TRANSFORM_CLAP) != 0) {
		avifDiagnostics diagnostics{};
		if (!avifCropRectConvertCleanApertureBox(&layout->crop, &info->clap, layout->codedWidth,
		                                         layout->codedHeight, layout->format, &diagnostics))
			return false;
	}
	// Bands of the crop are views of the planes, which start on whole chroma samples.
	avifGetPixelFormatInfo(layout->format, &layout->formatInfo);
	const avifCropRect& crop = layout->crop;
	if ((crop.x & uint32(layout->formatInfo.chromaShiftX)) != 0 ||
	    (crop.y & uint32(layout->formatInfo.chromaShiftY)) != 0)
		return false;
	layout->orientation = OrientationOf(info);
	const bool swap = OrientationSwapsAxes(layout->orientation);
	layout->alpha = decoder->alphaPresent != 0;
	if (layout->format == AVIF_PIXEL_FORMAT_NONE || layout->depth < 8 || layout->depth > 12 ||
	    crop.width == 0 || crop.height == 0 || crop.width > uint32(INT32_MAX) ||
	    crop.height > uint32(INT32_MAX))
		return false;
	layout->width = int32(swap ? crop.height : crop.width);
	layout->height = int32(swap ? crop.width : crop.height);
	return true;
}

// What libavif and dav1d take while they decode pictures of `layout` from a file of `size` bytes:
// libavif keeps the coded data and dav1d a copy; dav1d's picture, its state and its threads', and
// as much again for the alpha decoder's picture, stay until the rows are converted.
uint64 LibraryBytes(const Layout& layout, int32 threads, off_t size)
{
	const uint64 pixels = uint64(layout.codedWidth) * layout.codedHeight;
	const size_t decoders = layout.alpha ? 2 : 1;
	return uint64(PictureBytes(layout.codedWidth, layout.codedHeight, int(layout.depth),
	                           layout.format)) +
	       (layout.alpha ? PictureBytes(layout.codedWidth, layout.codedHeight, int(layout.depth),
	                                    AVIF_PIXEL_FORMAT_YUV400)
	                     : 0) +
	       decoders *
	           (pixels * kStateBytesPerPixel + kStateBytes + size_t(threads) * kThreadBytes) +
	       2 * uint64(size);
}

// The threads dav1d decodes pictures of `layout` on.
int32 ThreadsFor(const Layout& layout)
{
	return uint64(layout.codedWidth) * layout.codedHeight > kThreadedPixels ? Processors() : 1;
}

// Reserves in `budget` what the library takes (`library` bytes) and checks that the bitmap fits
// beside it.
status_t Reserve(DecodeBudget& budget, const Layout& layout, uint64 library,
                 BudgetReservation* reserved)
{
	if (library > SIZE_MAX / 2 || !reserved->Take(budget, DecodeBudget::kFormat, size_t(library)))
		return B_NO_MEMORY;
	const size_t bitmap = size_t(layout.width) * size_t(layout.height) * 4;
	if (budget.Available(DecodeBudget::kBitmap) < bitmap)
		return B_NO_MEMORY;
	return B_OK;
}

// Converts the picture `decoder` has just decoded, which must be of `layout`, into `sink`. With
// `giveBack`, the pages of the picture converted go back to the system on the way (never for a
// sequence: dav1d decodes the next frames from that picture).
status_t Convert(avifDecoder* decoder, const Layout& layout, BitmapSink& sink, bool giveBack)
{
	avifImage* image = decoder->image;
	// The coded frames must be what the container said, which is what was reserved.
	if (image->width != layout.codedWidth || image->height != layout.codedHeight ||
	    image->depth != layout.depth || image->yuvFormat != layout.format ||
	    (layout.alpha && image->alphaPlane == nullptr) || image->yuvPlanes[0] == nullptr)
		return B_ILLEGAL_DATA;

	DecodeBudget& budget = sink.Budget();
	const int32 width = layout.width, height = layout.height;
	const avifCropRect& crop = layout.crop;
	status_t status = sink.Begin(width, height, layout.alpha ? B_RGBA32 : B_RGB32);
	if (status != B_OK)
		return status;
	ColorProfile color;
	if (image->icc.size > 0)
		color.SetICC(image->icc.data, image->icc.size);
	else
		color.SetCodePoints(int(image->colorPrimaries), int(image->transferCharacteristics));
	// Deep samples go through the colour conversion at 16 bits.
	const bool wide = layout.depth > 8 && color.UseWideInput(false);
	const int32 orientation = layout.orientation;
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
	consumed.shiftY = layout.formatInfo.chromaShiftY;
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
		if (giveBack)
			consumed.Upto(int32(crop.y) + y + count);
	}
	return B_OK;
}

// An image sequence of fewer frames is no animation.
constexpr int kSequenceFrames = 2;

bool IsSequence(const avifDecoder* decoder)
{
	return decoder->imageCount >= kSequenceFrames;
}

} // namespace

bool HasAlpha(BPositionIO* source, off_t base, off_t size)
{
	Parsed parsed;
	return parsed.Open(source, base, size, AVIF_DECODER_SOURCE_PRIMARY_ITEM) &&
	       parsed.decoder->alphaPresent != 0;
}

status_t Decode(BPositionIO* source, off_t base, off_t size, int32 width, int32 height,
                bool declaredAlpha, BitmapSink& sink)
{
	Parsed parsed;
	if (!parsed.Open(source, base, size, AVIF_DECODER_SOURCE_PRIMARY_ITEM))
		return B_UNSUPPORTED;
	avifDecoder* decoder = parsed.decoder.get();
	// What libavif will decode, before it does: the transformed size must be what libheif
	// reported. An alpha item that libheif leaves out (it takes the alpha plane only when its
	// size is the transformed image's, where libavif transforms it with the colour) is used.
	Layout layout;
	if (!Plan(decoder, &layout) || layout.width != width || layout.height != height ||
	    (declaredAlpha && !layout.alpha))
		return B_UNSUPPORTED;
	const int32 threads = ThreadsFor(layout);
	decoder->maxThreads = threads;
	BudgetReservation reserved;
	status_t status =
	    Reserve(sink.Budget(), layout, LibraryBytes(layout, threads, size), &reserved);
	if (status != B_OK)
		return status;
	status = StatusOf(avifDecoderNextImage(decoder));
	if (status != B_OK)
		return status;
	return Convert(decoder, layout, sink, true);
}

bool ReadSequence(BPositionIO* source, off_t base, off_t size, Sequence* out)
{
	Parsed parsed;
	if (!parsed.Open(source, base, size, AVIF_DECODER_SOURCE_TRACKS) ||
	    !IsSequence(parsed.decoder.get()))
		return false;
	Layout layout;
	if (!Plan(parsed.decoder.get(), &layout))
		return false;
	out->width = layout.width;
	out->height = layout.height;
	out->alpha = layout.alpha;
	const avifDecoder* decoder = parsed.decoder.get();
	const avifImage* image = decoder->image;
	if (image->icc.size > 0) {
		out->profile = ColorProfile::Describe(image->icc.data, image->icc.size);
	} else {
		ColorProfile color;
		color.SetCodePoints(int(image->colorPrimaries), int(image->transferCharacteristics));
		out->profile = color.Name();
	}
	out->frames = std::min(decoder->imageCount, int(ImageTranslator::kCountedPages));
	out->delays.clear();
	const int32 counted = std::min(out->frames, int32(B_TRANSLATOR_MAX_DOCUMENT_COUNT));
	out->delays.reserve(size_t(counted));
	for (int32 i = 0; i < counted; i++) {
		avifImageTiming timing{};
		if (avifDecoderNthImageTiming(decoder, uint32(i), &timing) != AVIF_RESULT_OK ||
		    timing.timescale == 0)
			return false;
		const uint64 seconds = timing.durationInTimescales / timing.timescale;
		const uint64 rest = timing.durationInTimescales % timing.timescale;
		const uint64 ms =
		    seconds >= INT32_MAX / 1000
		        ? INT32_MAX
		        : seconds * 1000 + uint64((unsigned __int128)rest * 1000 / timing.timescale);
		out->delays.push_back(int32(std::min<uint64>(ms, INT32_MAX)));
	}
	return true;
}

status_t DecodeFrame(BPositionIO* source, off_t base, off_t size, int32 frame, BitmapSink& sink,
                     int32* frames)
{
	// In a session the decoder of the frame before is kept: the next frame is one more picture.
	std::unique_ptr<AnimationCache::Kept> kept = AnimationCache::TakeKept(B_AVIF_FORMAT);
	std::unique_ptr<Parsed> parsed(static_cast<Parsed*>(kept.release()));
	if (parsed != nullptr && (parsed->reader.size != uint64(size) ||
	                          parsed->decoder->imageIndex >= frame)) // a frame back: afresh
		parsed.reset();
	if (parsed != nullptr) {
		parsed->Point(source, base, size);
	} else {
		parsed = std::make_unique<Parsed>();
		if (!parsed->Open(source, base, size, AVIF_DECODER_SOURCE_TRACKS) ||
		    !IsSequence(parsed->decoder.get()))
			return B_UNSUPPORTED;
	}
	avifDecoder* decoder = parsed->decoder.get();
	Layout layout;
	if (!Plan(decoder, &layout))
		return B_UNSUPPORTED;
	*frames = std::min(decoder->imageCount, int(ImageTranslator::kCountedPages));
	if (frame < 0 || frame >= *frames)
		return B_BAD_VALUE;
	const int32 threads = ThreadsFor(layout);
	decoder->maxThreads = threads;
	DecodeBudget& budget = sink.Budget();
	BudgetReservation reserved;
	const uint64 library = LibraryBytes(layout, threads, size);
	status_t status = Reserve(budget, layout, library, &reserved);
	if (status != B_OK)
		return status;
	// Every picture decoded on the way from the last one (or from the key frame before the
	// frame) counts as work: a frame far from its key frame is refused, not decoded for long.
	const uint64 pixels = uint64(layout.codedWidth) * layout.codedHeight;
	budget.SetWorkLimit(pixels + kFrameWork);
	const int32 key = int32(avifDecoderNearestKeyframe(decoder, uint32(frame)));
	int32 from = decoder->imageIndex + 1; // -1 before the first picture
	if (key > from)
		from = key;
	if (!budget.Spend(uint64(frame - from + 1) * pixels))
		return B_DECODE_WORK_LIMIT;
	if (from == decoder->imageIndex + 1) {
		while (status == B_OK && decoder->imageIndex < frame) {
			if (sink.Cancelled())
				return B_CANCELED;
			status = StatusOf(avifDecoderNextImage(decoder));
		}
	} else {
		status = StatusOf(avifDecoderNthImage(decoder, uint32(frame)));
	}
	if (status != B_OK)
		return status;
	status = Convert(decoder, layout, sink, false);
	if (status == B_OK) {
		parsed->held = size_t(library);
		AnimationCache::Keep(B_AVIF_FORMAT, std::move(parsed));
	}
	return status;
}

} // namespace avif_decoder
