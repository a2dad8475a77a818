/*
 * Measures text and keeps the three system fonts. Metrics come from Qt when a QGuiApplication
 * exists and from the font size alone otherwise; both measuring methods first call
 * InitSystemFonts, which replaces the built-in descriptions with the desktop's fonts once. New
 * fonts start as a copy of be_plain_font, so what they contain depends on whether that has
 * happened yet.
 */
#include "Font.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <cmath>
#include <cstring>
#include <mutex>

#include "QtFont.h"

namespace
{

// Defined ahead of be_plain_font: their constructors find that pointer still NULL and keep the
// defaults from the class.
BFont gPlain;
BFont gBold;
BFont gFixed;

std::once_flag gSystemOnce;

// The device fonts are measured and drawn on: 72 dpi, so one point is one pixel.
const QImage& FontDevice()
{
	// Built on first use and constant afterwards, so threads can share it.
	static const QImage device = [] {
		QImage image(1, 1, QImage::Format_RGB32);
		image.setDotsPerMeterX(2835); // 72 dpi
		image.setDotsPerMeterY(2835);
		return image;
	}();
	return device;
}

// Length of the UTF-8 text: up to `length` bytes, a NUL, or the last whole sequence.
int32 TextBytes(const char* utf8, int32 length)
{
	if (utf8 == nullptr || length <= 0)
		return 0;
	int32 n = 0;
	while (n < length && utf8[n] != '\0')
		n++;
	// Do not cut a multi-byte sequence in half.
	int32 start = n;
	// Steps back over continuation bytes to the last lead byte, then checks that its sequence is
	// complete. For "aé" (61 C3 A9) with length 2, the lead C3 needs 2 bytes but has 1, so the
	// result is 1.
	while (start > 0 && (uint8(utf8[start - 1]) & 0xC0) == 0x80)
		start--;
	if (start > 0) {
		uint8 lead = uint8(utf8[start - 1]);
		int32 need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
		if (n - (start - 1) < need)
			n = start - 1;
	}
	return n;
}

// Pixel size for a desktop font given in points at the screen's resolution.
float PixelSize(const QFont& font)
{
	// QFont gives -1 here when its size was set in points. 10 points at 96 dpi then become 13.3
	// pixels.
	if (font.pixelSize() > 0)
		return float(font.pixelSize());
	double dpi = 96.0;
	if (QScreen* screen = QGuiApplication::primaryScreen())
		dpi = screen->logicalDotsPerInchY();
	return float(font.pointSizeF() * dpi / 72.0);
}

} // namespace

// Writes the fields directly, without the family check or the face derivation of
// SetFamilyAndStyle.
void kit_SetSystemFont(BFont& font, const char* family, const char* style, float size, uint16 face)
{
	font.fFamily = family;
	font.fStyle = style;
	font.fSize = size;
	font.fFace = face;
}

const BFont* be_plain_font = [] {
	kit_SetSystemFont(gPlain, "DejaVu Sans", "Book", 10.0f, B_REGULAR_FACE);
	return &gPlain;
}();
const BFont* be_bold_font = [] {
	kit_SetSystemFont(gBold, "DejaVu Sans", "Bold", 10.0f, B_BOLD_FACE);
	return &gBold;
}();
const BFont* be_fixed_font = [] {
	kit_SetSystemFont(gFixed, "DejaVu Sans Mono", "Book", 10.0f, B_REGULAR_FACE);
	return &gFixed;
}();

namespace kit
{

bool HaveFontMetrics()
{
	// A plain QCoreApplication, or none, gives false.
	return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

void InitSystemFonts()
{
	// Tested before call_once, so a call made too early does not use up the single run.
	if (!HaveFontMetrics())
		return;
	std::call_once(gSystemOnce, [] {
		QFont general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
		QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
		std::string family = general.family().toStdString();
		std::string style = QFontInfo(general).styleName().toStdString();
		if (style.empty())
			style = "Regular";
		float size = PixelSize(general);
		// Only the contents change; the be_ pointers keep pointing to the same objects.
		kit_SetSystemFont(gPlain, family.c_str(), style.c_str(), size, B_REGULAR_FACE);
		kit_SetSystemFont(gBold, family.c_str(), "Bold", size, B_BOLD_FACE);
		std::string fixedStyle = QFontInfo(fixed).styleName().toStdString();
		kit_SetSystemFont(gFixed, fixed.family().toStdString().c_str(),
		                  fixedStyle.empty() ? "Regular" : fixedStyle.c_str(), PixelSize(fixed),
		                  B_REGULAR_FACE);
	});
}

} // namespace kit

BFont::BFont()
{
	// The pointer is NULL during early static initialization; the class defaults then stand.
	if (be_plain_font != nullptr && be_plain_font != this)
		*this = *be_plain_font;
}

BFont::BFont(const BFont* font)
{
	if (font != nullptr)
		*this = *font;
	else if (be_plain_font != nullptr)
		*this = *be_plain_font;
}

bool BFont::operator==(const BFont& other) const
{
	return fFamily == other.fFamily && fStyle == other.fStyle && fSize == other.fSize &&
	       fFace == other.fFace;
}

status_t BFont::SetFamilyAndStyle(const char* family, const char* style)
{
	if (family == nullptr)
		return B_BAD_VALUE;
	if (family[0] != '\0') {
		// Returns before any field is changed, so a refused family leaves the style alone too.
		if (kit::HaveFontMetrics() && !QFontDatabase::hasFamily(QString::fromUtf8(family)))
			return B_BAD_VALUE;
		fFamily = family;
	}
	if (style != nullptr) {
		fStyle = style;
		// The face follows the common style words.
		std::string s = style;
		// Built from zero, so a new style also drops bits such as B_UNDERSCORE_FACE. "Bold
		// Oblique" gives 0x21; a style with none of these words gives B_REGULAR_FACE.
		uint16 face = 0;
		if (s.find("Bold") != std::string::npos)
			face |= B_BOLD_FACE;
		if (s.find("Italic") != std::string::npos || s.find("Oblique") != std::string::npos)
			face |= B_ITALIC_FACE;
		fFace = face != 0 ? face : uint16(B_REGULAR_FACE);
	}
	return B_OK;
}

void BFont::GetFamilyAndStyle(std::string* family, std::string* style) const
{
	if (family != nullptr)
		*family = fFamily;
	if (style != nullptr)
		*style = fStyle;
}

void BFont::SetSize(float size)
{
	// NaN needs its own test, because it compares false with 0. Refused sizes keep the old one,
	// and infinity ends up at 10000.
	if (std::isnan(size) || size <= 0)
		return;
	fSize = std::min(size, 10000.0f);
}

float BFont::Size() const
{
	return fSize;
}

void BFont::SetFace(uint16 face)
{
	fFace = face != 0 ? face : uint16(B_REGULAR_FACE);
}

void BFont::CopyFrom(const BFont& other, uint32 mask)
{
	if (mask & B_FONT_FAMILY_AND_STYLE) {
		fFamily = other.fFamily;
		fStyle = other.fStyle;
	}
	if (mask & B_FONT_SIZE)
		fSize = other.fSize;
	// The face goes along with the style, which it is derived from; otherwise a copied "Bold"
	// could keep a regular face.
	if (mask & (B_FONT_FACE | B_FONT_FAMILY_AND_STYLE))
		fFace = other.fFace;
}

// Without a QGuiApplication metrics are estimated: every character is 0.6 of the size wide, the
// ascent 0.8 and the descent 0.2 of it (close to DejaVu Sans), the leading 0.
float BFont::StringWidth(const char* utf8, int32 length) const
{
	int32 bytes = TextBytes(utf8, length);
	if (bytes == 0)
		return 0;
	kit::InitSystemFonts();
	if (!kit::HaveFontMetrics()) {
		int32 chars = 0;
		// Counts characters, not bytes, by skipping UTF-8 continuation bytes.
		for (int32 i = 0; i < bytes; i++)
			if ((uint8(utf8[i]) & 0xC0) != 0x80)
				chars++;
		// The small subtraction keeps a product that rounding left just above a whole number from
		// going up a pixel. Three characters at size 10 give 18.
		return float(std::ceil(chars * double(fSize) * 0.6 - 1e-6));
	}
	QFontMetricsF metrics(kit::ToQFont(*this), &FontDevice());
	return float(metrics.horizontalAdvance(QString::fromUtf8(utf8, bytes)));
}

void BFont::GetHeight(font_height* height) const
{
	if (height == nullptr)
		return;
	kit::InitSystemFonts();
	if (!kit::HaveFontMetrics()) {
		// Size 12 gives an ascent of 10 (from 9.6) and a descent of 3 (from 2.4).
		height->ascent = float(std::ceil(double(fSize) * 0.8 - 1e-6));
		height->descent = float(std::ceil(double(fSize) * 0.2 - 1e-6));
		height->leading = 0;
		return;
	}
	QFontMetricsF metrics(kit::ToQFont(*this), &FontDevice());
	height->ascent = float(metrics.ascent());
	height->descent = float(metrics.descent());
	height->leading = float(metrics.leading());
}
