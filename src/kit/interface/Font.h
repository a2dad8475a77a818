// BFont: a font description (family, style, size, face) with its metrics.
//
// A BFont is a plain value; the Qt font it stands for is built on use, so copies are cheap and
// any thread may measure. Sizes are in pixels (one point is one pixel at the kit's 72 dpi).
// be_plain_font, be_bold_font and be_fixed_font start as "DejaVu Sans" (Bold, "DejaVu Sans Mono")
// at 10 pixels and take the desktop's UI fonts (QFontDatabase::systemFont) when
// kit::InitSystemFonts runs: the display server calls it on the main thread right after creating
// its QGuiApplication, before any looper touches fonts; the first metric asked for after that
// runs it too. Copies made earlier keep the old description. Without a QGuiApplication every
// metric is an estimate from the size alone (see Font.cpp), so layout code still works.
#pragma once

#include <string>

#include "SupportDefs.h"

struct font_height {
	float ascent;
	float descent;
	float leading;
};

enum {
	B_ITALIC_FACE = 0x0001,
	B_UNDERSCORE_FACE = 0x0002,
	B_NEGATIVE_FACE = 0x0004,
	B_OUTLINED_FACE = 0x0008,
	B_STRIKEOUT_FACE = 0x0010,
	B_BOLD_FACE = 0x0020,
	B_REGULAR_FACE = 0x0040,
};

enum {
	B_FONT_FAMILY_AND_STYLE = 0x0001,
	B_FONT_SIZE = 0x0002,
	B_FONT_SHEAR = 0x0004,
	B_FONT_ROTATION = 0x0008,
	B_FONT_SPACING = 0x0010,
	B_FONT_ENCODING = 0x0020,
	B_FONT_FACE = 0x0040,
	B_FONT_FLAGS = 0x0080,
	B_FONT_ALL = 0x00FF,
};

class BFont
{
public:
	BFont();
	BFont(const BFont& font) = default;
	explicit BFont(const BFont* font);
	BFont& operator=(const BFont& font) = default;
	bool operator==(const BFont& other) const;
	bool operator!=(const BFont& other) const { return !(*this == other); }

	// Family "" keeps the current family; a NULL style keeps the style. B_BAD_VALUE for a NULL
	// family or a family no installed font provides (when that can be checked).
	status_t SetFamilyAndStyle(const char* family, const char* style);
	void GetFamilyAndStyle(std::string* family, std::string* style) const;
	void SetSize(float size);
	float Size() const;
	void SetFace(uint16 face);
	uint16 Face() const { return fFace; }

	// Width in pixels of the first `length` bytes of `utf8` (stops at a NUL or a cut UTF-8
	// sequence).
	float StringWidth(const char* utf8, int32 length = INT32_MAX) const;
	void GetHeight(font_height* height) const;

	// Copies the fields selected by `mask` (B_FONT_FAMILY_AND_STYLE, B_FONT_SIZE, B_FONT_FACE).
	void CopyFrom(const BFont& other, uint32 mask);

private:
	friend void kit_SetSystemFont(BFont& font, const char* family, const char* style, float size,
	                              uint16 face);

	std::string fFamily = "DejaVu Sans";
	std::string fStyle = "Book";
	float fSize = 10.0f;
	uint16 fFace = B_REGULAR_FACE;
};

extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
extern const BFont* be_fixed_font;

namespace kit
{
// Reads the desktop's fonts into the system fonts (once; later calls do nothing). Needs a
// QGuiApplication; without one it does nothing.
void InitSystemFonts();
// True when a QGuiApplication exists, so real font metrics are available.
bool HaveFontMetrics();
} // namespace kit
