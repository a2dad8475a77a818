// CodecModule: the translators whose libraries are loaded only when a file of theirs is first
// read or written. TIFF, GIF, WebP, HEIF/AVIF and JPEG XL bring some forty shared libraries
// (libtiff, giflib, libwebp, libheif with its encoders, libavif and dav1d, libjxl, highway,
// brotli…) whose loading and relocation cost a program more at start than everything else it
// loads; so they live in the shared object pictra-codecs.so (src/translation/codecs), which the
// roster opens the first time a source's first bytes may be one of these formats.
//
// CodecTranslator is the roster's translator of one such format family: its names and formats
// (the same CodecInfo the module's translator is built from) answer without the module, so do
// identifications of a bitmap stream to encode and of a source whose signature is not the
// format's; everything else goes to the module's translator.
//
// Invariants: the module is opened at most once per process and never closed; opening it is
// thread-safe. Where it cannot be opened (missing, or the program confined before it asked),
// these translators read nothing (B_NO_TRANSLATOR) and write nothing (B_ERROR), and one line on
// standard error says why. A program that confines itself calls LoadCodecModule first.
#pragma once

#include <cstddef>

#include "ImageTranslator.h"

enum class Codec : int32 { kTIFF, kGIF, kWebP, kHEIF, kJXL };

struct CodecInfo {
	const translation_format* formats; // the file formats, the native one first
	int32 formatCount;
	const char* name;
	const char* info;
	bool multiPage;
	bool writable; // (formatCount 1 only)
	// Whether a source starting with `bytes` (`size` of them, at most kSignatureBytes; fewer
	// for a shorter source) may be of the format: never false where the translator reads it.
	bool (*mayBe)(const uint8* bytes, size_t size);
};

inline constexpr size_t kSignatureBytes = 12;

const CodecInfo& InfoOf(Codec codec);

// Opens the module (the first call) and tells whether it is open.
bool LoadCodecModule();

class CodecTranslator : public ImageTranslator
{
public:
	explicit CodecTranslator(Codec codec);

	status_t Probe(BPositionIO* source, int32 page, ImageProbe* probe) const override;
	status_t Decode(BPositionIO* source, int32 page, BitmapSink& sink,
	                int32* pageCount) const override;
	status_t EncodeWith(const BBitmap& bitmap, BPositionIO* destination,
	                    const BMessage* ioExtension) const override;
	status_t Encode(const BBitmap& bitmap, BPositionIO* destination) const override;

private:
	// The module's translator, loading the module; NULL when it cannot be loaded.
	const ImageTranslator* Real() const;

	const Codec fCodec;
};

// What the module exports: its translator of `codec` (one instance per process, stateless).
extern "C" {
using CodecEntry = ImageTranslator* (*)(int32 codec);
inline constexpr const char* kCodecEntryName = "pictra_codec_translator";
}
