#include "Painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Bitmap.h"
#include "PainterPixels.h"

namespace kit
{

using pixels::Ink;
using pixels::Intersect;
using pixels::IsValid;
using pixels::Op;
using pixels::Round;

namespace
{

void ToBGRA(rgb_color c, uint8* out)
{
	out[0] = c.blue;
	out[1] = c.green;
	out[2] = c.red;
	out[3] = c.alpha;
}

// MakeInks comes here only for modes it does not handle itself, so the default covers B_OP_COPY
// and B_OP_SELECT: both pattern bits are written.
Op ArithmeticOp(drawing_mode mode)
{
	switch (mode) {
	case B_OP_SUBTRACT:
		return Op::Subtract;
	case B_OP_ADD:
		return Op::Add;
	case B_OP_MIN:
		return Op::Min;
	case B_OP_MAX:
		return Op::Max;
	case B_OP_BLEND:
		return Op::Blend;
	default:
		return Op::Write;
	}
}

} // namespace

Painter::Painter() = default;

Painter::Painter(void* bits, int32 width, int32 height, int32 bytesPerRow, color_space space)
{
	SetSurface(bits, width, height, bytesPerRow, space);
}

Painter::~Painter() = default;

status_t Painter::SetSurface(void* bits, int32 width, int32 height, int32 bytesPerRow,
                             color_space space)
{
	// The old surface is dropped before the arguments are checked, so a failed call leaves the
	// painter without a surface. Origin and state stack stay as they were, which means a later
	// PopState can bring back a clip pushed for the previous surface.
	fBits = nullptr;
	fWidth = fHeight = fBytesPerRow = 0;
	fPlacement.clipped = false;
	fPlacement.clip.MakeEmpty();
	// The row size is compared in 64 bits because width * 4 can exceed int32: a width of
	// 1073741824 needs 4294967296 bytes. Address and row distance must be multiples of 4 since
	// FillClippedRect writes rows through a uint32 pointer.
	if (bits == nullptr || width <= 0 || height <= 0 || int64(bytesPerRow) < int64(width) * 4 ||
	    bytesPerRow % 4 != 0 || reinterpret_cast<uintptr_t>(bits) % 4 != 0 ||
	    (space != B_RGB32 && space != B_RGBA32))
		return B_BAD_VALUE;
	// Only the address is kept; the painter does not own the memory, which has to stay valid while
	// it is the surface.
	fBits = static_cast<uint8*>(bits);
	fWidth = width;
	fHeight = height;
	fBytesPerRow = bytesPerRow;
	fHasAlpha = space == B_RGBA32;
	return B_OK;
}

status_t Painter::SetSurface(BBitmap* bitmap)
{
	// Goes through the failing path on purpose: the old surface is dropped and B_BAD_VALUE
	// returned.
	if (bitmap == nullptr || !bitmap->IsValid())
		return SetSurface(nullptr, 0, 0, 0);
	return SetSurface(bitmap->Bits(), bitmap->Width(), bitmap->Height(), bitmap->BytesPerRow(),
	                  bitmap->ColorSpace());
}

void Painter::SetBlendingMode(source_alpha srcAlpha, alpha_function alphaFunc)
{
	fState->srcAlpha = srcAlpha;
	fState->alphaFunc = alphaFunc;
}

void Painter::GetBlendingMode(source_alpha* srcAlpha, alpha_function* alphaFunc) const
{
	if (srcAlpha != nullptr)
		*srcAlpha = fState->srcAlpha;
	if (alphaFunc != nullptr)
		*alphaFunc = fState->alphaFunc;
}

void Painter::SetFont(const BFont& font, uint32 mask)
{
	fState->font.CopyFrom(font, mask);
}

void Painter::SetDeviceRatio(float ratio)
{
	if (std::isnan(ratio) || ratio <= 0 || ratio > kMaxRatio)
		return;
	fRatio = ratio;
}

namespace
{

// At ratios other than 1 a mapped position that lies less than this below a half rounds up as the
// half does: unit coordinates computed in float (a size divided by the ratio, an edge at a
// fractional device position) land where they were meant to, and both edges of a rectangle move
// alike, so its device width is the same wherever it starts.
constexpr double kRatioSlack = 1.0 / 256;

int32 ToDevice(double units, double ratio)
{
	if (ratio == 1.0)
		return Round(units);
	return Round(units * ratio + kRatioSlack);
}

} // namespace

clipping_rect Painter::DeviceRect(clipping_rect units, float ratio)
{
	if (ratio == 1.0f || !IsValid(units))
		return units;
	return {ToDevice(units.left, ratio), ToDevice(units.top, ratio),
	        ToDevice(double(units.right) + 1, ratio) - 1,
	        ToDevice(double(units.bottom) + 1, ratio) - 1};
}

BRegion Painter::DeviceRegion(const BRegion& units, float ratio)
{
	if (ratio == 1.0f)
		return units;
	BRegion device;
	for (int32 i = 0; i < units.CountRects(); i++)
		device.Include(DeviceRect(units.RectAtInt(i), ratio));
	return device;
}

void Painter::SetClipping(const BRegion* region)
{
	if (region == nullptr) {
		fPlacement.clipped = false;
		fPlacement.clip.MakeEmpty();
		return;
	}
	fPlacement.clipped = true;
	fPlacement.clip = DeviceRegion(*region, fRatio);
}

void Painter::ConstrainClipping(const BRegion* region)
{
	if (region == nullptr)
		return;
	if (!fPlacement.clipped) {
		SetClipping(region);
		return;
	}
	BRegion device = DeviceRegion(*region, fRatio);
	fPlacement.clip.IntersectWith(&device);
}

BRegion Painter::Clipping() const
{
	BRegion surface(clipping_rect{0, 0, fWidth - 1, fHeight - 1});
	if (fBits == nullptr)
		return BRegion();
	if (fPlacement.clipped)
		surface.IntersectWith(&fPlacement.clip);
	return surface;
}

void Painter::PushState()
{
	fStack.push_back(Saved{*fState, fPlacement});
}

void Painter::PopState()
{
	// The saved state is written into whatever fState points to now, so a SetState between push
	// and pop makes the restored values land in the newly set state.
	if (fStack.empty())
		return;
	*fState = std::move(fStack.back().state);
	fPlacement = std::move(fStack.back().placement);
	fStack.pop_back();
}

int32 Painter::MapX(float x) const
{
	return ToDevice(double(x) * fState->Scale() + fPlacement.origin.x, fRatio);
}

int32 Painter::MapY(float y) const
{
	return ToDevice(double(y) * fState->Scale() + fPlacement.origin.y, fRatio);
}

clipping_rect Painter::MapRect(BRect rect) const
{
	if (!(rect.left <= rect.right && rect.top <= rect.bottom))
		return {0, 0, -1, -1};
	const double s = fState->Scale(), r = fRatio;
	const BPoint origin = fPlacement.origin;
	return {ToDevice(rect.left * s + origin.x, r), ToDevice(rect.top * s + origin.y, r),
	        ToDevice((double(rect.right) + 1) * s + origin.x, r) - 1,
	        ToDevice((double(rect.bottom) + 1) * s + origin.y, r) - 1};
}

void Painter::VisibleRects(const clipping_rect& rect, std::vector<clipping_rect>& out) const
{
	// Callers reuse one vector for many rectangles, so earlier results must go even when nothing
	// is visible.
	out.clear();
	if (fBits == nullptr || !IsValid(rect))
		return;
	// Cutting to the surface happens even without a clipping region, and keeps the row and column
	// arithmetic in FillClippedRect inside the buffer.
	clipping_rect r = Intersect(rect, {0, 0, fWidth - 1, fHeight - 1});
	if (!IsValid(r))
		return;
	if (!fPlacement.clipped) {
		out.push_back(r);
		return;
	}
	for (int32 i = 0; i < fPlacement.clip.CountRects(); i++) {
		clipping_rect v = Intersect(r, fPlacement.clip.RectAtInt(i));
		if (IsValid(v))
			out.push_back(v);
	}
}

// The two inks of a colour fill: index 1 for set pattern bits, 0 for clear ones.
static void MakeInks(const rgb_color& high, const rgb_color& low, drawing_mode mode,
                     source_alpha srcAlpha, Ink inks[2])
{
	ToBGRA(low, inks[0].bgra);
	ToBGRA(high, inks[1].bgra);
	// With B_CONSTANT_ALPHA the clear bits use the high colour's alpha as well: high 128 and low
	// 255 give 128 for both inks.
	inks[0].alpha = srcAlpha == B_CONSTANT_ALPHA ? high.alpha : low.alpha;
	inks[1].alpha = high.alpha;
	switch (mode) {
	case B_OP_OVER:
		inks[0].op = Op::Skip;
		inks[1].op = Op::Write;
		break;
	case B_OP_ERASE:
		inks[0].op = Op::Skip;
		inks[1].op = Op::Write;
		// Replaces the high colour stored in inks[1] above, so this has to follow the first two
		// conversions.
		ToBGRA(low, inks[1].bgra);
		break;
	case B_OP_INVERT:
		inks[0].op = Op::Skip;
		inks[1].op = Op::Invert;
		break;
	case B_OP_ALPHA:
		inks[0].op = inks[1].op = Op::Alpha;
		break;
	default:
		inks[0].op = inks[1].op = ArithmeticOp(mode);
		break;
	}
}

void Painter::FillClippedRect(const clipping_rect& r, const pattern& p)
{
	Ink inks[2];
	MakeInks(fState->high, fState->low, fState->mode, fState->srcAlpha, inks);
	bool allSet = p == B_SOLID_HIGH;
	bool allClear = p == B_SOLID_LOW;
	const Ink* solid = allSet ? &inks[1] : allClear ? &inks[0] : nullptr;
	if (solid != nullptr && solid->op == Op::Skip)
		return;
	bool write[2] = {inks[0].op == Op::Write, inks[1].op == Op::Write};
	bool plain = (write[0] || inks[0].op == Op::Skip) && (write[1] || inks[1].op == Op::Skip);
	uint32 words[2];
	for (int i = 0; i < 2; i++) {
		uint8 px[4] = {inks[i].bgra[0], inks[i].bgra[1], inks[i].bgra[2],
		               fHasAlpha ? inks[i].bgra[3] : uint8(255)};
		std::memcpy(&words[i], px, 4);
	}
	for (int32 y = r.top; y <= r.bottom; y++) {
		uint8* row = fBits + size_t(y) * size_t(fBytesPerRow);
		if (solid != nullptr && solid->op == Op::Write) {
			uint8 px[4] = {solid->bgra[0], solid->bgra[1], solid->bgra[2],
			               fHasAlpha ? solid->bgra[3] : uint8(255)};
			uint32 value;
			std::memcpy(&value, px, 4);
			uint32* d = reinterpret_cast<uint32*>(row) + r.left;
			std::fill(d, d + (r.right - r.left + 1), value);
			continue;
		}
		uint8 bits = p.data[y & 7];
		if (plain) {
			// Only writes and skips: whole 32-bit words, from the row's 8-pixel period.
			uint32 period[8];
			bool writes[8];
			for (int32 k = 0; k < 8; k++) {
				int bit = (bits >> (7 - k)) & 1;
				period[k] = words[bit];
				writes[k] = write[bit];
			}
			uint32* d = reinterpret_cast<uint32*>(row);
			if (write[0] && write[1]) {
				for (int32 x = r.left; x <= r.right; x++)
					d[x] = period[x & 7];
			} else {
				for (int32 x = r.left; x <= r.right; x++)
					if (writes[x & 7])
						d[x] = period[x & 7];
			}
			continue;
		}
		for (int32 x = r.left; x <= r.right; x++) {
			const Ink& ink = inks[(bits >> (7 - (x & 7))) & 1];
			pixels::Apply(row + size_t(x) * 4, ink.op, ink.bgra, ink.alpha, fHasAlpha);
		}
	}
}

void Painter::FillDeviceRect(clipping_rect rect, const pattern& p)
{
	std::vector<clipping_rect> visible;
	VisibleRects(rect, visible);
	for (const clipping_rect& r : visible)
		FillClippedRect(r, p);
}

void Painter::FillDeviceSpans(int32 top, const std::vector<std::pair<int32, int32>>& spans,
                              const pattern& p)
{
	std::vector<clipping_rect> visible;
	for (size_t i = 0; i < spans.size(); i++) {
		// Rows that no stamp touched still hold their starting values, with first above last.
		if (spans[i].first > spans[i].second)
			continue;
		int32 y = top + int32(i);
		VisibleRects({spans[i].first, y, spans[i].second, y}, visible);
		for (const clipping_rect& r : visible)
			FillClippedRect(r, p);
	}
}

void Painter::FillRect(BRect rect, const pattern& p)
{
	FillDeviceRect(MapRect(rect), p);
}

void Painter::FillRegion(const BRegion& region, const pattern& p)
{
	// Rectangles of a region are disjoint in user pixels; mapping keeps them disjoint (edges are
	// mapped by a monotone rule and neighbours share their mapped edge).
	for (int32 i = 0; i < region.CountRects(); i++) {
		clipping_rect r = region.RectAtInt(i);
		FillRect(BRect(r.left, r.top, r.right, r.bottom), p);
	}
}

namespace
{

// The device pen for the current pen size and device scale (the view's scale times the ratio):
// side n, placed k pixels up and left of the line pixel. The pen size is rounded to whole units,
// at least 1; the device pen is at most kMaxPen pixels, which bounds the work of any line.
constexpr int32 kMaxPen = 4096;

void PenGeometry(float penSize, double scale, int32& n, int32& k)
{
	int32 userPen = std::max<int32>(1, Round(penSize));
	n = std::clamp<int32>(Round(double(userPen) * scale), 1, kMaxPen);
	const int32 halfPen = (userPen - 1) / 2; // whole pixels on each side of the centre
	k = std::min<int32>(Round(double(halfPen) * scale), (n - 1) / 2 + 1);
}

} // namespace

void Painter::StrokeRect(BRect rect, const pattern& p)
{
	if (!(rect.left <= rect.right && rect.top <= rect.bottom))
		return;
	int32 n, k;
	PenGeometry(fState->PenSize(), DeviceScale(), n, k);
	int32 l = MapX(rect.left), t = MapY(rect.top), r = MapX(rect.right), b = MapY(rect.bottom);
	clipping_rect outer = {l - k, t - k, r - k + n - 1, b - k + n - 1};
	clipping_rect hole = {l - k + n, t - k + n, r - k - 1, b - k - 1};
	if (!IsValid(hole)) {
		FillDeviceRect(outer, p);
		return;
	}
	FillDeviceRect({outer.left, outer.top, outer.right, hole.top - 1}, p);
	FillDeviceRect({outer.left, hole.bottom + 1, outer.right, outer.bottom}, p);
	FillDeviceRect({outer.left, hole.top, hole.left - 1, hole.bottom}, p);
	FillDeviceRect({hole.right + 1, hole.top, outer.right, hole.bottom}, p);
}

void Painter::StrokeLine(BPoint to, const pattern& p)
{
	StrokeLine(fState->pen, to, p);
}

void Painter::StrokeLine(BPoint from, BPoint to, const pattern& p)
{
	fState->pen = to;
	if (fBits == nullptr)
		return;
	int32 x0 = MapX(from.x), y0 = MapY(from.y), x1 = MapX(to.x), y1 = MapY(to.y);
	int32 n, k;
	PenGeometry(fState->PenSize(), DeviceScale(), n, k);
	if (x0 == x1 || y0 == y1) {
		FillDeviceRect({std::min(x0, x1) - k, std::min(y0, y1) - k, std::max(x0, x1) - k + n - 1,
		                std::max(y0, y1) - k + n - 1},
		               p);
		return;
	}
	int32 top = std::min(y0, y1) - k;
	int32 bottom = std::max(y0, y1) - k + n - 1;
	int32 clipTop = std::max(top, 0), clipBottom = std::min(bottom, fHeight - 1);
	if (clipTop > clipBottom)
		return;
	std::vector<std::pair<int32, int32>> spans(size_t(clipBottom - clipTop + 1),
	                                           {INT32_MAX, INT32_MIN});
	auto stamp = [&](int32 x, int32 y) {
		int32 left = x - k, right = x - k + n - 1;
		for (int32 row = std::max(y - k, clipTop); row <= std::min(y - k + n - 1, clipBottom);
		     row++) {
			auto& span = spans[size_t(row - clipTop)];
			span.first = std::min(span.first, left);
			span.second = std::max(span.second, right);
		}
	};
	// A midpoint (Bresenham) line, walked from the end with the smaller major coordinate so both
	// directions give the same pixels: at major step i the minor offset is
	// round(i * minor / major), halves rounded forward. Computing it directly lets the walk start
	// and stop where the pen can reach the surface, so a very long line costs only its visible
	// part.
	bool xMajor = std::abs(int64(x1) - x0) >= std::abs(int64(y1) - y0);
	if (xMajor ? x0 > x1 : y0 > y1) {
		std::swap(x0, x1);
		std::swap(y0, y1);
	}
	int64 major = xMajor ? int64(x1) - x0 : int64(y1) - y0;
	int64 minor = xMajor ? std::abs(int64(y1) - y0) : std::abs(int64(x1) - x0);
	int32 minorDir = xMajor ? (y1 >= y0 ? 1 : -1) : (x1 >= x0 ? 1 : -1);
	int32 start = xMajor ? x0 : y0;
	int64 lo = -int64(n) - k - 1, hi = int64(xMajor ? fWidth : fHeight) + n + k;
	int64 first = std::max<int64>(lo - start, 0);
	int64 last = std::min<int64>(hi - start, major);
	for (int64 i = first; i <= last; i++) {
		int64 m = (2 * i * minor + major) / (2 * major);
		int32 a = int32(start + i);
		if (xMajor)
			stamp(a, int32(y0 + minorDir * m));
		else
			stamp(int32(x0 + minorDir * m), a);
	}
	FillDeviceSpans(clipTop, spans, p);
}

} // namespace kit
