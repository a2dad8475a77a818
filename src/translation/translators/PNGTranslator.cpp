#include "PNGTranslator.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <png.h>

#include "Bitmap.h"
#include "Catalog.h"
#include "ColorBands.h"
#include "ColorProfile.h"
#include "DecodeBudget.h"
#include "Message.h"

namespace
{

translation_format PNGFormat()
{
	translation_format f{};
	f.type = B_PNG_FORMAT;
	f.group = B_TRANSLATOR_BITMAP;
	f.quality = 0.8f;
	f.capability = 0.8f;
	std::strcpy(f.MIME, "image/png");
	std::strcpy(f.name, kit::TranslateLater("PNG image"));
	return f;
}

void ErrorFn(png_structp png, png_const_charp)
{
	png_longjmp(png, 1);
}
void WarningFn(png_structp, png_const_charp) {}

// libpng asks for chunk headers, chunk data and CRCs one by one; reads go through a buffer
// so that a file costs a few large reads instead of three small ones per chunk.
struct ReadBuffer {
	BPositionIO* io;
	size_t at = 0;
	size_t filled = 0;
	uint8 bytes[64 * 1024];
};

void ReadFn(png_structp png, png_bytep data, png_size_t length)
{
	auto* buffer = static_cast<ReadBuffer*>(png_get_io_ptr(png));
	while (length > 0) {
		if (buffer->at == buffer->filled) {
			if (length >= sizeof(buffer->bytes)) {
				if (buffer->io->ReadExactly(data, length) != B_OK)
					png_error(png, "truncated");
				return;
			}
			const ssize_t n = buffer->io->Read(buffer->bytes, sizeof(buffer->bytes));
			if (n <= 0)
				png_error(png, "truncated");
			buffer->at = 0;
			buffer->filled = size_t(n);
		}
		const size_t n = std::min(length, buffer->filled - buffer->at);
		std::memcpy(data, buffer->bytes + buffer->at, n);
		buffer->at += n;
		data += n;
		length -= n;
	}
}

// The destination of an encode, and the reason its writing failed.
struct Output {
	BPositionIO* io;
	status_t failure = B_OK;
};

void WriteFn(png_structp png, png_bytep data, png_size_t length)
{
	auto* out = static_cast<Output*>(png_get_io_ptr(png));
	const status_t status = out->io->WriteExactly(data, length);
	if (status != B_OK) {
		out->failure = status;
		png_error(png, "write failed");
	}
}

void FlushFn(png_structp) {}

bool HasSignature(BPositionIO* source)
{
	png_byte sig[8];
	if (source->ReadExactly(sig, sizeof(sig)) != B_OK)
		return false;
	return png_sig_cmp(sig, 0, sizeof(sig)) == 0;
}

// libpng allocates through the decode's budget (its rows, its inflate state, the chunks it
// keeps), as the format's memory, or, when it only reads headers, within a small allowance of its
// own. libpng takes a chunk's whole declared length before reading its data (a few bytes can
// declare a two-gigabyte text chunk): no block may pass `largest`, a chunk's worth until the rows
// are set up, then a chunk's worth and a row of the widest pixels. Every block carries its size
// in front of it.
constexpr size_t kChunkMax = size_t(8) << 20;
constexpr size_t kHeaderMemory = size_t(4) * kChunkMax;

struct Memory {
	DecodeBudget* budget = nullptr;
	size_t used = 0; // without a budget, against kHeaderMemory
	size_t largest = kChunkMax + 1024;
	bool refused = false;
};

constexpr size_t kBlockHeader = alignof(std::max_align_t);

png_voidp Allocate(png_structp png, png_alloc_size_t size)
{
	auto* memory = static_cast<Memory*>(png_get_mem_ptr(png));
	const size_t total = size + kBlockHeader;
	if (size > memory->largest)
		return nullptr; // the file's fault: a failure that follows is damage
	if (memory->budget != nullptr ? !memory->budget->Reserve(DecodeBudget::kFormat, total)
	                              : total > kHeaderMemory - memory->used) {
		memory->refused = true;
		return nullptr;
	}
	auto* block = static_cast<uint8*>(std::malloc(total));
	if (block == nullptr) {
		if (memory->budget != nullptr)
			memory->budget->Release(DecodeBudget::kFormat, total);
		memory->refused = true;
		return nullptr;
	}
	if (memory->budget == nullptr)
		memory->used += total;
	std::memcpy(block, &total, sizeof(total));
	return block + kBlockHeader;
}

void Free(png_structp png, png_voidp pointer)
{
	if (pointer == nullptr)
		return;
	auto* memory = static_cast<Memory*>(png_get_mem_ptr(png));
	uint8* block = static_cast<uint8*>(pointer) - kBlockHeader;
	size_t total = 0;
	std::memcpy(&total, block, sizeof(total));
	if (memory->budget != nullptr)
		memory->budget->Release(DecodeBudget::kFormat, total);
	else
		memory->used -= std::min(memory->used, total);
	std::free(block);
}

// Everything a decode needs that must survive a longjmp out of libpng.
struct ReadState {
	Memory memory; // first: libpng frees through it while the state is destroyed
	png_structp png = nullptr;
	png_infop info = nullptr;
	std::unique_ptr<ReadBuffer> buffer;
	ColorProfile color;
	ColorBands bands;         // converts the rows of a file of one pass and reports them final
	BudgetArray<uint16> wide; // one row of 16-bit samples on their way through the colour transform
	BudgetArray<uint32> pixels; // the converted pixels of one row of an interlace pass
	~ReadState() { png_destroy_read_struct(&png, &info, nullptr); }
};

// Creates the reader; with a budget, libpng allocates through it.
bool OpenReader(ReadState& s, BPositionIO* source, DecodeBudget* budget = nullptr)
{
	s.memory.budget = budget;
	s.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, ErrorFn, WarningFn, &s.memory,
	                                 Allocate, Free);
	if (s.png == nullptr)
		return false;
	s.info = png_create_info_struct(s.png);
	if (s.info == nullptr)
		return false;
	s.buffer.reset(new (std::nothrow) ReadBuffer{source});
	if (s.buffer == nullptr)
		return false;
	png_set_read_fn(s.png, s.buffer.get(), ReadFn);
	png_set_sig_bytes(s.png, 8);
	// Limits on ancillary chunk memory; the image size is checked against the decode limit.
	png_set_user_limits(s.png, 1 << 24, 1 << 24);
	png_set_chunk_cache_max(s.png, 1000);
	png_set_chunk_malloc_max(s.png, kChunkMax);
	return true;
}

// The colour space the chunks declare, into `color`: sRGB (nothing to do), else an ICC profile,
// else gamma with or without chromaticities (without gamma, cHRM alone is not used).
void ReadColorChunks(ReadState* s, ColorProfile* color)
{
	if (png_get_valid(s->png, s->info, PNG_INFO_sRGB))
		return;
	png_charp name = nullptr;
	int compression = 0;
	png_bytep profile = nullptr;
	png_uint_32 length = 0;
	if (png_get_iCCP(s->png, s->info, &name, &compression, &profile, &length) != 0) {
		const int type = png_get_color_type(s->png, s->info);
		color->SetICC(profile, length, (type & PNG_COLOR_MASK_COLOR) == 0);
		return;
	}
	double gamma = 0;
	if (png_get_gAMA(s->png, s->info, &gamma) == 0)
		return;
	double c[8];
	if (png_get_cHRM(s->png, s->info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]) != 0)
		color->SetGamma(gamma, c);
	else
		color->SetGamma(gamma);
}

status_t ProbeInfo(ReadState* s, ImageProbe* probe)
{
	if (setjmp(png_jmpbuf(s->png)))
		return s->memory.refused ? B_NO_MEMORY : B_ILLEGAL_DATA;
	png_read_info(s->png, s->info);
	probe->width = int32(png_get_image_width(s->png, s->info));
	probe->height = int32(png_get_image_height(s->png, s->info));
	const int colorType = png_get_color_type(s->png, s->info);
	probe->hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 ||
	                  png_get_valid(s->png, s->info, PNG_INFO_tRNS) != 0;
	ReadColorChunks(s, &s->color);
	probe->profile = s->color.Name();
	return B_OK;
}

// Converts `count` pixels of 16-bit R, G, B, A samples into B, G, R, A bytes.
void ConvertWide(const ReadState* s, const uint16* in, size_t count, uint8* out)
{
	s->color.ApplyWide(in, count, out);
	for (size_t i = 0; i < count; i++) {
		// The alpha sample, in the file's byte order.
		const auto* a = reinterpret_cast<const uint8*>(in + i * 4 + 3);
		const uint32 value = (uint32(a[0]) << 8) | a[1];
		out[i * 4 + 3] = uint8((value * 255 + 32767) / 65535);
	}
}

// The rows of a 16-bit image whose colours are converted (the reader set up for it), not
// interlaced: through a row of samples, each row final once converted.
status_t DecodeWideRows(ReadState* s, BitmapSink* sink, png_uint_32 width, png_uint_32 height)
{
	if (!s->wide.Allocate(sink->Budget(), DecodeBudget::kScratch, size_t(width) * 4))
		return B_NO_MEMORY;
	if (setjmp(png_jmpbuf(s->png)))
		return s->memory.refused ? B_NO_MEMORY : B_ILLEGAL_DATA;
	auto* row = reinterpret_cast<png_bytep>(s->wide.data());
	for (png_uint_32 y = 0; y < height; y++) {
		if ((y & 15) == 0 && sink->Cancelled())
			return B_CANCELED;
		png_read_row(s->png, row, nullptr);
		ConvertWide(s, s->wide.data(), width, sink->Row(int32(y)));
		if ((y & 15) == 15 || y + 1 == height)
			sink->RowsDone(int32(y + 1));
	}
	png_read_end(s->png, nullptr);
	return B_OK;
}

// The seven passes of an interlaced file, as the reader gives them (each pass row holds only
// that pass's pixels): each pass row is converted (16-bit samples at their full precision) and
// its pixels put where they belong, so every pixel is written once, final, and the observer
// hears of each pass as it is in.
status_t DecodePasses(ReadState* s, BitmapSink* sink, png_uint_32 width, png_uint_32 height,
                      bool wide)
{
	if ((wide && !s->wide.Allocate(sink->Budget(), DecodeBudget::kScratch, size_t(width) * 4)) ||
	    !s->pixels.Allocate(sink->Budget(), DecodeBudget::kScratch, width))
		return B_NO_MEMORY;
	if (setjmp(png_jmpbuf(s->png)))
		return s->memory.refused ? B_NO_MEMORY : B_ILLEGAL_DATA;
	auto* converted = reinterpret_cast<uint8*>(s->pixels.data());
	for (int pass = 0; pass < PNG_INTERLACE_ADAM7_PASSES; pass++) {
		const png_uint_32 columns = PNG_PASS_COLS(width, pass);
		const png_uint_32 rows = PNG_PASS_ROWS(height, pass);
		for (png_uint_32 r = 0; columns > 0 && r < rows; r++) { // libpng skips empty passes
			if ((r & 15) == 0 && sink->Cancelled())
				return B_CANCELED;
			if (wide) {
				png_read_row(s->png, reinterpret_cast<png_bytep>(s->wide.data()), nullptr);
				ConvertWide(s, s->wide.data(), columns, converted);
			} else {
				png_read_row(s->png, converted, nullptr);
				s->color.Apply(converted, columns);
			}
			auto* target =
			    reinterpret_cast<uint32*>(sink->Row(int32(PNG_ROW_FROM_PASS_ROW(r, pass))));
			for (png_uint_32 i = 0; i < columns; i++)
				target[PNG_COL_FROM_PASS_COL(i, pass)] = s->pixels[i];
		}
		sink->PassDone(pass + 1);
	}
	png_read_end(s->png, nullptr);
	return B_OK;
}

status_t DecodeRows(ReadState* s, BitmapSink* sink)
{
	if (setjmp(png_jmpbuf(s->png)))
		return s->memory.refused ? B_NO_MEMORY : B_ILLEGAL_DATA;
	png_read_info(s->png, s->info);
	const png_uint_32 width = png_get_image_width(s->png, s->info);
	const png_uint_32 height = png_get_image_height(s->png, s->info);
	const int colorType = png_get_color_type(s->png, s->info);
	const int bitDepth = png_get_bit_depth(s->png, s->info);
	const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 ||
	                   png_get_valid(s->png, s->info, PNG_INFO_tRNS) != 0;
	ReadColorChunks(s, &s->color);

	if (colorType == PNG_COLOR_TYPE_PALETTE)
		png_set_palette_to_rgb(s->png);
	if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
		png_set_expand_gray_1_2_4_to_8(s->png);
	if (png_get_valid(s->png, s->info, PNG_INFO_tRNS))
		png_set_tRNS_to_alpha(s->png);
	// 16-bit samples whose colours are converted go through the transform as they are and are
	// rounded once, at its end; other 16-bit samples are rounded to 8 bits by libpng.
	const bool wide =
	    bitDepth == 16 && s->color.UseWideInput(std::endian::native == std::endian::little);
	if (bitDepth == 16 && !wide)
		png_set_scale_16(s->png);
	if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
		png_set_gray_to_rgb(s->png);
	if (!wide)
		png_set_bgr(s->png);
	if (!alpha)
		png_set_filler(s->png, wide ? 0xffff : 0xff, PNG_FILLER_AFTER);
	// An interlaced file is read pass by pass (DecodePasses), without libpng combining them.
	const bool interlaced = png_get_interlace_type(s->png, s->info) != PNG_INTERLACE_NONE;
	// Rows of up to 64 bits a pixel, and the chunks after the image.
	s->memory.largest = kChunkMax + size_t(width) * 8 + 1024;
	png_read_update_info(s->png, s->info);
	if (png_get_rowbytes(s->png, s->info) != png_size_t(width) * (wide ? 8 : 4))
		return B_ILLEGAL_DATA;

	status_t status = sink->Begin(int32(width), int32(height), alpha ? B_RGBA32 : B_RGB32);
	if (status != B_OK)
		return status;
	if (interlaced)
		return DecodePasses(s, sink, width, height, wide);
	if (wide)
		return DecodeWideRows(s, sink, width, height);
	// Row by row, so that no array of row pointers grows with the height; colours are converted
	// in bands as the rows come.
	s->bands.Begin(s->color, *sink);
	for (png_uint_32 y = 0; y < height; y++) {
		if ((y & 15) == 0 && sink->Cancelled())
			return B_CANCELED;
		png_read_row(s->png, sink->Row(int32(y)), nullptr);
		if ((y & 15) == 15 || y + 1 == height)
			s->bands.Decoded(int32(y + 1));
	}
	png_read_end(s->png, nullptr);
	s->bands.Finish(int32(height));
	return B_OK;
}

struct WriteState {
	png_structp png = nullptr;
	png_infop info = nullptr;
	Output output{nullptr};
	~WriteState() { png_destroy_write_struct(&png, &info); }
};

// `level`: the zlib level, or -1 for libpng's default.
status_t EncodeRows(WriteState* s, const BBitmap* bitmap, BPositionIO* destination, int32 level)
{
	if (setjmp(png_jmpbuf(s->png)))
		return s->output.failure != B_OK ? s->output.failure : B_ERROR;
	const bool alpha = bitmap->ColorSpace() == B_RGBA32;
	s->output.io = destination;
	png_set_write_fn(s->png, &s->output, WriteFn, FlushFn);
	if (level >= 0) {
		png_set_compression_level(s->png, int(level));
		// Trying every filter on every row costs more than the lowest levels save.
		if (level <= 2)
			png_set_filter(s->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
	}
	png_set_IHDR(s->png, s->info, png_uint_32(bitmap->Width()), png_uint_32(bitmap->Height()), 8,
	             alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
	             PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
	png_write_info(s->png, s->info);
	png_set_bgr(s->png);
	if (!alpha)
		png_set_filler(s->png, 0, PNG_FILLER_AFTER);
	const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
	for (int32 y = 0; y < bitmap->Height(); y++)
		png_write_row(s->png,
		              const_cast<png_bytep>(bits + size_t(y) * size_t(bitmap->BytesPerRow())));
	png_write_end(s->png, nullptr);
	return B_OK;
}

} // namespace

PNGTranslator::PNGTranslator()
    : ImageTranslator(PNGFormat(), "PNG images", "PNG images through libpng " PNG_LIBPNG_VER_STRING,
                      false, true)
{
}

status_t PNGTranslator::Probe(BPositionIO* source, int32, ImageProbe* probe) const
{
	if (!HasSignature(source))
		return B_NO_TRANSLATOR;
	ReadState s;
	if (!OpenReader(s, source))
		return B_NO_MEMORY;
	return ProbeInfo(&s, probe);
}

status_t PNGTranslator::Decode(BPositionIO* source, int32, BitmapSink& sink, int32* pageCount) const
{
	*pageCount = 1;
	if (!HasSignature(source))
		return B_NO_TRANSLATOR;
	ReadState s;
	if (!OpenReader(s, source, &sink.Budget()))
		return B_NO_MEMORY;
	return DecodeRows(&s, &sink);
}

status_t PNGTranslator::Encode(const BBitmap& bitmap, BPositionIO* destination) const
{
	return EncodeWith(bitmap, destination, nullptr);
}

status_t PNGTranslator::EncodeWith(const BBitmap& bitmap, BPositionIO* destination,
                                   const BMessage* ioExtension) const
{
	int32 level = -1;
	if (ioExtension != nullptr &&
	    ioExtension->FindInt32(B_TRANSLATOR_EXT_PNG_COMPRESSION, &level) == B_OK)
		level = std::clamp(level, int32(0), int32(9));
	else
		level = -1;
	WriteState s;
	s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorFn, WarningFn);
	if (s.png == nullptr)
		return B_NO_MEMORY;
	s.info = png_create_info_struct(s.png);
	if (s.info == nullptr)
		return B_NO_MEMORY;
	return EncodeRows(&s, &bitmap, destination, level);
}
