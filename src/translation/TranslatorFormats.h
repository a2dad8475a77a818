// Translation kit types: translator ids, group and format type codes, the description of one
// format a translator reads or writes (translation_format) and the result of identifying a
// stream (translator_info).
//
// Invariants: names and MIME types are NUL-terminated within their arrays; a translator_info
// filled by the roster names a translator of that roster and one of its input formats.
// Page counts are capped: "/documentCount" never passes B_TRANSLATOR_MAX_DOCUMENT_COUNT, and a
// translator reads no page past it. When a file holds more pages, "/documentCount" is the cap
// and "/documentCountCapped" is true (people are shown "10000+"); when that field is absent or
// false, the count is exact.
#pragma once

#include "AppDefs.h"
#include "SupportDefs.h"

typedef int32 translator_id;

// Groups: the common interchange type of each kind of data.
enum {
	B_TRANSLATOR_ANY_TYPE = 0,
	B_TRANSLATOR_BITMAP = 'bits',
	B_TRANSLATOR_PICTURE = 'pict',
	B_TRANSLATOR_SOUND = 'nois',
	B_TRANSLATOR_TEXT = 'TEXT',
	B_TRANSLATOR_MIDI = 'midi',
	B_TRANSLATOR_MEDIA = 'mhi!',
	B_TRANSLATOR_NONE = 'none',
};

// B_TRANSLATION_MENU (AppDefs.h) is sent by the "Save As" items built from the writable formats.

// Type codes of the file formats the kit's translators handle.
enum {
	B_PNG_FORMAT = 'PNG ',
	B_JPEG_FORMAT = 'JPEG',
	B_TIFF_FORMAT = 'TIFF',
	B_GIF_FORMAT = 'GIF ',
	B_WEBP_FORMAT = 'WebP',
	B_BMP_FORMAT = 'BMP ',
	B_HEIF_FORMAT = 'HEIF',
	B_AVIF_FORMAT = 'AVIF',
	B_JXL_FORMAT = 'JXL ',
};

#define B_TRANSLATOR_MIME_TYPE_LENGTH 251
#define B_TRANSLATOR_NAME_LENGTH 251

// The MIME type of the kit's raw bitmap stream.
#define B_BITMAP_STREAM_MIME_TYPE "image/x-be-bitmap"

// Extension message fields: the page wanted (1-based) and the number of pages found (int32), and
// whether the file holds more pages than that count (bool, set only by a capped count).
#define B_TRANSLATOR_EXT_DOCUMENT_INDEX "/documentIndex"
#define B_TRANSLATOR_EXT_DOCUMENT_COUNT "/documentCount"
#define B_TRANSLATOR_EXT_DOCUMENT_COUNT_CAPPED "/documentCountCapped"

// What a translator's decode can do besides decoding a page whole and at full size, as it declares
// it (BTranslatorRoster::GetDecodeCapabilities); a decode asks for it through its DecodeObserver.
enum {
	// Rows are final top to bottom as they are decoded (DecodeObserver::RowsDone), for the files
	// whose layout allows it.
	B_DECODE_ROWS_IN_ORDER = 0x1,
	// Only the top-left region of the image, for less work than the whole (DecodeObserver::Region).
	B_DECODE_REGION = 0x2,
	// Reduced by 2^n on each side, for less work than the whole (DecodeObserver::ReduceBy).
	B_DECODE_REDUCED = 0x4,
};

// The most pages of one file a translator counts and reads: counting a file's pages, and the
// work and memory that takes, stop there, however many the file holds.
enum { B_TRANSLATOR_MAX_DOCUMENT_COUNT = 10000 };
// Extension field for writing PNG: the zlib compression level, int32 0 to 9.
#define B_TRANSLATOR_EXT_PNG_COMPRESSION "png /compression"

struct translation_format {
	uint32 type;
	uint32 group;
	float quality;    // 0..1: how well the translator keeps data of this format
	float capability; // 0..1: how much of the format the translator handles
	char MIME[B_TRANSLATOR_MIME_TYPE_LENGTH];
	char name[B_TRANSLATOR_NAME_LENGTH];
};

struct translator_info {
	uint32 type;
	translator_id translator;
	uint32 group;
	float quality;
	float capability;
	char name[B_TRANSLATOR_NAME_LENGTH];
	char MIME[B_TRANSLATOR_MIME_TYPE_LENGTH];
};
