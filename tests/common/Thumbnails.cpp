/*
 * Writes PNG thumbnails into a cache folder, filed under the MD5 of the pictured file's URI. The
 * long WriteThumbnail encodes a plain image in memory, splices in two text chunks built by
 * TextChunk, and saves the result. The short one fills in the URI and time from the file itself.
 */
#include "Thumbnails.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QUrl>
#include <sys/stat.h>

namespace pictra_test
{

namespace
{

// One PNG tEXt chunk: length, type, keyword, NUL, text, CRC of type and data.
QByteArray TextChunk(const QByteArray& key, const QByteArray& text)
{
	QByteArray chunk = "tEXt" + key + '\0' + text;
	uint32_t crc = 0xffffffff;
	for (char byte : chunk) {
		crc ^= uint8_t(byte);
		for (int bit = 0; bit < 8; bit++)
			crc = crc & 1 ? (crc >> 1) ^ 0xedb88320 : crc >> 1;
	}
	crc ^= 0xffffffff;
	QByteArray out;
	// The length leaves out the 4 type bytes, though the CRC covers them: "Thumb::MTime", a NUL
	// and ten digits give 23, written high byte first as 0, 0, 0, 23.
	uint32_t length = uint32_t(chunk.size() - 4);
	for (int shift = 24; shift >= 0; shift -= 8)
		out.append(char(length >> shift));
	out += chunk;
	for (int shift = 24; shift >= 0; shift -= 8)
		out.append(char(crc >> shift));
	return out;
}

} // namespace

std::string FileUri(const std::filesystem::path& file)
{
	return QUrl::fromLocalFile(QString::fromStdString(file.string())).toEncoded().toStdString();
}

int64_t ModifiedTime(const std::filesystem::path& file)
{
	struct stat info;
	if (stat(file.c_str(), &info) != 0)
		return -1;
	// Whole seconds; the fraction is dropped.
	return int64_t(info.st_mtime);
}

void WriteThumbnail(const std::filesystem::path& cacheHome, const char* size,
                    const std::filesystem::path& file, int width, int height, uint32_t colour,
                    const std::string& uri, int64_t mtime)
{
	std::filesystem::path folder = cacheHome / "thumbnails" / size;
	std::filesystem::create_directories(folder);
	// The name is hashed from `file`, not from `uri`, so a test can store a URI or time that
	// disagrees with the file.
	QByteArray hash =
	    QCryptographicHash::hash(QByteArray::fromStdString(FileUri(file)), QCryptographicHash::Md5)
	        .toHex();
	QImage image(width, height, QImage::Format_ARGB32);
	image.fill(colour);
	QBuffer png;
	png.open(QIODevice::WriteOnly);
	image.save(&png, "png");
	// Qt's writer cannot name keys with colons: the chunks go in by hand, after the header chunk
	// (the 8-byte signature, then IHDR with its 13 bytes of data).
	QByteArray bytes = png.data();
	// IHDR takes 25 bytes (4 length, 4 type, 13 data, 4 CRC), so the chunks start at offset 33,
	// ahead of the pixel data.
	bytes.insert(8 + 25, TextChunk("Thumb::URI", QByteArray::fromStdString(uri)) +
	                         TextChunk("Thumb::MTime", QByteArray::number(qint64(mtime))));
	QFile out(QString::fromStdString((folder / (hash.toStdString() + ".png")).string()));
	if (out.open(QIODevice::WriteOnly))
		out.write(bytes);
}

void WriteThumbnail(const std::filesystem::path& cacheHome, const std::filesystem::path& file,
                    uint32_t colour)
{
	WriteThumbnail(cacheHome, "normal", file, 128, 128, colour, FileUri(file), ModifiedTime(file));
}

} // namespace pictra_test
