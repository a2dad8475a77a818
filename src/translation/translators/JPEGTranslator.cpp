#include "JPEGTranslator.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "Bitmap.h"
#include "Catalog.h"
#include "ColorBands.h"
#include "ColorProfile.h"
#include "DecodeBudget.h"
#include "ExifOrientation.h"
#include "JPEGCoefficients.h"
#include "Orientation.h"
#include "RosterAccess.h"
#include "TranslatorRoster.h"

namespace
{

translation_format JPEGFormat()
{
	translation_format f{};
	f.type = B_JPEG_FORMAT;
	f.group = B_TRANSLATOR_BITMAP;
	f.quality = 0.6f;
	f.capability = 0.8f;
	std::strcpy(f.MIME, "image/jpeg");
	std::strcpy(f.name, kit::TranslateLater("JPEG image"));
	return f;
}

constexpr size_t kBufferSize = 64 * 1024;

struct ErrorManager {
	jpeg_error_mgr pub;
	jmp_buf jump;
	status_t failure = B_ILLEGAL_DATA; // what the jump back reports
};

void ErrorExit(j_common_ptr cinfo)
{
	auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
	const int code = err->pub.msg_code;
	if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE)
		err->failure = B_NO_MEMORY;
	else if (code == JERR_BAD_VIRTUAL_ACCESS)
		err->failure = B_ERROR; // the coefficients' layout does not hold for this decoder
	longjmp(err->jump, 1);
}

// Damaged entropy data counts as a corrupt file; harmless notes (extra bytes between markers)
// do not.
void EmitMessage(j_common_ptr cinfo, int level)
{
	if (level >= 0)
		return;
	const int code = cinfo->err->msg_code;
	if (code == JWRN_EXTRANEOUS_DATA || code == JWRN_ADOBE_XFORM || code == JWRN_JFIF_MAJOR ||
	    code == JWRN_BOGUS_ICC)
		return;
	ErrorExit(cinfo);
}

void OutputMessage(j_common_ptr) {}

struct Source {
	jpeg_source_mgr pub;
	BPositionIO* io;
	JOCTET buffer[kBufferSize];
};

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo)
{
	auto* src = reinterpret_cast<Source*>(cinfo->src);
	ssize_t n = src->io->Read(src->buffer, kBufferSize);
	if (n <= 0)
		ERREXIT(cinfo, JERR_INPUT_EOF); // a truncated file is an error, never padded
	src->pub.next_input_byte = src->buffer;
	src->pub.bytes_in_buffer = size_t(n);
	return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count)
{
	auto* src = reinterpret_cast<Source*>(cinfo->src);
	if (count <= 0)
		return;
	while (size_t(count) > src->pub.bytes_in_buffer) {
		count -= long(src->pub.bytes_in_buffer);
		FillInputBuffer(cinfo);
	}
	src->pub.next_input_byte += count;
	src->pub.bytes_in_buffer -= size_t(count);
}

void TermSource(j_decompress_ptr) {}

struct Destination {
	jpeg_destination_mgr pub;
	BPositionIO* io;
	status_t failure = B_OK; // why writing failed
	JOCTET buffer[kBufferSize];
};

void InitDestination(j_compress_ptr cinfo)
{
	auto* dst = reinterpret_cast<Destination*>(cinfo->dest);
	dst->pub.next_output_byte = dst->buffer;
	dst->pub.free_in_buffer = kBufferSize;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo)
{
	auto* dst = reinterpret_cast<Destination*>(cinfo->dest);
	dst->failure = dst->io->WriteExactly(dst->buffer, kBufferSize);
	if (dst->failure != B_OK)
		ERREXIT(cinfo, JERR_FILE_WRITE);
	dst->pub.next_output_byte = dst->buffer;
	dst->pub.free_in_buffer = kBufferSize;
	return TRUE;
}

void TermDestination(j_compress_ptr cinfo)
{
	auto* dst = reinterpret_cast<Destination*>(cinfo->dest);
	const size_t used = kBufferSize - dst->pub.free_in_buffer;
	if (used > 0)
		dst->failure = dst->io->WriteExactly(dst->buffer, used);
	if (dst->failure != B_OK)
		ERREXIT(cinfo, JERR_FILE_WRITE);
}

// Progressive files may have very many scans, each costing a pass over the coefficients of the
// components it covers. The work of a decode is bounded in those passes: every component may be
// read about kScanPasses times in full (encoders write fewer than ten), small images a little
// more (kScanWork coefficients), and no file more than kMaxScans scans.
constexpr int kMaxScans = 1000;
constexpr uint64 kScanPasses = 12;
constexpr uint64 kScanWork = uint64(1) << 30;

struct Progress {
	jpeg_progress_mgr pub;
	DecodeBudget* budget = nullptr;
	const BitmapSink* sink = nullptr; // asked whether the caller cancelled the decode
	int scan = 0;                     // the last scan counted
};

// Called as the input is consumed: stops a cancelled decode, and counts each new scan's
// coefficients against the budget.
void CheckScans(j_common_ptr cinfo)
{
	auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
	auto* progress = reinterpret_cast<Progress*>(cinfo->progress);
	if (progress->sink != nullptr && progress->sink->Cancelled()) {
		reinterpret_cast<ErrorManager*>(cinfo->err)->failure = B_CANCELED;
		longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
	}
	if (!d->is_decompressor || d->input_scan_number == progress->scan)
		return;
	progress->scan = d->input_scan_number;
	auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
	if (progress->scan > kMaxScans) {
		err->failure = B_DECODE_WORK_LIMIT;
		ErrorExit(cinfo);
	}
	if (progress->budget == nullptr)
		return;
	uint64 coefficients = 0;
	for (int i = 0; i < d->comps_in_scan; i++)
		coefficients += uint64(d->cur_comp_info[i]->width_in_blocks) *
		                d->cur_comp_info[i]->height_in_blocks * DCTSIZE2;
	if (!progress->budget->Spend(coefficients)) {
		err->failure = B_DECODE_WORK_LIMIT;
		ErrorExit(cinfo);
	}
}

struct ReadState {
	jpeg_decompress_struct cinfo{};
	ErrorManager err{};
	Progress progress{};
	Source* src = nullptr;
	std::vector<uint8> rowBuffer;
	std::vector<JSAMPROW> rows;
	JPEGCoefficients coefficients;
	ColorProfile color;
	ColorBands bands; // converts the rows to sRGB and reports them final
	bool created = false;

	~ReadState()
	{
		if (created)
			jpeg_destroy_decompress(&cinfo);
		delete src;
	}
};

bool HasSignature(BPositionIO* source)
{
	uint8 sig[3];
	if (source->ReadExactly(sig, sizeof(sig)) != B_OK)
		return false;
	source->Seek(-3, SEEK_CUR);
	return sig[0] == 0xff && sig[1] == 0xd8 && sig[2] == 0xff;
}

// Sets up the decompressor; returns false on a setup failure. Must be called before the
// setjmp of the caller, as it installs the error manager.
bool Open(ReadState& s, BPositionIO* source)
{
	s.src = new (std::nothrow) Source;
	if (s.src == nullptr)
		return false;
	s.cinfo.err = jpeg_std_error(&s.err.pub);
	s.err.pub.error_exit = ErrorExit;
	s.err.pub.emit_message = EmitMessage;
	s.err.pub.output_message = OutputMessage;
	return true;
}

void AttachSource(ReadState* s, BPositionIO* source)
{
	jpeg_create_decompress(&s->cinfo);
	s->created = true;
	// Keep libjpeg's own working memory within bounds on hostile headers; a decode lowers it
	// to what its budget grants.
	s->cinfo.mem->max_memory_to_use = long(kit::RosterAccess::DecodeLimit());
	s->src->io = source;
	s->src->pub.init_source = InitSource;
	s->src->pub.fill_input_buffer = FillInputBuffer;
	s->src->pub.skip_input_data = SkipInputData;
	s->src->pub.resync_to_restart = jpeg_resync_to_restart;
	s->src->pub.term_source = TermSource;
	s->src->pub.bytes_in_buffer = 0;
	s->src->pub.next_input_byte = nullptr;
	s->cinfo.src = &s->src->pub;
	s->progress.pub.progress_monitor = CheckScans;
	s->cinfo.progress = &s->progress.pub;
}

int32 FindOrientation(j_decompress_ptr cinfo)
{
	for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next)
		if (m->marker == JPEG_APP0 + 1)
			return ExifOrientation(m->data, m->data_length);
	return 1;
}

// The ICC profile of APP2 markers (saved by the caller), into `color`; its description.
std::string ReadProfile(j_decompress_ptr cinfo, ColorProfile* color)
{
	JOCTET* data = nullptr;
	unsigned int length = 0;
	if (!jpeg_read_icc_profile(cinfo, &data, &length) || data == nullptr)
		return {};
	std::string name;
	if (color != nullptr) {
		color->SetICC(data, length, cinfo->jpeg_color_space == JCS_GRAYSCALE);
		name = color->Name();
	} else {
		name = ColorProfile::Describe(data, length);
	}
	std::free(data);
	return name;
}

// Reads the header of `source`, with its EXIF and ICC markers kept; the EXIF orientation, or -1
// when there is no header. Called after the caller's setjmp: libjpeg's errors jump back to it.
int32 ReadHeader(ReadState* s, BPositionIO* source)
{
	AttachSource(s, source);
	jpeg_save_markers(&s->cinfo, JPEG_APP0 + 1, 0xffff);
	jpeg_save_markers(&s->cinfo, JPEG_APP0 + 2, 0xffff);
	if (jpeg_read_header(&s->cinfo, TRUE) != JPEG_HEADER_OK)
		return -1;
	return FindOrientation(&s->cinfo);
}

status_t ProbeHeader(ReadState* s, BPositionIO* source, ImageProbe* probe)
{
	if (setjmp(s->err.jump))
		return s->err.failure;
	const int32 orientation = ReadHeader(s, source);
	if (orientation < 0)
		return B_ILLEGAL_DATA;
	probe->profile = ReadProfile(&s->cinfo, nullptr);
	probe->width = int32(s->cinfo.image_width);
	probe->height = int32(s->cinfo.image_height);
	if (OrientationSwapsAxes(orientation))
		std::swap(probe->width, probe->height);
	probe->hasAlpha = false;
	return B_OK;
}

inline uint8 Mul255(uint32 a, uint32 b)
{
	return uint8((a * b + 127) / 255);
}

// The top-left region of an upright single-scan colour image, through libjpeg-turbo's cropped
// columns: only the rows down to the region's bottom are decoded, and only the blocks of the
// columns wanted go through the inverse DCT and the colour conversion.
status_t DecodeRegion(ReadState* s, BitmapSink* sink, int32 orientation, bool cmyk, int32 width,
                      int32 height)
{
	if (cmyk || !(orientation < 2 || orientation > 8) || jpeg_has_multiple_scans(&s->cinfo))
		return B_UNSUPPORTED;
	DecodeBudget& budget = sink->Budget();
	s->cinfo.mem->max_memory_to_use = long(DecodeBudget::kWorkingMemory);
	s->progress.budget = &budget;
	s->progress.sink = sink;
	jpeg_start_decompress(&s->cinfo);
	if (s->cinfo.output_components != 4)
		return B_ILLEGAL_DATA;
	JDIMENSION x = 0;
	JDIMENSION columns = JDIMENSION(std::min<int64>(width, s->cinfo.output_width));
	jpeg_crop_scanline(&s->cinfo, &x, &columns);
	const int32 rows = int32(std::min<int64>(height, s->cinfo.output_height));
	if (x != 0 || int32(s->cinfo.output_width) < 1)
		return B_ILLEGAL_DATA;
	status_t status = sink->Begin(int32(s->cinfo.output_width), rows, B_RGB32);
	if (status != B_OK)
		return status;
	s->rows.resize(1);
	s->bands.Begin(s->color, *sink);
	while (int32(s->cinfo.output_scanline) < rows) {
		if (sink->Cancelled())
			return B_CANCELED;
		const int32 y = int32(s->cinfo.output_scanline);
		s->rows[0] = sink->Row(y);
		if (jpeg_read_scanlines(&s->cinfo, s->rows.data(), 1) != 1)
			return B_ILLEGAL_DATA;
		s->bands.Decoded(y + 1);
	}
	s->bands.Finish(rows);
	jpeg_abort_decompress(&s->cinfo);
	return B_OK;
}

status_t DecodeImage(ReadState* s, BPositionIO* source, BitmapSink* sink)
{
	if (setjmp(s->err.jump))
		return s->err.failure;
	const int32 orientation = ReadHeader(s, source);
	if (orientation < 0)
		return B_ILLEGAL_DATA;
	ReadProfile(&s->cinfo, &s->color);
	const bool cmyk =
	    s->cinfo.jpeg_color_space == JCS_CMYK || s->cinfo.jpeg_color_space == JCS_YCCK;
	s->cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
	// A reduced decode (a first picture before the whole one) through the scaled inverse DCT.
	if (const int32 reduce = sink->ReduceBy(); reduce > 0) {
		s->cinfo.scale_num = 1;
		s->cinfo.scale_denom = 1u << std::min(reduce, int32(3));
		s->cinfo.do_fancy_upsampling = FALSE;
	}
	jpeg_calc_output_dimensions(&s->cinfo);
	int32 regionWidth = 0, regionHeight = 0;
	sink->Region(&regionWidth, &regionHeight);
	if (regionWidth > 0 && regionHeight > 0)
		return DecodeRegion(s, sink, orientation, cmyk, regionWidth, regionHeight);
	const int32 width = int32(s->cinfo.output_width);
	const int32 height = int32(s->cinfo.output_height);
	const bool swap = OrientationSwapsAxes(orientation);
	status_t status = sink->Begin(swap ? height : width, swap ? width : height, B_RGB32);
	if (status != B_OK)
		return status;
	// A file of several scans (progressive or not interleaved) is read whole into a coefficient
	// buffer before the first row comes out. An upright image's rows are written top to bottom,
	// so the coefficients are kept in the part of the bitmap not written yet, and only what does
	// not fit there is the format's own memory; libjpeg may take no more than its working memory
	// besides. (A mirrored image's rows are written in order too; a turned image's are not.)
	DecodeBudget& budget = sink->Budget();
	const bool upright = orientation < 2 || orientation > 8;
	s->coefficients.Install(&s->cinfo, &budget);
	if (upright || orientation == 2)
		s->coefficients.LendBitmap(sink->Bits(), size_t(sink->BytesPerRow()), sink->Height());
	s->cinfo.mem->max_memory_to_use = long(DecodeBudget::kWorkingMemory);
	uint64 blocks = 0;
	for (int i = 0; i < s->cinfo.num_components; i++)
		blocks +=
		    uint64(s->cinfo.comp_info[i].width_in_blocks) * s->cinfo.comp_info[i].height_in_blocks;
	budget.SetWorkLimit(blocks * DCTSIZE2 * kScanPasses + kScanWork);
	s->progress.budget = &budget;
	s->progress.sink = sink;
	jpeg_start_decompress(&s->cinfo);
	if (int32(s->cinfo.output_width) != width || s->cinfo.output_components != 4)
		return B_ILLEGAL_DATA;

	// Upright rows are written once, in order, and can be shown while the rest is decoded; their
	// colours are converted in bands as they come. A turned image's are converted once it is
	// placed whole.
	const bool direct = !cmyk && upright;
	if (upright)
		s->bands.Begin(s->color, *sink);
	const int32 batch = s->cinfo.rec_outbuf_height > 0 ? s->cinfo.rec_outbuf_height : 1;
	if (!direct) {
		s->rowBuffer.resize(size_t(width) * 4 * size_t(batch));
		s->rows.resize(size_t(batch));
	} else {
		s->rows.resize(size_t(batch));
	}
	// Adobe applications store CMYK inverted; libjpeg reports it through the Adobe marker.
	const bool inverted = s->cinfo.saw_Adobe_marker;
	while (s->cinfo.output_scanline < s->cinfo.output_height) {
		const int32 y0 = int32(s->cinfo.output_scanline);
		const int32 n = std::min(batch, height - y0);
		for (int32 i = 0; i < n; i++)
			s->rows[size_t(i)] =
			    direct ? sink->Row(y0 + i) : s->rowBuffer.data() + size_t(i) * size_t(width) * 4;
		if (sink->Cancelled())
			return B_CANCELED;
		s->coefficients.Writing(y0 + n);
		const JDIMENSION got = jpeg_read_scanlines(&s->cinfo, s->rows.data(), JDIMENSION(n));
		if (got == 0)
			return B_ILLEGAL_DATA;
		if (direct) {
			s->bands.Decoded(y0 + int32(got));
			continue;
		}
		for (JDIMENSION i = 0; i < got; i++) {
			uint8* p = s->rows[i];
			if (cmyk) {
				for (int32 x = 0; x < width; x++, p += 4) {
					uint32 c = p[0], m = p[1], yy = p[2], k = p[3];
					if (!inverted) {
						c = 255 - c;
						m = 255 - m;
						yy = 255 - yy;
						k = 255 - k;
					}
					// Stored (inverted) values: each channel is (1 - ink) * (1 - black).
					const uint8 r = Mul255(c, k), g = Mul255(m, k), b = Mul255(yy, k);
					p[0] = b;
					p[1] = g;
					p[2] = r;
					p[3] = 255;
				}
				p = s->rows[i];
			}
			PutOrientedRow(*sink, orientation, width, height, y0 + int32(i),
			               reinterpret_cast<const uint32*>(p));
		}
		if (upright)
			s->bands.Decoded(y0 + int32(got));
	}
	jpeg_finish_decompress(&s->cinfo);
	if (upright)
		s->bands.Finish(height);
	else
		ColorBands::Convert(s->color, sink->Bits(), sink->Width(), sink->Height(),
		                    size_t(sink->BytesPerRow()));
	return B_OK;
}

struct WriteState {
	jpeg_compress_struct cinfo{};
	ErrorManager err{};
	Destination* dst = nullptr;
	bool created = false;
	~WriteState()
	{
		if (created)
			jpeg_destroy_compress(&cinfo);
		delete dst;
	}
};

status_t EncodeImage(WriteState* s, const BBitmap* bitmap, BPositionIO* destination)
{
	if (setjmp(s->err.jump))
		return s->dst->failure != B_OK ? s->dst->failure : B_ERROR;
	jpeg_create_compress(&s->cinfo);
	s->created = true;
	s->dst->io = destination;
	s->dst->pub.init_destination = InitDestination;
	s->dst->pub.empty_output_buffer = EmptyOutputBuffer;
	s->dst->pub.term_destination = TermDestination;
	s->cinfo.dest = &s->dst->pub;
	s->cinfo.image_width = JDIMENSION(bitmap->Width());
	s->cinfo.image_height = JDIMENSION(bitmap->Height());
	s->cinfo.input_components = 4;
	s->cinfo.in_color_space = JCS_EXT_BGRX;
	jpeg_set_defaults(&s->cinfo);
	jpeg_set_quality(&s->cinfo, 90, TRUE);
	jpeg_start_compress(&s->cinfo, TRUE);
	const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
	while (s->cinfo.next_scanline < s->cinfo.image_height) {
		JSAMPROW row = const_cast<JSAMPROW>(bits + size_t(s->cinfo.next_scanline) *
		                                               size_t(bitmap->BytesPerRow()));
		jpeg_write_scanlines(&s->cinfo, &row, 1);
	}
	jpeg_finish_compress(&s->cinfo);
	return B_OK;
}

} // namespace

JPEGTranslator::JPEGTranslator()
    : ImageTranslator(JPEGFormat(), "JPEG images", "JPEG images through libjpeg-turbo", false, true)
{
}

status_t JPEGTranslator::Probe(BPositionIO* source, int32, ImageProbe* probe) const
{
	if (!HasSignature(source))
		return B_NO_TRANSLATOR;
	ReadState s;
	if (!Open(s, source))
		return B_NO_MEMORY;
	return ProbeHeader(&s, source, probe);
}

status_t JPEGTranslator::Decode(BPositionIO* source, int32, BitmapSink& sink,
                                int32* pageCount) const
{
	*pageCount = 1;
	if (!HasSignature(source))
		return B_NO_TRANSLATOR;
	ReadState s;
	if (!Open(s, source))
		return B_NO_MEMORY;
	const status_t status = DecodeImage(&s, source, &sink);
	// A bitmap handed to an observer after a failure shows its final rows only; the rest reads
	// as never written, not as coefficients.
	s.bands.Stop();
	if (status != B_OK && sink.Observed())
		s.coefficients.ClearBitmapFrom(s.bands.Reported());
	return status;
}

status_t JPEGTranslator::Encode(const BBitmap& bitmap, BPositionIO* destination) const
{
	WriteState s;
	s.dst = new (std::nothrow) Destination;
	if (s.dst == nullptr)
		return B_NO_MEMORY;
	s.cinfo.err = jpeg_std_error(&s.err.pub);
	s.err.pub.error_exit = ErrorExit;
	s.err.pub.emit_message = EmitMessage;
	s.err.pub.output_message = OutputMessage;
	return EncodeImage(&s, &bitmap, destination);
}
