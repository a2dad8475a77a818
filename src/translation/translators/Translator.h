// Translator: one format family of the roster. Converts between its file format and the raw
// bitmap stream, in both directions where the format is writable.
//
// Invariants: a translator holds no state between calls (everything lives on the caller's
// stack), so one instance serves every thread at once. Identify and Translate read `source`
// from its current position; the roster rewinds it between translators.
#pragma once

#include "DataIO.h"
#include "GraphicsDefs.h"
#include "Message.h"
#include "TranslatorFormats.h"

// What a file holds, read from its headers: size and colour space of a page as it decodes,
// the number of pages (0 when not known without reading the whole file; at most
// B_TRANSLATOR_MAX_DOCUMENT_COUNT, with `morePages` set when the file holds more than that), and
// the colour profile the page declares (its description; empty when it declares none, or sRGB by
// PNG's gamma).
struct image_description {
	int32 width;
	int32 height;
	color_space space;
	int32 pageCount;
	bool morePages;
	char profile[64];
};

class Translator
{
public:
	virtual ~Translator() = default;

	virtual const char* Name() const = 0;
	virtual const char* Info() const = 0;
	virtual int32 Version() const = 0;
	virtual const translation_format* InputFormats(int32* count) const = 0;
	virtual const translation_format* OutputFormats(int32* count) const = 0;

	// B_OK and *outInfo filled (type, group, quality, capability, name, MIME of the input
	// format) when the translator can convert `source` into `outType` (0: any output).
	virtual status_t Identify(BPositionIO* source, BMessage* ioExtension, translator_info* outInfo,
	                          uint32 outType) = 0;
	virtual status_t Translate(BPositionIO* source, const translator_info* info,
	                           BMessage* ioExtension, uint32 outType, BPositionIO* destination) = 0;

	// Describes page `page` (1-based) of `source` without decoding pixels; B_NO_TRANSLATOR when
	// the source is not in this translator's format.
	virtual status_t Describe(BPositionIO* source, int32 page, image_description* out) = 0;

	// What the decode can do besides decoding a page whole (B_DECODE_* of TranslatorFormats.h).
	virtual uint32 DecodeCapabilities() const { return 0; }

	// Whether `type` is one of the output formats.
	bool CanWrite(uint32 type) const;
	// The first input format: the translator's own file format.
	uint32 NativeType() const;
};
