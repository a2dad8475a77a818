// ImageTranslator: the common frame of the image format translators. It reads its file format
// into the raw bitmap stream (decoding) and, where the format is writable, the raw bitmap stream
// into its file format (encoding); a subclass supplies the header probe, the decoder and the
// encoder over its library.
//
// Invariants: identification looks at content only and never decodes pixels. Decoders deliver
// B_RGBA32 when the image has alpha and B_RGB32 otherwise (alpha 255). A truncated or corrupt
// file fails with B_ILLEGAL_DATA and yields no bitmap at all (the same rule for every format);
// a decode whose memory (bitmap and everything else, counted by the sink's DecodeBudget) would
// pass the decode limit fails with B_NO_MEMORY, one that would take more work than its budget
// allows with B_DECODE_WORK_LIMIT. Pages are 1-based ("/documentIndex");
// multi-page formats report "/documentCount" in the extension message. Page counts are capped
// (TranslatorFormats.h): a subclass counts pages up to kCountedPages (one past the cap) and
// stops there, so counting costs the same for a file of ten thousand pages as for one of a
// million; this frame reports a count of kCountedPages as the cap with "/documentCountCapped",
// and refuses a page past the cap before the subclass sees it. An animation's frame delays and
// loop count (ImageProbe) go into Identify's extension message as "/frameDelay" and "/loopCount"
// (TranslatorFormats.h), at most one delay per page within the cap. A translator may read
// several file formats of one family (HEIF and AVIF); the first is its native type, and
// identification names the one the probe found.
#pragma once

#include <string>
#include <vector>

#include "BitmapSink.h"
#include "Translator.h"

class BBitmap;
struct CodecInfo;

struct ImageProbe {
	int32 width = 0;
	int32 height = 0;
	int32 pageCount = 1; // 0: unknown without reading the whole file; at most kCountedPages
	bool hasAlpha = false;
	int32 format = 0;    // which of the translator's file formats the stream is in
	std::string profile; // the colour profile the page declares, for people
	// An animation's timing, read from the same headers the pages are counted by (no frame is
	// decoded for it): one delay per page counted, in milliseconds as the file gives them
	// (never negative); empty for a file that is no animation. A file whose pages have delays is
	// an animation when it has at least two pages.
	std::vector<int32> frameDelays;
	// How many times the animation plays: 0 for ever, -1 when the file does not say.
	int32 loopCount = -1;
};

class ImageTranslator : public Translator
{
public:
	// `format` is the file format (type, MIME, name); `multiPage` makes the translator report
	// "/documentCount"; `writable` adds the format to the outputs.
	ImageTranslator(const translation_format& format, const char* name, const char* info,
	                bool multiPage, bool writable);
	// A read-only translator of `count` file formats (at most kMaxFormats), the first native.
	ImageTranslator(const translation_format* formats, int32 count, const char* name,
	                const char* info, bool multiPage);
	// A translator as `codec` describes it (CodecModule.h).
	explicit ImageTranslator(const CodecInfo& codec);

	const char* Name() const override { return fName; }
	const char* Info() const override { return fInfo; }
	int32 Version() const override { return 100; }
	const translation_format* InputFormats(int32* count) const override;
	const translation_format* OutputFormats(int32* count) const override;

	status_t Identify(BPositionIO* source, BMessage* ioExtension, translator_info* outInfo,
	                  uint32 outType) override;
	status_t Translate(BPositionIO* source, const translator_info* info, BMessage* ioExtension,
	                   uint32 outType, BPositionIO* destination) override;
	status_t Describe(BPositionIO* source, int32 page, image_description* out) override;

	// Reads the header of `page` (1-based): B_NO_TRANSLATOR when the stream is not in this
	// format, B_ILLEGAL_DATA when it is but the header is unusable, B_BAD_INDEX for a page
	// past the last.
	virtual status_t Probe(BPositionIO* source, int32 page, ImageProbe* probe) const = 0;
	// Decodes `page` into the sink (calling Begin and filling every row); *pageCount gets the
	// number of pages.
	virtual status_t Decode(BPositionIO* source, int32 page, BitmapSink& sink,
	                        int32* pageCount) const = 0;
	// Encodes a B_RGB32 or B_RGBA32 bitmap.
	virtual status_t Encode(const BBitmap& bitmap, BPositionIO* destination) const;
	// The same with the caller's extension message (NULL when none), for the formats that take
	// options from it; the others ignore it.
	virtual status_t EncodeWith(const BBitmap& bitmap, BPositionIO* destination,
	                            const BMessage* ioExtension) const;

	// Where a subclass stops counting pages: one past the cap, which tells that there are more.
	static constexpr int32 kCountedPages = B_TRANSLATOR_MAX_DOCUMENT_COUNT + 1;

	// The page asked for in the extension message: 1 when absent; 0 when invalid.
	static int32 RequestedPage(const BMessage* ioExtension);
	// Reports `count` pages (as counted: kCountedPages or more means past the cap).
	static void SetPageCount(BMessage* ioExtension, int32 count);
	// Reports the probe's animation timing, or removes what an earlier file left when it has none.
	static void SetAnimationTiming(BMessage* ioExtension, const ImageProbe& probe);
	// Whether the probe describes an animation.
	static bool IsAnimation(const ImageProbe& probe);

private:
	// The file formats (the first is native; `writable`: the outputs too), then the stream.
	void SetFormats(const translation_format* formats, int32 count, bool writable);
	status_t CopyStream(BPositionIO* source, BPositionIO* destination) const;

	static constexpr int32 kMaxFormats = 3;

	translation_format fInputs[kMaxFormats + 1]; // the file formats, then the bitmap stream
	int32 fInputCount;
	translation_format fOutputs[2];
	int32 fOutputCount;
	const char* fName;
	const char* fInfo;
	bool fMultiPage;
};
