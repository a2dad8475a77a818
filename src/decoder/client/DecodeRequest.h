// DecodeRequest and DecodeDescription: what the viewer asks of one decoder process, and what the
// decoder said the page holds, after the viewer checked it (DecoderReplies.h).
#pragma once

#include "DecoderProtocol.h"
#include "GraphicsDefs.h"
#include "TranslatorFormats.h"

namespace decoder
{

struct DecodeRequest {
	int32 page = 1; // 1-based
	// A reduced decode (DecodeObserver::ReduceBy: 1 to 3 for a half to an eighth a side), for
	// the fitted first picture.
	int32 reduceBy = 0;
	// Only the top-left region of this size (DecodeObserver::Region), for the first picture at
	// 1:1; 0 x 0 for the whole image.
	int32 regionWidth = 0;
	int32 regionHeight = 0;
	// Identify and describe the page only: no pixels.
	bool identifyOnly = false;
	// A preload: the decoder runs at the lowest priority, so that it never slows what is shown.
	bool lowPriority = false;
};

struct DecodeDescription {
	translator_info info{}; // as the viewer's own roster describes that translator's format
	int32 width = 0;        // of the page, as the whole decode makes it
	int32 height = 0;
	color_space space = B_NO_COLOR_SPACE;
	int32 documentCount = 1;          // pages of the file ("/documentCount"), at least 1
	bool documentCountCapped = false; // the file has more pages than documentCount
	bool hasOrientation = false;      // the file carries the orientation attribute
	int32 orientation = 0;            // its value: any int32, as a file's attribute may hold
	char profile[kProfileBytes] = {}; // the colour profile's description, empty for none
};

} // namespace decoder
