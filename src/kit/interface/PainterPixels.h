// Per-pixel operations shared by the painter's fills and bitmap blits: one "ink" (an operation and
// a colour) applied to one 32-bit surface pixel stored as blue, green, red, alpha bytes.
#pragma once

#include <algorithm>
#include <cmath>

#include "GraphicsDefs.h"
#include "Region.h"

namespace kit::pixels
{

// Device coordinates stay within +-2^28, far from int32 overflow in any arithmetic on them.
constexpr double kCoordLimit = 268435456.0;

// floor(v + 0.5), clamped; NaN gives 0.
inline int32 Round(double v)
{
	if (std::isnan(v))
		return 0;
	return int32(std::clamp(std::floor(v + 0.5), -kCoordLimit, kCoordLimit));
}

inline bool IsValid(const clipping_rect& r)
{
	return r.left <= r.right && r.top <= r.bottom;
}

inline clipping_rect Intersect(const clipping_rect& a, const clipping_rect& b)
{
	return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
	        std::min(a.bottom, b.bottom)};
}

enum class Op : uint8 { Skip, Write, Invert, Alpha, Subtract, Add, Min, Max, Blend };

struct Ink {
	Op op = Op::Skip;
	uint8 bgra[4] = {0, 0, 0, 255};
	uint8 alpha = 255; // blending alpha for Op::Alpha
};

inline uint8 Mix(uint32 s, uint32 d, uint32 a)
{
	return uint8((s * a + d * (255 - a) + 127) / 255);
}

// Applies `op` with colour `c` (b, g, r, a) and blending alpha `a` to pixel `d`. `alphaSurface`:
// the surface keeps alpha (B_RGBA32); otherwise its alpha byte is 255 after every write.
[[gnu::always_inline]] inline void Apply(uint8* d, Op op, const uint8* c, uint8 a,
                                         bool alphaSurface)
{
	switch (op) {
	case Op::Skip:
		return;
	case Op::Write:
		d[0] = c[0];
		d[1] = c[1];
		d[2] = c[2];
		d[3] = alphaSurface ? c[3] : 255;
		return;
	case Op::Invert:
		d[0] = uint8(255 - d[0]);
		d[1] = uint8(255 - d[1]);
		d[2] = uint8(255 - d[2]);
		break;
	case Op::Alpha:
		d[0] = Mix(c[0], d[0], a);
		d[1] = Mix(c[1], d[1], a);
		d[2] = Mix(c[2], d[2], a);
		if (alphaSurface) {
			d[3] = uint8(a + (uint32(d[3]) * (255 - a) + 127) / 255);
			return;
		}
		break;
	case Op::Subtract:
		for (int i = 0; i < (alphaSurface ? 4 : 3); i++)
			d[i] = uint8(d[i] > c[i] ? d[i] - c[i] : 0);
		break;
	case Op::Add:
		for (int i = 0; i < (alphaSurface ? 4 : 3); i++)
			d[i] = uint8(std::min(255, int(d[i]) + int(c[i])));
		break;
	case Op::Min:
		for (int i = 0; i < (alphaSurface ? 4 : 3); i++)
			d[i] = std::min(d[i], c[i]);
		break;
	case Op::Max:
		for (int i = 0; i < (alphaSurface ? 4 : 3); i++)
			d[i] = std::max(d[i], c[i]);
		break;
	case Op::Blend:
		for (int i = 0; i < (alphaSurface ? 4 : 3); i++)
			d[i] = uint8((uint32(d[i]) + c[i] + 1) / 2);
		break;
	}
	if (!alphaSurface)
		d[3] = 255;
}

} // namespace kit::pixels
