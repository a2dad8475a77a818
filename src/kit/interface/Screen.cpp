/*
 * Answers screen questions from the current display server, looked up on each call, and colour
 * questions from the shared system palette. Both constructors ignore their argument.
 */
#include "Screen.h"

#include "DisplayServer.h"

BScreen::BScreen(screen_id id) {}

BScreen::BScreen(BWindow* window) {}

bool BScreen::IsValid() const
{
	return DisplayServer::Current() != nullptr;
}

BRect BScreen::Frame() const
{
	DisplayServer* server = DisplayServer::Current();
	return server != nullptr ? server->ScreenFrame() : BRect(0, 0, 0, 0);
}

uint8 BScreen::IndexForColor(rgb_color color) const
{
	return IndexForColor(color.red, color.green, color.blue, color.alpha);
}

uint8 BScreen::IndexForColor(uint8 red, uint8 green, uint8 blue, uint8 alpha) const
{
	// Only alpha 0 is special; with any other alpha, even 1, the index depends on red, green and
	// blue alone.
	if (alpha == 0)
		return B_TRANSPARENT_MAGIC_CMAP8;
	return kit::IndexForColor(red, green, blue);
}

rgb_color BScreen::ColorForIndex(uint8 index) const
{
	return kit::ColorForIndex(index);
}

uint8 BScreen::InvertIndex(uint8 index) const
{
	return kit::SystemColorMap().inversion_map[index];
}

const color_map* BScreen::ColorMap() const
{
	return &kit::SystemColorMap();
}
