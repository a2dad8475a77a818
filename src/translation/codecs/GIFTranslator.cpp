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

// What giflib reads through: the stream, and the digest of every byte read when the canvas is
// kept in the animation cache.
struct Input {
	BPositionIO* io;
	AnimationCache::Digest* digest = nullptr;
};

int InputFn(GifFileType* gif, GifByteType* buffer, int length)
{
	auto* input = static_cast<Input*>(gif->UserData);
	size_t got = 0;
	input->io->ReadExactly(buffer, size_t(length), &got);
	if (got > 0 && input->digest != nullptr)
		input->digest->Add(buffer, got);
	return int(got);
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

// Reads the extension blocks of one record; a graphics control block updates *pending.
bool ReadExtension(GifFileType* gif, GraphicsControlBlock* pending, bool* hasPending)
{
	int code = 0;
	GifByteType* block = nullptr;
	if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
		return false;
	if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
		if (DGifExtensionToGCB(block[0], block + 1, pending) == GIF_OK)
			*hasPending = true;
	}
	while (block != nullptr)
		if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
			return false;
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
	explicit FrameReader(Input* input) : fGif(Open(input)) {}

	GifFileType* Gif() const { return fGif.get(); }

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
				if (!ReadExtension(gif, &fPending, &fHasPending))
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
	GifReader fGif;
	GraphicsControlBlock fPending{};
	bool fHasPending = false;
};

bool Covers(const GifFileType* gif, const Frame& f)
{
	return f.left == 0 && f.top == 0 && f.width >= gif->SWidth && f.height >= gif->SHeight;
}

// What one pass over the file tells about page `target` (0-based) without decoding pixels. The
// pass stops once it has counted ImageTranslator::kCountedPages frames: past the page cap there
// is nothing more to learn.
struct Scan {
	int32 width = 0;
	int32 height = 0;
	int32 frames = 0;         // at most kCountedPages
	bool alpha = false;       // the page can show transparent pixels
	bool transparent = false; // a frame up to the page has a transparent colour
	// The latest frame at or before the target from which compositing may start on a cleared
	// canvas: the first frame, one that paints the whole canvas opaquely, or one after a frame
	// that covered the canvas and was disposed to the background.
	int32 start = 0;
};

status_t ScanFrames(Input* input, int32 target, Scan* scan)
{
	FrameReader reader(input);
	GifFileType* gif = reader.Gif();
	if (gif == nullptr)
		return B_ILLEGAL_DATA;
	scan->width = gif->SWidth;
	scan->height = gif->SHeight;
	if (gif->SWidth <= 0 || gif->SHeight <= 0)
		return B_ILLEGAL_DATA;
	for (int32 i = 0; i < ImageTranslator::kCountedPages; i++) {
		Frame f;
		const status_t status = reader.Next(&f);
		if (status == B_BAD_INDEX)
			break;
		if (status != B_OK || !reader.Skip())
			return B_ILLEGAL_DATA;
		scan->frames = i + 1;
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
bool DrawFrame(GifFileType* gif, const ColorMapObject* map, const Frame& f, BitmapSink& sink,
               std::vector<GifPixelType>& line)
{
	if (map == nullptr)
		return false;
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
		if (DGifGetLine(gif, line.data(), f.width) == GIF_ERROR)
			return false;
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
	return true;
}

// Draws frames `start` to `target` onto the canvas in the sink, which holds the canvas ready for
// frame `start`. A frame disposed to the previous canvas leaves no trace on later frames, so
// one that is not the target is passed over undecoded.
status_t Composite(Input* input, int32 start, int32 target, BitmapSink& sink,
                   const AnimationCache::Key* key)
{
	FrameReader reader(input);
	GifFileType* gif = reader.Gif();
	if (gif == nullptr)
		return B_ILLEGAL_DATA;
	DecodeBudget& budget = sink.Budget();
	std::vector<GifPixelType> line;
	Frame previous;
	bool disposePrevious = false;
	for (int32 index = 0; index <= target; index++) {
		Frame f;
		if (reader.Next(&f) != B_OK)
			return B_ILLEGAL_DATA;
		if (index < start) {
			if (!reader.Skip())
				return B_ILLEGAL_DATA;
			continue;
		}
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
		if (!DrawFrame(gif, reader.Map(), f, sink, line))
			return B_ILLEGAL_DATA;
		previous = f;
		disposePrevious = f.disposal == DISPOSE_BACKGROUND;
	}
	if (key != nullptr && previous.disposal != DISPOSE_PREVIOUS)
		AnimationCache::Store(*key, target + 1, sink.Bits(), size_t(sink.BytesPerRow()), budget,
		                      disposePrevious, previous.left, previous.top, previous.width,
		                      previous.height);
	return B_OK;
}

} // namespace

GIFTranslator::GIFTranslator() : ImageTranslator(InfoOf(Codec::kGIF)) {}

status_t GIFTranslator::Probe(BPositionIO* source, int32 page, ImageProbe* probe) const
{
	if (!HasSignature(source))
		return B_NO_TRANSLATOR;
	Input input{source};
	Scan scan;
	status_t status = ScanFrames(&input, page - 1, &scan);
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
	return B_OK;
}

status_t GIFTranslator::Decode(BPositionIO* source, int32 page, BitmapSink& sink,
                               int32* pageCount) const
{
	if (!HasSignature(source))
		return B_NO_TRANSLATOR;
	const off_t start = source->Position();
	const int32 target = page - 1;
	AnimationCache::Digest digest;
	Input input{source};
	// The digest costs a pass over the bytes already read; only canvases the cache keeps need it.
	{
		uint8 screen[10];
		if (source->ReadExactly(screen, sizeof(screen)) != B_OK)
			return B_ILLEGAL_DATA;
		source->Seek(start, SEEK_SET);
		if (AnimationCache::Keeps(screen[6] | (screen[7] << 8), screen[8] | (screen[9] << 8)))
			input.digest = &digest;
	}
	Scan scan;
	status_t status = ScanFrames(&input, target, &scan);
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
	const bool cached = input.digest != nullptr;
	if (cached) {
		key.format = B_GIF_FORMAT;
		key.digest = digest.Result();
		key.width = scan.width;
		key.height = scan.height;
		// The cached canvas serves when it is further along than the scan's starting point.
		const int32 restored = AnimationCache::Restore(key, scan.start, target, sink.Bits(),
		                                               size_t(sink.BytesPerRow()));
		if (restored >= 0)
			scan.start = restored;
	}
	if (source->Seek(start, SEEK_SET) != start)
		return B_IO_ERROR;
	input.digest = nullptr;
	status = Composite(&input, scan.start, target, sink, cached ? &key : nullptr);
	if (status != B_OK)
		return status;
	if (!scan.alpha)
		sink.MakeOpaque();
	return B_OK;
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
