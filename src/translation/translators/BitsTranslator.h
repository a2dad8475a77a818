// BitsTranslator: the kit's raw bitmap-stream format itself ('bits', "image/x-be-bitmap"), read
// and written unchanged, in any colour space the kit knows. Copying into an empty BBitmapStream
// lands the pixels directly in the stream's new bitmap.
#pragma once

#include "Translator.h"

class BitsTranslator : public Translator
{
public:
	BitsTranslator();

	const char* Name() const override { return "Raw bitmap stream"; }
	const char* Info() const override { return "The kit's raw bitmap-stream format"; }
	int32 Version() const override { return 100; }
	const translation_format* InputFormats(int32* count) const override;
	const translation_format* OutputFormats(int32* count) const override;

	status_t Identify(BPositionIO* source, BMessage* ioExtension, translator_info* outInfo,
	                  uint32 outType) override;
	status_t Translate(BPositionIO* source, const translator_info* info, BMessage* ioExtension,
	                   uint32 outType, BPositionIO* destination) override;
	status_t Describe(BPositionIO* source, int32 page, image_description* out) override;

private:
	translation_format fFormat;
};
