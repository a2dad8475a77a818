// The one interface between the kit and a display. The kit never talks to a window system
// directly: windows, views, dialogs, the clipboard and input reach it through the DisplayServer
// that is installed before BApplication::Run.
//
// Threads: Run() is called on the main thread by BApplication::Run and keeps that thread until
// Quit() (callable from any thread) has been called; every other call may come from any looper
// thread and must not block on a looper. The server talks back to loopers only by posting
// messages (through BMessengers, which never run the target's code on the caller's thread) or
// through the completion callbacks below, which only post messages or set flags.
//
// Windows: the kit creates one WindowPeer per BWindow. The window keeps its own back buffer and
// hands dirty rectangles to the peer (Present), which copies them into its front buffer under a
// short lock; native widgets (menu bar, scroll bars, buttons, text fields, boxes) are described
// by value (WidgetState) and mirrored by the server. Input comes back as messages posted to the
// window (the codes in the "Messages a server posts to a window" list below).
//
// Device pixels: every coordinate here is in units (the desktop's logical pixels), except the
// buffers: a window's back and front buffers are in device pixels, DevicePixelRatio() per unit
// (fractional ratios included), so round(width * ratio) by round(height * ratio) for a content
// area of width x height units. The server tells the window when the ratio changes
// (kMsgDevicePixelRatio) and shows a buffer presented at another ratio than the screen's scaled
// until the window presents one at the new ratio.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClipboardBackend.h"
#include "DisplayDefs.h"
#include "EntryRef.h"
#include "GraphicsDefs.h"
#include "MainLoop.h"
#include "Messenger.h"
#include "Rect.h"
#include "SupportDefs.h"

namespace kit
{

// Messages a server posts to a window, besides the platform's own input codes. Points are window
// coordinates at device precision: the device pixel under the pointer, d, is given as d / ratio
// (whole numbers at ratio 1, halves at 2).
//   B_MOUSE_DOWN, B_MOUSE_UP, B_MOUSE_MOVED: "where" BPoint, "buttons" int32, "modifiers" int32,
//     "clicks" int32 (downs), "when" int64
//   B_KEY_DOWN, B_KEY_UP: "bytes" string (UTF-8), "byte" int8, "raw_char" int32, "key" int32,
//     "modifiers" int32, "when" int64
//   B_MOUSE_WHEEL_CHANGED: "where" BPoint, "be:wheel_delta_x", "be:wheel_delta_y" float,
//     "modifiers" int32, "when" int64, and from a device that reports finger travel
//     "pixel_deltas" bool and "phase" int32 (InterfaceDefs.h has the fields' meaning)
//   B_ZOOM_GESTURE, B_PAN_GESTURE, B_SWIPE_GESTURE, B_SMART_ZOOM_GESTURE: touchpad and touch
//     screen gestures (InterfaceDefs.h), "where" and "modifiers" as above
//   B_QUIT_REQUESTED: the close box
//   B_WINDOW_RESIZED: "width", "height" float (content size - 1, as BRect widths), by the user
//   B_WINDOW_MOVED: "where" BPoint, content left-top in screen coordinates, by the user
//   B_WINDOW_ACTIVATED: "active" bool
//   B_MINIMIZE: "minimize" bool, when the window became minimised or was restored
//   kMsgDropped: see below
enum : uint32 {
	kMsgMenuItemChosen = '_MIC', // "item" int32: the id of a menu item chosen by the user
	kMsgMenuOpening = '_MOP',    // "menu" int32: a menu is about to open (dynamic items)
	kMsgWidgetEvent = '_WEV',    // "token" int32 (the view), "value" int32/float, "text" string
	kMsgPopUpDone = '_PUD',      // "menu" int32, "item" int32 (-1: nothing chosen)
	kMsgUpdate = '_UPD',         // the window has invalid areas to draw (posted by the kit)
	kMsgWake = '_WAK',           // wakes a looper waiting in DispatchWhileWaiting
	// The window's device pixel ratio changed ("ratio" float); the window reads the new one from
	// its peer (WindowPeer::DevicePixelRatio), so a late message never undoes a newer change.
	kMsgDevicePixelRatio = '_DPR',
	// A drag ended over the window: "where" BPoint (window coordinates), "screen_where" BPoint,
	// "offset" BPoint (the point of the drag image under the pointer), "message" B_RAW_TYPE (the
	// dragged message, flattened) and, only for a drag of this process, "source" BMessenger
	// (where the receiver's answers go). The window delivers the message itself (kit/interface
	// DragDrop.h); a drop without "source" comes from another program.
	kMsgDropped = '_DRP',
};

// A drag of a message out of a window (BView::DragMessage), by value.
//
// The drag runs on the display until the buttons are released; then the window it started in
// gets B_MOUSE_UP (the pointer in its coordinates, no buttons) and the window under the pointer,
// if it is one of this process and takes the drop, gets kMsgDropped; a drop on another program
// gives that program the data it asks for. Receivers in other programs take their data while
// the drop happens, so it cannot wait for a looper: they get `snapshot` encoded in the type they
// ask for (see DragOffer in the Qt server).
struct DragParams {
	std::string message;            // the dragged BMessage, flattened
	std::vector<std::string> types; // what the data is offered as: "be:types", in order
	std::string clipName;           // "be:clip_name", "" without one
	// The drag image, B_RGBA32 (bytes blue, green, red, alpha), rows of imageWidth * 4 bytes;
	// empty without one. With imageAlpha it is drawn with its alpha (B_OP_ALPHA), else opaque.
	std::vector<uint8> image;
	int32 imageWidth = 0;
	int32 imageHeight = 0;
	bool imageAlpha = false;
	BPoint hotSpot;    // the image pixel under the pointer
	BMessenger source; // the handler that answers B_COPY_TARGET for the drag
	// The source's data as a raw bitmap stream ("image/x-be-bitmap"), taken when the drag began;
	// empty when the source gave none (then only the message itself is offered).
	std::string snapshot;
};

// A small picture by value, for menu items and desktop icons: `pixels` holds width x height words
// 0xAARRGGBB (straight alpha), row after row.
struct IconImage {
	int32 width = 0;
	int32 height = 0;
	std::vector<uint32> pixels;
	bool operator==(const IconImage& o) const;
};

// A menu and its items, by value. Ids are process-unique and stable for an item's life.
struct MenuState {
	int32 id = -1;
	std::string title;
	bool radio = false;
	bool dynamic = false; // wants kMsgMenuOpening before it opens
	struct Item {
		int32 id = -1;
		std::string label;
		uint32 command = 0; // the item's message code, 0 without one
		char shortcut = 0;
		uint32 modifiers = 0;
		char trigger = 0;
		bool enabled = true;
		bool marked = false;
		bool separator = false;
		std::shared_ptr<MenuState> submenu;    // NULL for a plain item
		std::shared_ptr<const IconImage> icon; // shown in front of the label; NULL for none
		bool operator==(const Item& o) const;
	};
	std::vector<Item> items;
	bool operator==(const MenuState& o) const;
};

enum WidgetKind {
	kWidgetMenuBar,
	kWidgetScrollBar,
	kWidgetButton,
	kWidgetRadioButton,
	kWidgetTextControl,
	kWidgetBox,
	// A view the kit draws into the window's buffer: nothing to show natively, it is presented to
	// assistive technology only (its role, name and description, its frame and the focus).
	kWidgetDrawn,
};

// One native widget of a window, by value.
struct WidgetState {
	int32 token = -1; // the view's handler token; events come back with it
	std::string name; // the view's name ("" without one), for finding it
	WidgetKind kind = kWidgetBox;
	BRect frame; // window coordinates
	bool visible = true;
	bool enabled = true;
	std::string label;
	std::string text; // text controls
	int32 value = 0;  // radio buttons
	float fvalue = 0, min = 0, max = 0, proportion = 0, smallStep = 1, bigStep = 10; // scroll bars
	orientation direction = B_VERTICAL;
	bool isDefault = false; // the default button
	border_style border = B_FANCY_BORDER;
	float divider = 0; // text controls: label width
	alignment labelAlign = B_ALIGN_LEFT, textAlign = B_ALIGN_LEFT;
	std::vector<MenuState> menus; // menu bars: the top-level menus
	// Assistive technology: the role, name and description the view was given (natives: no
	// role and an empty name keep the widget's own, its label) and whether it is the window's
	// focus view.
	accessible_role accessibleRole = B_ACCESSIBLE_NONE;
	std::string accessibleName;
	std::string accessibleDescription;
	bool focused = false;
	bool operator==(const WidgetState& o) const;
};

struct WindowParams {
	BRect frame; // content area in screen coordinates
	std::string title;
	window_look look = B_TITLED_WINDOW_LOOK;
	window_feel feel = B_NORMAL_WINDOW_FEEL;
	uint32 flags = 0;
	uint32 workspaces = B_CURRENT_WORKSPACE;
	BMessenger target; // the window: input goes there
};

// One window on the display. Called by the window's thread (or by the thread that holds the window
// lock before the window runs); never blocks on a looper.
class WindowPeer
{
public:
	virtual ~WindowPeer() = default;

	virtual void SetTitle(const char* title) = 0;
	virtual void SetFrame(BRect frame) = 0; // content area, screen coordinates
	virtual void SetLookFeelFlags(window_look look, window_feel feel, uint32 flags) = 0;
	virtual void SetSizeLimits(float minWidth, float maxWidth, float minHeight,
	                           float maxHeight) = 0;
	virtual void SetWorkspaces(uint32 workspaces) = 0;
	// Modal subsets: the window is modal to `owner` (token of that window's looper).
	virtual void AddToSubset(const BMessenger& owner) = 0;
	virtual void Show() = 0;
	virtual void Hide() = 0;
	virtual void Activate(bool active) = 0;
	// Full screen: the window manager's full-screen state; only `visible` (window coordinates,
	// the part of the window on the screen) is shown.
	virtual void SetFullScreen(bool fullScreen, BRect visible) = 0;
	// Copies the rectangles (device pixels, inclusive integer edges, inside the buffer) of the
	// window's B_RGB32 back buffer, made at `ratio` device pixels per unit, into the front buffer
	// and shows them.
	virtual void Present(const uint8* bits, int32 width, int32 height, int32 bytesPerRow,
	                     float ratio, const std::vector<BRect>& dirty) = 0;
	// Device pixels per unit where the window is shown now: the ratio of its screen (any thread;
	// 0 while the server does not know it yet). It changes when the window moves to another
	// screen or its screen's scale changes; kMsgDevicePixelRatio tells the window.
	virtual float DevicePixelRatio() = 0;
	// The native widgets, in view order; the server applies the differences.
	virtual void SetWidgets(const std::vector<WidgetState>& widgets) = 0;
	// The pointer now: window coordinates (at device precision) and buttons.
	virtual void GetMouse(BPoint* where, uint32* buttons) = 0;
	// Starts dragging `drag` from the window while a button is held (see DragParams); returns at
	// once. A drag asked for after the buttons went up does not start.
	virtual void StartDrag(const DragParams& drag) = 0;
	// The window is going away: no message is posted to it after this returns.
	virtual void Close() = 0;
};

struct AlertParams {
	std::string title;
	std::string text;
	std::vector<std::string> buttons;
	alert_type type = B_INFO_ALERT;
	BMessenger owner; // the window it is modal to (invalid: application modal)
};

enum PanelMode { kOpenPanel, kSavePanel };

struct PanelParams {
	PanelMode mode = kOpenPanel;
	bool allowMultiple = true;
	bool directoriesOnly = false;
	std::string directory; // where it starts (empty: the current folder)
	std::string saveName;  // the proposed name of a save panel
	std::string title;
	// Save panels: the MIME type saved ("": any), whose files the dialog lists besides every
	// file, and the extension a name typed without one gets ("": none).
	std::string saveType;
	std::string defaultSuffix;
};

// The outcome of a panel: confirmed with references (open) or a folder and a name (save), or not.
struct PanelResult {
	bool confirmed = false;
	std::vector<entry_ref> refs;
	std::string directory;
	std::string name;
};

// Printing. Sizes and positions are in points (1/72 inch), on the paper as it lies in the chosen
// orientation: (0, 0) is its top-left corner, x grows to the right and y down.
struct PrintSettings {
	std::string printer;    // the print queue ("": the system's default one)
	std::string outputFile; // a PDF file to print into instead of the queue ("": the queue)
	float paperWidth = 0;   // 0: not known yet (no dialog has been confirmed)
	float paperHeight = 0;
	bool landscape = false;
	float marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
	int32 resolution = 0; // of the device, dots per inch; 0: not known
	int32 copies = 1;
	bool collate = false;
	bool color = true;
	int32 firstPage = 0, lastPage = 0; // the range chosen in the print dialog; 0: every page
	bool operator==(const PrintSettings& o) const = default;
};

enum PrintDialogKind { kPageSetupDialog, kPrintDialog };

struct PrintDialogParams {
	PrintDialogKind kind = kPageSetupDialog;
	std::string jobName;
	bool hasSettings = false; // false: the dialog starts from the printer's defaults
	PrintSettings settings;
	BMessenger owner; // the window it is modal to (invalid: application modal)
};

struct PrintDialogResult {
	bool confirmed = false;
	PrintSettings settings; // as the user left them (only when confirmed)
};

// A part of a page as pixels: B_RGB32 rows whose width x height pixels cover exactly the
// rectangle of widthPoints x heightPoints points whose top-left corner is `where`.
struct PrintImage {
	std::vector<uint8> bits;
	int32 width = 0;
	int32 height = 0;
	int32 bytesPerRow = 0;
	BPoint where;
	float widthPoints = 0;
	float heightPoints = 0;
};

// One sheet: white paper with the images on it, in order.
struct PrintPage {
	std::vector<PrintImage> images;
};

struct PrintJobData {
	std::string name;
	PrintSettings settings;
	std::vector<PrintPage> pages; // at least one
};

} // namespace kit

// A server is also the application's main loop (Run takes over the main thread until Quit) and
// the clipboard's backend (ReadClipboard, WriteClipboard; it calls ClipboardChanged after every
// change, made by this process or by others); Install makes it both.
class DisplayServer : public kit::MainLoop, public kit::ClipboardBackend
{
public:
	~DisplayServer() override = default;

	// The main screen, in screen coordinates ((0, 0, w - 1, h - 1) for a w x h screen).
	virtual BRect ScreenFrame() = 0;
	// The keyboard modifiers held now.
	virtual uint32 Modifiers() = 0;

	virtual std::unique_ptr<kit::WindowPeer> CreateWindow(const kit::WindowParams& params) = 0;

	// Opens an alert and returns at once; `done` is called (on any thread, once) with the index
	// of the pressed button, or -1 when the alert could not be shown.
	virtual void ShowAlert(const kit::AlertParams& params, std::function<void(int32)> done) = 0;

	// Shows a file panel; `done` is called once with the outcome when it goes away. Returns an id
	// for HidePanel. A panel hidden by HidePanel calls `done` with confirmed = false.
	virtual int32 ShowPanel(const kit::PanelParams& params,
	                        std::function<void(const kit::PanelResult&)> done) = 0;
	virtual void HidePanel(int32 id) = 0;

	// A pop-up menu at a screen point; `target` receives kMsgPopUpDone with the menu's id and
	// the chosen item's id (or -1). Returns at once.
	virtual void ShowPopUp(const kit::MenuState& menu, BPoint screenWhere,
	                       const BMessenger& target) = 0;

	// The desktop's icon theme: the first of `names` (freedesktop icon names, "image-png") that
	// the theme has, drawn `size` x `size` pixels (a smaller picture is centred on transparent).
	// False when the theme has none of them. A looper that asks may wait a short while (bounded)
	// for the display's thread, where the theme lives. Without an icon theme (the default),
	// always false.
	virtual bool ThemeIcon(const std::vector<std::string>& names, int32 size,
	                       kit::IconImage* image);

	// Shows the page setup or the print dialog and returns at once; `done` is called once with
	// the outcome (not confirmed when no dialog can be shown).
	virtual void ShowPrintDialog(const kit::PrintDialogParams& params,
	                             std::function<void(const kit::PrintDialogResult&)> done) = 0;
	// Sends the pages to the printer (or the PDF file) the settings name and returns at once;
	// `done` is called once: B_OK when the job was handed to the print system, an error otherwise.
	virtual void Print(std::shared_ptr<const kit::PrintJobData> job,
	                   std::function<void(status_t)> done) = 0;

	// The installed server, or NULL. Set before Run; owned by the caller. Installing a server
	// installs it as the main loop and as the clipboard backend too (NULL uninstalls all three).
	static DisplayServer* Current();
	static void Install(DisplayServer* server);
};
