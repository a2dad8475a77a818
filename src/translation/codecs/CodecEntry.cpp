// The entry of pictra-codecs.so (translators/CodecModule.h): the module's translator of each
// codec, made the first time it is asked for.
#include "CodecModule.h"
#include "GIFTranslator.h"
#include "HEIFTranslator.h"
#include "JXLTranslator.h"
#include "TIFFTranslator.h"
#include "WebPTranslator.h"

extern "C" __attribute__((visibility("default"))) ImageTranslator*
pictra_codec_translator(int32 codec)
{
	switch (Codec(codec)) {
	case Codec::kTIFF: {
		static TIFFTranslator tiff;
		return &tiff;
	}
	case Codec::kGIF: {
		static GIFTranslator gif;
		return &gif;
	}
	case Codec::kWebP: {
		static WebPTranslator webp;
		return &webp;
	}
	case Codec::kHEIF: {
		static HEIFTranslator heif;
		return &heif;
	}
	case Codec::kJXL: {
		static JXLTranslator jxl;
		return &jxl;
	}
	}
	return nullptr;
}
