#include "HEIFTranslator.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <libheif/heif.h>

#include "ColorProfile.h"
#include "DecodeBudget.h"

namespace
{

translation_format Format(uint32 type, const char* mime, const char* name)
{
	translation_format f{};
	f.type = type;
	f.group = B_TRANSLATOR_BITMAP;
	f.quality = 0.7f;
	f.capability = 0.6f;
	std::strcpy(f.MIME, mime);
	std::strcpy(f.name, name);
	return f;
}

const translation_format kFormats[] = {
    Format(B_HEIF_FORMAT, "image/heif", "HEIF image"),
    Format(B_AVIF_FORMAT, "image/avif", "AVIF image"),
};
constexpr int32 kAVIF = 1;

// The stream as libheif reads it: offsets count from where the file starts.
struct Reader {
	BPositionIO* io = nullptr;
	off_t base = 0;
	off_t size = 0; // bytes from `base` to the end of the stream
};

int64_t GetPosition(void* userdata)
{
	auto* r = static_cast<Reader*>(userdata);
	return int64_t(r->io->Position() - r->base);
}

int Read(void* data, size_t size, void* userdata)
{
	auto* r = static_cast<Reader*>(userdata);
	return r->io->ReadExactly(data, size) == B_OK ? 0 : -1;
}

int Seek(int64_t position, void* userdata)
{
	auto* r = static_cast<Reader*>(userdata);
	if (position < 0 || position > r->size)
		return -1;
	const off_t target = r->base + off_t(position);
	return r->io->Seek(target, SEEK_SET) == target ? 0 : -1;
}

heif_reader_grow_status WaitForFileSize(int64_t target, void* userdata)
{
	auto* r = static_cast<Reader*>(userdata);
	return target <= r->size ? heif_reader_grow_status_size_reached
	                         : heif_reader_grow_status_size_beyond_eof;
}

const heif_reader kReader = {1, GetPosition, Read, Seek, WaitForFileSize};

// The file type box says whether libheif reads the file, and whether it is AVIF.
status_t CheckFileType(BPositionIO* source, int32* format)
{
	const off_t start = source->Position();
	uint8 header[12];
	if (source->ReadExactly(header, sizeof(header)) != B_OK ||
	    std::memcmp(header + 4, "ftyp", 4) != 0) {
		source->Seek(start, SEEK_SET);
		return B_NO_TRANSLATOR;
	}
	const uint32 size = (uint32(header[0]) << 24) | (uint32(header[1]) << 16) |
	                    (uint32(header[2]) << 8) | uint32(header[3]);
	uint8 box[1024];
	const size_t length = std::clamp<size_t>(size, sizeof(header), sizeof(box));
	std::memcpy(box, header, sizeof(header));
	size_t got = 0;
	source->ReadExactly(box + sizeof(header), length - sizeof(header), &got);
	source->Seek(start, SEEK_SET);
	if (heif_check_filetype(box, int(sizeof(header) + got)) != heif_filetype_yes_supported)
		return B_NO_TRANSLATOR;
	const char* mime = heif_get_file_mime_type(box, int(sizeof(header) + got));
	*format = mime != nullptr && std::strstr(mime, "avif") != nullptr ? kAVIF : 0;
	return B_OK;
}

status_t StatusOf(const heif_error& error)
{
	if (error.code == heif_error_Ok)
		return B_OK;
	if (error.code == heif_error_Memory_allocation_error ||
	    error.subcode == heif_suberror_Security_limit_exceeded)
		return B_NO_MEMORY;
	if (error.code == heif_error_Unsupported_feature ||
	    error.code == heif_error_Unsupported_filetype)
		return B_NO_TRANSLATOR;
	return B_ILLEGAL_DATA;
}

struct ContextDeleter {
	void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
	void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
	void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsDeleter {
	void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

// An open file: its boxes read, its pages (top-level images) listed, one page's handle.
struct File {
	Reader reader;
	std::unique_ptr<heif_context, ContextDeleter> context;
	std::vector<heif_item_id> pages;
	std::unique_ptr<heif_image_handle, HandleDeleter> handle;
	int32 format = 0;

	status_t Open(BPositionIO* source, int32 page)
	{
		status_t status = CheckFileType(source, &format);
		if (status != B_OK)
			return status;
		reader.io = source;
		reader.base = source->Position();
		off_t end = 0;
		if (source->GetSize(&end) != B_OK || end < reader.base)
			return B_IO_ERROR;
		reader.size = end - reader.base;
		context.reset(heif_context_alloc());
		if (context == nullptr)
			return B_NO_MEMORY;
		// Sizes are checked against the decode limit before anything is decoded; libheif's
		// own limit would refuse large images the limit allows.
		heif_context_set_maximum_image_size_limit(context.get(), (1 << 24) + 1);
		status = StatusOf(heif_context_read_from_reader(context.get(), &kReader, &reader, nullptr));
		if (status != B_OK)
			return status == B_NO_TRANSLATOR ? B_ILLEGAL_DATA : status;
		const int count = heif_context_get_number_of_top_level_images(context.get());
		if (count < 1)
			return B_ILLEGAL_DATA;
		pages.resize(size_t(count));
		pages.resize(size_t(
		    heif_context_get_list_of_top_level_image_IDs(context.get(), pages.data(), count)));
		if (pages.empty())
			return B_ILLEGAL_DATA;
		// The primary image is the one to show first.
		heif_item_id primary = 0;
		if (heif_context_get_primary_image_ID(context.get(), &primary).code == heif_error_Ok) {
			auto at = std::find(pages.begin(), pages.end(), primary);
			if (at != pages.end())
				std::rotate(pages.begin(), at, at + 1);
		}
		if (page > int32(pages.size()))
			return B_BAD_INDEX;
		heif_image_handle* h = nullptr;
		status =
		    StatusOf(heif_context_get_image_handle(context.get(), pages[size_t(page - 1)], &h));
		handle.reset(h);
		if (status != B_OK)
			return status == B_NO_TRANSLATOR ? B_ILLEGAL_DATA : status;
		if (heif_image_handle_get_width(h) <= 0 || heif_image_handle_get_height(h) <= 0)
			return B_ILLEGAL_DATA;
		return B_OK;
	}
};

// The colour space of an image: its ICC profile, else its nclx code points (libheif has already
// used the nclx matrix to make RGB). Only the description when `color` is null.
std::string ReadProfile(heif_image_handle* handle, ColorProfile* color)
{
	ColorProfile described;
	ColorProfile* target = color != nullptr ? color : &described;
	const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
	if (type == heif_color_profile_type_rICC || type == heif_color_profile_type_prof) {
		const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
		if (size == 0 || size > (size_t(32) << 20))
			return {};
		std::vector<uint8> profile(size);
		if (heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok)
			return {};
		if (color == nullptr)
			return ColorProfile::Describe(profile.data(), size);
		color->SetICC(profile.data(), size);
		return color->Name();
	}
	heif_color_profile_nclx* nclx = nullptr;
	if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok ||
	    nclx == nullptr)
		return {};
	target->SetCodePoints(int(nclx->color_primaries), int(nclx->transfer_characteristics));
	heif_nclx_color_profile_free(nclx);
	return target->Name();
}

// What libheif takes to decode an image of `pixels` pixels with samples of `bytes` bytes, chroma
// counted as if not subsampled (which no file can pass): the decoder's pictures (dav1d keeps two),
// libheif's planes, a turned copy of them, its interleaved result, and the alpha plane as often.
// Measured: 29 bytes a pixel for 10-bit AV1, 16 for 8-bit AV1 with alpha.
size_t LibraryMemory(size_t pixels, size_t bytes, bool alpha)
{
	const size_t perPixel = bytes * (4 * 3 + 4 + 2 + (alpha ? 6 : 0));
	return pixels > SIZE_MAX / perPixel ? SIZE_MAX : pixels * perPixel;
}

// Rounds a sample of `bits` bits to 8.
inline uint8 To8(uint32 value, uint32 max)
{
	return uint8((std::min(value, max) * 255 + max / 2) / max);
}

// Straight alpha from premultiplied colour.
inline uint8 Unpremultiply(uint8 value, uint8 alpha)
{
	if (alpha == 0)
		return 0;
	return uint8(std::min(255u, (uint32(value) * 255 + alpha / 2) / alpha));
}

// One row of libheif's interleaved RGB(A), 8 or 16 bits a sample, into B, G, R, A.
void ConvertRow(const uint8* in, int32 width, bool alpha, bool wide, uint32 max, bool premultiplied,
                uint8* out)
{
	const int32 channels = alpha ? 4 : 3;
	for (int32 x = 0; x < width; x++, out += 4) {
		uint8 rgba[4] = {0, 0, 0, 255};
		for (int32 c = 0; c < channels; c++) {
			if (wide) {
				const uint8* p = in + (size_t(x) * size_t(channels) + size_t(c)) * 2;
				rgba[c] = To8(uint32(p[0]) | (uint32(p[1]) << 8), max);
			} else {
				rgba[c] = in[size_t(x) * size_t(channels) + size_t(c)];
			}
		}
		if (premultiplied)
			for (int c = 0; c < 3; c++)
				rgba[c] = Unpremultiply(rgba[c], rgba[3]);
		out[0] = rgba[2];
		out[1] = rgba[1];
		out[2] = rgba[0];
		out[3] = rgba[3];
	}
}

} // namespace

HEIFTranslator::HEIFTranslator()
    : ImageTranslator(kFormats, int32(std::size(kFormats)), "HEIF images",
                      "HEIF and AVIF images through libheif " LIBHEIF_VERSION, true)
{
}

status_t HEIFTranslator::Probe(BPositionIO* source, int32 page, ImageProbe* probe) const
{
	File file;
	const status_t status = file.Open(source, page);
	probe->pageCount = int32(file.pages.size());
	if (status != B_OK)
		return status;
	probe->width = heif_image_handle_get_width(file.handle.get());
	probe->height = heif_image_handle_get_height(file.handle.get());
	probe->hasAlpha = heif_image_handle_has_alpha_channel(file.handle.get()) != 0;
	probe->format = file.format;
	probe->profile = ReadProfile(file.handle.get(), nullptr);
	return B_OK;
}

status_t HEIFTranslator::Decode(BPositionIO* source, int32 page, BitmapSink& sink,
                                int32* pageCount) const
{
	File file;
	status_t status = file.Open(source, page);
	*pageCount = int32(file.pages.size());
	if (status != B_OK)
		return status == B_BAD_INDEX ? B_BAD_VALUE : status;
	heif_image_handle* handle = file.handle.get();
	const int32 width = heif_image_handle_get_width(handle);
	const int32 height = heif_image_handle_get_height(handle);
	const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
	const bool wide = heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
	status = sink.Begin(width, height, alpha ? B_RGBA32 : B_RGB32);
	if (status != B_OK)
		return status;

	// libheif reads the coded data into memory (and the decoder copies it once more) and keeps
	// whole images of its own on the way to the interleaved result.
	BudgetReservation library;
	const size_t coded = size_t(std::min<off_t>(file.reader.size, off_t(SIZE_MAX / 4)));
	const size_t memory = LibraryMemory(size_t(width) * size_t(height), wide ? 2 : 1, alpha);
	if (memory > SIZE_MAX - 2 * coded ||
	    !library.Take(sink.Budget(), DecodeBudget::kFormat, memory + 2 * coded))
		return B_NO_MEMORY;

	std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
	if (options == nullptr)
		return B_NO_MEMORY;
	options->ignore_transformations = 0;
	options->convert_hdr_to_8bit = 0;
	options->strict_decoding = 1;
	const heif_chroma chroma =
	    wide ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
	         : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
	heif_image* decoded = nullptr;
	status =
	    StatusOf(heif_decode_image(handle, &decoded, heif_colorspace_RGB, chroma, options.get()));
	std::unique_ptr<heif_image, ImageDeleter> image(decoded);
	if (status != B_OK)
		return status == B_NO_TRANSLATOR ? B_ILLEGAL_DATA : status;
	if (image == nullptr || heif_image_get_width(decoded, heif_channel_interleaved) != width ||
	    heif_image_get_height(decoded, heif_channel_interleaved) != height)
		return B_ILLEGAL_DATA;
	int stride = 0;
	const uint8* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
	const int bits = heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved);
	const size_t rowBytes = size_t(width) * (alpha ? 4 : 3) * (wide ? 2 : 1);
	if (plane == nullptr || stride <= 0 || size_t(stride) < rowBytes || bits < 1 || bits > 16 ||
	    (bits > 8) != wide)
		return B_ILLEGAL_DATA;
	const uint32 max = (uint32(1) << bits) - 1;
	const bool premultiplied = alpha && heif_image_is_premultiplied_alpha(decoded) != 0;
	ColorProfile color;
	ReadProfile(handle, &color);
	for (int32 y = 0; y < height; y++) {
		ConvertRow(plane + size_t(y) * size_t(stride), width, alpha, wide, max, premultiplied,
		           sink.Row(y));
		color.Apply(sink.Row(y), size_t(width));
	}
	return B_OK;
}
