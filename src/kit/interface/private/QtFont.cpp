/*
 * Builds a QFont from the family, size, style name and face flags of a BFont.
 */
#include "QtFont.h"

#include <string>

#include "Font.h"

namespace kit
{

QFont ToQFont(const BFont& font)
{
	std::string family, style;
	font.GetFamilyAndStyle(&family, &style);
	QFont qfont(QString::fromUtf8(family.c_str()));
	qfont.setPointSizeF(font.Size()); // measured and drawn at 72 dpi: points are pixels
	// These plain names are not passed on, which leaves the choice of face to Qt's matching by
	// family, weight and slant.
	if (!style.empty() && style != "Book" && style != "Regular" && style != "Roman")
		qfont.setStyleName(QString::fromUtf8(style.c_str()));
	uint16 face = font.Face();
	qfont.setBold((face & B_BOLD_FACE) != 0);
	qfont.setItalic((face & B_ITALIC_FACE) != 0);
	qfont.setUnderline((face & B_UNDERSCORE_FACE) != 0);
	qfont.setStrikeOut((face & B_STRIKEOUT_FACE) != 0);
	return qfont;
}

} // namespace kit
