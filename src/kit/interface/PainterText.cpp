// Painter::DrawString: text through QPainter on a QImage that wraps the surface memory.
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <cstring>

#include "Painter.h"
#include "QtFont.h"

namespace kit
{

void Painter::DrawString(const char* utf8, int32 length)
{
	DrawString(utf8, fState->pen, length);
}

void Painter::DrawString(const char* utf8, BPoint where, int32 length)
{
	if (utf8 == nullptr || length <= 0)
		return;
	int32 bytes = 0;
	while (bytes < length && utf8[bytes] != '\0')
		bytes++;
	QString text = QString::fromUtf8(utf8, bytes);
	// The pen moves by the text's advance even when nothing is drawn.
	fState->pen = where;
	fState->pen.x += fState->font.StringWidth(utf8, bytes);
	if (fBits == nullptr || !HaveFontMetrics() || text.isEmpty())
		return;

	QRegion clip;
	if (fPlacement.clipped) {
		for (int32 i = 0; i < fPlacement.clip.CountRects(); i++) {
			clipping_rect r = fPlacement.clip.RectAtInt(i);
			clip += QRect(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1);
		}
		clip &= QRect(0, 0, fWidth, fHeight);
		if (clip.isEmpty())
			return;
	}

	QImage image(fBits, fWidth, fHeight, fBytesPerRow,
	             fHasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
	image.setDotsPerMeterX(2835); // 72 dpi, the resolution fonts are measured at
	image.setDotsPerMeterY(2835);
	QPainter painter(&image);
	if (fPlacement.clipped)
		painter.setClipRegion(clip);
	painter.setRenderHint(QPainter::TextAntialiasing, true);
	rgb_color c = fState->high;
	int alpha = fState->mode == B_OP_ALPHA ? c.alpha : 255;
	painter.setPen(QColor(c.red, c.green, c.blue, alpha));
	// At device resolution the font itself is larger (glyphs hinted and rasterised at that size),
	// rather than the painter scaling glyphs of the unit size.
	QFont qfont = ToQFont(fState->font);
	const double r = fRatio;
	if (r != 1)
		qfont.setPointSizeF(qfont.pointSizeF() * r);
	painter.setFont(qfont);
	// Our pixel centres are whole numbers, Qt's pixel edges are: the left edge of pixel column x
	// is Qt's x - 0.5 + 0.5 and the bottom edge of pixel row y is Qt's y + 1 (at scale 1); the
	// ratio maps both onto the device.
	double s = fState->Scale();
	painter.translate((fPlacement.origin.x + 0.5) * r, (fPlacement.origin.y + 0.5) * r);
	painter.scale(s, s);
	painter.drawText(QPointF((where.x - 0.5) * r, (where.y + 0.5) * r), text);
}

} // namespace kit
