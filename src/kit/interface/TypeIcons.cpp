// The icons of types and nodes, BMimeType::GetIcon and BNodeInfo::GetIcon (declared with their
// classes in the storage kit, defined here because they draw into a BBitmap): the icon names
// shared-mime-info gives a type, the desktop theme's pictures for them through the display
// server, a file's thumbnail from the desktop's cache, the kit's own drawings where the theme has
// nothing, and the drawing of any of these into a bitmap of either icon colour space.
#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QUrl>
#include <cstring>

#include "Bitmap.h"
#include "DisplayServer.h"
#include "MimeType.h"
#include "Node.h"
#include "NodeInfo.h"
#include "SystemPalette.h"

namespace
{

// Thumbnails larger than any the desktop makes are not read.
constexpr int kMaxThumbnailSide = 2048;

bool Suitable(const BBitmap* icon, icon_size which)
{
	return icon != nullptr && icon->IsValid() && icon->Width() == int32(which) &&
	       icon->Height() == int32(which) &&
	       (icon->ColorSpace() == B_RGBA32 || icon->ColorSpace() == B_CMAP8);
}

// `image` in a square of `side` pixels, centred on transparent; scaled down to fit, keeping its
// proportions, but never up (a small picture stays sharp). Format_ARGB32.
QImage Fitted(const QImage& image, int side)
{
	QImage argb = image.convertToFormat(QImage::Format_ARGB32);
	if (argb.width() == side && argb.height() == side)
		return argb;
	QImage scaled = argb.width() <= side && argb.height() <= side
	                    ? argb
	                    : argb.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
	QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
	canvas.fill(Qt::transparent);
	QPainter painter(&canvas);
	painter.drawImage((side - scaled.width()) / 2, (side - scaled.height()) / 2, scaled);
	painter.end();
	return canvas.convertToFormat(QImage::Format_ARGB32);
}

// Writes a square Format_ARGB32 image of the icon's size into the icon.
void DrawInto(const QImage& argb, BBitmap* icon)
{
	auto* bits = static_cast<uint8*>(icon->Bits());
	for (int y = 0; y < argb.height(); y++) {
		const auto* source = reinterpret_cast<const uint32*>(argb.constScanLine(y));
		uint8* row = bits + size_t(y) * size_t(icon->BytesPerRow());
		if (icon->ColorSpace() == B_RGBA32) {
			// B_RGBA32 is blue, green, red, alpha in memory: the words 0xAARRGGBB.
			std::memcpy(row, source, size_t(argb.width()) * 4);
			continue;
		}
		for (int x = 0; x < argb.width(); x++) {
			QRgb pixel = source[x];
			row[x] = qAlpha(pixel) < 128
			             ? B_TRANSPARENT_MAGIC_CMAP8
			             : kit::IndexForColor(uint8(qRed(pixel)), uint8(qGreen(pixel)),
			                                  uint8(qBlue(pixel)));
		}
	}
}

std::string Lower(const char* text)
{
	std::string lower(text);
	for (char& c : lower)
		if (c >= 'A' && c <= 'Z')
			c = char(c - 'A' + 'a');
	return lower;
}

// The names the desktop's themes know the type's icon by, most particular first.
std::vector<std::string> IconNames(const BMimeType& type)
{
	std::string name = Lower(type.Type());
	size_t slash = name.find('/');
	if (slash == std::string::npos)
		return {name + "-x-generic"};
	std::vector<std::string> names;
	QMimeType found = QMimeDatabase().mimeTypeForName(QString::fromLatin1(name.c_str()));
	if (found.isValid()) {
		names.push_back(found.iconName().toStdString());
		names.push_back(found.genericIconName().toStdString());
	} else {
		// What shared-mime-info itself derives for a type it has no entry for.
		std::string own = name;
		own[slash] = '-';
		names.push_back(own);
		names.push_back(name.substr(0, slash) + "-x-generic");
	}
	if (names[0] == names[1])
		names.pop_back();
	return names;
}

// The kit's own icons: a picture (a landscape under the sun) or a document with a folded corner,
// drawn for a square of `side` pixels.
QImage Drawn(bool picture, int side)
{
	QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
	image.fill(Qt::transparent);
	QPainter painter(&image);
	painter.setRenderHint(QPainter::Antialiasing);
	painter.scale(side / 16.0, side / 16.0);
	const QColor outline(70, 70, 70);
	if (picture) {
		QRectF frame(1.5, 2.5, 13, 11);
		painter.setPen(Qt::NoPen);
		painter.setBrush(QColor(96, 160, 230));
		painter.drawRect(frame);
		painter.setBrush(QColor(250, 200, 40));
		painter.drawEllipse(QPointF(10.5, 5.5), 1.8, 1.8);
		QPainterPath hills;
		hills.moveTo(1.5, 11);
		hills.lineTo(5.5, 7);
		hills.lineTo(9, 10.5);
		hills.lineTo(11, 8.5);
		hills.lineTo(14.5, 12);
		hills.lineTo(14.5, 13.5);
		hills.lineTo(1.5, 13.5);
		hills.closeSubpath();
		painter.setBrush(QColor(60, 150, 70));
		painter.drawPath(hills);
		painter.setBrush(Qt::NoBrush);
		painter.setPen(QPen(outline, 1));
		painter.drawRect(frame);
	} else {
		QPainterPath page;
		page.moveTo(3.5, 1.5);
		page.lineTo(9.5, 1.5);
		page.lineTo(12.5, 4.5);
		page.lineTo(12.5, 14.5);
		page.lineTo(3.5, 14.5);
		page.closeSubpath();
		painter.setPen(QPen(outline, 1));
		painter.setBrush(QColor(250, 250, 250));
		painter.drawPath(page);
		QPainterPath fold;
		fold.moveTo(9.5, 1.5);
		fold.lineTo(9.5, 4.5);
		fold.lineTo(12.5, 4.5);
		painter.setBrush(QColor(215, 215, 215));
		painter.drawPath(fold);
		painter.setPen(QPen(QColor(150, 150, 150), 1));
		for (double y = 7.5; y < 13; y += 2)
			painter.drawLine(QPointF(5.5, y), QPointF(10.5, y));
	}
	painter.end();
	return image;
}

// The desktop's picture of `file` itself: its thumbnail, when one names this file and its
// present modification time. Null when there is none.
QImage FreshThumbnail(const std::string& path)
{
	QFileInfo info(QString::fromStdString(path));
	if (!info.isFile())
		return QImage();
	QString uri = QString::fromLatin1(QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded());
	QString leaf = QString::fromLatin1(
	    QCryptographicHash::hash(uri.toLatin1(), QCryptographicHash::Md5).toHex() + ".png");
	QString cache =
	    QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/thumbnails/";
	qint64 modified = info.lastModified().toSecsSinceEpoch();
	for (const char* folder : {"normal", "large", "x-large", "xx-large"}) {
		QImageReader reader(cache + folder + "/" + leaf, "png");
		QSize size = reader.size();
		if (!size.isValid() || size.isEmpty() || size.width() > kMaxThumbnailSide ||
		    size.height() > kMaxThumbnailSide)
			continue;
		// The keys hold colons, which QImageReader::text cannot look up; the image keeps them.
		QImage image = reader.read();
		if (image.isNull() || image.text("Thumb::URI") != uri)
			continue;
		bool number = false;
		if (image.text("Thumb::MTime").toLongLong(&number) == modified && number)
			return image;
	}
	return QImage();
}

} // namespace

status_t BMimeType::GetIcon(BBitmap* icon, icon_size which) const
{
	if (!Suitable(icon, which))
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return B_NO_INIT;
	const int side = int(which);
	QImage image;
	kit::IconImage themed;
	if (DisplayServer* server = DisplayServer::Current();
	    server != nullptr && server->ThemeIcon(IconNames(*this), side, &themed) &&
	    themed.width > 0 && themed.height > 0 &&
	    themed.pixels.size() == size_t(themed.width) * size_t(themed.height)) {
		image = QImage(reinterpret_cast<const uchar*>(themed.pixels.data()), themed.width,
		               themed.height, themed.width * 4, QImage::Format_ARGB32)
		            .copy();
	} else {
		BMimeType super;
		bool picture =
		    IsSupertypeOnly() ? *this == "image" : GetSupertype(&super) == B_OK && super == "image";
		image = Drawn(picture, side);
	}
	DrawInto(Fitted(image, side), icon);
	return B_OK;
}

status_t BNodeInfo::GetIcon(BBitmap* icon, icon_size which) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (!Suitable(icon, which))
		return B_BAD_VALUE;
	QImage thumbnail = FreshThumbnail(fNode->fPath);
	if (thumbnail.isNull())
		return B_ENTRY_NOT_FOUND;
	DrawInto(Fitted(thumbnail, int(which)), icon);
	return B_OK;
}
