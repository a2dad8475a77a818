// The value types the display seam shares with the interface kit: window looks, feels and
// workspaces, alignments, borders, orientations, alert types and accessible roles. They describe
// windows and widgets to a display server, so they sit with the seam; InterfaceDefs.h includes this
// header, so code written against the interface kit finds them where it always has.
#pragma once

enum window_look {
	B_BORDERED_WINDOW_LOOK = 20,
	B_NO_BORDER_WINDOW_LOOK = 19,
	B_TITLED_WINDOW_LOOK = 1,
	B_DOCUMENT_WINDOW_LOOK = 11,
	B_MODAL_WINDOW_LOOK = 3,
	B_FLOATING_WINDOW_LOOK = 7,
};

enum window_feel {
	B_NORMAL_WINDOW_FEEL = 0,
	B_MODAL_SUBSET_WINDOW_FEEL = 2,
	B_MODAL_APP_WINDOW_FEEL = 1,
	B_MODAL_ALL_WINDOW_FEEL = 3,
	B_FLOATING_SUBSET_WINDOW_FEEL = 5,
	B_FLOATING_APP_WINDOW_FEEL = 4,
	B_FLOATING_ALL_WINDOW_FEEL = 6,
};

#define B_CURRENT_WORKSPACE 0
#define B_ALL_WORKSPACES 0xffffffff

enum alignment {
	B_ALIGN_LEFT,
	B_ALIGN_RIGHT,
	B_ALIGN_CENTER,
	B_ALIGN_HORIZONTAL_CENTER = B_ALIGN_CENTER,
};

enum border_style {
	B_PLAIN_BORDER,
	B_FANCY_BORDER,
	B_NO_BORDER,
};

enum orientation {
	B_HORIZONTAL,
	B_VERTICAL,
};

enum alert_type {
	B_EMPTY_ALERT = 0,
	B_INFO_ALERT,
	B_IDEA_ALERT,
	B_WARNING_ALERT,
	B_STOP_ALERT,
};

// What assistive technology (a screen reader) presents a view as (BView::SetAccessibleRole).
enum accessible_role {
	B_ACCESSIBLE_NONE,       // no role of its own: a view the kit draws is left out unless named
	B_ACCESSIBLE_PANE,       // a part of the window that holds others
	B_ACCESSIBLE_IMAGE,      // a picture
	B_ACCESSIBLE_LABEL,      // text to read
	B_ACCESSIBLE_STATUS_BAR, // text about the state of the window
};
