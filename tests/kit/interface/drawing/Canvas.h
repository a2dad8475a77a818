// A small B_RGB32 (or B_RGBA32) surface for pixel-exact drawing tests, with a painter over it and
// helpers to read pixels back and compare whole areas against character maps.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "GraphicsDefs.h"
#include "Painter.h"

namespace drawing_test
{

inline constexpr rgb_color kCanary = {0x12, 0x34, 0x56, 0x78};
inline constexpr rgb_color kBlack = {0, 0, 0, 255};
inline constexpr rgb_color kWhite = {255, 255, 255, 255};
inline constexpr rgb_color kRed = {255, 0, 0, 255};
inline constexpr rgb_color kGreen = {0, 255, 0, 255};
inline constexpr rgb_color kBlue = {0, 0, 255, 255};

class Canvas
{
public:
	Canvas(int32 width, int32 height, color_space space = B_RGB32, rgb_color fill = kCanary)
	    : fWidth(width), fHeight(height), fRowBytes(width * 4 + 8), // padded rows
	      fBytes(size_t(fRowBytes) * size_t(height), 0)
	{
		Fill(fill);
		painter.SetSurface(fBytes.data(), width, height, fRowBytes, space);
	}

	void Fill(rgb_color c)
	{
		for (int32 y = 0; y < fHeight; y++)
			for (int32 x = 0; x < fWidth; x++)
				Set(x, y, c);
		// The row padding carries a marker that no drawing may change.
		for (int32 y = 0; y < fHeight; y++)
			for (int32 i = fWidth * 4; i < fRowBytes; i++)
				fBytes[size_t(y) * fRowBytes + i] = 0xA5;
	}

	void Set(int32 x, int32 y, rgb_color c)
	{
		uint8* p = &fBytes[size_t(y) * fRowBytes + size_t(x) * 4];
		p[0] = c.blue;
		p[1] = c.green;
		p[2] = c.red;
		p[3] = c.alpha;
	}

	rgb_color At(int32 x, int32 y) const
	{
		const uint8* p = &fBytes[size_t(y) * fRowBytes + size_t(x) * 4];
		return rgb_color{p[2], p[1], p[0], p[3]};
	}

	bool PaddingIntact() const
	{
		for (int32 y = 0; y < fHeight; y++)
			for (int32 i = fWidth * 4; i < fRowBytes; i++)
				if (fBytes[size_t(y) * fRowBytes + i] != 0xA5)
					return false;
		return true;
	}

	// One string per row, one character per pixel from `legend` ('?' for colours not in it).
	std::vector<std::string> Map(const std::map<char, rgb_color>& legend) const
	{
		std::vector<std::string> rows;
		for (int32 y = 0; y < fHeight; y++) {
			std::string row;
			for (int32 x = 0; x < fWidth; x++) {
				char ch = '?';
				for (const auto& [key, colour] : legend)
					if (colour == At(x, y))
						ch = key;
				row += ch;
			}
			rows.push_back(row);
		}
		return rows;
	}

	int32 Width() const { return fWidth; }
	int32 Height() const { return fHeight; }
	uint8* Bits() { return fBytes.data(); }
	int32 RowBytes() const { return fRowBytes; }

	kit::Painter painter;

private:
	int32 fWidth, fHeight, fRowBytes;
	std::vector<uint8> fBytes;
};

// The usual legend: '.' canary (untouched), '#' black, 'o' white, 'r' red, 'g' green, 'b' blue.
inline std::map<char, rgb_color> Legend()
{
	return {{'.', kCanary}, {'#', kBlack}, {'o', kWhite}, {'r', kRed}, {'g', kGreen}, {'b', kBlue}};
}

inline std::string Hex(rgb_color c)
{
	char buffer[32];
	std::snprintf(buffer, sizeof buffer, "(%d,%d,%d,%d)", c.red, c.green, c.blue, c.alpha);
	return buffer;
}

} // namespace drawing_test

inline std::ostream& operator<<(std::ostream& os, const rgb_color& c)
{
	return os << drawing_test::Hex(c);
}
