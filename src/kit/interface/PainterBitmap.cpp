// Painter::DrawBitmap: nearest-neighbour blits from any supported colour space, touching only the
// visible destination pixels and reading only the source pixels they map to.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "Bitmap.h"
#include "Painter.h"
#include "PainterPixels.h"
#include "SystemPalette.h"

namespace kit
{

using pixels::Ink;
using pixels::IsValid;
using pixels::Op;
using pixels::Round;

namespace
{

// The magic colour that marks transparent pixels in colour spaces without alpha.
constexpr uint8 kMagicR = 0x77, kMagicG = 0x74, kMagicB = 0x77;
constexpr uint16 kMagic15 = (14 << 10) | (14 << 5) | 14; // 0x39CE
constexpr uint16 kMagic16 = (14 << 11) | (29 << 5) | 14; // 0x73AE

inline uint8 Expand5(uint32 v)
{
	return uint8((v << 3) | (v >> 2));
}

inline uint8 Expand6(uint32 v)
{
	return uint8((v << 2) | (v >> 4));
}

inline uint16 Load16(const uint8* p, bool big)
{
	return big ? uint16((p[0] << 8) | p[1]) : uint16(p[0] | (p[1] << 8));
}

// Reads source pixel x of `row` as (b, g, r, a); returns whether it is transparent (OVER skips it).
// Always inlined into the per-colour-space row loops below, where `space` is a constant.
[[gnu::always_inline]] inline bool ReadPixel(color_space space, const uint8* row, int32 x,
                                             const color_map* palette, uint8* out)
{
	const uint8* p;
	switch (space) {
	case B_RGB32:
	case B_RGBA32:
		p = row + size_t(x) * 4;
		out[0] = p[0];
		out[1] = p[1];
		out[2] = p[2];
		out[3] = space == B_RGBA32 ? p[3] : 255;
		if (space == B_RGBA32)
			return p[3] == 0;
		return p[2] == kMagicR && p[1] == kMagicG && p[0] == kMagicB;
	case B_RGB32_BIG:
	case B_RGBA32_BIG:
		p = row + size_t(x) * 4;
		out[0] = p[3];
		out[1] = p[2];
		out[2] = p[1];
		out[3] = space == B_RGBA32_BIG ? p[0] : 255;
		if (space == B_RGBA32_BIG)
			return p[0] == 0;
		return p[1] == kMagicR && p[2] == kMagicG && p[3] == kMagicB;
	case B_RGB24:
		p = row + size_t(x) * 3;
		out[0] = p[0];
		out[1] = p[1];
		out[2] = p[2];
		out[3] = 255;
		return p[2] == kMagicR && p[1] == kMagicG && p[0] == kMagicB;
	case B_RGB24_BIG:
		p = row + size_t(x) * 3;
		out[0] = p[2];
		out[1] = p[1];
		out[2] = p[0];
		out[3] = 255;
		return p[0] == kMagicR && p[1] == kMagicG && p[2] == kMagicB;
	case B_RGB16:
	case B_RGB16_BIG: {
		uint16 v = Load16(row + size_t(x) * 2, space == B_RGB16_BIG);
		out[0] = Expand5(v & 31);
		out[1] = Expand6((v >> 5) & 63);
		out[2] = Expand5(v >> 11);
		out[3] = 255;
		return v == kMagic16;
	}
	case B_RGB15:
	case B_RGB15_BIG:
	case B_RGBA15:
	case B_RGBA15_BIG: {
		bool big = space == B_RGB15_BIG || space == B_RGBA15_BIG;
		bool alpha = space == B_RGBA15 || space == B_RGBA15_BIG;
		uint16 v = Load16(row + size_t(x) * 2, big);
		out[0] = Expand5(v & 31);
		out[1] = Expand5((v >> 5) & 31);
		out[2] = Expand5((v >> 10) & 31);
		out[3] = alpha ? ((v & 0x8000) ? 255 : 0) : 255;
		if (alpha)
			return (v & 0x8000) == 0;
		return (v & 0x7fff) == kMagic15;
	}
	case B_CMAP8: {
		uint8 index = row[x];
		const rgb_color& c = palette->color_list[index];
		out[0] = c.blue;
		out[1] = c.green;
		out[2] = c.red;
		out[3] = index == B_TRANSPARENT_MAGIC_CMAP8 ? 0 : 255;
		return index == B_TRANSPARENT_MAGIC_CMAP8;
	}
	case B_GRAY8:
		out[0] = out[1] = out[2] = row[x];
		out[3] = 255;
		return false;
	case B_GRAY1: {
		bool black = (row[x >> 3] >> (7 - (x & 7))) & 1;
		out[0] = out[1] = out[2] = black ? 0 : 255;
		out[3] = 255;
		return false;
	}
	default:
		return true;
	}
}

// Bytes one row of `width` pixels needs at least.
int64 MinRowBytes(color_space space, int32 width)
{
	if (space == B_GRAY1)
		return (int64(width) + 7) / 8;
	return int64(width) * bytes_per_pixel(space);
}

// Source index of each destination index d in 0..count-1 of a run starting `offset` pixels into
// a destination of `dstSize` pixels, for a source run sl..sl + srcSize - 1; -1 where the source
// pixel lies outside 0..limit - 1.
void MapAxis(int32 offset, int32 count, int64 dstSize, int32 sl, int64 srcSize, int32 limit,
             std::vector<int32>& out)
{
	out.resize(size_t(count));
	for (int32 i = 0; i < count; i++) {
		int64 d = int64(offset) + i;
		int64 s = sl + ((2 * d + 1) * srcSize) / (2 * dstSize);
		s = std::clamp<int64>(s, sl, sl + srcSize - 1);
		out[size_t(i)] = (s < 0 || s >= limit) ? -1 : int32(s);
	}
}

struct RowJob {
	const uint8* srow;
	const int32* xs;
	int32 cols;
	uint8* drow;
	const color_map* palette;
	Op op;
	bool skipTransparent;
	bool constantAlpha;
	uint8 constant;
	bool alphaSurface;
};

// One destination row from one source row, for a colour space known at compile time.
// How a row loop treats its pixels: plain writes, alpha blending, or any operation.
enum RowKind { kWrite, kBlend, kAny };

template <color_space S, RowKind kKind> void BlitRow(const RowJob& job)
{
	for (int32 i = 0; i < job.cols; i++) {
		int32 sx = job.xs[i];
		if (sx < 0)
			continue;
		uint8 c[4];
		bool transparent = ReadPixel(S, job.srow, sx, job.palette, c);
		uint8* d = job.drow + size_t(i) * 4;
		if constexpr (kKind == kWrite) {
			d[0] = c[0];
			d[1] = c[1];
			d[2] = c[2];
			d[3] = job.alphaSurface ? c[3] : 255;
		} else if constexpr (kKind == kBlend) {
			uint8 a = job.constantAlpha ? job.constant : c[3];
			pixels::Apply(d, Op::Alpha, c, a, job.alphaSurface);
		} else {
			if (transparent && job.skipTransparent)
				continue;
			uint8 a = job.constantAlpha ? job.constant : c[3];
			pixels::Apply(d, job.op, c, a, job.alphaSurface);
		}
	}
}

// B_RGB32 and B_RGBA32 copied into a B_RGB32 surface: whole 32-bit words with the alpha set.
void BlitRowWords(const RowJob& job)
{
	const uint32 alpha = std::endian::native == std::endian::little ? 0xff000000u : 0x000000ffu;
	for (int32 i = 0; i < job.cols; i++) {
		int32 sx = job.xs[i];
		if (sx < 0)
			continue;
		uint32 v;
		std::memcpy(&v, job.srow + size_t(sx) * 4, 4);
		v |= alpha;
		std::memcpy(job.drow + size_t(i) * 4, &v, 4);
	}
}

// B_CMAP8 copied into a B_RGB32 surface through a table of finished 32-bit pixels.
void BlitRowIndexed(const RowJob& job, const uint32* table)
{
	for (int32 i = 0; i < job.cols; i++) {
		int32 sx = job.xs[i];
		if (sx < 0)
			continue;
		std::memcpy(job.drow + size_t(i) * 4, &table[job.srow[sx]], 4);
	}
}

using RowFunction = void (*)(const RowJob&);

template <RowKind kKind> RowFunction RowFunctionFor(color_space space)
{
	switch (space) {
	case B_RGB32:
		return BlitRow<B_RGB32, kKind>;
	case B_RGBA32:
		return BlitRow<B_RGBA32, kKind>;
	case B_RGB32_BIG:
		return BlitRow<B_RGB32_BIG, kKind>;
	case B_RGBA32_BIG:
		return BlitRow<B_RGBA32_BIG, kKind>;
	case B_RGB24:
		return BlitRow<B_RGB24, kKind>;
	case B_RGB24_BIG:
		return BlitRow<B_RGB24_BIG, kKind>;
	case B_RGB16:
		return BlitRow<B_RGB16, kKind>;
	case B_RGB16_BIG:
		return BlitRow<B_RGB16_BIG, kKind>;
	case B_RGB15:
		return BlitRow<B_RGB15, kKind>;
	case B_RGB15_BIG:
		return BlitRow<B_RGB15_BIG, kKind>;
	case B_RGBA15:
		return BlitRow<B_RGBA15, kKind>;
	case B_RGBA15_BIG:
		return BlitRow<B_RGBA15_BIG, kKind>;
	case B_CMAP8:
		return BlitRow<B_CMAP8, kKind>;
	case B_GRAY8:
		return BlitRow<B_GRAY8, kKind>;
	case B_GRAY1:
		return BlitRow<B_GRAY1, kKind>;
	default:
		return nullptr;
	}
}

} // namespace

void Painter::DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination)
{
	if (bitmap == nullptr || !bitmap->IsValid())
		return;
	PixelSource s;
	s.bits = bitmap->Bits();
	s.width = bitmap->Width();
	s.height = bitmap->Height();
	s.bytesPerRow = bitmap->BytesPerRow();
	s.space = bitmap->ColorSpace();
	DrawBitmap(s, source, destination);
}

void Painter::DrawBitmap(const BBitmap* bitmap, BPoint where)
{
	if (bitmap == nullptr || !bitmap->IsValid())
		return;
	BRect bounds = bitmap->Bounds();
	DrawBitmap(bitmap, bounds, bounds.OffsetToCopy(where));
}

void Painter::DrawBitmap(const PixelSource& source, BRect sourceRect, BRect destination)
{
	if (fBits == nullptr || source.bits == nullptr || source.width <= 0 || source.height <= 0 ||
	    !is_known_color_space(source.space) ||
	    int64(source.bytesPerRow) < MinRowBytes(source.space, source.width))
		return;
	clipping_rect src = BRegion::ToClipping(sourceRect);
	clipping_rect dst = MapRect(destination);
	if (!IsValid(src) || !IsValid(dst))
		return;
	std::vector<clipping_rect> visible;
	VisibleRects(dst, visible);
	if (visible.empty())
		return;

	const color_map* palette = source.space == B_CMAP8 ? &SystemColorMap() : nullptr;
	int64 srcW = int64(src.right) - src.left + 1, srcH = int64(src.bottom) - src.top + 1;
	int64 dstW = int64(dst.right) - dst.left + 1, dstH = int64(dst.bottom) - dst.top + 1;

	Op op;
	switch (fState->mode) {
	case B_OP_OVER:
		op = Op::Write;
		break; // transparent pixels are skipped below
	case B_OP_ALPHA:
		op = Op::Alpha;
		break;
	case B_OP_SUBTRACT:
		op = Op::Subtract;
		break;
	case B_OP_ADD:
		op = Op::Add;
		break;
	case B_OP_MIN:
		op = Op::Min;
		break;
	case B_OP_MAX:
		op = Op::Max;
		break;
	case B_OP_BLEND:
		op = Op::Blend;
		break;
	default:
		op = Op::Write;
		break;
	}
	bool skipTransparent = fState->mode == B_OP_OVER;
	bool constantAlpha = fState->srcAlpha == B_CONSTANT_ALPHA;
	uint8 constant = fState->high.alpha;
	bool plainWrite = op == Op::Write && !skipTransparent;
	RowFunction blit = plainWrite        ? RowFunctionFor<kWrite>(source.space)
	                   : op == Op::Alpha ? RowFunctionFor<kBlend>(source.space)
	                                     : RowFunctionFor<kAny>(source.space);
	if (plainWrite && !fHasAlpha && (source.space == B_RGB32 || source.space == B_RGBA32))
		blit = BlitRowWords;
	if (blit == nullptr)
		return;
	uint32 indexed[256];
	bool useIndexed = plainWrite && !fHasAlpha && source.space == B_CMAP8;
	if (useIndexed) {
		for (int32 i = 0; i < 256; i++) {
			const rgb_color& c = palette->color_list[i];
			uint8 px[4] = {c.blue, c.green, c.red, 255};
			std::memcpy(&indexed[i], px, 4);
		}
	}

	const uint8* srcBits = static_cast<const uint8*>(source.bits);
	std::vector<int32> xs, ys;
	for (const clipping_rect& v : visible) {
		int32 cols = v.right - v.left + 1, rows = v.bottom - v.top + 1;
		MapAxis(v.left - dst.left, cols, dstW, src.left, srcW, source.width, xs);
		MapAxis(v.top - dst.top, rows, dstH, src.top, srcH, source.height, ys);
		RowJob job = {nullptr, xs.data(),       cols,          nullptr,  palette,
		              op,      skipTransparent, constantAlpha, constant, fHasAlpha};
		// When enlarging, consecutive rows often show the same source row: with plain writes
		// and every column inside the source, such a row is a copy of the one above.
		bool rowsRepeat =
		    plainWrite && std::all_of(xs.begin(), xs.end(), [](int32 x) { return x >= 0; });
		for (int32 j = 0; j < rows; j++) {
			if (ys[size_t(j)] < 0)
				continue;
			job.srow = srcBits + size_t(ys[size_t(j)]) * size_t(source.bytesPerRow);
			uint8* previous = job.drow;
			job.drow = fBits + size_t(v.top + j) * size_t(fBytesPerRow) + size_t(v.left) * 4;
			if (rowsRepeat && j > 0 && ys[size_t(j)] == ys[size_t(j - 1)]) {
				std::memcpy(job.drow, previous, size_t(cols) * 4);
				continue;
			}
			if (useIndexed)
				BlitRowIndexed(job, indexed);
			else
				blit(job);
		}
	}
}

} // namespace kit
