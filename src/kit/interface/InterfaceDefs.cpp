/*
 * Answers three kinds of query: fixed desktop colours, tints of a given colour, and the modifier
 * keys held, for which the message a window is handling counts before the display server's latest
 * state.
 */
#include "InterfaceDefs.h"

#include <algorithm>
#include <cmath>

#include "DisplayServer.h"
#include "Message.h"
#include "OS.h"
#include "Window.h"

rgb_color ui_color(color_which which)
{
	switch (which) {
	case B_PANEL_BACKGROUND_COLOR:
	case B_MENU_BACKGROUND_COLOR:
		return make_color(216, 216, 216);
	case B_MENU_SELECTION_BACKGROUND_COLOR:
		return make_color(115, 120, 184);
	case B_MENU_ITEM_TEXT_COLOR:
	case B_PANEL_TEXT_COLOR:
	case B_DOCUMENT_TEXT_COLOR:
	case B_CONTROL_TEXT_COLOR:
		return make_color(0, 0, 0);
	case B_DOCUMENT_BACKGROUND_COLOR:
	case B_CONTROL_BACKGROUND_COLOR:
		return make_color(255, 255, 255);
	case B_KEYBOARD_NAVIGATION_COLOR:
		return make_color(0, 0, 229);
	}
	return make_color(128, 128, 128);
}

rgb_color tint_color(rgb_color color, float tint)
{
	auto apply = [tint](uint8 c) -> uint8 {
		float v;
		// Tint 1 leaves c as it is; 216 at 1.147 becomes 216 * 0.853, rounded to 184, and at 0.590
		// it becomes 255 - 39 * 0.590, rounded to 232.
		if (tint <= 1.0f)
			v = 255.0f - (255.0f - c) * tint; // lighten towards white
		else
			v = c * (2.0f - tint); // darken towards black
		// The clamp keeps tints outside 0 to 2 within a byte instead of wrapping.
		return uint8(std::clamp(std::lround(v), 0L, 255L));
	};
	return make_color(apply(color.red), apply(color.green), apply(color.blue), color.alpha);
}

uint32 modifiers()
{
	// On a window's thread handling input, the modifiers that came with that input.
	if (auto* window = dynamic_cast<BWindow*>(BLooper::LooperForThread(find_thread(nullptr)))) {
		int32 mods;
		BMessage* current = window->CurrentMessage();
		if (current != nullptr && current->FindInt32("modifiers", &mods) == B_OK)
			return uint32(mods);
	}
	DisplayServer* server = DisplayServer::Current();
	return server != nullptr ? server->Modifiers() : 0;
}
