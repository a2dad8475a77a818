#include "WebPTranslator.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include "AnimationCache.h"
#include "Bitmap.h"
#include "CodecModule.h"
#include "ColorBands.h"
#include "ColorProfile.h"
#include "RosterAccess.h"
#include "TranslatorRoster.h"

namespace
{

bool HasSignature(BPositionIO* source)
{
	uint8 sig[12];
	if (source->ReadExactly(sig, sizeof(sig)) != B_OK)
		return false;
	source->Seek(-12, SEEK_CUR);
	return std::memcmp(sig, "RIFF", 4) == 0 && std::memcmp(sig + 8, "WEBP", 4) == 0;
}

// Frames composited by one decode may add up to this many decoded pixels beyond one canvas;
// paging forward through the cache costs one frame per page.
constexpr uint64 kFrameWork = uint64(1) << 27;

// Rows decoded above and below a band of a lossy frame, so that the band's pixels come out as in
// a whole-frame decode (the upsampling and filters look at neighbouring rows); bands start at
// even rows.
constexpr int32 kBandMargin = 2;

uint64 GetLE(const uint8* p, int bytes)
{
	uint64 v = 0;
	for (int i = 0; i < bytes; i++)
		v |= uint64(p[i]) << (8 * i);
	return v;
}

// Chunks looked at while counting the frames of an animation: enough for every frame up to the
// page cap with a few chunks of other kinds between them.
constexpr int32 kMaxCountedChunks = 4 * ImageTranslator::kCountedPages;

// Where a decode reads the frames of an animation from: the file's first frame, or the frame a
// session's canvas of an earlier page is ready for (AnimationCache::Resume), whose canvas is
// `key`'s.
struct From {
	int32 frame = 0;
	const AnimationCache::Resume* resume = nullptr; // null: the first frame
	AnimationCache::Key key;
};

// What a walk over the chunk headers tells, without reading any chunk's contents.
struct Layout {
	uint64 total = 0;      // the file's length, as its RIFF size gives it
	bool animated = false; // a VP8X header with the animation flag
	int32 frames = 0;      // ANMF chunks, counted up to ImageTranslator::kCountedPages
	uint64 end = 0;        // bytes from the file's start to the end of the frame wanted
	uint64 firstFrame = 0; // where the first ANMF chunk begins
	// When set, gets the duration of every frame counted (milliseconds, from its ANMF header).
	std::vector<int32>* durations = nullptr;
};

// Walks the chunks of the file at `start`, whose RIFF size makes it `total` bytes long; `frame`
// (0-based) is the frame whose end is wanted. A walk from the first chunk stops once the frames
// are counted to the cap (or kMaxCountedChunks chunks are seen), so it costs the same for a file
// of ten thousand frames as for one of a million; a walk from a resume point begins at that
// frame's chunk and stops at the end of the frame wanted.
status_t WalkChunks(BPositionIO* source, off_t start, uint64 total, int32 frame, const From& from,
                    Layout* layout)
{
	uint64 position = 12;
	int32 chunk = 0;
	if (from.resume != nullptr) {
		position = uint64(from.resume->next);
		layout->animated = true;
		layout->frames = from.frame;
		layout->firstFrame = uint64(from.resume->frames);
		chunk = 1;
	}
	for (; position + 8 <= total && chunk < kMaxCountedChunks; chunk++) {
		// An ANMF chunk's header is followed by the 16 bytes of its frame header, where the
		// duration is; they are read along when durations are wanted.
		uint8 header[24] = {};
		const size_t wanted =
		    layout->durations != nullptr ? size_t(std::min<uint64>(24, total - position)) : 8;
		if (source->ReadAt(start + off_t(position), header, wanted) != ssize_t(wanted))
			return B_ILLEGAL_DATA;
		const uint64 size = GetLE(header + 4, 4);
		const uint64 next = position + 8 + size + (size & 1);
		if (next > total + (size & 1))
			return B_ILLEGAL_DATA;
		if (chunk == 0) {
			uint8 flags = 0;
			layout->animated = std::memcmp(header, "VP8X", 4) == 0 && size >= 10 &&
			                   source->ReadAt(start + off_t(position) + 8, &flags, 1) == 1 &&
			                   (flags & ANIMATION_FLAG) != 0;
			if (!layout->animated)
				return B_OK;
		} else if (std::memcmp(header, "ANMF", 4) == 0) {
			if (layout->frames == 0)
				layout->firstFrame = position;
			if (layout->durations != nullptr)
				layout->durations->push_back(size >= 16 ? int32(GetLE(header + 20, 3)) : 0);
			if (layout->frames++ == frame) {
				layout->end = std::min(next, total);
				if (from.resume != nullptr)
					break;
			}
			if (layout->frames == ImageTranslator::kCountedPages)
				break;
		}
		position = next;
	}
	return B_OK;
}

// WebP is decoded from memory: the file is read as far as the RIFF size says, within the decode
// limit, except that an animation is read only up to the end of frame `frame` (0-based), which
// is all that page needs; `layout` tells which. From a resume point, only the chunks before the
// first frame and the frames from the resume point on are read, one after the other, as if the
// file held no others. With a budget, the bytes are reserved in it first.
status_t ReadAll(BPositionIO* source, int32 frame, const From& from, std::vector<uint8>* data,
                 Layout* layout, BudgetReservation* reservation = nullptr,
                 DecodeBudget* budget = nullptr)
{
	uint8 header[12];
	if (source->ReadExactly(header, sizeof(header)) != B_OK)
		return B_ILLEGAL_DATA;
	const uint64 riffSize = GetLE(header + 4, 4);
	const uint64 total = riffSize + 8;
	const off_t start = source->Position() - off_t(sizeof(header));
	// Never allocate for more than the stream holds: a short file is truncated.
	off_t size = 0;
	if (riffSize < 4 || (source->GetSize(&size) == B_OK && uint64(size - start) < total))
		return B_ILLEGAL_DATA;
	layout->total = total;
	status_t status = WalkChunks(source, start, total, frame, from, layout);
	if (status != B_OK)
		return status;
	uint64 length = total;
	uint64 head = total; // bytes read from the file's start; the rest from the resume point
	if (layout->animated) {
		if (layout->frames <= frame)
			return layout->frames < 1 ? B_ILLEGAL_DATA : B_BAD_INDEX;
		length = head = layout->end;
		if (from.resume != nullptr) {
			head = layout->firstFrame;
			const uint64 next = uint64(from.resume->next);
			if (head < sizeof(header) || head > next || next > layout->end)
				return B_ILLEGAL_DATA;
			length = head + (layout->end - next);
		}
	}
	if (length > kit::RosterAccess::DecodeLimit())
		return B_ILLEGAL_DATA;
	if (budget != nullptr && !reservation->Take(*budget, DecodeBudget::kFormat, size_t(length)))
		return B_NO_MEMORY;
	data->resize(size_t(length));
	std::memcpy(data->data(), header, sizeof(header));
	if (source->ReadExactly(data->data() + sizeof(header), size_t(head) - sizeof(header)) != B_OK)
		return B_ILLEGAL_DATA; // truncated
	if (length > head && source->ReadAt(start + from.resume->next, data->data() + head,
	                                    size_t(length - head)) != ssize_t(length - head))
		return B_ILLEGAL_DATA;
	// What was read is a whole file of its own: its RIFF size ends it after the frame wanted.
	const uint32 read = uint32(length - 8);
	for (int i = 0; i < 4; i++)
		(*data)[size_t(4 + i)] = uint8(read >> (8 * i));
	return B_OK;
}

// The key of the canvas composited from the first `length` bytes of the file read into `data`
// (whose RIFF size ReadAll changed; the file's own, from `total`, is the one digested). In a
// session, whose stream is one, no digest is made.
AnimationCache::Key CacheKey(const std::vector<uint8>& data, uint64 total, size_t length,
                             int32 width, int32 height)
{
	AnimationCache::Key key;
	key.format = B_WEBP_FORMAT;
	key.width = width;
	key.height = height;
	if (!AnimationCache::Digests())
		return key;
	uint8 riff[4];
	for (int i = 0; i < 4; i++)
		riff[i] = uint8((total - 8) >> (8 * i));
	AnimationCache::Digest digest;
	digest.Add(data.data(), 4);
	digest.Add(riff, 4);
	digest.Add(data.data() + 8, length - 8);
	key.digest = digest.Result();
	key.length = length;
	return key;
}

struct DemuxCloser {
	void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};

// The memory libwebp takes by itself to decode a `width` x `height` bitstream: a lossless image
// is decoded whole (4 bytes a pixel) before its rows come out, a lossy one keeps its alpha plane
// whole; the rest grows with the width only and fits the budget's working memory.
size_t LibraryMemory(const WebPBitstreamFeatures& features)
{
	const size_t pixels = size_t(features.width) * size_t(features.height);
	if (features.format == 2)
		return pixels * 4;
	return features.has_alpha ? pixels : 0;
}

// Decodes rows [top, top + rows) of a `features.width`-wide bitstream into `out` (rows `stride`
// bytes apart), through libwebp's cropping when that is not the whole image.
status_t DecodeRows(const uint8* data, size_t size, const WebPBitstreamFeatures& features,
                    int32 top, int32 rows, uint8* out, size_t stride, DecodeBudget& budget)
{
	BudgetReservation library;
	if (!library.Take(budget, DecodeBudget::kFormat, LibraryMemory(features)))
		return B_NO_MEMORY;
	if (!budget.Spend(uint64(features.width) * uint64(top + rows)))
		return B_DECODE_WORK_LIMIT;
	WebPDecoderConfig config;
	if (!WebPInitDecoderConfig(&config))
		return B_ERROR;
	if (top != 0 || rows != features.height) {
		config.options.use_cropping = 1;
		config.options.crop_left = 0;
		config.options.crop_top = top;
		config.options.crop_width = features.width;
		config.options.crop_height = rows;
	}
	config.output.colorspace = MODE_BGRA;
	config.output.is_external_memory = 1;
	config.output.u.RGBA.rgba = out;
	config.output.u.RGBA.stride = int(stride);
	config.output.u.RGBA.size = stride * size_t(rows);
	const VP8StatusCode result = WebPDecode(data, size, &config);
	WebPFreeDecBuffer(&config.output);
	return result == VP8_STATUS_OK ? B_OK : B_ILLEGAL_DATA;
}

// libwebp's animation decoder's blending of unpremultiplied colours, so that frames come out as
// that decoder (and every viewer built on it) shows them.
inline uint8 BlendChannel(uint32 src, uint8 srcA, uint32 dst, uint8 dstA, uint32 scale, int shift)
{
	const uint32 s = (src >> shift) & 0xff;
	const uint32 d = (dst >> shift) & 0xff;
	return uint8(((s * srcA + d * dstA) * scale) >> 24);
}

inline uint32 BlendPixel(uint32 src, uint32 dst)
{
	const uint8 srcA = uint8(src >> 24);
	if (srcA == 0)
		return dst;
	const uint8 dstA = uint8(dst >> 24);
	const uint8 dstFactor = uint8((dstA * (256 - srcA)) >> 8);
	const uint8 blendA = uint8(srcA + dstFactor);
	const uint32 scale = (1u << 24) / blendA;
	return uint32(BlendChannel(src, srcA, dst, dstFactor, scale, 0)) |
	       (uint32(BlendChannel(src, srcA, dst, dstFactor, scale, 8)) << 8) |
	       (uint32(BlendChannel(src, srcA, dst, dstFactor, scale, 16)) << 16) |
	       (uint32(blendA) << 24);
}

// The ICC profile of the ICCP chunk, when the file has one: into `color`, or only its
// description when `color` is null.
std::string ReadProfile(WebPDemuxer* demux, ColorProfile* color)
{
	if ((WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) == 0)
		return {};
	WebPChunkIterator chunk;
	if (!WebPDemuxGetChunk(demux, "ICCP", 1, &chunk))
		return {};
	std::string name;
	if (color != nullptr) {
		color->SetICC(chunk.chunk.bytes, chunk.chunk.size);
		name = color->Name();
	} else {
		name = ColorProfile::Describe(chunk.chunk.bytes, chunk.chunk.size);
	}
	WebPDemuxReleaseChunkIterator(&chunk);
	return name;
}

// One frame as the demuxer describes it.
struct Frame {
	int32 x = 0, y = 0, width = 0, height = 0;
	bool alpha = false;
	bool blend = false;
	bool disposeToBackground = false;
	const uint8* data = nullptr;
	size_t size = 0;
};

// What the demuxer keeps of a frame, and our description of it: reserved for every frame read.
constexpr size_t kFrameRecordBytes = 256;

// Every frame of the demuxer, in one pass (finding one frame by number walks the demuxer's list
// from the start); false when a frame is incomplete.
bool GetFrames(WebPDemuxer* demux, std::vector<Frame>* frames)
{
	WebPIterator iter;
	if (!WebPDemuxGetFrame(demux, 1, &iter))
		return false;
	bool complete = true;
	do {
		Frame frame;
		frame.x = iter.x_offset;
		frame.y = iter.y_offset;
		frame.width = iter.width;
		frame.height = iter.height;
		frame.alpha = iter.has_alpha != 0;
		frame.blend = iter.blend_method == WEBP_MUX_BLEND;
		frame.disposeToBackground = iter.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND;
		frame.data = iter.fragment.bytes;
		frame.size = iter.fragment.size;
		complete = complete && iter.complete != 0;
		frames->push_back(frame);
	} while (WebPDemuxNextFrame(&iter));
	WebPDemuxReleaseIterator(&iter);
	return complete;
}

// Composites the frames of an animation the way libwebp's animation decoder does, straight into
// the sink: its two canvases of its own would triple the memory of a large canvas.
class Compositor
{
public:
	// `frames` are the animation's frames from `first` on; `before`, when `first` is not the
	// first frame, is the one before them.
	Compositor(const std::vector<Frame>& frames, int32 first, const Frame& before, BitmapSink& sink)
	    : fFrames(frames), fFirst(first), fBefore(before), fSink(sink)
	{
	}

	// Frame `index`, from `first` - 1 on.
	const Frame& At(int32 index) const
	{
		return index < fFirst ? fBefore : fFrames[size_t(index - fFirst)];
	}

	// Whether frame `index` is drawn on a cleared canvas, whatever came before (libwebp's rule).
	bool IsKeyFrame(int32 index, const Frame& f, const Frame& previous, bool previousWasKey) const
	{
		if (index == 0)
			return true;
		if ((!f.alpha || !f.blend) && Covers(f))
			return true;
		return previous.disposeToBackground && (Covers(previous) || previousWasKey);
	}

	// Draws frames `start` to `target` (0-based, from `first` on); the sink holds the canvas
	// ready for `start`, cleared when `start` is a key frame. `keys` tells which frames from
	// `first` on are key frames.
	status_t Run(int32 start, int32 target, const std::vector<bool>& keys,
	             const AnimationCache::Key* cacheKey)
	{
		Frame previous;
		bool hasPrevious = start > 0;
		if (hasPrevious)
			previous = At(start - 1);
		for (int32 i = start; i <= target; i++) {
			if (fSink.Cancelled())
				return B_CANCELED;
			const Frame& f = At(i);
			const bool key = keys[size_t(i - fFirst)];
			if (i > start) {
				if (key)
					Clear(0, 0, fSink.Width(), fSink.Height());
				else if (previous.disposeToBackground)
					Clear(previous.x, previous.y, previous.width, previous.height);
			}
			const bool blend = !key && f.blend && f.alpha;
			const status_t status =
			    Draw(f, blend, hasPrevious && previous.disposeToBackground ? &previous : nullptr);
			if (status != B_OK)
				return status;
			previous = f;
			hasPrevious = true;
		}
		if (cacheKey != nullptr)
			AnimationCache::Store(*cacheKey, target + 1, fSink.Bits(), size_t(fSink.BytesPerRow()),
			                      fSink.Budget(), previous.disposeToBackground, previous.x,
			                      previous.y, previous.width, previous.height);
		return B_OK;
	}

private:
	bool Covers(const Frame& f) const
	{
		return f.width == fSink.Width() && f.height == fSink.Height();
	}

	void Clear(int32 x, int32 y, int32 width, int32 height)
	{
		for (int32 row = y; row < y + height; row++)
			std::memset(fSink.Row(row) + size_t(x) * 4, 0, size_t(width) * 4);
	}

	// Decodes frame `f` onto the canvas, blended over it when `blend` is set, except inside
	// the rectangle of the frame before when that was `disposed` to the background (where
	// libwebp keeps the frame's pixels as they are).
	status_t Draw(const Frame& f, bool blend, const Frame* disposed)
	{
		if (f.x < 0 || f.y < 0 || f.width <= 0 || f.height <= 0 ||
		    int64(f.x) + f.width > fSink.Width() || int64(f.y) + f.height > fSink.Height())
			return B_ILLEGAL_DATA;
		WebPBitstreamFeatures features;
		if (WebPGetFeatures(f.data, f.size, &features) != VP8_STATUS_OK ||
		    features.width != f.width || features.height != f.height)
			return B_ILLEGAL_DATA;
		uint8* origin = fSink.Row(f.y) + size_t(f.x) * 4;
		const size_t stride = size_t(fSink.BytesPerRow());
		DecodeBudget& budget = fSink.Budget();
		if (!blend)
			return DecodeRows(f.data, f.size, features, 0, f.height, origin, stride, budget);

		// Blended frames go through a buffer of their own, in bands when the whole frame would
		// pass the scratch the budget allows.
		const size_t rowBytes = size_t(f.width) * 4;
		const size_t library = LibraryMemory(features);
		const size_t total = budget.Available(DecodeBudget::kFormat);
		const size_t rowsAvailable = std::min(budget.Available(DecodeBudget::kScratch),
		                                      total > library ? total - library : 0) /
		                             rowBytes;
		int32 band = f.height;
		if (rowsAvailable < size_t(f.height)) {
			if (rowsAvailable < 2 * kBandMargin + 2)
				return B_NO_MEMORY;
			band = int32(rowsAvailable - 2 * kBandMargin) & ~1;
		}
		const int32 bufferRows = band == f.height ? f.height : band + 2 * kBandMargin;
		BudgetArray<uint8> buffer(budget, DecodeBudget::kScratch, rowBytes * size_t(bufferRows));
		if (buffer.data() == nullptr)
			return B_NO_MEMORY;
		for (int32 top = 0; top < f.height; top += band) {
			const int32 rows = std::min(band, f.height - top);
			const int32 cropTop = band == f.height ? 0 : std::max(0, top - kBandMargin);
			const int32 cropRows =
			    band == f.height ? rows : std::min(f.height, top + rows + kBandMargin) - cropTop;
			status_t status = DecodeRows(f.data, f.size, features, cropTop, cropRows, buffer.data(),
			                             rowBytes, budget);
			if (status != B_OK)
				return status;
			for (int32 r = 0; r < rows; r++) {
				const uint8* in = buffer.data() + size_t(top - cropTop + r) * rowBytes;
				uint8* out = origin + size_t(top + r) * stride;
				// Frame columns [keep0, keep1) lie in the disposed rectangle.
				int32 keep0 = 0, keep1 = 0;
				const int32 y = f.y + top + r;
				if (disposed != nullptr && y >= disposed->y && y < disposed->y + disposed->height) {
					keep0 = std::clamp(disposed->x - f.x, 0, f.width);
					keep1 = std::clamp(disposed->x + disposed->width - f.x, 0, f.width);
				}
				for (int32 x = 0; x < f.width; x++) {
					uint32 src, dst;
					std::memcpy(&src, in + size_t(x) * 4, 4);
					if ((src >> 24) == 0xff || (x >= keep0 && x < keep1)) {
						std::memcpy(out + size_t(x) * 4, &src, 4);
						continue;
					}
					std::memcpy(&dst, out + size_t(x) * 4, 4);
					const uint32 result = BlendPixel(src, dst);
					std::memcpy(out + size_t(x) * 4, &result, 4);
				}
			}
		}
		return B_OK;
	}

	const std::vector<Frame>& fFrames;
	int32 fFirst;
	Frame fBefore;
	BitmapSink& fSink;
};

} // namespace

WebPTranslator::WebPTranslator() : ImageTranslator(InfoOf(Codec::kWebP)) {}

status_t WebPTranslator::Probe(BPositionIO* source, int32 page, ImageProbe* probe) const
{
	if (!HasSignature(source))
		return B_NO_TRANSLATOR;
	// The headers are at the front, up to the first frame; the demuxer reads them without
	// decoding, the walk over the chunks counts the frames and reads their durations.
	std::vector<uint8> data;
	Layout layout;
	std::vector<int32> durations;
	layout.durations = &durations;
	status_t status = ReadAll(source, 0, From(), &data, &layout);
	if (status != B_OK)
		return status;
	WebPData webp{data.data(), data.size()};
	std::unique_ptr<WebPDemuxer, DemuxCloser> demux(WebPDemux(&webp));
	if (demux == nullptr)
		return B_ILLEGAL_DATA;
	const uint32 flags = WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS);
	const int32 frames =
	    layout.animated ? layout.frames : int32(WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT));
	probe->width = int32(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
	probe->height = int32(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
	probe->pageCount = frames;
	if (frames < 1)
		return B_ILLEGAL_DATA;
	if (page > frames)
		return B_BAD_INDEX;
	WebPBitstreamFeatures features;
	if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK)
		return B_ILLEGAL_DATA;
	probe->hasAlpha = features.has_alpha || (flags & ALPHA_FLAG) != 0;
	probe->profile = ReadProfile(demux.get(), nullptr);
	if (layout.animated) {
		// The ANIM chunk's count is of plays, 0 for ever.
		probe->frameDelays = std::move(durations);
		probe->loopCount = int32(WebPDemuxGetI(demux.get(), WEBP_FF_LOOP_COUNT));
	}
	return B_OK;
}

namespace
{

// Decodes page `page` of the file at the stream's position, reading an animation's frames from
// `from`.
status_t DecodePage(BPositionIO* source, int32 page, const From& from, BitmapSink& sink,
                    int32* pageCount)
{
	// A resume point is of a file of the stream's size.
	off_t size = -1;
	if (source->GetSize(&size) != B_OK)
		size = -1;
	if (from.resume != nullptr && from.resume->size != int64(size))
		return B_ILLEGAL_DATA;
	std::vector<uint8> data;
	BudgetReservation file;
	Layout layout;
	status_t status = ReadAll(source, page - 1, from, &data, &layout, &file, &sink.Budget());
	if (status != B_OK)
		return status == B_BAD_INDEX ? B_BAD_VALUE : status;
	WebPBitstreamFeatures features;
	if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK)
		return B_ILLEGAL_DATA;
	const bool alpha = features.has_alpha != 0;
	WebPData webp{data.data(), data.size()};
	std::unique_ptr<WebPDemuxer, DemuxCloser> demux(WebPDemux(&webp));
	if (demux == nullptr)
		return B_ILLEGAL_DATA;
	// libwebp decodes a frame whole; its colours are converted after it, in place.
	ColorProfile color;
	ReadProfile(demux.get(), &color);

	if (!features.has_animation) {
		*pageCount = 1;
		if (page > 1 || from.resume != nullptr)
			return page > 1 ? B_BAD_VALUE : B_ILLEGAL_DATA;
		status = sink.Begin(features.width, features.height, alpha ? B_RGBA32 : B_RGB32);
		if (status != B_OK)
			return status;
		// Decoded straight into the bitmap's memory.
		status = DecodeRows(data.data(), data.size(), features, 0, features.height, sink.Bits(),
		                    size_t(sink.BytesPerRow()), sink.Budget());
		if (status == B_OK)
			ColorBands::Convert(color, sink.Bits(), sink.Width(), sink.Height(),
			                    size_t(sink.BytesPerRow()));
		return status;
	}

	const uint32 width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
	const uint32 height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
	const int32 target = page - 1;
	const int32 held = page - from.frame; // the frames read, from `from` to the page's
	// The demuxer holds the frames up to the page, and must agree with the walk about them; a
	// resume point is of a canvas of this size.
	if (!layout.animated || int32(WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT)) != held ||
	    (from.resume != nullptr &&
	     (int64(width) != from.key.width || int64(height) != from.key.height)))
		return B_ILLEGAL_DATA;
	*pageCount = from.resume != nullptr ? from.resume->pageCount : layout.frames;
	// The canvas size is checked against the decode limit before it is allocated.
	if (!BitmapSink::Fits(width, height, B_RGBA32))
		return B_NO_MEMORY;
	status = sink.Begin(int32(width), int32(height), alpha ? B_RGBA32 : B_RGB32);
	if (status != B_OK)
		return status;
	sink.Budget().SetWorkLimit(uint64(width) * uint64(height) + kFrameWork);

	BudgetReservation records;
	if (!records.Take(sink.Budget(), DecodeBudget::kScratch, size_t(held) * kFrameRecordBytes))
		return B_NO_MEMORY;
	std::vector<Frame> frames;
	frames.reserve(size_t(held));
	if (!GetFrames(demux.get(), &frames) || int32(frames.size()) != held)
		return B_ILLEGAL_DATA;

	// Compositing starts at the last key frame up to the page, or where a cached canvas left
	// off; -1 when the frames read hold no key frame (a session's canvas is then the start).
	Frame before;
	bool beforeWasKey = false;
	if (from.resume != nullptr) {
		before.x = from.resume->x;
		before.y = from.resume->y;
		before.width = from.resume->width;
		before.height = from.resume->height;
		before.disposeToBackground = from.resume->disposed;
		beforeWasKey = from.resume->key;
	}
	Compositor compositor(frames, from.frame, before, sink);
	std::vector<bool> keys(static_cast<size_t>(held));
	int32 start = -1;
	for (int32 i = from.frame; i <= target; i++) {
		const size_t k = size_t(i - from.frame);
		keys[k] = compositor.IsKeyFrame(i, compositor.At(i), i > 0 ? compositor.At(i - 1) : Frame(),
		                                k > 0 ? bool(keys[k - 1]) : beforeWasKey);
		if (keys[k])
			start = i;
	}
	// The canvas ready for the next page depends on the bytes read, up to this page's frame; a
	// kept canvas serves when the bytes it depends on are the first ones read here. A session's
	// canvas serves when compositing cannot start later on a cleared canvas.
	AnimationCache::Key key;
	const bool cached = AnimationCache::Keeps(int32(width), int32(height));
	if (cached) {
		key = CacheKey(data, layout.total, data.size(), int32(width), int32(height));
		int32 restored = -1;
		if (!AnimationCache::Digests()) {
			restored = AnimationCache::Restore(key, start < from.frame ? from.frame - 1 : start,
			                                   target, sink.Bits(), size_t(sink.BytesPerRow()));
		} else if (const size_t kept = AnimationCache::KeptLength(key);
		           kept > 0 && kept <= data.size()) {
			restored = AnimationCache::Restore(
			    CacheKey(data, layout.total, kept, int32(width), int32(height)), start, target,
			    sink.Bits(), size_t(sink.BytesPerRow()));
		}
		// Every frame after the last key frame is drawn over what came before, so a restored
		// canvas is never cleared.
		if (restored >= 0)
			start = restored;
	}
	if (start < from.frame)
		return B_ILLEGAL_DATA; // no key frame and no canvas to start from
	status = compositor.Run(start, target, keys, cached ? &key : nullptr);
	if (status != B_OK)
		return status;
	if (cached) {
		const Frame& last = compositor.At(target);
		AnimationCache::Resume resume;
		resume.frames = int64(layout.firstFrame);
		resume.size = int64(size);
		resume.pageCount = *pageCount;
		if (from.resume == nullptr) {
			resume.next = resume.frames;
			AnimationCache::SetFirst(key, resume);
		}
		resume.next = int64(layout.end);
		resume.x = last.x;
		resume.y = last.y;
		resume.width = last.width;
		resume.height = last.height;
		resume.disposed = last.disposeToBackground;
		resume.key = keys[size_t(target - from.frame)];
		AnimationCache::SetResume(key, target + 1, resume);
	}
	if (!alpha)
		sink.MakeOpaque();
	// Frames are composited in the file's colours (as cached); the page shown is converted.
	ColorBands::Convert(color, sink.Bits(), sink.Width(), sink.Height(),
	                    size_t(sink.BytesPerRow()));
	return B_OK;
}

} // namespace

status_t WebPTranslator::Decode(BPositionIO* source, int32 page, BitmapSink& sink,
                                int32* pageCount) const
{
	if (!HasSignature(source))
		return B_NO_TRANSLATOR;
	const off_t start = source->Position();
	// In a session, the canvas of an earlier page spares reading the frames before it. A resume
	// point at odds with the file (found before any pixel memory is taken) is forgotten, and the
	// page read from the file's start.
	From resumed;
	AnimationCache::Resume resume;
	resumed.frame = AnimationCache::Resumable(B_WEBP_FORMAT, page - 1, &resumed.key, &resume);
	if (resumed.frame >= 0) {
		resumed.resume = &resume;
		const status_t status = DecodePage(source, page, resumed, sink, pageCount);
		if (status == B_OK || sink.Bitmap() != nullptr || status == B_CANCELED)
			return status;
		AnimationCache::Forget();
		if (source->Seek(start, SEEK_SET) != start)
			return B_IO_ERROR;
	}
	return DecodePage(source, page, From(), sink, pageCount);
}

status_t WebPTranslator::Encode(const BBitmap& bitmap, BPositionIO* destination) const
{
	if (bitmap.Width() > WEBP_MAX_DIMENSION || bitmap.Height() > WEBP_MAX_DIMENSION)
		return B_BAD_VALUE;
	WebPConfig config;
	if (!WebPConfigInit(&config))
		return B_ERROR;
	config.lossless = 1;
	config.exact = 1;
	config.method = 4;
	config.quality = 75;
	WebPPicture picture;
	if (!WebPPictureInit(&picture))
		return B_ERROR;
	picture.use_argb = 1;
	picture.width = bitmap.Width();
	picture.height = bitmap.Height();
	const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
	const bool alpha = bitmap.ColorSpace() == B_RGBA32;
	const int ok = alpha ? WebPPictureImportBGRA(&picture, bits, bitmap.BytesPerRow())
	                     : WebPPictureImportBGRX(&picture, bits, bitmap.BytesPerRow());
	if (!ok) {
		WebPPictureFree(&picture);
		return B_NO_MEMORY;
	}
	WebPMemoryWriter writer;
	WebPMemoryWriterInit(&writer);
	picture.writer = WebPMemoryWrite;
	picture.custom_ptr = &writer;
	const int encoded = WebPEncode(&config, &picture);
	WebPPictureFree(&picture);
	status_t status = B_ERROR;
	if (encoded)
		status = destination->WriteExactly(writer.mem, writer.size);
	WebPMemoryWriterClear(&writer);
	return status;
}
