#include "GIFTranslator.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "AnimationCache.h"
#include "Bitmap.h"
#include "CodecModule.h"

namespace
{

// Frames composited by one decode may add up to this many pixels beyond one canvas (about a
// second of decoding); paging forward through the cache costs one frame per page.
constexpr uint64 kFrameWork = uint64(1) << 26;

// What giflib reads through: the file at `start` in the stream, read ahead in blocks (giflib asks
// for a byte or a sub-block of at most 255 bytes at a time, a call to the stream each), and the
// digest of every byte giflib takes when the canvas is kept in the animation cache.
class Input
{
public:
	Input(BPositionIO* io, off_t start) : fIO(io), fStart(start) {}

	AnimationCache::Digest* digest = nullptr;

	// Reading goes on at `offset` from the file's first byte.
	void Seek(int64 offset)
	{
		fNext = offset;
		fAt = fEnd = 0;
	}
	// Where the next byte giflib takes is, from the file's first byte.
	int64 Offset() const { return fNext - int64(fEnd - fAt); }
	// Leaves the stream after the bytes giflib took.
	void Settle() const { fIO->Seek(fStart + off_t(Offset()), SEEK_SET); }

	size_t Read(uint8* out, size_t length)
	{
		size_t done = 0;
		while (done < length) {
			if (fAt == fEnd) {
				if (fBuffer.empty())
					fBuffer.resize(kBlock);
				const ssize_t n = fIO->ReadAt(fStart + off_t(fNext), fBuffer.data(), kBlock);
				if (n <= 0)
					break;
				fAt = 0;
				fEnd = size_t(n);
				fNext += n;
			}
			const size_t take = std::min(length - done, fEnd - fAt);
			std::memcpy(out + done, fBuffer.data() + fAt, take);
			fAt += take;
			done += take;
		}
		if (done > 0 && digest != nullptr)
			digest->Add(out, done);
		return done;
	}

private:
	static constexpr size_t kBlock = size_t(16) << 10;

	BPositionIO* fIO;
	off_t fStart;
	std::vector<uint8> fBuffer;
	size_t fAt = 0, fEnd = 0;
	int64 fNext = 0; // the offset of the byte after fBuffer[fEnd - 1]
};

int InputFn(GifFileType* gif, GifByteType* buffer, int length)
{
	auto* input = static_cast<Input*>(gif->UserData);
	return length > 0 ? int(input->Read(buffer, size_t(length))) : 0;
}

// Where giflib writes, and why writing failed.
struct Output {
	BPositionIO* io;
	status_t failure = B_OK;
};

int OutputFn(GifFileType* gif, const GifByteType* buffer, int length)
{
	auto* out = static_cast<Output*>(gif->UserData);
	size_t done = 0;
	const status_t status = out->io->WriteExactly(buffer, size_t(length), &done);
	if (status != B_OK && out->failure == B_OK)
		out->failure = status;
	return int(done);
}

struct GifCloser {
	void operator()(GifFileType* gif) const
	{
		int error = 0;
		DGifCloseFile(gif, &error);
	}
};
using GifReader = std::unique_ptr<GifFileType, GifCloser>;

struct Frame {
	int left = 0, top = 0, width = 0, height = 0;
	int transparent = NO_TRANSPARENT_COLOR;
	int disposal = DISPOSAL_UNSPECIFIED;
	int32 delay = 0;     // milliseconds, from the graphics control block (0 without one)
	bool opaque = false; // every pixel of the frame is painted (a palette and no transparency)
};

bool HasSignature(BPositionIO* source)
{
	uint8 sig[6];
	if (source->ReadExactly(sig, sizeof(sig)) != B_OK)
		return false;
	source->Seek(-6, SEEK_CUR);
	return std::memcmp(sig, "GIF87a", 6) == 0 || std::memcmp(sig, "GIF89a", 6) == 0;
}

GifReader Open(Input* input)
{
	int error = 0;
	return GifReader(DGifOpen(input, InputFn, &error));
}

// Whether an application extension's first block names the looping extension (Netscape's, or
// the same under another name that some encoders write).
bool IsLoopExtension(const GifByteType* block)
{
	return block != nullptr && block[0] == 11 &&
	       (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 ||
	        std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0);
}

// Reads the extension blocks of one record; a graphics control block updates *pending, a
// looping extension *repetitions (how many times the animation repeats after its first play,
// 0 for ever).
bool ReadExtension(GifFileType* gif, GraphicsControlBlock* pending, bool* hasPending,
                   int32* repetitions)
{
	int code = 0;
	GifByteType* block = nullptr;
	if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
		return false;
	if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
		if (DGifExtensionToGCB(block[0], block + 1, pending) == GIF_OK)
			*hasPending = true;
	}
	const bool loop = code == APPLICATION_EXT_FUNC_CODE && IsLoopExtension(block);
	while (block != nullptr) {
		if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
			return false;
		// The looping sub-block: its id 1, then the count, least significant byte first.
		if (loop && block != nullptr && block[0] >= 3 && block[1] == 1)
			*repetitions = int32(block[2]) | (int32(block[3]) << 8);
	}
	return true;
}

bool FrameIsSane(const GifFileType* gif, const Frame& f)
{
	// Frames larger than the canvas would only cost decoding time for pixels never shown.
	return f.width > 0 && f.height > 0 &&
	       int64(f.width) * f.height <= int64(gif->SWidth) * gif->SHeight;
}

// Walks the records of a GIF one frame at a time, without keeping the frames: giflib's own list
// of frame descriptions (which it grows by one for every frame it reads) is emptied after each.
class FrameReader
{
public:
	// Reads the file from its first byte.
	explicit FrameReader(Input* input) : fInput(input), fGif((input->Seek(0), Open(input))) {}

	GifFileType* Gif() const { return fGif.get(); }

	// Where the next record begins, from the file's first byte. Between frames giflib holds no
	// bytes of its own, so reading can go on from there in another reader of the same file.
	int64 Offset() const { return fInput->Offset(); }
	// Goes on reading at `offset` (an Offset() of an earlier reader, between frames).
	bool Continue(int64 offset)
	{
		if (offset <= 0)
			return false;
		fInput->Seek(offset);
		return true;
	}
	// How many times the animation repeats after its first play, as the looping extension read
	// so far says (0 for ever); -1 before one is read.
	int32 Repetitions() const { return fRepetitions; }

	// Reads up to the next frame's pixel data: B_OK and *frame, B_BAD_INDEX at the trailer,
	// B_ILLEGAL_DATA for anything else.
	status_t Next(Frame* frame)
	{
		GifFileType* gif = fGif.get();
		for (;;) {
			GifRecordType type;
			if (DGifGetRecordType(gif, &type) == GIF_ERROR)
				return B_ILLEGAL_DATA;
			if (type == TERMINATE_RECORD_TYPE)
				return B_BAD_INDEX;
			if (type == EXTENSION_RECORD_TYPE) {
				if (!ReadExtension(gif, &fPending, &fHasPending, &fRepetitions))
					return B_ILLEGAL_DATA;
				continue;
			}
			if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) == GIF_ERROR)
				return B_ILLEGAL_DATA;
			GifFreeSavedImages(gif);
			gif->ImageCount = 0;
			Frame f;
			f.left = gif->Image.Left;
			f.top = gif->Image.Top;
			f.width = gif->Image.Width;
			f.height = gif->Image.Height;
			if (fHasPending) {
				f.transparent = fPending.TransparentColor;
				f.disposal = fPending.DisposalMode;
				f.delay = int32(std::max(fPending.DelayTime, 0)) * 10;
			}
			fHasPending = false;
			f.opaque = Map() != nullptr && f.transparent == NO_TRANSPARENT_COLOR;
			if (!FrameIsSane(gif, f))
				return B_ILLEGAL_DATA;
			*frame = f;
			return B_OK;
		}
	}

	// Passes over the pixel data of the frame Next returned, without decoding it.
	bool Skip()
	{
		int codeSize = 0;
		GifByteType* block = nullptr;
		if (DGifGetCode(fGif.get(), &codeSize, &block) == GIF_ERROR)
			return false;
		while (block != nullptr)
			if (DGifGetCodeNext(fGif.get(), &block) == GIF_ERROR)
				return false;
		return true;
	}

	// The palette of the frame Next returned.
	const ColorMapObject* Map() const
	{
		const GifFileType* gif = fGif.get();
		const ColorMapObject* map =
		    gif->Image.ColorMap != nullptr ? gif->Image.ColorMap : gif->SColorMap;
		return map != nullptr && map->Colors != nullptr ? map : nullptr;
	}

private:
	Input* fInput;
	GifReader fGif;
	GraphicsControlBlock fPending{};
	bool fHasPending = false;
	int32 fRepetitions = -1;
};

bool Covers(const GifFileType* gif, const Frame& f)
{
	return f.left == 0 && f.top == 0 && f.width >= gif->SWidth && f.height >= gif->SHeight;
}

// Where a pass over the frames begins: at the first frame, or where a session's canvas of an
// earlier page left off (AnimationCache::Resume), whose canvas is `key`'s.
struct From {
	int32 frame = 0;
	const AnimationCache::Resume* resume = nullptr; // null: at the first frame
	AnimationCache::Key key;
};

// What one pass over the file tells about page `target` (0-based) without decoding pixels. A
// pass from the first frame counts the frames and stops once it has counted
// ImageTranslator::kCountedPages: past the page cap there is nothing more to learn. A pass from a
// resume point reads only as far as the target; the count is the resume point's.
struct Scan {
	int32 width = 0;
	int32 height = 0;
	int32 frames = 0;         // at most kCountedPages
	bool alpha = false;       // the page can show transparent pixels
	bool transparent = false; // a frame up to the page has a transparent colour
	bool carry = false;       // the page after the target shows alpha whatever it holds
	// The latest frame at or before the target from which compositing may start on a cleared
	// canvas: the first frame, one that paints the whole canvas opaquely, or one after a frame
	// that covered the canvas and was disposed to the background. -1 when a pass from a resume
	// point finds none: compositing then starts on the session's canvas.
	int32 start = 0;
	std::vector<int32>* delays = nullptr; // when set, gets the delay of every frame counted
	int32 repetitions = -1;               // as the looping extension says; -1 without one
	int64 first = 0;                      // where the records after the header begin
};

status_t ScanFrames(Input* input, int32 target, const From& from, Scan* scan)
{
	FrameReader reader(input);
	GifFileType* gif = reader.Gif();
	if (gif == nullptr)
		return B_ILLEGAL_DATA;
	scan->width = gif->SWidth;
	scan->height = gif->SHeight;
	if (gif->SWidth <= 0 || gif->SHeight <= 0)
		return B_ILLEGAL_DATA;
	scan->first = reader.Offset();
	int32 end = ImageTranslator::kCountedPages;
	if (from.resume != nullptr) {
		if (scan->width != from.key.width || scan->height != from.key.height ||
		    !reader.Continue(from.resume->next))
			return B_ILLEGAL_DATA;
		end = target + 1;
		scan->alpha = from.resume->alpha;
		scan->start = from.frame == 0 ? 0 : -1;
	}
	for (int32 i = from.frame; i < end; i++) {
		Frame f;
		const status_t status = reader.Next(&f);
		if (status == B_BAD_INDEX)
			break;
		if (status != B_OK || !reader.Skip())
			return B_ILLEGAL_DATA;
		scan->frames = i + 1;
		if (scan->delays != nullptr)
			scan->delays->push_back(f.delay);
		if (i > target)
			continue;
		// Alpha when a shown frame has a transparent colour or the canvas can show through.
		if (i == 0 && !Covers(gif, f))
			scan->alpha = true;
		if (f.transparent != NO_TRANSPARENT_COLOR)
			scan->alpha = scan->transparent = true;
		if (i < target && (f.disposal == DISPOSE_BACKGROUND || f.disposal == DISPOSE_PREVIOUS))
			scan->alpha = true;
		if (f.opaque && Covers(gif, f) && (i == target || f.disposal != DISPOSE_PREVIOUS))
			scan->start = i;
		if (i < target && f.disposal == DISPOSE_BACKGROUND && Covers(gif, f))
			scan->start = i + 1;
		if (i == target)
			scan->carry =
			    scan->alpha || f.disposal == DISPOSE_BACKGROUND || f.disposal == DISPOSE_PREVIOUS;
	}
	scan->repetitions = reader.Repetitions();
	if (from.resume != nullptr) {
		if (scan->frames != target + 1)
			return B_ILLEGAL_DATA;
		scan->frames = from.resume->pageCount;
	}
	return scan->frames > 0 ? B_OK : B_ILLEGAL_DATA;
}

void ClearRect(BitmapSink& sink, const Frame& f)
{
	const int x0 = std::max(f.left, 0), y0 = std::max(f.top, 0);
	const int x1 = std::min(f.left + f.width, sink.Width());
	const int y1 = std::min(f.top + f.height, sink.Height());
	for (int y = y0; y < y1; y++)
		if (x1 > x0)
			std::memset(sink.Row(y) + size_t(x0) * 4, 0, size_t(x1 - x0) * 4);
}

// Decodes the frame's pixels and draws them onto the canvas.
status_t DrawFrame(GifFileType* gif, const ColorMapObject* map, const Frame& f, BitmapSink& sink,
                   std::vector<GifPixelType>& line)
{
	if (map == nullptr)
		return B_ILLEGAL_DATA;
	// Each index as the canvas pixel it paints: the transparent index paints nothing (alpha 0
	// marks it, palette colours are opaque), an index past the palette paints as index 0.
	uint8 colors[256][4] = {};
	for (int i = 0; i < 256; i++) {
		const int index = i < map->ColorCount ? i : 0;
		if (index == f.transparent)
			continue;
		const GifColorType& c = map->Colors[index];
		colors[i][0] = c.Blue;
		colors[i][1] = c.Green;
		colors[i][2] = c.Red;
		colors[i][3] = 255;
	}
	line.resize(size_t(f.width));
	const int x0 = std::max(0, -f.left);
	const int x1 = std::min(f.width, sink.Width() - f.left);
	static const int kOffsets[4] = {0, 4, 2, 1};
	static const int kSteps[4] = {8, 8, 4, 2};
	int pass = 0, next = 0;
	for (int i = 0; i < f.height; i++) {
		// A large frame is a band of rows at a time as far as stopping goes.
		if ((i & 255) == 255 && sink.Cancelled())
			return B_CANCELED;
		if (DGifGetLine(gif, line.data(), f.width) == GIF_ERROR)
			return B_ILLEGAL_DATA;
		int row = i;
		if (gif->Image.Interlace) {
			while (next >= f.height && pass < 3) {
				pass++;
				next = kOffsets[pass];
			}
			row = next;
			next += kSteps[pass];
		}
		const int y = f.top + row;
		if (y < 0 || y >= sink.Height())
			continue;
		uint8* out = sink.Row(y);
		for (int x = x0; x < x1; x++) {
			const uint8* c = colors[line[size_t(x)]];
			if (c[3] != 0)
				std::memcpy(out + size_t(f.left + x) * 4, c, 4);
		}
	}
	return B_OK;
}

// Draws frames `start` to `target` onto the canvas in the sink, which holds the canvas ready for
// frame `start`, reading from `from`; *next gets where the records after the target begin. A
// frame disposed to the previous canvas leaves no trace on later frames, so one that is not the
// target is passed over undecoded.
status_t Composite(Input* input, const From& from, int32 start, int32 target, BitmapSink& sink,
                   const AnimationCache::Key* key, int64* next)
{
	FrameReader reader(input);
	GifFileType* gif = reader.Gif();
	if (gif == nullptr || (from.resume != nullptr && !reader.Continue(from.resume->next)))
		return B_ILLEGAL_DATA;
	DecodeBudget& budget = sink.Budget();
	std::vector<GifPixelType> line;
	Frame previous;
	bool disposePrevious = false;
	for (int32 index = from.frame; index <= target; index++) {
		Frame f;
		if (reader.Next(&f) != B_OK)
			return B_ILLEGAL_DATA;
		if (index < start) {
			if (!reader.Skip())
				return B_ILLEGAL_DATA;
			continue;
		}
		if (sink.Cancelled())
			return B_CANCELED;
		if (disposePrevious)
			ClearRect(sink, previous);
		disposePrevious = false;
		if (index < target && f.disposal == DISPOSE_PREVIOUS) {
			if (!reader.Skip())
				return B_ILLEGAL_DATA;
			continue;
		}
		if (index == target && key != nullptr && f.disposal == DISPOSE_PREVIOUS)
			AnimationCache::Store(*key, target + 1, sink.Bits(), size_t(sink.BytesPerRow()),
			                      budget);
		if (!budget.Spend(uint64(f.width) * uint64(f.height)))
			return B_DECODE_WORK_LIMIT;
		const status_t status = DrawFrame(gif, reader.Map(), f, sink, line);
		if (status != B_OK)
			return status;
		previous = f;
		disposePrevious = f.disposal == DISPOSE_BACKGROUND;
	}
	*next = reader.Offset();
	if (key != nullptr && previous.disposal != DISPOSE_PREVIOUS)
		AnimationCache::Store(*key, target + 1, sink.Bits(), size_t(sink.BytesPerRow()), budget,
		                      disposePrevious, previous.left, previous.top, previous.width,
		                      previous.height);
	return B_OK;
}

// Decodes page `page` of the file at `start`, reading its frames from `from`.
status_t DecodePage(BPositionIO* source, off_t start, int32 page, const From& from,
                    BitmapSink& sink, int32* pageCount)
{
	const int32 target = page - 1;
	AnimationCache::Digest digest;
	Input input(source, start);
	// The digest costs a pass over the bytes already read; only canvases the process's cache
	// keeps need it.
	if (from.resume == nullptr && AnimationCache::Digests()) {
		uint8 screen[10];
		if (source->ReadExactly(screen, sizeof(screen)) != B_OK)
			return B_ILLEGAL_DATA;
		source->Seek(start, SEEK_SET);
		if (AnimationCache::Keeps(screen[6] | (screen[7] << 8), screen[8] | (screen[9] << 8)))
			input.digest = &digest;
	}
	// A resume point is of a file of the stream's size.
	off_t size = -1;
	if (source->GetSize(&size) != B_OK)
		size = -1;
	if (from.resume != nullptr && from.resume->size != int64(size))
		return B_ILLEGAL_DATA;
	Scan scan;
	status_t status = ScanFrames(&input, target, from, &scan);
	if (status != B_OK)
		return status;
	if (page > scan.frames)
		return B_BAD_VALUE;
	*pageCount = scan.frames;

	status = sink.Begin(scan.width, scan.height, scan.alpha ? B_RGBA32 : B_RGB32);
	if (status != B_OK)
		return status;
	const uint64 canvas = uint64(scan.width) * uint64(scan.height);
	sink.Budget().SetWorkLimit(canvas + kFrameWork);

	AnimationCache::Key key;
	const bool cached = input.digest != nullptr || !AnimationCache::Digests();
	if (cached) {
		key.format = B_GIF_FORMAT;
		if (input.digest != nullptr)
			key.digest = digest.Result();
		key.width = scan.width;
		key.height = scan.height;
		// The cached canvas serves when it is further along than the scan's starting point; a
		// session's canvas, when compositing cannot start later on a cleared canvas.
		const int32 after = scan.start < from.frame ? from.frame - 1 : scan.start;
		const int32 restored =
		    AnimationCache::Restore(key, after, target, sink.Bits(), size_t(sink.BytesPerRow()));
		if (restored >= 0)
			scan.start = restored;
	}
	if (scan.start < from.frame)
		return B_ILLEGAL_DATA; // a session's canvas that is gone
	input.digest = nullptr;
	int64 next = 0;
	status = Composite(&input, from, scan.start, target, sink, cached ? &key : nullptr, &next);
	if (status != B_OK)
		return status;
	input.Settle();
	if (cached) {
		AnimationCache::Resume resume;
		resume.size = int64(size);
		resume.pageCount = scan.frames;
		if (from.resume == nullptr) {
			resume.next = scan.first;
			AnimationCache::SetFirst(key, resume);
		}
		resume.next = next;
		resume.alpha = scan.carry;
		AnimationCache::SetResume(key, target + 1, resume);
	}
	if (!scan.alpha)
		sink.MakeOpaque();
	return B_OK;
}

} // namespace

GIFTranslator::GIFTranslator() : ImageTranslator(InfoOf(Codec::kGIF)) {}

status_t GIFTranslator::Probe(BPositionIO* source, int32 page, ImageProbe* probe) const
{
	if (!HasSignature(source))
		return B_NO_TRANSLATOR;
	Input input(source, source->Position());
	Scan scan;
	std::vector<int32> delays;
	scan.delays = &delays;
	status_t status = ScanFrames(&input, page - 1, From(), &scan);
	probe->width = scan.width;
	probe->height = scan.height;
	if (status != B_OK)
		return status;
	if (page > scan.frames)
		return B_BAD_INDEX;
	probe->pageCount = scan.frames;
	// Only a transparent colour makes the probe report alpha; Decode also counts the canvas
	// showing through.
	probe->hasAlpha = scan.transparent;
	probe->frameDelays = std::move(delays);
	// The looping extension counts the repetitions after the first play, as browsers read it.
	probe->loopCount = scan.repetitions <= 0 ? scan.repetitions : scan.repetitions + 1;
	return B_OK;
}

status_t GIFTranslator::Decode(BPositionIO* source, int32 page, BitmapSink& sink,
                               int32* pageCount) const
{
	if (!HasSignature(source))
		return B_NO_TRANSLATOR;
	const off_t start = source->Position();
	// In a session, the canvas of an earlier page spares the pass over the file before it. A
	// resume point at odds with the file (found before any pixel memory is taken) is forgotten,
	// and the page read from the file's start.
	From resumed;
	AnimationCache::Resume resume;
	resumed.frame = AnimationCache::Resumable(B_GIF_FORMAT, page - 1, &resumed.key, &resume);
	if (resumed.frame >= 0) {
		resumed.resume = &resume;
		const status_t status = DecodePage(source, start, page, resumed, sink, pageCount);
		if (status == B_OK || sink.Bitmap() != nullptr || status == B_CANCELED)
			return status;
		AnimationCache::Forget();
		if (source->Seek(start, SEEK_SET) != start)
			return B_IO_ERROR;
	}
	return DecodePage(source, start, page, From(), sink, pageCount);
}

namespace
{

struct EncoderCloser {
	void operator()(GifFileType* gif) const
	{
		int error = 0;
		EGifCloseFile(gif, &error);
	}
};

struct MapCloser {
	void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

} // namespace

status_t GIFTranslator::Encode(const BBitmap& bitmap, BPositionIO* destination) const
{
	const int32 width = bitmap.Width(), height = bitmap.Height();
	if (width > 65535 || height > 65535)
		return B_BAD_VALUE;
	const bool alpha = bitmap.ColorSpace() == B_RGBA32;
	const size_t count = size_t(width) * size_t(height);
	std::vector<GifByteType> indices(count);
	auto pixel = [&](size_t i) {
		const uint8* p = static_cast<const uint8*>(bitmap.Bits()) +
		                 (i / size_t(width)) * size_t(bitmap.BytesPerRow()) +
		                 (i % size_t(width)) * 4;
		return p;
	};

	// One palette entry is kept for transparency when some pixel needs it.
	bool anyTransparent = false;
	if (alpha)
		for (size_t i = 0; i < count && !anyTransparent; i++)
			anyTransparent = pixel(i)[3] < 128;
	const int maxColors = anyTransparent ? 255 : 256;

	std::unordered_map<uint32, int> exact;
	std::vector<GifColorType> colors;
	bool fits = true;
	for (size_t i = 0; i < count && fits; i++) {
		const uint8* p = pixel(i);
		if (anyTransparent && p[3] < 128)
			continue;
		const uint32 key = (uint32(p[2]) << 16) | (uint32(p[1]) << 8) | p[0];
		auto it = exact.find(key);
		if (it != exact.end()) {
			indices[i] = GifByteType(it->second);
			continue;
		}
		if (int(colors.size()) >= maxColors) {
			fits = false;
			break;
		}
		exact.emplace(key, int(colors.size()));
		indices[i] = GifByteType(colors.size());
		colors.push_back(GifColorType{p[2], p[1], p[0]});
	}
	if (!fits) {
		std::vector<GifByteType> r(count), g(count), b(count);
		for (size_t i = 0; i < count; i++) {
			const uint8* p = pixel(i);
			r[i] = p[2];
			g[i] = p[1];
			b[i] = p[0];
		}
		int size = maxColors;
		colors.assign(256, GifColorType{0, 0, 0});
		if (GifQuantizeBuffer(unsigned(width), unsigned(height), &size, r.data(), g.data(),
		                      b.data(), indices.data(), colors.data()) == GIF_ERROR)
			return B_ERROR;
		colors.resize(size_t(size));
	}
	int transparentIndex = NO_TRANSPARENT_COLOR;
	if (anyTransparent) {
		transparentIndex = int(colors.size());
		colors.push_back(GifColorType{0, 0, 0});
		for (size_t i = 0; i < count; i++)
			if (pixel(i)[3] < 128)
				indices[i] = GifByteType(transparentIndex);
	}
	int mapSize = 2;
	while (mapSize < int(colors.size()))
		mapSize *= 2;
	colors.resize(size_t(mapSize), GifColorType{0, 0, 0});
	std::unique_ptr<ColorMapObject, MapCloser> map(GifMakeMapObject(mapSize, colors.data()));
	if (map == nullptr)
		return B_NO_MEMORY;

	int error = 0;
	Output output{destination};
	// A failed write is reported as what the destination said; giflib's own failures as B_ERROR.
	auto failed = [&output] { return output.failure != B_OK ? output.failure : B_ERROR; };
	std::unique_ptr<GifFileType, EncoderCloser> gif(EGifOpen(&output, OutputFn, &error));
	if (gif == nullptr)
		return failed();
	EGifSetGifVersion(gif.get(), true);
	if (EGifPutScreenDesc(gif.get(), width, height, map->BitsPerPixel, 0, map.get()) == GIF_ERROR)
		return failed();
	if (transparentIndex != NO_TRANSPARENT_COLOR) {
		GraphicsControlBlock gcb{};
		gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
		gcb.TransparentColor = transparentIndex;
		GifByteType ext[4];
		const size_t length = EGifGCBToExtension(&gcb, ext);
		if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, int(length), ext) == GIF_ERROR)
			return failed();
	}
	if (EGifPutImageDesc(gif.get(), 0, 0, width, height, false, nullptr) == GIF_ERROR)
		return failed();
	for (int32 y = 0; y < height; y++)
		if (EGifPutLine(gif.get(), indices.data() + size_t(y) * size_t(width), width) == GIF_ERROR)
			return failed();
	GifFileType* raw = gif.release();
	if (EGifCloseFile(raw, &error) == GIF_ERROR)
		return failed();
	return B_OK;
}
