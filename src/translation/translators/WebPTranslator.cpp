/*
 * Reads and writes WebP through libwebp, turning stills and animations into pages of a bitmap.
 * Probe and Decode both check the signature, then load the whole file into one buffer that
 * libwebp's demuxer and decoders point into, so that buffer has to outlive them. Decode then
 * splits: a still goes straight into the sink's memory, an animation is composited frame by frame
 * up to the page asked for. Encode runs the other way, collecting the compressed file in memory
 * before writing it out.
 */
#include "WebPTranslator.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include "Bitmap.h"
#include "RosterAccess.h"
#include "TranslatorRoster.h"

namespace
{

translation_format WebPFormat()
{
	translation_format f{};
	f.type = B_WEBP_FORMAT;
	f.group = B_TRANSLATOR_BITMAP;
	f.quality = 0.8f;
	f.capability = 0.8f;
	std::strcpy(f.MIME, "image/webp");
	std::strcpy(f.name, "WebP image");
	return f;
}

// Steps back over the 12 bytes once they are read, because ReadAll reads the same header again
// from that position. A stream shorter than 12 bytes is not WebP.
bool HasSignature(BPositionIO* source)
{
	uint8 sig[12];
	if (source->ReadExactly(sig, sizeof(sig)) != B_OK)
		return false;
	source->Seek(-12, SEEK_CUR);
	return std::memcmp(sig, "RIFF", 4) == 0 && std::memcmp(sig + 8, "WEBP", 4) == 0;
}

// WebP is decoded from memory: the file is read whole, as far as the RIFF size says, within the
// decode limit.
status_t ReadAll(BPositionIO* source, std::vector<uint8>* data)
{
	uint8 header[12];
	if (source->ReadExactly(header, sizeof(header)) != B_OK)
		return B_ILLEGAL_DATA;
	// The size is little-endian and counts what follows its own field, so the file is 8 bytes
	// longer: a size of 100 means 108 bytes in all. Held in 64 bits, the sum cannot wrap.
	const uint64 riffSize = uint64(header[4]) | (uint64(header[5]) << 8) |
	                        (uint64(header[6]) << 16) | (uint64(header[7]) << 24);
	const uint64 total = riffSize + 8;
	// The size includes the four bytes "WEBP", so at least 4 is needed; that keeps total at 12 or
	// more and the subtraction below from going negative.
	if (riffSize < 4 || total > kit::RosterAccess::DecodeLimit())
		return B_ILLEGAL_DATA;
	// Never allocate for more than the stream holds: a short file is truncated.
	const off_t start = source->Position() - off_t(sizeof(header));
	off_t size = 0;
	// When the stream cannot tell its size this check is passed over, and a short file is caught
	// by the read below.
	if (source->GetSize(&size) == B_OK && uint64(size - start) < total)
		return B_ILLEGAL_DATA;
	data->resize(size_t(total));
	// The header has already been consumed from the stream, so it is copied in and only the rest
	// is read: 96 bytes of a 108-byte file.
	std::memcpy(data->data(), header, sizeof(header));
	if (source->ReadExactly(data->data() + sizeof(header), size_t(total) - sizeof(header)) != B_OK)
		return B_ILLEGAL_DATA; // truncated
	return B_OK;
}

struct DemuxCloser {
	void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct AnimCloser {
	void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

} // namespace

WebPTranslator::WebPTranslator()
    : ImageTranslator(WebPFormat(), "WebP images", "WebP images through libwebp", true, true)
{
}

status_t WebPTranslator::Probe(BPositionIO* source, int32 page, ImageProbe* probe) const
{
	if (!HasSignature(source))
		return B_NO_TRANSLATOR;
	// The headers are at the front; the demuxer needs the chunk list, read without decoding.
	std::vector<uint8> data;
	status_t status = ReadAll(source, &data);
	if (status != B_OK)
		return status;
	// WebPData only points at the bytes. data is declared before demux, so it is destroyed after
	// it.
	WebPData webp{data.data(), data.size()};
	std::unique_ptr<WebPDemuxer, DemuxCloser> demux(WebPDemux(&webp));
	if (demux == nullptr)
		return B_ILLEGAL_DATA;
	const uint32 flags = WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS);
	const uint32 frames = WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT);
	probe->width = int32(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
	probe->height = int32(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
	probe->pageCount = int32(frames);
	if (frames < 1)
		return B_ILLEGAL_DATA;
	if (page > int32(frames))
		return B_BAD_INDEX;
	WebPBitstreamFeatures features;
	if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK)
		return B_ILLEGAL_DATA;
	// Either the bitstream's features or the container's flag is enough to report alpha.
	probe->hasAlpha = features.has_alpha || (flags & ALPHA_FLAG) != 0;
	return B_OK;
}

status_t WebPTranslator::Decode(BPositionIO* source, int32 page, BitmapSink& sink,
                                int32* pageCount) const
{
	if (!HasSignature(source))
		return B_NO_TRANSLATOR;
	std::vector<uint8> data;
	status_t status = ReadAll(source, &data);
	if (status != B_OK)
		return status;
	WebPBitstreamFeatures features;
	if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK)
		return B_ILLEGAL_DATA;
	const bool alpha = features.has_alpha != 0;

	if (!features.has_animation) {
		*pageCount = 1;
		if (page > 1)
			return B_BAD_VALUE;
		// Begin has to succeed before Bits, BytesPerRow and Height describe a bitmap that can be
		// decoded into.
		status = sink.Begin(features.width, features.height, alpha ? B_RGBA32 : B_RGB32);
		if (status != B_OK)
			return status;
		// Decoded straight into the bitmap's memory.
		WebPDecoderConfig config;
		if (!WebPInitDecoderConfig(&config))
			return B_ERROR;
		config.output.colorspace = MODE_BGRA;
		// With external memory libwebp writes into the buffer given here, within the stride and
		// size set below, and WebPFreeDecBuffer leaves that buffer to the sink.
		config.output.is_external_memory = 1;
		config.output.u.RGBA.rgba = sink.Bits();
		config.output.u.RGBA.stride = sink.BytesPerRow();
		config.output.u.RGBA.size = size_t(sink.BytesPerRow()) * size_t(sink.Height());
		const VP8StatusCode result = WebPDecode(data.data(), data.size(), &config);
		WebPFreeDecBuffer(&config.output);
		return result == VP8_STATUS_OK ? B_OK : B_ILLEGAL_DATA;
	}

	WebPData webp{data.data(), data.size()};
	WebPAnimDecoderOptions options;
	if (!WebPAnimDecoderOptionsInit(&options))
		return B_ERROR;
	options.color_mode = MODE_BGRA;
	options.use_threads = 0;
	// The canvas size is checked against the decode limit before the decoder allocates it.
	{
		// The demuxer parses only the chunk structure, so the canvas size is known here before any
		// canvas exists. The block ends its life before the animation decoder is made.
		std::unique_ptr<WebPDemuxer, DemuxCloser> demux(WebPDemux(&webp));
		if (demux == nullptr)
			return B_ILLEGAL_DATA;
		if (!BitmapSink::Fits(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH),
		                      WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT), B_RGBA32))
			return B_NO_MEMORY;
	}
	std::unique_ptr<WebPAnimDecoder, AnimCloser> decoder(WebPAnimDecoderNew(&webp, &options));
	if (decoder == nullptr)
		return B_ILLEGAL_DATA;
	WebPAnimInfo info;
	if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || info.frame_count < 1)
		return B_ILLEGAL_DATA;
	*pageCount = int32(info.frame_count);
	if (page > int32(info.frame_count))
		return B_BAD_VALUE;
	status =
	    sink.Begin(int32(info.canvas_width), int32(info.canvas_height), alpha ? B_RGBA32 : B_RGB32);
	if (status != B_OK)
		return status;
	uint8* canvas = nullptr;
	// A frame may cover only part of the canvas and build on the ones before it, so every earlier
	// frame is decoded too: page 3 takes three calls. The canvas belongs to the decoder and holds
	// the last frame composited.
	for (int32 i = 0; i < page; i++) {
		int timestamp = 0;
		if (!WebPAnimDecoderHasMoreFrames(decoder.get()) ||
		    !WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp))
			return B_ILLEGAL_DATA;
	}
	// The decoder's rows are packed at four bytes a pixel (40 bytes for a width of 10), while the
	// sink's rows may be spaced differently, hence the copy row by row.
	const size_t rowBytes = size_t(info.canvas_width) * 4;
	for (int32 y = 0; y < sink.Height(); y++) {
		uint8* row = sink.Row(y);
		std::memcpy(row, canvas + size_t(y) * rowBytes, rowBytes);
		// An opaque image is declared B_RGB32, so its fourth byte is set to 255 whatever the
		// compositing left there.
		if (!alpha)
			for (uint32 x = 0; x < info.canvas_width; x++)
				row[size_t(x) * 4 + 3] = 255;
	}
	return B_OK;
}

status_t WebPTranslator::Encode(const BBitmap& bitmap, BPositionIO* destination) const
{
	if (bitmap.Width() > WEBP_MAX_DIMENSION || bitmap.Height() > WEBP_MAX_DIMENSION)
		return B_BAD_VALUE;
	WebPConfig config;
	if (!WebPConfigInit(&config))
		return B_ERROR;
	// In lossless mode quality sets the compression effort, not the loss. exact keeps the colour
	// values under fully transparent pixels, which libwebp may otherwise change.
	config.lossless = 1;
	config.exact = 1;
	config.method = 4;
	config.quality = 75;
	WebPPicture picture;
	if (!WebPPictureInit(&picture))
		return B_ERROR;
	// Lossless coding works from the ARGB plane, so this is set before the import, which fills the
	// plane it selects.
	picture.use_argb = 1;
	picture.width = bitmap.Width();
	picture.height = bitmap.Height();
	const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
	const bool alpha = bitmap.ColorSpace() == B_RGBA32;
	// The BGRX import ignores the fourth byte, so a bitmap without alpha is encoded opaque
	// whatever that byte holds.
	const int ok = alpha ? WebPPictureImportBGRA(&picture, bits, bitmap.BytesPerRow())
	                     : WebPPictureImportBGRX(&picture, bits, bitmap.BytesPerRow());
	if (!ok) {
		WebPPictureFree(&picture);
		return B_NO_MEMORY;
	}
	WebPMemoryWriter writer;
	WebPMemoryWriterInit(&writer);
	picture.writer = WebPMemoryWrite;
	picture.custom_ptr = &writer;
	const int encoded = WebPEncode(&config, &picture);
	// The compressed bytes are in the writer's own buffer, so the picture can go before they are
	// written out. The writer is cleared on success and failure alike.
	WebPPictureFree(&picture);
	status_t status = B_ERROR;
	if (encoded)
		status = destination->WriteExactly(writer.mem, writer.size);
	WebPMemoryWriterClear(&writer);
	return status;
}
