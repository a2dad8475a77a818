#include "HEIFTranslator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <libheif/heif.h>

#include "AVIFDecoder.h"
#include "CodecModule.h"
#include "ColorProfile.h"
#include "DecodeBudget.h"
#include "HEIFBoxes.h"
#include "RosterAccess.h"
#include "TranslatorRoster.h"

namespace
{

// The second of the translator's file formats (CodecModule.cpp).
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
	const char* mime = heif_get_file_mime_type(box, int(sizeof(header) + got));
	// libheif reads no sequence, but libavif does.
	const bool sequence = mime != nullptr && std::strcmp(mime, "image/avif-sequence") == 0;
	if (heif_check_filetype(box, int(sizeof(header) + got)) != heif_filetype_yes_supported &&
	    !sequence)
		return B_NO_TRANSLATOR;
	*format = mime != nullptr && std::strstr(mime, "avif") != nullptr ? kAVIF : 0;
	return B_OK;
}

// Where an AVIF file in `source` lies: from its position to the end of the stream; false for
// another format.
bool AVIFExtent(BPositionIO* source, off_t* base, off_t* size)
{
	int32 format = 0;
	off_t end = 0;
	if (CheckFileType(source, &format) != B_OK || format != kAVIF || source->GetSize(&end) != B_OK)
		return false;
	*base = source->Position();
	*size = end - *base;
	return *size > 0;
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

// Grid tiles libheif decodes at once.
constexpr int kDecodingThreads = 4;
// Pixels a decode may decode beyond a few times its image (a small image's large tile).
constexpr uint64 kExtraPixels = uint64(1) << 20;

// An open file: its boxes read, its pages (top-level images) listed, one page's handle.
struct File {
	Reader reader;
	std::unique_ptr<heif_context, ContextDeleter> context;
	std::vector<heif_item_id> pages;
	std::unique_ptr<heif_image_handle, HandleDeleter> handle;
	heif_item_id primary = 0;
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
		// libheif refuses sides from this one on: the longest a bitmap within the decode limit
		// can have. The whole of what is decoded is checked against the file's boxes
		// (HEIFBoxes) before anything is decoded.
		const size_t side = std::min<size_t>(size_t(1) << 24, kit::RosterAccess::DecodeLimit() / 4);
		heif_context_set_maximum_image_size_limit(context.get(), int(side) + 1);
		heif_context_set_max_decoding_threads(context.get(), kDecodingThreads);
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

	// Whether `page` is the primary image (which, when it is a single AV1 picture, libavif
	// decodes).
	bool IsPrimary(int32 page) const { return page == 1 && !pages.empty() && pages[0] == primary; }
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

// What libheif takes to decode an image (`plan`), with samples of `bytes` bytes, chroma counted as
// if not subsampled (which no file can pass): for each coded picture decoded at once, the
// decoder's pictures (dav1d keeps two), libheif's copy and its alpha plane; for the image made, a
// grid's canvas, a turned copy and the alpha plane as often.
size_t LibraryMemory(const HEIFBoxes::Plan& plan, size_t bytes)
{
	const uint64 inFlight = plan.pictures > 1 ? kDecodingThreads : 1;
	const uint64 perPicture = bytes * (3 * 3 + 1);
	const uint64 perOutput = bytes * 2 * (3 + 1);
	if (plan.largestPixels > (uint64(1) << 40) || plan.outputPixels > (uint64(1) << 40))
		return SIZE_MAX;
	const uint64 total = plan.largestPixels * perPicture * inFlight + plan.outputPixels * perOutput;
	return total > SIZE_MAX ? SIZE_MAX : size_t(total);
}

// The decoded planes of one image as libheif hands them out, in its own chroma (the cheapest: no
// conversion of libheif's), and their conversion to R, G, B, A as H.273 defines it.
struct Planes {
	const uint8* plane[4] = {}; // Y, Cb, Cr (or R, G, B) and alpha; Cb and Cr absent for grey
	int stride[4] = {};
	float scale[4] = {}; // 1 / the largest sample value
	int shiftX = 0;      // chroma subsampling
	int shiftY = 0;
	bool wide = false; // 16-bit samples
	bool rgb = false;  // planes of R, G, B
	bool grey = false;
	bool premultiplied = false;
	// Y' = (Y - yOffset) * yScale, C' = (C - cOffset) * cScale, in [0, 1] and [-0.5, 0.5].
	float yOffset = 0, yScale = 1, cOffset = 0, cScale = 1;
	// R = Y' + crR * C'r, G = Y' + cbG * C'b + crG * C'r, B = Y' + cbB * C'b; identity: G, B, R.
	bool identity = false;
	float crR = 0, cbG = 0, crG = 0, cbB = 0;

	float Sample(int channel, int32 x, int32 y) const
	{
		const uint8* row = plane[channel] + size_t(y) * size_t(stride[channel]);
		return wide ? float(reinterpret_cast<const uint16*>(row)[x]) : float(row[x]);
	}
};

// Kr and Kb of the matrix coefficients of an nclx box (chromaticity-derived ones from the
// primaries), as libheif takes them; unknown ones are BT.601's.
void MatrixOf(const heif_color_profile_nclx* nclx, float* kr, float* kb)
{
	*kr = 0.299f;
	*kb = 0.114f;
	if (nclx == nullptr)
		return;
	switch (int(nclx->matrix_coefficients)) {
	case 1:
		*kr = 0.2126f, *kb = 0.0722f;
		break;
	case 4:
		*kr = 0.30f, *kb = 0.11f;
		break;
	case 7:
		*kr = 0.212f, *kb = 0.087f;
		break;
	case 9:
	case 10:
		*kr = 0.2627f, *kb = 0.0593f;
		break;
	case 12:
	case 13: {
		// The luminance of each primary, for the white point's luminance 1.
		const double xr = nclx->color_primary_red_x, yr = nclx->color_primary_red_y;
		const double xg = nclx->color_primary_green_x, yg = nclx->color_primary_green_y;
		const double xb = nclx->color_primary_blue_x, yb = nclx->color_primary_blue_y;
		const double xw = nclx->color_primary_white_x, yw = nclx->color_primary_white_y;
		if (yr <= 0 || yg <= 0 || yb <= 0 || yw <= 0)
			break;
		const double zr = 1 - (xr + yr), zg = 1 - (xg + yg), zb = 1 - (xb + yb), zw = 1 - (xw + yw);
		const double denominator =
		    yw * (xr * (yg * zb - yb * zg) + xg * (yb * zr - yr * zb) + xb * (yr * zg - yg * zr));
		if (denominator == 0)
			break;
		*kr = float(
		    yr * (xw * (yg * zb - yb * zg) + yw * (xb * zg - xg * zb) + zw * (xg * yb - xb * yg)) /
		    denominator);
		*kb = float(
		    yb * (xw * (yr * zg - yg * zr) + yw * (xg * zr - xr * zg) + zw * (xr * yg - xg * yr)) /
		    denominator);
		break;
	}
	default:
		break;
	}
}

// The planes of `image` (width x height), or false when they are not what libheif promises.
bool GetPlanes(const heif_image* image, heif_image_handle* handle, int32 width, int32 height,
               bool alpha, Planes* p)
{
	const heif_colorspace space = heif_image_get_colorspace(image);
	const heif_chroma chroma = heif_image_get_chroma_format(image);
	heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
	int count = 3;
	if (space == heif_colorspace_monochrome || chroma == heif_chroma_monochrome) {
		p->grey = true;
		count = 1;
	} else if (space == heif_colorspace_RGB && chroma == heif_chroma_444) {
		p->rgb = true;
		channels[0] = heif_channel_R;
		channels[1] = heif_channel_G;
		channels[2] = heif_channel_B;
	} else if (space == heif_colorspace_YCbCr &&
	           (chroma == heif_chroma_420 || chroma == heif_chroma_422 ||
	            chroma == heif_chroma_444)) {
		p->shiftX = chroma == heif_chroma_444 ? 0 : 1;
		p->shiftY = chroma == heif_chroma_420 ? 1 : 0;
	} else {
		return false;
	}
	const int bits = heif_image_get_bits_per_pixel_range(image, channels[0]);
	p->wide = bits > 8;
	for (int c = 0; c < count + (alpha ? 1 : 0); c++) {
		const heif_channel channel = c < count ? channels[c] : heif_channel_Alpha;
		const int shiftX = c == 0 || c == count || p->rgb ? 0 : p->shiftX;
		const int shiftY = c == 0 || c == count || p->rgb ? 0 : p->shiftY;
		const int planeBits = heif_image_get_bits_per_pixel_range(image, channel);
		const int storage = heif_image_get_bits_per_pixel(image, channel);
		const int32 needWidth = (width + (1 << shiftX) - 1) >> shiftX;
		const int32 needHeight = (height + (1 << shiftY) - 1) >> shiftY;
		int stride = 0;
		const uint8* plane = heif_image_get_plane_readonly(image, channel, &stride);
		// Colour planes share one depth; alpha may have its own, in samples of the same size.
		if (plane == nullptr || planeBits < 1 || planeBits > 16 || storage != (p->wide ? 16 : 8) ||
		    (planeBits > 8) != p->wide || (c < count && planeBits != bits) ||
		    heif_image_get_width(image, channel) < needWidth ||
		    heif_image_get_height(image, channel) < needHeight || stride <= 0 ||
		    size_t(stride) < size_t(needWidth) * (p->wide ? 2 : 1))
			return false;
		const int slot = c < count ? c : 3;
		p->plane[slot] = plane;
		p->stride[slot] = stride;
		p->scale[slot] = 1.0f / float((1u << planeBits) - 1);
	}
	if (heif_image_get_width(image, channels[0]) != width ||
	    heif_image_get_height(image, channels[0]) != height)
		return false;
	p->premultiplied =
	    alpha && heif_image_is_premultiplied_alpha(const_cast<heif_image*>(image)) != 0;

	heif_color_profile_nclx* nclx = nullptr;
	if (heif_image_get_nclx_color_profile(image, &nclx).code != heif_error_Ok &&
	    heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok)
		nclx = nullptr;
	const bool full = nclx == nullptr || nclx->full_range_flag != 0;
	const float max = float((1u << bits) - 1);
	const float unit = float(1u << (bits - 8));
	p->yOffset = full ? 0 : 16 * unit;
	p->yScale = full ? 1 / max : 1 / (219 * unit);
	p->cOffset = full ? float(1u << (bits - 1)) : 128 * unit;
	p->cScale = full ? 1 / max : 1 / (224 * unit);
	p->identity = nclx != nullptr && int(nclx->matrix_coefficients) == 0;
	float kr = 0, kb = 0;
	MatrixOf(nclx, &kr, &kb);
	const float kg = 1 - kr - kb;
	p->crR = 2 * (1 - kr);
	p->cbB = 2 * (1 - kb);
	p->cbG = kg != 0 ? -2 * kb * (1 - kb) / kg : 0;
	p->crG = kg != 0 ? -2 * kr * (1 - kr) / kg : 0;
	if (nclx != nullptr)
		heif_nclx_color_profile_free(nclx);
	return true;
}

inline float Clamp01(float v)
{
	return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// Row `y` as R, G, B and alpha in [0, 1], straight alpha.
void ConvertPixel(const Planes& p, int32 x, int32 y, bool alpha, float out[4])
{
	const float a = alpha ? Clamp01(p.Sample(3, x, y) * p.scale[3]) : 1.0f;
	float r, g, b;
	if (p.grey) {
		r = g = b = (p.Sample(0, x, y) - p.yOffset) * p.yScale;
	} else if (p.rgb) {
		r = p.Sample(0, x, y) * p.scale[0];
		g = p.Sample(1, x, y) * p.scale[1];
		b = p.Sample(2, x, y) * p.scale[2];
	} else {
		const int32 cx = x >> p.shiftX, cy = y >> p.shiftY;
		const float luma = (p.Sample(0, x, y) - p.yOffset) * p.yScale;
		if (p.identity) {
			g = luma;
			b = (p.Sample(1, cx, cy) - p.yOffset) * p.yScale;
			r = (p.Sample(2, cx, cy) - p.yOffset) * p.yScale;
		} else {
			const float cb = (p.Sample(1, cx, cy) - p.cOffset) * p.cScale;
			const float cr = (p.Sample(2, cx, cy) - p.cOffset) * p.cScale;
			r = luma + p.crR * cr;
			g = luma + p.cbG * cb + p.crG * cr;
			b = luma + p.cbB * cb;
		}
	}
	r = Clamp01(r);
	g = Clamp01(g);
	b = Clamp01(b);
	if (p.premultiplied && a > 0) {
		r = std::min(1.0f, r / a);
		g = std::min(1.0f, g / a);
		b = std::min(1.0f, b / a);
	}
	out[0] = r;
	out[1] = g;
	out[2] = b;
	out[3] = a;
}

inline uint8 Round8(float v)
{
	return uint8(std::lrint(v * 255));
}

// One row into B, G, R, A bytes, through the colour conversion: from 16-bit samples when the
// source is deeper than 8 bits and the conversion takes them (`wide` holds a row of them).
void ConvertRow(const Planes& p, int32 y, int32 width, bool alpha, const ColorProfile& color,
                uint16* wide, uint8* out)
{
	float v[4];
	if (wide != nullptr) {
		for (int32 x = 0; x < width; x++) {
			ConvertPixel(p, x, y, alpha, v);
			for (int c = 0; c < 3; c++)
				wide[size_t(x) * 4 + size_t(c)] = uint16(std::lrint(v[c] * 65535));
			wide[size_t(x) * 4 + 3] = 65535;
			out[size_t(x) * 4 + 3] = Round8(v[3]);
		}
		color.ApplyWide(wide, size_t(width), out);
		return;
	}
	for (int32 x = 0; x < width; x++) {
		ConvertPixel(p, x, y, alpha, v);
		out[size_t(x) * 4 + 0] = Round8(v[2]);
		out[size_t(x) * 4 + 1] = Round8(v[1]);
		out[size_t(x) * 4 + 2] = Round8(v[0]);
		out[size_t(x) * 4 + 3] = Round8(v[3]);
	}
	color.Apply(out, size_t(width));
}

} // namespace

HEIFTranslator::HEIFTranslator() : ImageTranslator(InfoOf(Codec::kHEIF)) {}

status_t HEIFTranslator::Probe(BPositionIO* source, int32 page, ImageProbe* probe) const
{
	// An AVIF image sequence is an animation of its frames, read by libavif (its still item,
	// when it has one, is its first frame).
	off_t base = 0, size = 0;
	avif_decoder::Sequence sequence;
	if (AVIFExtent(source, &base, &size) &&
	    avif_decoder::ReadSequence(source, base, size, &sequence)) {
		probe->pageCount = sequence.frames;
		if (page > sequence.frames)
			return B_BAD_INDEX;
		probe->width = sequence.width;
		probe->height = sequence.height;
		probe->hasAlpha = sequence.alpha;
		probe->format = kAVIF;
		probe->profile = sequence.profile;
		probe->frameDelays = std::move(sequence.delays);
		probe->loopCount = -1; // libavif 0.11 does not read the edit list's repetitions
		return B_OK;
	}
	File file;
	const status_t status = file.Open(source, page);
	probe->pageCount = int32(file.pages.size());
	if (status != B_OK)
		return status;
	probe->width = heif_image_handle_get_width(file.handle.get());
	probe->height = heif_image_handle_get_height(file.handle.get());
	probe->hasAlpha = heif_image_handle_has_alpha_channel(file.handle.get()) != 0;
	if (!probe->hasAlpha && file.IsPrimary(page)) {
		HEIFBoxes boxes;
		if (boxes.Read(source, file.reader.base, file.reader.size) == B_OK &&
		    boxes.IsAV1Picture(file.primary))
			probe->hasAlpha = avif_decoder::HasAlpha(source, file.reader.base, file.reader.size);
	}
	probe->format = file.format;
	probe->profile = ReadProfile(file.handle.get(), nullptr);
	return B_OK;
}

status_t HEIFTranslator::Decode(BPositionIO* source, int32 page, BitmapSink& sink,
                                int32* pageCount) const
{
	off_t base = 0, size = 0;
	if (AVIFExtent(source, &base, &size)) {
		const status_t status =
		    avif_decoder::DecodeFrame(source, base, size, page - 1, sink, pageCount);
		if (status != B_UNSUPPORTED)
			return status;
	}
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

	if (!BitmapSink::Fits(width, height, alpha ? B_RGBA32 : B_RGB32))
		return B_NO_MEMORY;
	// What will be decoded is checked against what the file declares before anything is.
	HEIFBoxes boxes;
	status = boxes.Read(source, file.reader.base, file.reader.size);
	HEIFBoxes::Plan plan;
	if (status == B_OK)
		status = boxes.Check(file.pages[size_t(page - 1)], &plan);
	if (status != B_OK)
		return status == B_NO_TRANSLATOR ? B_ILLEGAL_DATA : status;
	// Tiles and planes beyond the image (a grid's last row and column, an alpha plane) are
	// decoded too, but no more than a few times the image.
	const uint64 pixels = uint64(width) * uint64(height);
	if (plan.decodedPixels > 4 * std::max(pixels, plan.outputPixels) + kExtraPixels)
		return B_DECODE_WORK_LIMIT;

	// The primary image, when it is one AV1 picture, through libavif: dav1d decodes it on every
	// core.
	if (file.IsPrimary(page) && boxes.IsAV1Picture(file.primary)) {
		status = avif_decoder::Decode(source, file.reader.base, file.reader.size, width, height,
		                              alpha, sink);
		if (status != B_UNSUPPORTED)
			return status;
	}

	// libheif reads the coded data into memory (and the decoder copies it once more) and keeps
	// whole images of its own on the way; the bitmap is allocated once they are gone, and
	// libheif's own result is released as soon as it is converted.
	DecodeBudget& budget = sink.Budget();
	const size_t bitmap = size_t(width) * size_t(height) * 4;
	BudgetReservation library;
	const size_t coded = size_t(std::min<off_t>(file.reader.size, off_t(SIZE_MAX / 4)));
	const size_t memory = LibraryMemory(plan, wide ? 2 : 1);
	if (memory > SIZE_MAX - 2 * coded - bitmap ||
	    !library.Take(budget, DecodeBudget::kFormat, memory + 2 * coded))
		return B_NO_MEMORY;
	if (budget.Available(DecodeBudget::kBitmap) < bitmap)
		return B_NO_MEMORY;

	std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
	if (options == nullptr)
		return B_NO_MEMORY;
	options->ignore_transformations = 0;
	options->convert_hdr_to_8bit = 0;
	options->strict_decoding = 1;
	heif_image* decoded = nullptr;
	status = StatusOf(heif_decode_image(handle, &decoded, heif_colorspace_undefined,
	                                    heif_chroma_undefined, options.get()));
	std::unique_ptr<heif_image, ImageDeleter> image(decoded);
	if (status != B_OK)
		return status == B_NO_TRANSLATOR ? B_ILLEGAL_DATA : status;
	Planes planes;
	if (image == nullptr || !GetPlanes(decoded, handle, width, height, alpha, &planes))
		return B_ILLEGAL_DATA;
	// Now libheif holds its planes alone: at most 3 samples a pixel and alpha.
	library.Drop();
	if (!library.Take(budget, DecodeBudget::kFormat, size_t(pixels) * (planes.wide ? 8 : 4)))
		return B_NO_MEMORY;
	status = sink.Begin(width, height, alpha ? B_RGBA32 : B_RGB32);
	if (status != B_OK)
		return status;
	ColorProfile color;
	ReadProfile(handle, &color);
	BudgetArray<uint16> deep;
	if (planes.wide && color.UseWideInput(false) &&
	    !deep.Allocate(budget, DecodeBudget::kScratch, size_t(width) * 4))
		return B_NO_MEMORY;
	for (int32 y = 0; y < height; y++) {
		if ((y & 63) == 0 && sink.Cancelled())
			return B_CANCELED;
		ConvertRow(planes, y, width, alpha, color, deep.data(), sink.Row(y));
	}
	image.reset();
	return B_OK;
}
