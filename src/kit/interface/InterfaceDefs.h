// Constants and free functions of the interface kit: keys, modifiers, mouse buttons, view
// resizing modes and flags, window types and flags, vertical alignments, button widths, the
// system colours (ui_color) and the current keyboard modifiers (modifiers()). Window looks and
// feels, alignments, borders, orientations and alert types are the display seam's
// (DisplayDefs.h, included here).
//
// Modifiers: the Ctrl key of a PC keyboard is reported as B_COMMAND_KEY | B_CONTROL_KEY, so menu
// shortcuts (which ask for the Command key) answer to Ctrl as usual on Linux, and code that asks
// for B_CONTROL_KEY sees it too.
#pragma once

#include "DisplayDefs.h"
#include "GraphicsDefs.h"
#include "SupportDefs.h"

// Key codes delivered as the bytes of B_KEY_DOWN.
enum {
	B_BACKSPACE = 0x08,
	B_TAB = 0x09,
	B_ENTER = 0x0a,
	B_RETURN = 0x0a,
	B_SPACE = 0x20,
	B_ESCAPE = 0x1b,
	B_LEFT_ARROW = 0x1c,
	B_RIGHT_ARROW = 0x1d,
	B_UP_ARROW = 0x1e,
	B_DOWN_ARROW = 0x1f,
	B_INSERT = 0x05,
	B_DELETE = 0x7f,
	B_HOME = 0x01,
	B_END = 0x04,
	B_PAGE_UP = 0x0b,
	B_PAGE_DOWN = 0x0c,
	B_FUNCTION_KEY = 0x10,
};

// The "key" of a B_KEY_DOWN whose byte is B_FUNCTION_KEY: which function key it is.
enum {
	B_F1_KEY = 0x02,
	B_F2_KEY,
	B_F3_KEY,
	B_F4_KEY,
	B_F5_KEY,
	B_F6_KEY,
	B_F7_KEY,
	B_F8_KEY,
	B_F9_KEY,
	B_F10_KEY,
	B_F11_KEY,
	B_F12_KEY,
};

enum {
	B_SHIFT_KEY = 0x00000001,
	B_COMMAND_KEY = 0x00000002,
	B_CONTROL_KEY = 0x00000004,
	B_CAPS_LOCK = 0x00000008,
	B_SCROLL_LOCK = 0x00000010,
	B_NUM_LOCK = 0x00000020,
	B_OPTION_KEY = 0x00000040,
	B_MENU_KEY = 0x00000080,
};

enum {
	B_PRIMARY_MOUSE_BUTTON = 0x01,
	B_SECONDARY_MOUSE_BUTTON = 0x02,
	B_TERTIARY_MOUSE_BUTTON = 0x04,
};

// Transit codes of MouseMoved.
enum {
	B_ENTERED_VIEW = 0,
	B_INSIDE_VIEW,
	B_EXITED_VIEW,
	B_OUTSIDE_VIEW,
};

// The wheel, touchpads and touch screens. Every message below goes to the view under its "where"
// (the view under the point where a gesture began, for all of that gesture), through the view's
// MessageReceived, with "where" in that view's coordinates and "modifiers" int32 the keyboard
// modifiers held (Ctrl: B_COMMAND_KEY | B_CONTROL_KEY, so Ctrl+wheel and a pinch can zoom).
//
// B_MOUSE_WHEEL_CHANGED: "be:wheel_delta_x", "be:wheel_delta_y" float in notches: 1 is one notch
// of a wheel turned towards the user (content moves up: scroll down), fractions come from wheels
// with finer steps and are delivered, never rounded away. A touchpad (or any device that reports
// the distance the fingers travelled) gives that distance in units divided by 40, and the field
// "pixel_deltas" bool true: so 40 x delta is the finger travel in view units, 1:1, and the sum of
// the deltas of a movement is its whole travel. Such devices may add "phase" int32 (below; the
// fingers left the touchpad: B_GESTURE_END, what follows while the content coasts:
// B_GESTURE_MOMENTUM).
//
// Gestures carry "phase" int32: B_GESTURE_BEGIN with the first change, B_GESTURE_UPDATE with
// each one after it, B_GESTURE_END (no change of its own) when the fingers have left; every begun
// gesture ends, also when it is cancelled.
//   B_ZOOM_GESTURE: a pinch on a touchpad or of two fingers on a touch screen. "scale" float: the
//     factor the pinch grew by since the last message of the gesture (> 1 apart), so the product
//     of a gesture's scales is its whole magnification; "delta" BPoint: how far the centre
//     between the fingers moved since the last message, in units (touch screens; (0, 0) from a
//     touchpad); "where": that centre (touch) or the pointer (touchpad).
//   B_PAN_GESTURE: fingers dragged across a touch screen (one finger), or a swipe of three or more
//     fingers on a touchpad: "delta" BPoint, the movement in units since the last message (the
//     begin message carries the movement that made it a drag), so the deltas of a gesture add up
//     to the whole movement; "fingers" int32.
//   B_SWIPE_GESTURE: after a pan that was a flick along one axis (or the platform's own swipe):
//     "direction" BPoint, the way the fingers went, (1, 0) right, (-1, 0) left, (0, -1) up or
//     (0, 1) down. No "phase".
//   B_SMART_ZOOM_GESTURE: the platform's "zoom to what is under the fingers" (a two-finger double
//     tap), at "where". No "phase".
// A tap of one finger on a touch screen is a click: B_MOUSE_DOWN and B_MOUSE_UP with the primary
// button at the point.
enum : uint32 {
	B_ZOOM_GESTURE = '_GZM',
	B_PAN_GESTURE = '_GPN',
	B_SWIPE_GESTURE = '_GSW',
	B_SMART_ZOOM_GESTURE = '_GSZ',
};

enum {
	B_GESTURE_BEGIN = 1,
	B_GESTURE_UPDATE = 2,
	B_GESTURE_END = 3,
	B_GESTURE_MOMENTUM = 4,
};

// SetMouseEventMask.
enum {
	B_POINTER_EVENTS = 0x00000001,
	B_KEYBOARD_EVENTS = 0x00000002,
};
enum {
	B_LOCK_WINDOW_FOCUS = 0x00000001,
	B_SUSPEND_VIEW_FOCUS = 0x00000002,
	B_NO_POINTER_HISTORY = 0x00000004,
	B_FULL_POINTER_HISTORY = 0x00000008,
};

// Resizing modes: each edge of a view follows one edge (or the centre) of its parent.
enum {
	_B_FOLLOW_NONE = 0,
	_B_FOLLOW_LEFT = 1,
	_B_FOLLOW_RIGHT = 2,
	_B_FOLLOW_H_CENTER = 3,
	_B_FOLLOW_TOP = 1,
	_B_FOLLOW_BOTTOM = 2,
	_B_FOLLOW_V_CENTER = 3,
};
#define _rule_(l, t, r, b) (((l) << 12) | ((t) << 8) | ((r) << 4) | (b))
enum : uint32 {
	B_FOLLOW_NONE = 0,
	B_FOLLOW_ALL_SIDES = _rule_(_B_FOLLOW_LEFT, _B_FOLLOW_TOP, _B_FOLLOW_RIGHT, _B_FOLLOW_BOTTOM),
	B_FOLLOW_ALL = B_FOLLOW_ALL_SIDES,
	B_FOLLOW_LEFT = _rule_(_B_FOLLOW_LEFT, 0, _B_FOLLOW_LEFT, 0),
	B_FOLLOW_RIGHT = _rule_(_B_FOLLOW_RIGHT, 0, _B_FOLLOW_RIGHT, 0),
	B_FOLLOW_LEFT_RIGHT = _rule_(_B_FOLLOW_LEFT, 0, _B_FOLLOW_RIGHT, 0),
	B_FOLLOW_H_CENTER = _rule_(_B_FOLLOW_H_CENTER, 0, _B_FOLLOW_H_CENTER, 0),
	B_FOLLOW_TOP = _rule_(0, _B_FOLLOW_TOP, 0, _B_FOLLOW_TOP),
	B_FOLLOW_BOTTOM = _rule_(0, _B_FOLLOW_BOTTOM, 0, _B_FOLLOW_BOTTOM),
	B_FOLLOW_TOP_BOTTOM = _rule_(0, _B_FOLLOW_TOP, 0, _B_FOLLOW_BOTTOM),
	B_FOLLOW_V_CENTER = _rule_(0, _B_FOLLOW_V_CENTER, 0, _B_FOLLOW_V_CENTER),
};
#undef _rule_

// View flags.
enum : uint32 {
	B_FULL_UPDATE_ON_RESIZE = 0x80000000u,
	B_WILL_DRAW = 0x20000000u,
	B_PULSE_NEEDED = 0x10000000u,
	B_NAVIGABLE_JUMP = 0x08000000u,
	B_FRAME_EVENTS = 0x04000000u,
	B_NAVIGABLE = 0x02000000u,
	B_SUBPIXEL_PRECISE = 0x01000000u,
	B_DRAW_ON_CHILDREN = 0x00800000u,
	B_INPUT_METHOD_AWARE = 0x00400000u,
};

enum window_type {
	B_UNTYPED_WINDOW = 0,
	B_TITLED_WINDOW = 1,
	B_MODAL_WINDOW = 3,
	B_DOCUMENT_WINDOW = 11,
	B_BORDERED_WINDOW = 20,
	B_FLOATING_WINDOW = 21,
};

enum : uint32 {
	B_NOT_MOVABLE = 0x00000001,
	B_NOT_CLOSABLE = 0x00000020,
	B_NOT_ZOOMABLE = 0x00000040,
	B_NOT_MINIMIZABLE = 0x00004000,
	B_NOT_RESIZABLE = 0x00000002,
	B_NOT_H_RESIZABLE = 0x00000004,
	B_NOT_V_RESIZABLE = 0x00000008,
	B_AVOID_FRONT = 0x00000080,
	B_AVOID_FOCUS = 0x00002000,
	B_WILL_ACCEPT_FIRST_CLICK = 0x00000010,
	B_OUTLINE_RESIZE = 0x00001000,
	B_NO_WORKSPACE_ACTIVATION = 0x00000100,
	B_NOT_ANCHORED_ON_ACTIVATE = 0x00020000,
	B_ASYNCHRONOUS_CONTROLS = 0x00080000,
	B_QUIT_ON_WINDOW_CLOSE = 0x00100000,
	B_AUTO_UPDATE_SIZE_LIMITS = 0x00200000,
};

enum vertical_alignment {
	B_ALIGN_TOP = 0x10,
	B_ALIGN_MIDDLE = 0x20,
	B_ALIGN_BOTTOM = 0x30,
	B_ALIGN_VERTICAL_CENTER = B_ALIGN_MIDDLE,
	B_ALIGN_NO_VERTICAL = -1,
};

enum button_width {
	B_WIDTH_AS_USUAL,
	B_WIDTH_FROM_WIDEST,
	B_WIDTH_FROM_LABEL,
};

enum menu_layout {
	B_ITEMS_IN_ROW = 0,
	B_ITEMS_IN_COLUMN,
	B_ITEMS_IN_MATRIX,
};

#define B_V_SCROLL_BAR_WIDTH 14.0f
#define B_H_SCROLL_BAR_HEIGHT 14.0f

// Control values.
enum {
	B_CONTROL_OFF = 0,
	B_CONTROL_ON = 1,
};

// The colour the desktop uses for `which`. Unknown entries give mid grey.
rgb_color ui_color(color_which which);
// Tints: B_DARKEN_1_TINT and the like, as multipliers of a colour.
rgb_color tint_color(rgb_color color, float tint);
#define B_LIGHTEN_MAX_TINT 0.0f
#define B_LIGHTEN_2_TINT 0.385f
#define B_LIGHTEN_1_TINT 0.590f
#define B_NO_TINT 1.0f
#define B_DARKEN_1_TINT 1.147f
#define B_DARKEN_2_TINT 1.295f
#define B_DARKEN_3_TINT 1.407f
#define B_DARKEN_4_TINT 1.555f
#define B_DARKEN_MAX_TINT 2.0f

// The keyboard modifiers held now, as the display server last saw them.
uint32 modifiers();
