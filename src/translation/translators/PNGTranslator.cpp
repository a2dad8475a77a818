#include "PNGTranslator.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <png.h>

#include "Bitmap.h"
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
	std::strcpy(f.name, "PNG image");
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
// keeps), as the format's memory; every block carries its size in front of it.
struct Memory {
	DecodeBudget* budget = nullptr;
	bool refused = false;
};

constexpr size_t kBlockHeader = alignof(std::max_align_t);

png_voidp Allocate(png_structp png, png_alloc_size_t size)
{
	auto* memory = static_cast<Memory*>(png_get_mem_ptr(png));
	if (size > SIZE_MAX - kBlockHeader ||
	    !memory->budget->Reserve(DecodeBudget::kFormat, size + kBlockHeader)) {
		memory->refused = true;
		return nullptr;
	}
	auto* block = static_cast<uint8*>(std::malloc(size + kBlockHeader));
	if (block == nullptr) {
		memory->budget->Release(DecodeBudget::kFormat, size + kBlockHeader);
		memory->refused = true;
		return nullptr;
	}
	const size_t total = size + kBlockHeader;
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
	memory->budget->Release(DecodeBudget::kFormat, total);
	std::free(block);
}

// Everything a decode needs that must survive a longjmp out of libpng.
struct ReadState {
	Memory memory; // first: libpng frees through it while the state is destroyed
	png_structp png = nullptr;
	png_infop info = nullptr;
	std::unique_ptr<ReadBuffer> buffer;
	ColorProfile color;
	~ReadState() { png_destroy_read_struct(&png, &info, nullptr); }
};

// Creates the reader; with a budget, libpng allocates through it.
bool OpenReader(ReadState& s, BPositionIO* source, DecodeBudget* budget = nullptr)
{
	s.memory.budget = budget;
	s.png = budget == nullptr
	            ? png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorFn, WarningFn)
	            : png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, ErrorFn, WarningFn,
	                                       &s.memory, Allocate, Free);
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
	png_set_chunk_malloc_max(s.png, 8 << 20);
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
		return B_ILLEGAL_DATA;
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
	if (bitDepth == 16)
		png_set_scale_16(s->png);
	if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
		png_set_gray_to_rgb(s->png);
	png_set_bgr(s->png);
	if (!alpha)
		png_set_filler(s->png, 0xff, PNG_FILLER_AFTER);
	const int passes = png_set_interlace_handling(s->png);
	png_read_update_info(s->png, s->info);
	if (png_get_rowbytes(s->png, s->info) != png_size_t(width) * 4)
		return B_ILLEGAL_DATA;

	status_t status = sink->Begin(int32(width), int32(height), alpha ? B_RGBA32 : B_RGB32);
	if (status != B_OK)
		return status;
	// Row by row, so that no array of row pointers grows with the height; each pass of an
	// interlaced file adds its pixels to the rows already there, so only a file of one pass has
	// final rows before the end. Colours are converted as each row gets its last pass.
	for (int pass = 0; pass < passes; pass++) {
		for (png_uint_32 y = 0; y < height; y++) {
			if ((y & 15) == 0 && sink->Cancelled())
				return B_CANCELED;
			png_read_row(s->png, sink->Row(int32(y)), nullptr);
			if (pass == passes - 1)
				s->color.Apply(sink->Row(int32(y)), width);
			if (passes == 1 && ((y & 15) == 15 || y + 1 == height))
				sink->RowsDone(int32(y + 1));
		}
	}
	png_read_end(s->png, nullptr);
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
