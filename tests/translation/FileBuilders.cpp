/*
 * Makes small image files in memory for tests, and decodes TIFF and JPEG bytes with libtiff and
 * libjpeg to give pixels to compare against. Most builders drive a codec library and collect its
 * output in a Bytes vector; the animated WebP, the RLE8 bitmap and the HEIF container are put
 * together byte by byte with the little-endian and big-endian helpers. The TIFF functions go
 * through a fixed file name in the caller's directory, so a second call there replaces the first
 * file. Some results feed other builders: WebPBitstream yields the chunks an animation frame
 * holds, and ExtractHEIFPicture yields coded data and a configuration box in the form BuildHEIF
 * takes.
 */
#include "FileBuilders.h"

#include <algorithm>
#include <avif/avif.h>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gif_lib.h>
#include <jpeglib.h>
#include <jxl/encode.h>
#include <memory>
#include <png.h>
#define TIFF_DISABLE_DEPRECATED 1
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "TestUtil.h"

namespace translation_test
{

namespace
{

// Output callback for giflib. UserData is the Bytes pointer given to EGifOpen, and the returned
// count tells the library that the whole block was taken; a smaller number would count as a write
// error.
int AppendGif(GifFileType* gif, const GifByteType* data, int length)
{
	auto* out = static_cast<Bytes*>(gif->UserData);
	out->insert(out->end(), data, data + length);
	return length;
}

// Low byte first: PutLE(b, 0x0102, 3) appends 02 01 00. At most four bytes may be asked for, since
// shifting a 32-bit value by 32 or more is undefined.
void PutLE(Bytes& b, uint32_t value, int bytes)
{
	for (int i = 0; i < bytes; i++)
		b.push_back(uint8_t(value >> (8 * i)));
}

// Appends a RIFF chunk. The stored length leaves out the padding byte that brings the next chunk
// to an even offset: a payload of 5 bytes stores 5 and takes 8 + 5 + 1 = 14. The tag must have at
// least four characters.
void PutChunk(Bytes& out, const char* tag, const Bytes& payload)
{
	out.insert(out.end(), tag, tag + 4);
	PutLE(out, uint32_t(payload.size()), 4);
	out.insert(out.end(), payload.begin(), payload.end());
	if (payload.size() & 1)
		out.push_back(0);
}

// High byte first. Bits above the requested width are dropped, so a value has to fit its field.
void PutBE(Bytes& b, uint64_t value, int bytes)
{
	for (int i = bytes - 1; i >= 0; i--)
		b.push_back(uint8_t(value >> (8 * i)));
}

// Stops at the end of the buffer instead of reading past it, so four bytes asked for where just 01
// 02 remain give 0x0102. Asking for zero bytes gives 0, which the item location parsing relies on
// for fields of width 0.
uint64_t GetBE(const Bytes& b, size_t at, int bytes)
{
	uint64_t value = 0;
	for (int i = 0; i < bytes && at + size_t(i) < b.size(); i++)
		value = (value << 8) | b[at + size_t(i)];
	return value;
}

// The boxes in bytes [begin, end) of `b`: type, start of payload, end.
struct BoxSpan {
	std::string type;
	size_t payload = 0;
	size_t end = 0;
};
// Walks sibling boxes by their 32-bit size, which counts the 8 header bytes: a box of size 20 at
// offset 0 has its payload at 8, its end at 20, and the next box starts there. A size below 8 or
// one that passes `end` stops the walk, and the boxes found so far are returned. The special sizes
// 0 and 1 therefore end the list too.
std::vector<BoxSpan> BoxesIn(const Bytes& b, size_t begin, size_t end)
{
	std::vector<BoxSpan> boxes;
	while (begin + 8 <= end) {
		const size_t size = size_t(GetBE(b, begin, 4));
		if (size < 8 || begin + size > end)
			break;
		boxes.push_back({std::string(b.begin() + long(begin) + 4, b.begin() + long(begin) + 8),
		                 begin + 8, begin + size});
		begin += size;
	}
	return boxes;
}

// Gives the first match as a pointer into `boxes`, so the vector has to outlive the result;
// callers keep it in a named variable for that reason.
const BoxSpan* FindBox(const std::vector<BoxSpan>& boxes, const char* type)
{
	for (const BoxSpan& box : boxes)
		if (box.type == type)
			return &box;
	return nullptr;
}

} // namespace

// Each frame is a rectangle filled with one palette index, 0 for black and 1 for white. Frames
// carry no colour map of their own and use the global one.
Bytes BuildGif(int width, int height, const std::vector<GifFrame>& frames)
{
	Bytes out;
	int error = 0;
	GifFileType* gif = EGifOpen(&out, AppendGif, &error);
	EXPECT_NE(gif, nullptr);
	if (gif == nullptr)
		return out;
	// Selects the GIF89 signature, which graphics control extensions belong to. It has to come
	// before the screen descriptor, because that call writes the signature.
	EGifSetGifVersion(gif, true);
	GifColorType colors[2] = {{0, 0, 0}, {255, 255, 255}};
	ColorMapObject* map = GifMakeMapObject(2, colors);
	EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 1, 0, map), GIF_OK);
	std::vector<GifPixelType> line;
	for (const GifFrame& f : frames) {
		// A graphics control block applies to the image that follows it, so the extension is
		// written right before the frame's descriptor.
		GraphicsControlBlock gcb{};
		gcb.DisposalMode = f.disposal;
		gcb.TransparentColor = f.transparent;
		GifByteType extension[4];
		const size_t length = EGifGCBToExtension(&gcb, extension);
		EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension);
		EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, nullptr);
		// Refilled for each frame, since frames may differ in width as well as in index.
		line.assign(size_t(f.width), GifPixelType(f.index));
		for (int y = 0; y < f.height; y++)
			EGifPutLine(gif, line.data(), f.width);
	}
	// Closing writes the trailer and frees `gif`, so it must precede the return of `out`. giflib
	// made its own copy of the colour map, which leaves `map` to be freed here.
	EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
	GifFreeMapObject(map);
	return out;
}

// Encodes a still image, then strips the RIFF header and the VP8X chunk, because inside an
// animation frame the image chunks stand alone. The pixels must be tightly packed, four bytes
// each.
Bytes WebPBitstream(const RgbaImage& image, bool lossless)
{
	// The encoder calls below take BGRA, so red and blue change places while green and alpha stay.
	std::vector<uint8_t> bgra(image.rgba.size());
	for (size_t i = 0; i < image.rgba.size(); i += 4) {
		bgra[i] = image.rgba[i + 2];
		bgra[i + 1] = image.rgba[i + 1];
		bgra[i + 2] = image.rgba[i];
		bgra[i + 3] = image.rgba[i + 3];
	}
	uint8_t* encoded = nullptr;
	const size_t size = lossless ? WebPEncodeLosslessBGRA(bgra.data(), image.width, image.height,
	                                                      image.width * 4, &encoded)
	                             : WebPEncodeBGRA(bgra.data(), image.width, image.height,
	                                              image.width * 4, 75, &encoded);
	// The walk starts at 12, past "RIFF", the file size and "WEBP". A failed encode has size 0, so
	// nothing is copied and the expectation at the end reports it.
	Bytes chunks;
	// Every chunk of the file but VP8X: VP8L, or ALPH and VP8.
	for (size_t at = 12; at + 8 <= size;) {
		const uint32_t length = uint32_t(encoded[at + 4]) | (uint32_t(encoded[at + 5]) << 8) |
		                        (uint32_t(encoded[at + 6]) << 16) |
		                        (uint32_t(encoded[at + 7]) << 24);
		// Chunk length plus its header and padding: a length of 9 takes 8 + 9 + 1 = 18 bytes. The
		// copy keeps the padding, so the chunks can be joined as they are.
		const size_t whole = 8 + length + (length & 1);
		if (std::memcmp(encoded + at, "VP8X", 4) != 0)
			chunks.insert(chunks.end(), encoded + at, encoded + std::min(size, at + whole));
		at += whole;
	}
	WebPFree(encoded);
	EXPECT_FALSE(chunks.empty());
	return chunks;
}

// Writes the container by hand, with one ANMF chunk per frame. Widths and heights are stored less
// one and frame offsets are halved, so x and y should be even: x = 7 would be stored as 3 and put
// the frame at 6.
Bytes BuildAnimatedWebP(int width, int height, bool alpha, const std::vector<WebPFrame>& frames)
{
	Bytes body = {'W', 'E', 'B', 'P'};
	// Bit 0x02 marks an animation and 0x10 says that some frame may have alpha; three reserved
	// bytes follow.
	Bytes vp8x = {uint8_t(0x02 | (alpha ? 0x10 : 0)), 0, 0, 0};
	PutLE(vp8x, uint32_t(width - 1), 3);
	PutLE(vp8x, uint32_t(height - 1), 3);
	PutChunk(body, "VP8X", vp8x);
	// Four bytes of background colour and two of loop count; a count of 0 repeats forever.
	PutChunk(body, "ANIM", Bytes(6, 0));
	for (const WebPFrame& f : frames) {
		Bytes anmf;
		PutLE(anmf, uint32_t(f.x / 2), 3);
		PutLE(anmf, uint32_t(f.y / 2), 3);
		PutLE(anmf, uint32_t(f.width - 1), 3);
		PutLE(anmf, uint32_t(f.height - 1), 3);
		// The frame's duration in milliseconds.
		PutLE(anmf, 100, 3);
		// The blend bit is inverted in the format: 2 means overwrite, not blend. A frame with no
		// blending that is disposed to the background gets 2 | 1 = 3.
		anmf.push_back(uint8_t((f.blend ? 0 : 2) | (f.disposeToBackground ? 1 : 0)));
		anmf.insert(anmf.end(), f.bitstream.begin(), f.bitstream.end());
		PutChunk(body, "ANMF", anmf);
	}
	// The RIFF size counts from the "WEBP" tag onwards, so the body is finished first and starts
	// with that tag.
	Bytes file = {'R', 'I', 'F', 'F'};
	PutLE(file, uint32_t(body.size()), 4);
	file.insert(file.end(), body.begin(), body.end());
	return file;
}

// `scans` picks the kind of file: 0 gives a baseline JPEG, 1 the library's standard progression,
// and 2 or more a progressive file with exactly that many scans. The ceiling is 127, one DC scan,
// 63 first passes and 63 refinements; beyond it some refinement band would end before it starts.
// libjpeg's default error handler ends the process, so a bad script does not come back as an empty
// result.
Bytes BuildGreyJPEG(int width, int height, int scans)
{
	jpeg_compress_struct cinfo{};
	jpeg_error_mgr err{};
	cinfo.err = jpeg_std_error(&err);
	jpeg_create_compress(&cinfo);
	unsigned char* buffer = nullptr;
	unsigned long size = 0;
	jpeg_mem_dest(&cinfo, &buffer, &size);
	cinfo.image_width = JDIMENSION(width);
	cinfo.image_height = JDIMENSION(height);
	cinfo.input_components = 1;
	cinfo.in_color_space = JCS_GRAYSCALE;
	jpeg_set_defaults(&cinfo);
	jpeg_set_quality(&cinfo, 85, TRUE);
	std::vector<jpeg_scan_info> script;
	if (scans == 1) {
		jpeg_simple_progression(&cinfo);
	} else if (scans >= 2) {
		// The DC scan, then the 63 AC coefficients in bands; past 64 scans a first pass at
		// half precision and refinement scans.
		auto add = [&](int ss, int se, int ah, int al) {
			jpeg_scan_info s{};
			s.comps_in_scan = 1;
			s.component_index[0] = 0;
			s.Ss = ss;
			s.Se = se;
			s.Ah = ah;
			s.Al = al;
			script.push_back(s);
		};
		add(0, 0, 0, 0);
		// With 4 scans, the 3 AC scans cover 1-21, 22-42 and 43-63; each band starts one past the
		// end of the one before, so no coefficient is missed or sent twice. With 100 scans there
		// are 99 AC scans: 63 first passes of one coefficient each, which leave out the lowest bit
		// (al = 1), then 36 refinements that send it.
		const int ac = scans - 1;
		const int first = std::min(ac, 63);
		const int refine = ac - first;
		const int al = refine > 0 ? 1 : 0;
		for (int i = 0; i < first; i++)
			add(1 + 63 * i / first, 63 * (i + 1) / first, 0, al);
		for (int i = 0; i < refine; i++)
			add(1 + 63 * i / refine, 63 * (i + 1) / refine, 1, 0);
		// libjpeg keeps this pointer rather than a copy, so `script` is declared outside the
		// branch and lives until compression has finished.
		cinfo.scan_info = script.data();
		cinfo.num_scans = int(script.size());
	}
	jpeg_start_compress(&cinfo, TRUE);
	std::vector<JSAMPLE> row(static_cast<size_t>(width));
	while (cinfo.next_scanline < cinfo.image_height) {
		const int y = int(cinfo.next_scanline);
		// A gentle diagonal ramp that wraps at 256: x = 16, y = 3 gives 7 + 3 = 10.
		for (int x = 0; x < width; x++)
			row[size_t(x)] = JSAMPLE((x * 7 / 16 + y) & 255);
		JSAMPROW rows[1] = {row.data()};
		jpeg_write_scanlines(&cinfo, rows, 1);
	}
	// `buffer` and `size` are final after this call, as the library may have moved to a larger
	// block while writing. The block comes from malloc and is the caller's to free.
	jpeg_finish_compress(&cinfo);
	Bytes out(buffer, buffer + size);
	jpeg_destroy_compress(&cinfo);
	std::free(buffer);
	return out;
}

// An evenly grey image. The orientation is written as a tag and the rows are stored the same way
// whatever its value.
Bytes BuildGreyTIFF(const std::filesystem::path& dir, int width, int height, int rowsPerStrip,
                    int orientation)
{
	const std::filesystem::path path = dir / "grey.tif";
	TIFF* tif = TIFFOpen(path.c_str(), "w");
	EXPECT_NE(tif, nullptr);
	if (tif == nullptr)
		return {};
	TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
	TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
	TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
	TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
	TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
	TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
	TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
	TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(orientation));
	TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(rowsPerStrip));
	std::vector<uint8_t> row(size_t(width), 0x40);
	for (int y = 0; y < height; y++)
		TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
	// Closing writes the last strip and the directory, so the file can be read back only after it.
	TIFFClose(tif);
	return pictra_test::ReadFileBytes(path);
}

// Writes strips or tiles directly as bytes, which lets one function cover many combinations of
// sample size, planes and compression. A `rowsPerStrip` of 0 asks for tiles. The layout tags have
// to be set before the piece counts and sizes are queried, since libtiff works those out from the
// tags.
Bytes BuildTIFF(const std::filesystem::path& dir, const TIFFLayout& layout)
{
	const std::filesystem::path path = dir / "layout.tif";
	TIFF* tif = TIFFOpen(path.c_str(), "w");
	EXPECT_NE(tif, nullptr);
	if (tif == nullptr)
		return {};
	TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(layout.width));
	TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(layout.height));
	TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(layout.bitsPerSample));
	TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(layout.samplesPerPixel));
	TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(layout.photometric));
	TIFFSetField(tif, TIFFTAG_PLANARCONFIG,
	             layout.separatePlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
	TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(layout.compression));
	// Chroma subsampling changes how many bytes a strip or tile holds, so it is set before the
	// size queries below.
	if (layout.photometric == PHOTOMETRIC_YCBCR)
		TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, uint16_t(layout.subsampling[0]),
		             uint16_t(layout.subsampling[1]));
	if (layout.photometric == PHOTOMETRIC_PALETTE) {
		// libtiff takes the length of the three tables from the bits per sample, which must
		// already be set. For 4 bits there are 16 entries, and entry 1 is red 4369, green 61166,
		// blue 40503. Entry 2 shows the wrap in blue: 81006 & 0xffff = 15470.
		const size_t entries = size_t(1) << layout.bitsPerSample;
		std::vector<uint16_t> red(entries), green(entries), blue(entries);
		for (size_t i = 0; i < entries; i++) {
			red[i] = uint16_t(i * 65535 / (entries - 1));
			green[i] = uint16_t(65535 - red[i]);
			blue[i] = uint16_t((i * 40503) & 0xffff);
		}
		TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
	}
	// Declares the fourth sample as premultiplied alpha; without this tag a reader would not know
	// what the extra sample means.
	if (layout.samplesPerPixel == 4 && layout.photometric == PHOTOMETRIC_RGB) {
		const uint16_t extra[1] = {EXTRASAMPLE_ASSOCALPHA};
		TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
	}
	const bool tiled = layout.rowsPerStrip == 0;
	if (tiled) {
		TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(layout.tileWidth));
		TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(layout.tileHeight));
	} else {
		TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(layout.rowsPerStrip));
	}
	// Every strip or tile of every plane, with its own pattern of bytes; the last strip of a
	// plane holds just its rows.
	const uint32_t pieces = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
	// Rounded up: 10 rows in strips of 4 make (10 + 4 - 1) / 4 = 3 strips. With separate planes
	// the numbering runs on from plane to plane, so of 9 strips in three planes, number 5 is 5 % 3
	// = 2, the last of the second plane. It starts at row 8 and holds 2 rows.
	const uint32_t stripsPerPlane =
	    tiled ? 1 : uint32_t((layout.height + layout.rowsPerStrip - 1) / layout.rowsPerStrip);
	for (uint32_t piece = 0; piece < pieces; piece++) {
		const int firstRow = tiled ? 0 : int(piece % stripsPerPlane) * layout.rowsPerStrip;
		// A tile has its full size even where it hangs over the image edge, while a strip is sized
		// for the rows it really has.
		const tmsize_t size =
		    tiled ? TIFFTileSize(tif)
		          : TIFFVStripSize(
		                tif, uint32_t(std::min(layout.rowsPerStrip, layout.height - firstRow)));
		std::vector<uint8_t> data(static_cast<size_t>(size));
		// The piece number enters the pattern so that a swapped strip or tile shows. Sums wrap at
		// 256: piece 1, byte 8 is 104 + 71 + 5 = 180.
		for (size_t i = 0; i < data.size(); i++)
			data[i] = uint8_t(i * 13 + piece * 71 + (i / 7) * 5);
		if (layout.samplesPerPixel == 4 && !layout.separatePlanes)
			for (size_t i = 3; i < data.size(); i += 4)
				data[i] = 255; // opaque, so the premultiplied colours are the colours
		if (tiled)
			TIFFWriteEncodedTile(tif, piece, data.data(), size);
		else
			TIFFWriteEncodedStrip(tif, piece, data.data(), size);
	}
	TIFFClose(tif);
	return pictra_test::ReadFileBytes(path);
}

// Decodes through libtiff's own RGBA conversion. If the file cannot be opened or decoded, the
// image comes back as it was constructed, with no pixels.
RgbaImage LibTIFFDecode(const std::filesystem::path& dir, const Bytes& file)
{
	const std::filesystem::path path = dir / "reference.tif";
	pictra_test::WriteFileBytes(path, file);
	RgbaImage image;
	TIFF* tif = TIFFOpen(path.c_str(), "r");
	if (tif == nullptr)
		return image;
	uint32_t width = 0, height = 0;
	TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
	TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
	std::vector<uint32_t> raster(size_t(width) * height);
	// The plain RGBA call would put the bottom row first; asking for a top-left origin makes row 0
	// the top. The final 1 makes a decoding error fail the call instead of leaving a partly filled
	// raster.
	if (TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 1)) {
		image.width = int32(width);
		image.height = int32(height);
		image.rgba.resize(raster.size() * 4);
		// The raster packs each pixel in a 32-bit word, and the macros take out the channels
		// whatever the machine's byte order.
		for (size_t i = 0; i < raster.size(); i++) {
			image.rgba[i * 4] = uint8_t(TIFFGetR(raster[i]));
			image.rgba[i * 4 + 1] = uint8_t(TIFFGetG(raster[i]));
			image.rgba[i * 4 + 2] = uint8_t(TIFFGetB(raster[i]));
			image.rgba[i * 4 + 3] = uint8_t(TIFFGetA(raster[i]));
		}
	}
	TIFFClose(tif);
	return image;
}

// An 8-bit indexed image whose red, green and blue tables differ, so that mixed-up channels or a
// misread index change the colours.
Bytes BuildPaletteTIFF(const std::filesystem::path& dir, int width, int height)
{
	const std::filesystem::path path = dir / "palette.tif";
	TIFF* tif = TIFFOpen(path.c_str(), "w");
	EXPECT_NE(tif, nullptr);
	if (tif == nullptr)
		return {};
	TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
	TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
	TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
	TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
	TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
	TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
	std::vector<uint16_t> red(256), green(256), blue(256);
	// TIFF palettes hold 16-bit values. Multiplying by 257 repeats the byte in both halves, so 255
	// becomes 65535. Entry 100 has blue 300 % 256 = 44, stored as 11308.
	for (int i = 0; i < 256; i++) {
		red[size_t(i)] = uint16_t(i * 257);
		green[size_t(i)] = uint16_t((255 - i) * 257);
		blue[size_t(i)] = uint16_t((i * 3 % 256) * 257);
	}
	TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
	std::vector<uint8_t> row(static_cast<size_t>(width));
	for (int y = 0; y < height; y++) {
		// The index wraps at 256, so larger images run through the palette again and again.
		for (int x = 0; x < width; x++)
			row[size_t(x)] = uint8_t(x * 5 + y * 3);
		TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
	}
	TIFFClose(tif);
	return pictra_test::ReadFileBytes(path);
}

// A bitmap that declares the given size but whose pixel stream is just the end-of-bitmap code, so
// no pixel is ever set. The file has the same length for every width and height.
Bytes BuildEmptyRLE8(int width, int height)
{
	Bytes b = {'B', 'M'};
	// File header, info header and a palette of 256 four-byte entries: 14 + 40 + 1024 = 1078,
	// where the pixel stream starts. Its two bytes bring the file size to 1080.
	const uint32_t offset = 14 + 40 + 256 * 4;
	PutLE(b, offset + 2, 4);
	PutLE(b, 0, 4);
	PutLE(b, offset, 4);
	PutLE(b, 40, 4);
	PutLE(b, uint32_t(width), 4);
	PutLE(b, uint32_t(height), 4);
	// One plane and 8 bits per pixel, the depth that RLE8 requires.
	PutLE(b, 1, 2);
	PutLE(b, 8, 2);
	PutLE(b, 1, 4); // RLE8
	// The size of the compressed pixel data, which is the two bytes appended at the end.
	PutLE(b, 2, 4);
	PutLE(b, 2835, 4);
	PutLE(b, 2835, 4);
	PutLE(b, 256, 4);
	PutLE(b, 0, 4);
	// Blue, green and red get the same value and the fourth byte stays 0, which makes a grey ramp.
	for (int i = 0; i < 256; i++)
		PutLE(b, uint32_t(i * 0x010101), 4);
	// In RLE8 a zero byte is an escape, and a 1 after it ends the bitmap.
	b.push_back(0);
	b.push_back(1);
	return b;
}

// Encodes one frame as a still image and several as an animation. No frames, or a failure in a
// step whose status is tested, gives empty bytes.
Bytes BuildJXL(const std::vector<RgbaImage>& frames, const JXLOptions& options)
{
	if (frames.empty())
		return {};
	std::unique_ptr<JxlEncoder, void (*)(JxlEncoder*)> encoder(JxlEncoderCreate(nullptr),
	                                                           JxlEncoderDestroy);
	JxlBasicInfo info;
	JxlEncoderInitBasicInfo(&info);
	// The frames are expected already reduced, so the header states the full size: a frame 100
	// wide with a resampling of 2 makes an image 200 wide.
	info.xsize = uint32_t(frames[0].width * options.resampling);
	info.ysize = uint32_t(frames[0].height * options.resampling);
	info.bits_per_sample = uint32_t(options.bits);
	if (options.grey)
		info.num_color_channels = 1;
	// Lossless coding needs the samples kept in their own colour space; otherwise libjxl converts
	// them to its internal one. The same is chosen whenever a profile is supplied.
	info.uses_original_profile = options.distance == 0 || !options.icc.empty();
	info.orientation = JxlOrientation(options.orientation);
	// JPEG XL counts alpha as an extra channel, apart from the colour channels, though it is
	// interleaved with them in the pixels passed in below.
	if (options.alpha) {
		info.num_extra_channels = 1;
		info.alpha_bits = uint32_t(options.bits);
	}
	if (frames.size() > 1) {
		info.have_animation = JXL_TRUE;
		info.animation.tps_numerator = options.ticksNumerator;
		info.animation.tps_denominator = options.ticksDenominator;
		info.animation.num_loops = options.loops;
	}
	if (JxlEncoderSetBasicInfo(encoder.get(), &info) != JXL_ENC_SUCCESS)
		return {};
	// The colour description goes in after the basic info and before the first frame, the order
	// the encoder expects.
	if (options.icc.empty()) {
		JxlColorEncoding color;
		JxlColorEncodingSetToSRGB(&color, options.grey ? JXL_TRUE : JXL_FALSE);
		if (JxlEncoderSetColorEncoding(encoder.get(), &color) != JXL_ENC_SUCCESS)
			return {};
	} else if (JxlEncoderSetICCProfile(encoder.get(), options.icc.data(), options.icc.size()) !=
	           JXL_ENC_SUCCESS) {
		return {};
	}
	JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
	JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, options.effort);
	if (options.distance == 0)
		JxlEncoderSetFrameLossless(settings, JXL_TRUE);
	else
		JxlEncoderSetFrameDistance(settings, options.distance);
	// The second option tells the encoder that its input is already small. Without it the frames
	// would be reduced once more and would not match the declared size.
	if (options.resampling > 1 &&
	    (JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_RESAMPLING,
	                                      options.resampling) != JXL_ENC_SUCCESS ||
	     JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_ALREADY_DOWNSAMPLED, 1) !=
	         JXL_ENC_SUCCESS))
		return {};
	// Grey with alpha has two channels: channel 0 takes red, and channel 1 takes sample 3, the
	// alpha. In the other cases channel and sample numbers agree.
	const uint32_t channels = options.grey ? (options.alpha ? 2 : 1) : (options.alpha ? 4 : 3);
	// The RGBA sample that channel `c` of the encoder's input takes.
	auto sampleOf = [&](uint32_t c) { return size_t(options.grey && c == 1 ? 3 : c); };
	for (size_t i = 0; i < frames.size(); i++) {
		const RgbaImage& frame = frames[i];
		if (frames.size() > 1) {
			JxlFrameHeader header;
			JxlEncoderInitFrameHeader(&header);
			// In ticks of the animation's time base; a frame beyond the end of the list lasts one
			// tick.
			header.duration = i < options.durations.size() ? options.durations[i] : 1;
			JxlEncoderSetFrameHeader(settings, &header);
		}
		const size_t pixels = size_t(frame.width) * size_t(frame.height);
		JxlPixelFormat format = {channels, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
		Bytes samples;
		std::vector<uint16_t> wide;
		const void* data = nullptr;
		size_t size = 0;
		// Above 8 bits the samples go in as 16-bit values: `wide` as given, or the 8-bit samples
		// times 257, so that 255 becomes 65535. The inner `i` counts pixels and hides the frame
		// index, so `wide` supplies the same samples to each frame.
		if (options.bits > 8) {
			format.data_type = JXL_TYPE_UINT16;
			for (size_t i = 0; i < pixels; i++)
				for (uint32_t c = 0; c < channels; c++)
					wide.push_back(options.wide.empty()
					                   ? uint16_t(frame.rgba[i * 4 + sampleOf(c)] * 257)
					                   : options.wide[i * 4 + sampleOf(c)]);
			data = wide.data();
			size = wide.size() * 2;
		} else {
			for (size_t i = 0; i < pixels; i++)
				for (uint32_t c = 0; c < channels; c++)
					samples.push_back(frame.rgba[i * 4 + sampleOf(c)]);
			data = samples.data();
			size = samples.size();
		}
		if (JxlEncoderAddImageFrame(settings, &format, data, size) != JXL_ENC_SUCCESS)
			return {};
	}
	// Tells the encoder that no more frames will come; until then it cannot finish the last one
	// and would not report success.
	JxlEncoderCloseInput(encoder.get());
	Bytes out(4096);
	size_t used = 0;
	// `next` is worked out afresh in each round because growing the vector may move its storage.
	// `used` keeps the bytes written so far across the resize, and the buffer doubles from 4096
	// until the encoder is done.
	for (;;) {
		uint8_t* next = out.data() + used;
		size_t available = out.size() - used;
		const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder.get(), &next, &available);
		used = size_t(next - out.data());
		if (status == JXL_ENC_SUCCESS)
			break;
		if (status != JXL_ENC_NEED_MORE_OUTPUT)
			return {};
		out.resize(out.size() * 2);
	}
	out.resize(used);
	return out;
}

// Encodes the frames as one AVIF sequence. Lossless output takes four settings together: the
// lossless quantizer, 4:4:4 sampling, the identity matrix and full range. Dropping one of them
// would let the colours change.
Bytes BuildAVIFSequence(const std::vector<RgbaImage>& frames, const AVIFSequenceOptions& options)
{
	if (frames.empty())
		return {};
	std::unique_ptr<avifEncoder, void (*)(avifEncoder*)> encoder(avifEncoderCreate(),
	                                                             avifEncoderDestroy);
	if (encoder == nullptr)
		return {};
	encoder->speed = AVIF_SPEED_FASTEST;
	encoder->timescale = options.timescale;
	encoder->keyframeInterval = options.keyframes;
	const int quantizer = options.lossless ? AVIF_QUANTIZER_LOSSLESS : 30;
	// Equal minimum and maximum pin the quantizer. Alpha is kept lossless even when colour is not.
	encoder->minQuantizer = encoder->maxQuantizer = quantizer;
	encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha = AVIF_QUANTIZER_LOSSLESS;
	for (size_t i = 0; i < frames.size(); i++) {
		const RgbaImage& frame = frames[i];
		std::unique_ptr<avifImage, void (*)(avifImage*)> image(
		    avifImageCreate(uint32_t(frame.width), uint32_t(frame.height), 8,
		                    options.lossless ? AVIF_PIXEL_FORMAT_YUV444 : AVIF_PIXEL_FORMAT_YUV420),
		    avifImageDestroy);
		if (image == nullptr)
			return {};
		// With the identity matrix the planes hold green, blue and red directly. It must be set
		// before the RGB conversion, which reads it.
		if (options.lossless)
			image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_IDENTITY;
		image->yuvRange = AVIF_RANGE_FULL;
		avifRGBImage rgb;
		avifRGBImageSetDefaults(&rgb, image.get());
		rgb.format = AVIF_RGB_FORMAT_RGBA;
		rgb.depth = 8;
		// When alpha is not wanted the conversion skips the fourth sample and the image gets no
		// alpha plane.
		rgb.ignoreAlpha = options.alpha ? AVIF_FALSE : AVIF_TRUE;
		// The struct serves conversions in both directions and so has a writable pointer; this
		// direction just reads from it.
		rgb.pixels = const_cast<uint8_t*>(frame.rgba.data());
		rgb.rowBytes = uint32_t(frame.width) * 4;
		if (avifImageRGBToYUV(image.get(), &rgb) != AVIF_RESULT_OK)
			return {};
		// In units of the timescale: a duration of 3 at a timescale of 30 is a tenth of a second.
		// Frames past the end of the list get 1.
		const uint64_t duration = i < options.durations.size() ? options.durations[i] : 1;
		if (avifEncoderAddImage(encoder.get(), image.get(), duration, AVIF_ADD_IMAGE_FLAG_NONE) !=
		    AVIF_RESULT_OK)
			return {};
	}
	// Starts empty so that freeing it below works whether or not the encoder produced output.
	avifRWData output = AVIF_DATA_EMPTY;
	Bytes out;
	if (avifEncoderFinish(encoder.get(), &output) == AVIF_RESULT_OK)
		out.assign(output.data, output.data + output.size);
	avifRWDataFree(&output);
	return out;
}

namespace
{

void AppendPNG(png_structp png, png_bytep data, png_size_t length)
{
	auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
	out->insert(out->end(), data, data + length);
}

// Has nothing to do for a vector, but must be given: with a null flush function libpng would use
// its own, which treats the I/O pointer as a FILE.
void FlushPNG(png_structp) {}

} // namespace

// Writes 8-bit samples from `image`, or 16-bit ones from `colour.wide` when that is not empty.
// Both sources have four samples per pixel, whatever the PNG's colour type.
Bytes BuildPNG(const RgbaImage& image, const PNGColour& colour)
{
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop info = png_create_info_struct(png);
	Bytes out;
	const bool wide = !colour.wide.empty();
	const size_t channels = (colour.grey ? 1 : 3) + (colour.alpha ? 1 : 0);
	const size_t rowBytes = size_t(image.width) * channels * (wide ? 2 : 1);
	std::vector<uint8_t> rows(rowBytes * size_t(image.height));
	// libpng reports errors by jumping back here. The vectors are built above this point, so the
	// jump does not skip their destructors; the locals declared further down are plain values.
	if (setjmp(png_jmpbuf(png))) {
		png_destroy_write_struct(&png, &info);
		return {};
	}
	png_set_write_fn(png, &out, AppendPNG, FlushPNG);
	const int type = colour.grey ? (colour.alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
	                             : (colour.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
	png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), wide ? 16 : 8,
	             type, colour.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
	             PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
	// A profile wins over gamma, and chromaticities go in just beside a gamma. Their eight numbers
	// are x and y for white, red, green and blue, in that order. These chunks must be set before
	// png_write_info, which writes them ahead of the pixels.
	if (!colour.icc.empty()) {
		png_set_iCCP(png, info, "test", PNG_COMPRESSION_TYPE_BASE, colour.icc.data(),
		             png_uint_32(colour.icc.size()));
	} else if (colour.gamma > 0) {
		png_set_gAMA(png, info, colour.gamma);
		if (colour.chromaticities.size() == 8) {
			const double* c = colour.chromaticities.data();
			png_set_cHRM(png, info, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
		}
	}
	png_write_info(png, info);
	for (int32 y = 0; y < image.height; y++) {
		uint8_t* row = rows.data() + size_t(y) * rowBytes;
		for (int32 x = 0; x < image.width; x++) {
			const size_t pixel = size_t(y) * size_t(image.width) + size_t(x);
			for (size_t c = 0; c < channels; c++) {
				// Counted in samples; the 16-bit branch doubles it to get a byte position.
				const size_t at = size_t(x) * channels + c;
				// The RGBA sample this channel takes: grey is red, alpha the fourth.
				const size_t sample = colour.alpha && c + 1 == channels ? 3 : c;
				if (wide) {
					// PNG stores 16-bit samples high byte first, so 0x1234 is written as 12 34 on
					// every machine.
					const uint16_t v = colour.wide[pixel * 4 + sample];
					row[at * 2] = uint8_t(v >> 8);
					row[at * 2 + 1] = uint8_t(v);
				} else {
					row[at] = image.rgba[pixel * 4 + sample];
				}
			}
		}
	}
	// Returns 7 for Adam7 and 1 without interlacing. Each pass is handed the complete rows and
	// libpng picks out the pixels it needs, which is why the whole image is laid out beforehand.
	const int passes = png_set_interlace_handling(png);
	for (int pass = 0; pass < passes; pass++)
		for (int32 y = 0; y < image.height; y++)
			png_write_row(png, rows.data() + size_t(y) * rowBytes);
	png_write_end(png, info);
	png_destroy_write_struct(&png, &info);
	return out;
}

// Compresses straight from the RGBA pixels: the RGBX input format of libjpeg-turbo skips the
// fourth byte, so alpha is ignored and no row is copied.
Bytes BuildJPEG(const RgbaImage& image, int quality, const Bytes& icc)
{
	jpeg_compress_struct cinfo{};
	jpeg_error_mgr err{};
	cinfo.err = jpeg_std_error(&err);
	jpeg_create_compress(&cinfo);
	unsigned char* buffer = nullptr;
	unsigned long size = 0;
	jpeg_mem_dest(&cinfo, &buffer, &size);
	cinfo.image_width = JDIMENSION(image.width);
	cinfo.image_height = JDIMENSION(image.height);
	cinfo.input_components = 4;
	cinfo.in_color_space = JCS_EXT_RGBX;
	jpeg_set_defaults(&cinfo);
	jpeg_set_quality(&cinfo, quality, TRUE);
	jpeg_start_compress(&cinfo, TRUE);
	// The profile travels in APP2 markers, which have to be written after compression starts and
	// before the first scanline.
	if (!icc.empty())
		jpeg_write_icc_profile(&cinfo, icc.data(), unsigned(icc.size()));
	while (cinfo.next_scanline < cinfo.image_height) {
		// The library's row type is not const, though compression just reads the samples.
		JSAMPROW row = const_cast<JSAMPROW>(
		    &image.rgba[size_t(cinfo.next_scanline) * size_t(image.width) * 4]);
		jpeg_write_scanlines(&cinfo, &row, 1);
	}
	jpeg_finish_compress(&cinfo);
	Bytes out(buffer, buffer + size);
	jpeg_destroy_compress(&cinfo);
	std::free(buffer);
	return out;
}

// Adapts an RGBA image to the row callback of the other overload by dropping alpha. The lambda
// refers to `image`, which is enough because the rows are fetched before the call returns.
Bytes BuildLayoutJPEG(const RgbaImage& image, const JPEGLayout& layout)
{
	return BuildLayoutJPEG(
	    image.width, image.height,
	    [&](int32 y, uint8_t* rgb) {
		    const uint8_t* in = &image.rgba[size_t(y) * size_t(image.width) * 4];
		    for (int32 x = 0; x < image.width; x++)
			    for (int c = 0; c < 3; c++)
				    rgb[size_t(x) * 3 + size_t(c)] = in[size_t(x) * 4 + size_t(c)];
	    },
	    layout);
}

// Asks `row` for one line at a time, from top to bottom, so a large picture need not exist in
// memory. The callback must fill width * 3 bytes of RGB, also for a grey file.
Bytes BuildLayoutJPEG(int32 width, int32 height,
                      const std::function<void(int32 y, uint8_t* rgb)>& row,
                      const JPEGLayout& layout)
{
	jpeg_compress_struct cinfo{};
	jpeg_error_mgr err{};
	cinfo.err = jpeg_std_error(&err);
	jpeg_create_compress(&cinfo);
	unsigned char* buffer = nullptr;
	unsigned long size = 0;
	jpeg_mem_dest(&cinfo, &buffer, &size);
	cinfo.image_width = JDIMENSION(width);
	cinfo.image_height = JDIMENSION(height);
	cinfo.input_components = layout.grey ? 1 : 3;
	cinfo.in_color_space = layout.grey ? JCS_GRAYSCALE : JCS_RGB;
	jpeg_set_defaults(&cinfo);
	jpeg_set_quality(&cinfo, layout.quality, TRUE);
	// Changes the first component and leaves the two chroma components at the default 1x1, so h =
	// 2, v = 1 gives 4:2:2. It must come after jpeg_set_defaults, which resets these factors.
	if (!layout.grey) {
		cinfo.comp_info[0].h_samp_factor = layout.h;
		cinfo.comp_info[0].v_samp_factor = layout.v;
	}
	std::vector<jpeg_scan_info> script;
	auto add = [&](std::vector<int> components, int ss, int se, int ah, int al) {
		jpeg_scan_info s{};
		s.comps_in_scan = int(components.size());
		for (size_t i = 0; i < components.size(); i++)
			s.component_index[i] = components[i];
		s.Ss = ss;
		s.Se = se;
		s.Ah = ah;
		s.Al = al;
		script.push_back(s);
	};
	const int components = cinfo.num_components;
	std::vector<int> all;
	for (int c = 0; c < components; c++)
		all.push_back(c);
	// kSeparate sends full-range scans, one per component, and so stays sequential. kDCOnly sends
	// no AC coefficients, and a decoder takes them as zero. kCoarse sends DC without its lowest
	// bit, then AC 1 to 5, with no refinement after. AC bands are added one component at a time
	// because a progressive AC scan may hold just one.
	switch (layout.scans) {
	case JPEGScans::kBaseline:
		break;
	case JPEGScans::kProgressive:
		jpeg_simple_progression(&cinfo);
		break;
	case JPEGScans::kSeparate:
		for (int c = 0; c < components; c++)
			add({c}, 0, 63, 0, 0);
		break;
	case JPEGScans::kDCOnly:
		add(all, 0, 0, 0, 0);
		break;
	case JPEGScans::kCoarse:
		add(all, 0, 0, 0, 1);
		for (int c = 0; c < components; c++)
			add({c}, 1, 5, 0, 0);
		break;
	}
	// An empty script leaves the scan settings alone: none for baseline, and those that
	// jpeg_simple_progression has installed for progressive.
	if (!script.empty()) {
		cinfo.scan_info = script.data();
		cinfo.num_scans = int(script.size());
	}
	jpeg_start_compress(&cinfo, TRUE);
	std::vector<JSAMPLE> rgb(size_t(width) * 3);
	while (cinfo.next_scanline < cinfo.image_height) {
		row(int32(cinfo.next_scanline), rgb.data());
		// Packs the row in place. The read position is at or ahead of the write position, so going
		// forward overwrites no sample that is still needed.
		if (components == 1) // the red samples
			for (int32 x = 0; x < width; x++)
				rgb[size_t(x)] = rgb[size_t(x) * 3];
		JSAMPROW rows[1] = {rgb.data()};
		jpeg_write_scanlines(&cinfo, rows, 1);
	}
	jpeg_finish_compress(&cinfo);
	Bytes out(buffer, buffer + size);
	jpeg_destroy_compress(&cinfo);
	std::free(buffer);
	return out;
}

// Decodes to BGRA, scaled down by 2 to the power of `reduce`: 3 gives an eighth, and a width of
// 100 becomes 13, as sizes round up. A libjpeg error after the jump point is set gives an empty
// vector; `width` and `height` are then untouched if it came before they were stored.
std::vector<uint8_t> LibJPEGDecode(const Bytes& file, int reduce, int32* width, int32* height)
{
	// In memory that a jump back leaves as it was.
	struct Decoder {
		jpeg_decompress_struct cinfo{};
		jpeg_error_mgr err{};
		jmp_buf jump;
		std::vector<uint8_t> out;
	};
	auto d = std::make_unique<Decoder>();
	d->cinfo.err = jpeg_std_error(&d->err);
	d->cinfo.client_data = d.get();
	// The default handler would end the process. This one finds the decoder through `client_data`,
	// which jpeg_create_decompress preserves along with `err` when it clears the struct.
	d->err.error_exit = [](j_common_ptr c) {
		longjmp(static_cast<Decoder*>(c->client_data)->jump, 1);
	};
	jpeg_create_decompress(&d->cinfo);
	if (setjmp(d->jump)) {
		jpeg_destroy_decompress(&d->cinfo);
		return {};
	}
	jpeg_decompress_struct& cinfo = d->cinfo;
	jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
	jpeg_read_header(&cinfo, TRUE);
	// Reading the header sets default output parameters, so the format and scale are chosen after
	// it and before decompression starts.
	cinfo.out_color_space = JCS_EXT_BGRA;
	if (reduce > 0) {
		cinfo.scale_num = 1;
		cinfo.scale_denom = 1u << reduce;
		cinfo.do_fancy_upsampling = FALSE;
	}
	jpeg_start_decompress(&cinfo);
	*width = int32(cinfo.output_width);
	*height = int32(cinfo.output_height);
	d->out.resize(size_t(cinfo.output_width) * cinfo.output_height * 4);
	while (cinfo.output_scanline < cinfo.output_height) {
		JSAMPROW row = &d->out[size_t(cinfo.output_scanline) * cinfo.output_width * 4];
		jpeg_read_scanlines(&cinfo, &row, 1);
	}
	jpeg_finish_decompress(&cinfo);
	jpeg_destroy_decompress(&cinfo);
	// A member is not moved automatically on return, so without std::move the pixels would be
	// copied.
	return std::move(d->out);
}

// Writes grey from the red samples, or RGB, and drops alpha. A `wide` that is not empty makes the
// file 16 bits deep and replaces the pixels of `image`; it too has four samples per pixel.
Bytes BuildColourTIFF(const std::filesystem::path& dir, const RgbaImage& image, bool grey,
                      const std::vector<uint16_t>& wide, const Bytes& icc)
{
	const std::filesystem::path path = dir / "colour.tif";
	TIFF* tif = TIFFOpen(path.c_str(), "w");
	EXPECT_NE(tif, nullptr);
	if (tif == nullptr)
		return {};
	const bool deep = !wide.empty();
	const uint16_t samples = grey ? 1 : 3;
	TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
	TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
	TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(deep ? 16 : 8));
	TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
	TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
	TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
	TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
	TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(4));
	if (!icc.empty())
		TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.data());
	std::vector<uint8_t> row(size_t(image.width) * samples * (deep ? 2 : 1));
	for (int32 y = 0; y < image.height; y++) {
		for (int32 x = 0; x < image.width; x++) {
			const size_t pixel = size_t(y) * size_t(image.width) + size_t(x);
			for (size_t c = 0; c < samples; c++) {
				const size_t at = size_t(x) * samples + c;
				if (deep) {
					const uint16_t v = wide[pixel * 4 + c];
					// Samples go in with the machine's own byte order, which is what libtiff
					// expects from its caller, unlike the fixed order written for PNG.
					std::memcpy(&row[at * 2], &v, 2);
				} else {
					row[at] = image.rgba[pixel * 4 + c];
				}
			}
		}
		TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
	}
	TIFFClose(tif);
	return pictra_test::ReadFileBytes(path);
}

// Encodes losslessly, then wraps the bitstream with libwebp's muxer so that a colour profile can
// be added. Without `alpha` the fourth samples are removed first, so the file has no alpha at all.
Bytes BuildWebP(const RgbaImage& image, bool alpha, const Bytes& icc)
{
	uint8_t* encoded = nullptr;
	const size_t size =
	    alpha ? WebPEncodeLosslessRGBA(image.rgba.data(), image.width, image.height,
	                                   image.width * 4, &encoded)
	          : [&] {
		            std::vector<uint8_t> rgb;
		            for (size_t i = 0; i < image.rgba.size(); i += 4)
			            rgb.insert(rgb.end(), image.rgba.begin() + long(i),
			                       image.rgba.begin() + long(i) + 3);
		            return WebPEncodeLosslessRGB(rgb.data(), image.width, image.height,
		                                         image.width * 3, &encoded);
	            }();
	// The encoder returns 0 on failure, and then there is nothing to wrap.
	if (size == 0)
		return {};
	Bytes out;
	WebPMux* mux = WebPMuxNew();
	const WebPData bitstream = {encoded, size};
	const WebPData profile = {icc.data(), icc.size()};
	WebPData assembled = {nullptr, 0};
	// The chain stops at the first step that fails and leaves `out` empty; the cleanup below runs
	// in both cases.
	if (WebPMuxSetImage(mux, &bitstream, 1) == WEBP_MUX_OK &&
	    (icc.empty() || WebPMuxSetChunk(mux, "ICCP", &profile, 1) == WEBP_MUX_OK) &&
	    WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK)
		out.assign(assembled.bytes, assembled.bytes + assembled.size);
	WebPDataClear(&assembled);
	WebPMuxDelete(mux);
	WebPFree(encoded);
	return out;
}

// A version of 0 or more adds the four-byte version and flags field, with the flags zero; a
// negative one makes a plain box. The size covers header, that field and payload. `type` must have
// four characters.
Bytes HEIFBox(const char* type, const Bytes& payload, int version)
{
	Bytes out;
	PutBE(out, payload.size() + 8 + (version >= 0 ? 4 : 0), 4);
	out.insert(out.end(), type, type + 4);
	if (version >= 0)
		PutBE(out, uint32_t(version) << 24, 4);
	out.insert(out.end(), payload.begin(), payload.end());
	return out;
}

// An image size property: 8 header bytes, 4 of version and flags and two 4-byte numbers, 20 bytes
// in all.
Bytes HEIFSize(uint32_t width, uint32_t height)
{
	Bytes payload;
	PutBE(payload, width, 4);
	PutBE(payload, height, 4);
	return HEIFBox("ispe", payload, 0);
}

// Takes the first item of a HEIF or AVIF file apart: its type, coded bytes, configuration box and
// size. It reads the simple layout an encoder writes for one picture, and gives an empty result
// when a needed part is missing.
HEIFPicture ExtractHEIFPicture(const Bytes& file)
{
	HEIFPicture picture;
	const std::vector<BoxSpan> top = BoxesIn(file, 0, file.size());
	const BoxSpan* meta = FindBox(top, "meta");
	if (meta == nullptr)
		return {};
	// `meta` has a version and flags field, so its children start 4 bytes into the payload.
	const std::vector<BoxSpan> children = BoxesIn(file, meta->payload + 4, meta->end);
	const BoxSpan* iinf = FindBox(children, "iinf");
	const BoxSpan* iloc = FindBox(children, "iloc");
	const BoxSpan* iprp = FindBox(children, "iprp");
	if (iinf == nullptr || iloc == nullptr || iprp == nullptr)
		return {};
	// The first item of the item information: its type.
	const std::vector<BoxSpan> entries = BoxesIn(file, iinf->payload + 6, iinf->end);
	// Just version 2 entries are read, where the id is 2 bytes at offset 4 and the type 4 bytes at
	// offset 8. The entries themselves begin 6 bytes into iinf, after version, flags and a 2-byte
	// count.
	if (entries.empty() || entries[0].type != "infe" || file[entries[0].payload] != 2)
		return {};
	const uint64_t id = GetBE(file, entries[0].payload + 4, 2);
	picture.type = std::string(file.begin() + long(entries[0].payload) + 8,
	                           file.begin() + long(entries[0].payload) + 12);
	// Its one extent.
	const size_t at = iloc->payload;
	const int version = file[at];
	// Four 4-bit widths that say how many bytes the later fields take: 0x4400 means 4-byte offsets
	// and lengths, with no base and no index. The lowest four bits are an index width from version
	// 1 on and reserved before that.
	const uint64_t sizes = GetBE(file, at + 4, 2);
	const int offsetSize = int(sizes >> 12), lengthSize = int((sizes >> 8) & 15),
	          baseSize = int((sizes >> 4) & 15), indexSize = version > 0 ? int(sizes & 15) : 0;
	size_t p = at + 6;
	const uint64_t count = GetBE(file, p, version < 2 ? 2 : 4);
	p += version < 2 ? 2 : 4;
	for (uint64_t i = 0; i < count; i++) {
		const uint64_t item = GetBE(file, p, version < 2 ? 2 : 4);
		p += version < 2 ? 2 : 4;
		// Steps over the construction method, present from version 1 on, and then the data
		// reference index. Offsets are taken as positions in the file, so the item's data must be
		// located that way.
		if (version > 0)
			p += 2;
		p += 2;
		const uint64_t base = GetBE(file, p, baseSize);
		p += size_t(baseSize);
		const uint64_t extents = GetBE(file, p, 2);
		p += 2;
		for (uint64_t e = 0; e < extents; e++) {
			p += size_t(indexSize);
			const uint64_t offset = GetBE(file, p, offsetSize);
			p += size_t(offsetSize);
			const uint64_t length = GetBE(file, p, lengthSize);
			p += size_t(lengthSize);
			// The item must have a single extent that lies within the file. Otherwise `data` stays
			// empty and the check at the end rejects the picture.
			if (item == id && extents == 1 && base + offset + length <= file.size())
				picture.data.assign(file.begin() + long(base + offset),
				                    file.begin() + long(base + offset + length));
		}
	}
	// Its configuration and size.
	const std::vector<BoxSpan> properties = BoxesIn(file, iprp->payload, iprp->end);
	const BoxSpan* ipco = FindBox(properties, "ipco");
	if (ipco == nullptr)
		return {};
	for (const BoxSpan& property : BoxesIn(file, ipco->payload, ipco->end)) {
		// Backs up 8 bytes to include the box header, so the configuration can go into another
		// file's property list unchanged. If several such properties exist, the last one is kept.
		if (property.type == "hvcC" || property.type == "av1C")
			picture.config.assign(file.begin() + long(property.payload) - 8,
			                      file.begin() + long(property.end));
		if (property.type == "ispe") {
			// Width and height follow the version and flags field, hence the offsets 4 and 8.
			picture.width = uint32_t(GetBE(file, property.payload + 4, 4));
			picture.height = uint32_t(GetBE(file, property.payload + 8, 4));
		}
	}
	if (picture.data.empty() || picture.config.empty() || picture.width == 0)
		return {};
	return picture;
}

// Writes ftyp, meta and mdat in that order. The item locations in meta are file offsets into mdat,
// which depend on the size of meta itself, so meta is built twice: once to measure it, once with
// the real position.
Bytes BuildHEIF(const HEIFLayout& layout)
{
	auto buildMeta = [&](uint64_t mdatData) {
		// Four zero bytes, the handler type, then 13 more: 12 reserved and one that ends an empty
		// name.
		Bytes hdlr(4, 0);
		hdlr.insert(hdlr.end(), {'p', 'i', 'c', 't'});
		hdlr.resize(hdlr.size() + 13, 0);
		Bytes pitm;
		PutBE(pitm, layout.primary, 2);
		// Item information, in as many iinf boxes as the items ask for.
		int infoBoxes = 1;
		// Box numbers start at 0, so the highest one plus one is the count. Items in boxes 0 and 2
		// give three iinf boxes, the middle one with no entries.
		for (const HEIFItem& item : layout.items)
			infoBoxes = std::max(infoBoxes, item.infoBox + 1);
		Bytes info;
		for (int box = 0; box < infoBoxes; box++) {
			Bytes entries;
			uint16_t count = 0;
			for (const HEIFItem& item : layout.items) {
				if (item.infoBox != box)
					continue;
				Bytes infe;
				PutBE(infe, item.id, 2);
				PutBE(infe, 0, 2);
				infe.insert(infe.end(), item.type.begin(), item.type.end());
				infe.push_back(0);
				// Byte 11 of the finished box is the low byte of the flags, after 8 header bytes,
				// the version and two higher flag bytes. Its lowest bit marks the item as hidden.
				Bytes entry = HEIFBox("infe", infe, 2);
				if (item.hidden)
					entry[11] = 1;
				entries.insert(entries.end(), entry.begin(), entry.end());
				count++;
			}
			Bytes iinf;
			PutBE(iinf, count, 2);
			iinf.insert(iinf.end(), entries.begin(), entries.end());
			const Bytes boxBytes = HEIFBox("iinf", iinf, 0);
			info.insert(info.end(), boxBytes.begin(), boxBytes.end());
		}
		// Locations: mdat data one after the other, idat data likewise (construction 1).
		Bytes iloc;
		// 0x4400: offsets and lengths take 4 bytes, and base and index take none. These fixed
		// widths keep the size of meta the same whatever the offsets are.
		PutBE(iloc, (4 << 12) | (4 << 8), 2);
		PutBE(iloc, layout.items.size(), 2);
		// `inMdat` counts from the start of the file and `inIdat` from the start of the idat
		// payload. With mdat data at 500 and items of 100 and 40 bytes there, the offsets are 500
		// and 600.
		uint64_t inMdat = mdatData, inIdat = 0;
		Bytes idat;
		for (const HEIFItem& item : layout.items) {
			PutBE(iloc, item.id, 2);
			PutBE(iloc, item.inData ? 1 : 0, 2);
			PutBE(iloc, 0, 2);
			PutBE(iloc, 1, 2);
			PutBE(iloc, item.inData ? inIdat : inMdat, 4);
			PutBE(iloc, item.data.size(), 4);
			if (item.inData) {
				inIdat += item.data.size();
				idat.insert(idat.end(), item.data.begin(), item.data.end());
			} else {
				inMdat += item.data.size();
			}
		}
		Bytes iref;
		// Each reference becomes a box named after its type, with the source id, a count and the
		// target ids.
		for (const HEIFReference& r : layout.references) {
			Bytes entry;
			PutBE(entry, r.from, 2);
			PutBE(entry, r.to.size(), 2);
			for (const uint16_t to : r.to)
				PutBE(entry, to, 2);
			const Bytes boxBytes = HEIFBox(r.type.c_str(), entry);
			iref.insert(iref.end(), boxBytes.begin(), boxBytes.end());
		}
		Bytes ipco;
		for (const Bytes& property : layout.propertyBoxes)
			ipco.insert(ipco.end(), property.begin(), property.end());
		Bytes ipma;
		std::vector<std::pair<uint16_t, std::vector<uint8_t>>> associations;
		for (const HEIFItem& item : layout.items)
			associations.emplace_back(item.id, item.properties);
		// Appended after the items' own entries, so an id can appear more than once in the table.
		associations.insert(associations.end(), layout.extraAssociations.begin(),
		                    layout.extraAssociations.end());
		PutBE(ipma, associations.size(), 4);
		for (const auto& [id, indices] : associations) {
			// Version 0 without flags means 2-byte ids and one byte per property. That byte holds
			// the 1-based position in ipco, with the top bit marking the property as essential.
			PutBE(ipma, id, 2);
			ipma.push_back(uint8_t(indices.size()));
			ipma.insert(ipma.end(), indices.begin(), indices.end());
		}
		Bytes iprp = HEIFBox("ipco", ipco);
		const Bytes ipmaBox = HEIFBox("ipma", ipma, 0);
		iprp.insert(iprp.end(), ipmaBox.begin(), ipmaBox.end());

		Bytes meta;
		// `info` goes in without a wrapper because it already consists of complete iinf boxes.
		// iref and idat are written even when they are empty.
		for (const Bytes& box :
		     {HEIFBox("hdlr", hdlr, 0), HEIFBox("pitm", pitm, 0), info, HEIFBox("iloc", iloc, 1),
		      HEIFBox("iref", iref, 0), HEIFBox("iprp", iprp), HEIFBox("idat", idat)})
			meta.insert(meta.end(), box.begin(), box.end());
		return HEIFBox("meta", meta, 0);
	};
	// Main brand, a minor version of 0, then the compatible brands: mif1 and the main one again.
	Bytes ftyp(layout.brand.begin(), layout.brand.end());
	PutBE(ftyp, 0, 4);
	ftyp.insert(ftyp.end(), {'m', 'i', 'f', '1'});
	ftyp.insert(ftyp.end(), layout.brand.begin(), layout.brand.end());
	Bytes out = HEIFBox("ftyp", ftyp);
	const size_t metaSize = buildMeta(0).size();
	// The mdat payload starts after ftyp, meta and the 8 header bytes of mdat.
	const Bytes meta = buildMeta(out.size() + metaSize + 8);
	out.insert(out.end(), meta.begin(), meta.end());
	Bytes mdat;
	// Must follow the same item order, and skip the same items, as the offset counting in
	// `buildMeta`.
	for (const HEIFItem& item : layout.items)
		if (!item.inData)
			mdat.insert(mdat.end(), item.data.begin(), item.data.end());
	const Bytes mdatBox = HEIFBox("mdat", mdat);
	out.insert(out.end(), mdatBox.begin(), mdatBox.end());
	return out;
}

} // namespace translation_test
