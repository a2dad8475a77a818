// Animations made in memory with chosen timing, for the playback tests and the animation
// benchmark: GIFs through giflib's encoder (each frame's delay, disposal, transparency, palette,
// interlacing, and the looping extension or none), animated WebPs through libwebp's animation
// encoder (its own choice of rectangles, blending and disposal; chosen durations and loop count).
// An empty result means the encoder refused.
#pragma once

#include <cstdint>
#include <functional>
#include <gif_lib.h>
#include <memory>
#include <vector>
#include <webp/encode.h>
#include <webp/mux.h>

namespace animation_files
{

using Bytes = std::vector<uint8_t>;

// A GIF frame: a rectangle of palette indices, `pixel(x, y)` within it when set, else a pattern of
// its own (`seed`) that passes through every index of the palette, the transparent one included.
struct GifFrame {
	int left = 0, top = 0, width = 1, height = 1;
	int delay = 0;        // hundredths of a second; -1: no graphics control block at all
	int disposal = 0;     // 0 to 3, as in the graphics control block
	int transparent = -1; // the transparent index; -1: none
	bool interlaced = false;
	bool localPalette = false; // a palette of its own (the global one's colours reversed)
	int seed = 0;
	std::function<int(int x, int y)> pixel;
};

struct GifAnimation {
	int width = 1, height = 1;
	int colors = 16; // palette entries, a power of two from 2 to 256
	// The looping extension's count of repetitions after the first play (0: for ever); -1
	// writes none.
	int repetitions = -1;
	bool animexts = false; // the looping extension under the name "ANIMEXTS1.0"
	std::vector<GifFrame> frames;
};

namespace detail
{

inline int Append(GifFileType* gif, const GifByteType* data, int length)
{
	auto* out = static_cast<Bytes*>(gif->UserData);
	out->insert(out->end(), data, data + length);
	return length;
}

struct MapFree {
	void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using Map = std::unique_ptr<ColorMapObject, MapFree>;

inline Map Palette(int colors, bool reversed)
{
	std::vector<GifColorType> entries(static_cast<size_t>(colors));
	for (int i = 0; i < colors; i++) {
		const int c = reversed ? colors - 1 - i : i;
		entries[size_t(i)] = {GifByteType(c * 255 / (colors - 1)), GifByteType((c * 97) % 256),
		                      GifByteType(255 - (c * 53) % 256)};
	}
	return Map(GifMakeMapObject(colors, entries.data()));
}

} // namespace detail

inline Bytes BuildGif(const GifAnimation& animation)
{
	Bytes out;
	int error = 0;
	GifFileType* gif = EGifOpen(&out, detail::Append, &error);
	if (gif == nullptr)
		return {};
	EGifSetGifVersion(gif, true);
	const detail::Map global = detail::Palette(animation.colors, false);
	const detail::Map local = detail::Palette(animation.colors, true);
	int bits = 1;
	while ((1 << bits) < animation.colors)
		bits++;
	bool ok =
	    EGifPutScreenDesc(gif, animation.width, animation.height, bits, 0, global.get()) == GIF_OK;
	if (ok && animation.repetitions >= 0) {
		const GifByteType count[3] = {1, GifByteType(animation.repetitions & 0xff),
		                              GifByteType((animation.repetitions >> 8) & 0xff)};
		ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
		     EGifPutExtensionBlock(gif, 11, animation.animexts ? "ANIMEXTS1.0" : "NETSCAPE2.0") ==
		         GIF_OK &&
		     EGifPutExtensionBlock(gif, 3, count) == GIF_OK &&
		     EGifPutExtensionTrailer(gif) == GIF_OK;
	}
	std::vector<GifPixelType> line;
	for (const GifFrame& f : animation.frames) {
		if (ok && f.delay >= 0) {
			GraphicsControlBlock gcb{};
			gcb.DisposalMode = f.disposal;
			gcb.TransparentColor = f.transparent;
			gcb.DelayTime = f.delay;
			GifByteType extension[4];
			const size_t length = EGifGCBToExtension(&gcb, extension);
			ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_OK;
		}
		// giflib forgets, without freeing it, the copy of the last frame's own palette when a
		// frame without one follows.
		if (!f.localPalette && gif->Image.ColorMap != nullptr) {
			GifFreeMapObject(gif->Image.ColorMap);
			gif->Image.ColorMap = nullptr;
		}
		ok = ok && EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced,
		                            f.localPalette ? local.get() : nullptr) == GIF_OK;
		line.resize(size_t(f.width));
		for (int y = 0; ok && y < f.height; y++) {
			for (int x = 0; x < f.width; x++)
				line[size_t(x)] = GifPixelType(
				    (f.pixel ? f.pixel(x, y) : x / 3 + y * 5 + f.seed * 7 + (x * y) % 3) %
				    animation.colors);
			ok = EGifPutLine(gif, line.data(), f.width) == GIF_OK;
		}
	}
	ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
	return ok ? out : Bytes();
}

// An animated WebP of `frames` (RGBA, each the whole canvas), frame i shown `durations[i]`
// milliseconds, played `loopCount` times (0: for ever), lossless or lossy.
inline Bytes BuildWebPAnimation(int width, int height,
                                const std::vector<std::vector<uint8_t>>& frames,
                                const std::vector<int>& durations, int loopCount, bool lossless)
{
	if (frames.empty() || durations.size() != frames.size())
		return {};
	WebPAnimEncoderOptions options;
	WebPAnimEncoderOptionsInit(&options);
	options.anim_params.loop_count = loopCount;
	WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
	if (encoder == nullptr)
		return {};
	WebPConfig config;
	WebPConfigInit(&config);
	config.lossless = lossless ? 1 : 0;
	config.quality = 75;
	bool ok = true;
	int timestamp = 0;
	for (size_t i = 0; ok && i < frames.size(); i++) {
		WebPPicture picture;
		WebPPictureInit(&picture);
		picture.use_argb = 1;
		picture.width = width;
		picture.height = height;
		ok = WebPPictureImportRGBA(&picture, frames[i].data(), width * 4) &&
		     WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
		WebPPictureFree(&picture);
		timestamp += durations[i];
	}
	WebPData data;
	WebPDataInit(&data);
	ok = ok && WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr) &&
	     WebPAnimEncoderAssemble(encoder, &data);
	Bytes file;
	if (ok)
		file.assign(data.bytes, data.bytes + data.size);
	WebPDataClear(&data);
	WebPAnimEncoderDelete(encoder);
	return file;
}

} // namespace animation_files
