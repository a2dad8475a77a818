// BScreen: the main screen as the display server reports it, and the system palette that
// B_CMAP8 pixels index (a colour with alpha 0 has the index B_TRANSPARENT_MAGIC_CMAP8). Without
// a display server the frame is (0, 0, 0, 0) and IsValid() false.
#pragma once

#include "GraphicsDefs.h"
#include "Rect.h"
#include "SystemPalette.h"

class BWindow;

struct screen_id {
	int32 id;
};

inline constexpr screen_id B_MAIN_SCREEN_ID = {0};

class BScreen
{
public:
	explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);
	explicit BScreen(BWindow* window);

	bool IsValid() const;
	status_t SetToNext() { return B_ERROR; }
	screen_id ID() const { return B_MAIN_SCREEN_ID; }
	BRect Frame() const;
	color_space ColorSpace() const { return B_RGB32; }

	uint8 IndexForColor(rgb_color color) const;
	uint8 IndexForColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255) const;
	rgb_color ColorForIndex(uint8 index) const;
	uint8 InvertIndex(uint8 index) const;
	const color_map* ColorMap() const;
};
