/*
 * Reads GIF files into a bitmap sink and writes a bitmap as a single-image GIF, with giflib doing
 * the parsing and compression over a BPositionIO. Decoding makes two passes: ScanFrames walks the
 * records without decompressing pixels and lists the frames, then Composite starts again from the
 * same position and draws the frames up to the requested page onto one canvas. The list from the
 * first pass settles the page count and the colour space before the sink is opened, and gives the
 * second pass each earlier frame's disposal. Encoding builds an exact palette if the colours fit,
 * and otherwise lets giflib quantize them.
 */
#include "GIFTranslator.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "Bitmap.h"

namespace
{

translation_format GIFFormat()
{
	translation_format f{};
	f.type = B_GIF_FORMAT;
	f.group = B_TRANSLATOR_BITMAP;
	f.quality = 0.6f;
	f.capability = 0.7f;
	std::strcpy(f.MIME, "image/gif");
	std::strcpy(f.name, "GIF image");
	return f;
}

// giflib judges a read by the number of bytes returned, so a short read is passed on as its count
// and the status is not needed.
int InputFn(GifFileType* gif, GifByteType* buffer, int length)
{
	auto* io = static_cast<BPositionIO*>(gif->UserData);
	size_t got = 0;
	io->ReadExactly(buffer, size_t(length), &got);
	return int(got);
}

int OutputFn(GifFileType* gif, const GifByteType* buffer, int length)
{
	auto* io = static_cast<BPositionIO*>(gif->UserData);
	size_t done = 0;
	io->WriteExactly(buffer, size_t(length), &done);
	return int(done);
}

// Lets unique_ptr close the reader on every return path, so the early exits in ScanFrames and
// Composite need no cleanup.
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
};

bool HasSignature(BPositionIO* source)
{
	uint8 sig[6];
	if (source->ReadExactly(sig, sizeof(sig)) != B_OK)
		return false;
	// Seeking back before the comparison restores the position whether or not the signature
	// matches, since giflib must read the header again from its first byte.
	source->Seek(-6, SEEK_CUR);
	return std::memcmp(sig, "GIF87a", 6) == 0 || std::memcmp(sig, "GIF89a", 6) == 0;
}

GifReader Open(BPositionIO* source)
{
	int error = 0;
	return GifReader(DGifOpen(source, InputFn, &error));
}

// Reads the extension blocks of one record; a graphics control block updates *pending.
bool ReadExtension(GifFileType* gif, GraphicsControlBlock* pending, bool* hasPending)
{
	int code = 0;
	GifByteType* block = nullptr;
	if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
		return false;
	// The first byte of a giflib block is its length, and the data follows; a graphics control
	// block needs at least 4 bytes of data.
	if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
		if (DGifExtensionToGCB(block[0], block + 1, pending) == GIF_OK)
			*hasPending = true;
	}
	// The remaining sub-blocks have to be read up to the null that ends them, or the next record
	// would be looked for in the middle of this one.
	while (block != nullptr)
		if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
			return false;
	return true;
}

Frame TakeFrame(GifFileType* gif, GraphicsControlBlock* pending, bool* hasPending)
{
	Frame f;
	f.left = gif->Image.Left;
	f.top = gif->Image.Top;
	f.width = gif->Image.Width;
	f.height = gif->Image.Height;
	// A graphics control block applies only to the next image, so its values are taken once and
	// the flag is cleared. Without one, the frame keeps the defaults: no transparent colour and no
	// disposal.
	if (*hasPending) {
		f.transparent = pending->TransparentColor;
		f.disposal = pending->DisposalMode;
	}
	*hasPending = false;
	return f;
}

// Compares areas, not sides: on a 100 x 50 canvas a 200 x 25 frame passes with 5000 pixels, so the
// drawing code still has to clip. The products are 64-bit because two 16-bit sides can overflow an
// int.
bool FrameIsSane(const GifFileType* gif, const Frame& f)
{
	// Frames larger than the canvas would only cost decoding time for pixels never shown.
	return f.width > 0 && f.height > 0 &&
	       int64(f.width) * f.height <= int64(gif->SWidth) * gif->SHeight;
}

// Reads the whole file without decoding pixels: the frames and their control blocks.
status_t ScanFrames(BPositionIO* source, std::vector<Frame>* frames, int32* width, int32* height)
{
	GifReader gif = Open(source);
	if (gif == nullptr)
		return B_ILLEGAL_DATA;
	*width = gif->SWidth;
	*height = gif->SHeight;
	if (gif->SWidth <= 0 || gif->SHeight <= 0)
		return B_ILLEGAL_DATA;
	GraphicsControlBlock pending{};
	bool hasPending = false;
	for (;;) {
		GifRecordType type;
		if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
			return B_ILLEGAL_DATA;
		// Only the terminator record ends the loop successfully; data that stops before it makes
		// the scan fail.
		if (type == TERMINATE_RECORD_TYPE)
			break;
		if (type == EXTENSION_RECORD_TYPE) {
			if (!ReadExtension(gif.get(), &pending, &hasPending))
				return B_ILLEGAL_DATA;
		} else if (type == IMAGE_DESC_RECORD_TYPE) {
			if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
				return B_ILLEGAL_DATA;
			Frame f = TakeFrame(gif.get(), &pending, &hasPending);
			if (!FrameIsSane(gif.get(), f))
				return B_ILLEGAL_DATA;
			int codeSize = 0;
			GifByteType* block = nullptr;
			// Fetching the raw code blocks steps over the image data without running the LZW
			// decoder, which keeps this pass cheap.
			if (DGifGetCode(gif.get(), &codeSize, &block) == GIF_ERROR)
				return B_ILLEGAL_DATA;
			while (block != nullptr)
				if (DGifGetCodeNext(gif.get(), &block) == GIF_ERROR)
					return B_ILLEGAL_DATA;
			frames->push_back(f);
		} else {
			return B_ILLEGAL_DATA;
		}
	}
	return frames->empty() ? B_ILLEGAL_DATA : B_OK;
}

void ClearRect(BitmapSink& sink, const Frame& f)
{
	// A frame may reach past the canvas, so its rectangle is clipped first. One that lies wholly
	// to the side gives x1 <= x0, and the check in the loop keeps that from becoming a huge
	// unsigned length. Zero bytes are transparent black.
	const int x0 = std::max(f.left, 0), y0 = std::max(f.top, 0);
	const int x1 = std::min(f.left + f.width, sink.Width());
	const int y1 = std::min(f.top + f.height, sink.Height());
	for (int y = y0; y < y1; y++)
		if (x1 > x0)
			std::memset(sink.Row(y) + size_t(x0) * 4, 0, size_t(x1 - x0) * 4);
}

// Decodes the frame's pixels and draws them onto the canvas.
bool DrawFrame(GifFileType* gif, const Frame& f, BitmapSink& sink, std::vector<GifPixelType>& line)
{
	// A frame's own colour map takes precedence over the file's global one; with neither, the
	// indices have no colours and the frame fails.
	const ColorMapObject* map =
	    gif->Image.ColorMap != nullptr ? gif->Image.ColorMap : gif->SColorMap;
	if (map == nullptr || map->Colors == nullptr)
		return false;
	line.resize(size_t(f.width));
	// Start row and row step of the four interlace passes. A frame of 8 rows arrives in the order
	// 0, 4, 2, 6, 1, 3, 5, 7.
	static const int kOffsets[4] = {0, 4, 2, 1};
	static const int kSteps[4] = {8, 8, 4, 2};
	int pass = 0, next = 0;
	for (int i = 0; i < f.height; i++) {
		// Each line is decoded even if it falls outside the canvas, because the compressed stream
		// can only be read in order; clipping comes afterwards.
		if (DGifGetLine(gif, line.data(), f.width) == GIF_ERROR)
			return false;
		int row = i;
		if (gif->Image.Interlace) {
			// This is a loop because short frames have empty passes: with 2 rows, after row 0 the
			// starts 4 and 2 are both past the end, and the last pass gives row 1.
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
		for (int x = 0; x < f.width; x++) {
			const int cx = f.left + x;
			if (cx < 0 || cx >= sink.Width())
				continue;
			const int index = line[size_t(x)];
			// A transparent index, or one beyond the colour map, leaves what earlier frames drew.
			// NO_TRANSPARENT_COLOR is negative, so it matches no index.
			if (index == f.transparent || index >= map->ColorCount)
				continue;
			const GifColorType& c = map->Colors[index];
			uint8* p = out + size_t(cx) * 4;
			p[0] = c.Blue;
			p[1] = c.Green;
			p[2] = c.Red;
			p[3] = 255;
		}
	}
	return true;
}

// Draws frames 0 to target - 1, so page 3 is the canvas after the third frame. Every earlier frame
// has to be drawn, since a later one may cover only part of the canvas.
status_t Composite(BPositionIO* source, const std::vector<Frame>& frames, int32 target,
                   BitmapSink& sink)
{
	GifReader gif = Open(source);
	if (gif == nullptr)
		return B_ILLEGAL_DATA;
	std::vector<GifPixelType> line;
	std::vector<uint8> saved; // the canvas before a frame that restores to previous
	GraphicsControlBlock pending{};
	bool hasPending = false;
	int32 index = 0;
	while (index < target) {
		GifRecordType type;
		if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE)
			return B_ILLEGAL_DATA;
		if (type == EXTENSION_RECORD_TYPE) {
			if (!ReadExtension(gif.get(), &pending, &hasPending))
				return B_ILLEGAL_DATA;
			continue;
		}
		if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif.get()) == GIF_ERROR)
			return B_ILLEGAL_DATA;
		const Frame f = TakeFrame(gif.get(), &pending, &hasPending);
		// The previous frame's disposal is carried out only when another frame follows, so the
		// requested frame stays on the canvas as drawn.
		if (index > 0) {
			const Frame& prev = frames[size_t(index - 1)];
			if (prev.disposal == DISPOSE_BACKGROUND)
				ClearRect(sink, prev);
			else if (prev.disposal == DISPOSE_PREVIOUS && !saved.empty())
				std::memcpy(sink.Bits(), saved.data(), saved.size());
		}
		// The copy is taken after the previous frame's disposal and before this frame is drawn,
		// which is the state to return to. The last frame needs none, because nothing after it is
		// drawn.
		if (f.disposal == DISPOSE_PREVIOUS && index + 1 < target)
			saved.assign(sink.Bits(),
			             sink.Bits() + size_t(sink.BytesPerRow()) * size_t(sink.Height()));
		if (!DrawFrame(gif.get(), f, sink, line))
			return B_ILLEGAL_DATA;
		index++;
	}
	return B_OK;
}

} // namespace

GIFTranslator::GIFTranslator()
    : ImageTranslator(GIFFormat(), "GIF images", "GIF images through giflib", true, true)
{
}

status_t GIFTranslator::Probe(BPositionIO* source, int32 page, ImageProbe* probe) const
{
	if (!HasSignature(source))
		return B_NO_TRANSLATOR;
	std::vector<Frame> frames;
	status_t status = ScanFrames(source, &frames, &probe->width, &probe->height);
	if (status != B_OK)
		return status;
	if (page > int32(frames.size()))
		return B_BAD_INDEX;
	probe->pageCount = int32(frames.size());
	probe->hasAlpha = false;
	// Only the frames that make up this page count, so a transparent colour in a later frame does
	// not matter.
	for (int32 i = 0; i < page; i++)
		if (frames[size_t(i)].transparent != NO_TRANSPARENT_COLOR)
			probe->hasAlpha = true;
	return B_OK;
}

status_t GIFTranslator::Decode(BPositionIO* source, int32 page, BitmapSink& sink,
                               int32* pageCount) const
{
	if (!HasSignature(source))
		return B_NO_TRANSLATOR;
	// HasSignature has put the position back, so this is the start of the header, where the second
	// pass must begin.
	const off_t start = source->Position();
	std::vector<Frame> frames;
	int32 width = 0, height = 0;
	status_t status = ScanFrames(source, &frames, &width, &height);
	if (status != B_OK)
		return status;
	if (page > int32(frames.size()))
		return B_BAD_VALUE;
	*pageCount = int32(frames.size());

	// Alpha when a shown frame has a transparent colour or the canvas can show through.
	const Frame& first = frames[0];
	bool alpha = first.left > 0 || first.top > 0 || first.width < width || first.height < height;
	for (int32 i = 0; i < page; i++) {
		const Frame& f = frames[size_t(i)];
		if (f.transparent != NO_TRANSPARENT_COLOR)
			alpha = true;
		// Disposal matters only for frames before the shown one, as the shown frame's own disposal
		// is not carried out.
		if (i + 1 < page && (f.disposal == DISPOSE_BACKGROUND || f.disposal == DISPOSE_PREVIOUS))
			alpha = true;
	}
	status = sink.Begin(width, height, alpha ? B_RGBA32 : B_RGB32);
	if (status != B_OK)
		return status;
	if (source->Seek(start, SEEK_SET) != start)
		return B_IO_ERROR;
	status = Composite(source, frames, page, sink);
	if (status != B_OK)
		return status;
	// A pixel whose index lies beyond the colour map is not drawn and so gets no alpha byte from
	// DrawFrame; this pass makes the whole canvas opaque.
	if (!alpha)
		for (int32 y = 0; y < height; y++)
			for (int32 x = 0; x < width; x++)
				sink.Row(y)[size_t(x) * 4 + 3] = 255;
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
	// GIF stores width and height in 16 bits.
	if (width > 65535 || height > 65535)
		return B_BAD_VALUE;
	const bool alpha = bitmap.ColorSpace() == B_RGBA32;
	const size_t count = size_t(width) * size_t(height);
	std::vector<GifByteType> indices(count);
	// Finds a pixel by its running number, going through BytesPerRow because rows may be padded:
	// at width 10, number 23 is row 2, column 3.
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

	// Maps each colour to its palette index in order of first appearance. The key leaves alpha
	// out, so pixels that differ only in alpha share an entry.
	std::unordered_map<uint32, int> exact;
	std::vector<GifColorType> colors;
	bool fits = true;
	for (size_t i = 0; i < count && fits; i++) {
		const uint8* p = pixel(i);
		// Pixels that will become transparent take no palette entry; their index is set once the
		// palette is final.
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
	// Quantizing overwrites the indices from the exact attempt, so stopping that loop halfway does
	// no harm. The transparent pixels are quantized as well and get their own index below. The
	// palette is then cut to the size giflib returns.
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
		// The transparent entry goes after the colours. With at most 255 of them its index is at
		// most 255, which still fits in a byte.
		transparentIndex = int(colors.size());
		colors.push_back(GifColorType{0, 0, 0});
		for (size_t i = 0; i < count; i++)
			if (pixel(i)[3] < 128)
				indices[i] = GifByteType(transparentIndex);
	}
	// A GIF colour table holds a power of two of entries, at least 2, so 5 colours are padded with
	// black to 8.
	int mapSize = 2;
	while (mapSize < int(colors.size()))
		mapSize *= 2;
	colors.resize(size_t(mapSize), GifColorType{0, 0, 0});
	std::unique_ptr<ColorMapObject, MapCloser> map(GifMakeMapObject(mapSize, colors.data()));
	if (map == nullptr)
		return B_NO_MEMORY;

	int error = 0;
	std::unique_ptr<GifFileType, EncoderCloser> gif(EGifOpen(destination, OutputFn, &error));
	if (gif == nullptr)
		return B_ERROR;
	// The graphics control extension belongs to GIF89a, and the version has to be set before the
	// screen descriptor, which writes the header.
	EGifSetGifVersion(gif.get(), true);
	if (EGifPutScreenDesc(gif.get(), width, height, map->BitsPerPixel, 0, map.get()) == GIF_ERROR)
		return B_ERROR;
	// The block must come before the image descriptor, because it applies to the image that
	// follows it.
	if (transparentIndex != NO_TRANSPARENT_COLOR) {
		GraphicsControlBlock gcb{};
		gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
		gcb.TransparentColor = transparentIndex;
		GifByteType ext[4];
		const size_t length = EGifGCBToExtension(&gcb, ext);
		if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, int(length), ext) == GIF_ERROR)
			return B_ERROR;
	}
	// No local colour map is passed, so the image uses the global one written with the screen
	// descriptor.
	if (EGifPutImageDesc(gif.get(), 0, 0, width, height, false, nullptr) == GIF_ERROR)
		return B_ERROR;
	for (int32 y = 0; y < height; y++)
		if (EGifPutLine(gif.get(), indices.data() + size_t(y) * size_t(width), width) == GIF_ERROR)
			return B_ERROR;
	// Closing writes the trailer and its result decides the outcome, so it is done by hand;
	// release() first keeps the deleter from closing the file a second time.
	GifFileType* raw = gif.release();
	if (EGifCloseFile(raw, &error) == GIF_ERROR)
		return B_ERROR;
	return B_OK;
}
