// BView: a rectangle of a window (or of a bitmap that accepts views) that draws itself and gets
// input. Views form a tree: each has at most one parent and owns its children.
//
// Geometry: Frame() is the view's rectangle in its parent's coordinates (the window's for a
// top-level view); Bounds() is the same size with its left-top at the scroll position. A point p
// of the view lies at Frame().LeftTop() + (p - Bounds().LeftTop()) in the parent. SetScale(s)
// multiplies drawing coordinates (and the scroll position) by s; input is not scaled.
//
// Drawing: every drawing call paints at once into the window's back buffer (or the bitmap's
// pixels), clipped to the visible part of the view (its frame inside every ancestor, children
// excluded unless B_DRAW_ON_CHILDREN), to the region given to ConstrainClippingRegion and, inside
// Draw, to the area being updated. Invalidate only records the area; Draw runs later on the
// window's thread, after the view colour has filled the area (B_TRANSPARENT_COLOR: never erased).
// The drawing state (colours, drawing and blending modes, pen size and location, font, scale and
// the clipping constraint) is one kit::GraphicsState, which the painter draws with; its rules
// (pen size 0 to 10000, scale above 0 up to 100000) are the view's. The state stack
// (PushState/PopState) keeps all of it.
//
// Accessibility: assistive technology (a screen reader) sees the window's native widgets as what
// they are, named by their labels, and every view the kit draws that has a role, a name or that
// drew text, with its role (SetAccessibleRole), its name (SetAccessibleName, else the text its
// last whole Draw drew, in order) and its description. A change reaches the display with the
// window's next update, as drawing does, and the display tells the assistive technology.
//
// All methods that touch the window need it locked (the window's own thread holds the lock while
// it handles a message).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Font.h"
#include "GraphicsDefs.h"
#include "GraphicsState.h"
#include "Handler.h"
#include "InterfaceDefs.h"
#include "Rect.h"
#include "Region.h"

class BBitmap;
class BMessage;
class BScrollBar;
class BWindow;

namespace kit
{
class Painter;
struct ViewAccess;
struct WidgetState;

// Where a view draws while it prints (BView::DrawForPrint).
struct PrintTarget {
	Painter* painter;
	BRect rect;        // the part of the view printed, view coordinates
	BPoint origin;     // the device pixel rect's left-top corner lands on
	float deviceScale; // device pixels per unit at the view's scale 1
};
} // namespace kit

class BView : public BHandler
{
public:
	BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	~BView() override;

	// Hooks.
	virtual void AttachedToWindow();
	virtual void AllAttached();
	virtual void DetachedFromWindow();
	virtual void AllDetached();
	virtual void Draw(BRect updateRect);
	virtual void DrawAfterChildren(BRect updateRect);
	virtual void MouseDown(BPoint where);
	virtual void MouseUp(BPoint where);
	virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
	virtual void KeyDown(const char* bytes, int32 numBytes);
	virtual void KeyUp(const char* bytes, int32 numBytes);
	virtual void Pulse();
	virtual void FrameMoved(BPoint newPosition);
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void WindowActivated(bool active);
	virtual void MakeFocus(bool focus = true);
	void MessageReceived(BMessage* message) override;

	// Hierarchy.
	void AddChild(BView* child, BView* before = nullptr);
	bool RemoveChild(BView* child);
	bool RemoveSelf();
	int32 CountChildren() const { return int32(fChildren.size()); }
	BView* ChildAt(int32 index) const;
	BView* Parent() const { return fParent; }
	BView* NextSibling() const;
	BView* PreviousSibling() const;
	BWindow* Window() const { return fWindow; }
	BView* FindView(const char* name) const;
	bool IsFocus() const;

	// Flags and resizing.
	virtual void SetFlags(uint32 flags);
	uint32 Flags() const { return fFlags; }
	virtual void SetResizingMode(uint32 mode);
	uint32 ResizingMode() const { return fResizingMode; }
	virtual void Show();
	virtual void Hide();
	bool IsHidden() const;

	// Geometry.
	BRect Frame() const { return fFrame; }
	BRect Bounds() const;
	void MoveTo(BPoint where);
	void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
	void MoveBy(float dx, float dy);
	void ResizeTo(float width, float height);
	void ResizeBy(float dx, float dy);
	virtual void GetPreferredSize(float* width, float* height);
	virtual void ResizeToPreferred();
	virtual void ScrollTo(BPoint where);
	void ScrollTo(float x, float y) { ScrollTo(BPoint(x, y)); }
	void ScrollBy(float dx, float dy);
	BScrollBar* ScrollBar(orientation direction) const;

	BPoint ConvertToParent(BPoint p) const;
	BPoint ConvertFromParent(BPoint p) const;
	BRect ConvertToParent(BRect r) const;
	BRect ConvertFromParent(BRect r) const;
	BPoint ConvertToWindow(BPoint p) const;
	BPoint ConvertFromWindow(BPoint p) const;
	BRect ConvertToWindow(BRect r) const;
	BRect ConvertFromWindow(BRect r) const;
	BPoint ConvertToScreen(BPoint p) const;
	BPoint ConvertFromScreen(BPoint p) const;
	BRect ConvertToScreen(BRect r) const;
	BRect ConvertFromScreen(BRect r) const;

	// Input.
	// The pointer in view coordinates and the buttons held now. With checkQueue, mouse messages
	// already queued for the window are taken into account (they are not removed).
	void GetMouse(BPoint* location, uint32* buttons, bool checkQueue = true);
	// B_POINTER_EVENTS: until the buttons are released, every mouse event goes to this view,
	// wherever the pointer is.
	status_t SetMouseEventMask(uint32 mask, uint32 options = 0);
	status_t SetEventMask(uint32 mask, uint32 options = 0);
	uint32 EventMask() const { return fEventMask; }

	// Drag and drop (ViewDrag.cpp). Starts dragging a copy of `message` while a button is held,
	// shown as `image` (the kit takes it over; NULL: no image) drawn in `dragMode` (B_OP_ALPHA:
	// with its alpha, otherwise opaque) with its pixel `offset` under the pointer. Receivers
	// answer (B_COPY_TARGET) to `replyTo`, this view when NULL. When the message offers data in
	// "be:types", the kit asks `replyTo` at once, on this thread, for that data as a raw bitmap
	// stream (a B_COPY_TARGET with "be:types" "image/x-be-bitmap", answered with B_MIME_DATA):
	// receivers in other programs are given it, encoded in the type they take, while the drop
	// happens. The buttons' release comes to the window as B_MOUSE_UP; the window under the
	// pointer gets the message as a drop (BMessage::WasDropped).
	void DragMessage(BMessage* message, BBitmap* image, drawing_mode dragMode, BPoint offset,
	                 BHandler* replyTo = nullptr);

	// Drawing state.
	virtual void SetViewColor(rgb_color color);
	void SetViewColor(uchar r, uchar g, uchar b, uchar a = 255)
	{
		SetViewColor(make_color(r, g, b, a));
	}
	rgb_color ViewColor() const { return fViewColor; }
	virtual void SetHighColor(rgb_color color);
	void SetHighColor(uchar r, uchar g, uchar b, uchar a = 255)
	{
		SetHighColor(make_color(r, g, b, a));
	}
	rgb_color HighColor() const;
	virtual void SetLowColor(rgb_color color);
	void SetLowColor(uchar r, uchar g, uchar b, uchar a = 255)
	{
		SetLowColor(make_color(r, g, b, a));
	}
	rgb_color LowColor() const;
	virtual void SetDrawingMode(drawing_mode mode);
	drawing_mode DrawingMode() const;
	void SetBlendingMode(source_alpha srcAlpha, alpha_function alphaFunc);
	void GetBlendingMode(source_alpha* srcAlpha, alpha_function* alphaFunc) const;
	virtual void SetPenSize(float size);
	float PenSize() const;
	void MovePenTo(BPoint where);
	void MovePenTo(float x, float y) { MovePenTo(BPoint(x, y)); }
	void MovePenBy(float dx, float dy);
	BPoint PenLocation() const;
	virtual void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
	void GetFont(BFont* font) const;
	void SetFontSize(float size);
	float StringWidth(const char* string) const;
	float StringWidth(const char* string, int32 length) const;
	void GetFontHeight(font_height* height) const;
	void SetScale(float scale);
	float Scale() const;
	void PushState();
	void PopState();
	// The clipping region, in view coordinates; NULL removes the constraint.
	void ConstrainClippingRegion(BRegion* region);
	void GetClippingRegion(BRegion* region) const;

	// Drawing.
	void StrokeLine(BPoint toPoint, ::pattern p = B_SOLID_HIGH);
	void StrokeLine(BPoint start, BPoint end, ::pattern p = B_SOLID_HIGH);
	void StrokeRect(BRect rect, ::pattern p = B_SOLID_HIGH);
	void FillRect(BRect rect, ::pattern p = B_SOLID_HIGH);
	void FillRegion(BRegion* region, ::pattern p = B_SOLID_HIGH);
	void DrawBitmap(const BBitmap* bitmap);
	void DrawBitmap(const BBitmap* bitmap, BPoint where);
	void DrawBitmap(const BBitmap* bitmap, BRect viewRect);
	void DrawBitmap(const BBitmap* bitmap, BRect bitmapRect, BRect viewRect);
	void DrawBitmapAsync(const BBitmap* bitmap, BRect bitmapRect, BRect viewRect);
	void DrawBitmapAsync(const BBitmap* bitmap, BRect viewRect);
	void DrawBitmapAsync(const BBitmap* bitmap, BPoint where);
	void DrawString(const char* string, const void* escapement = nullptr);
	void DrawString(const char* string, BPoint where, const void* escapement = nullptr);
	void DrawString(const char* string, int32 length, BPoint where);

	void Invalidate(BRect rect);
	void Invalidate(const BRegion* region);
	void Invalidate();
	// Makes everything drawn so far visible (for views of a window: draws what is invalid and
	// presents it; for views of a bitmap: the pixels are in the bitmap when it returns).
	void Sync() const;
	void Flush() const;
	// True while the view draws for a print job (set by the kit through kit::ViewAccess).
	bool IsPrinting() const { return fPrinting; }

	// Accessibility (ViewAccessibility.cpp).
	void SetAccessibleRole(accessible_role role);
	accessible_role AccessibleRole() const { return fAccessibleRole; }
	void SetAccessibleName(const char* name); // NULL or "": the view's own (label, drawn text)
	const char* AccessibleName() const { return fAccessibleName.c_str(); }
	void SetAccessibleDescription(const char* description);
	const char* AccessibleDescription() const { return fAccessibleDescription.c_str(); }

protected:
	// The visible part of the view in window coordinates (children not excluded).
	BRect VisibleFrameInWindow() const;

private:
	friend class BWindow;
	friend class BScrollBar;
	friend class BBitmap;
	friend struct kit::ViewAccess;
	BView(const BView&) = delete;
	BView& operator=(const BView&) = delete;

	// Native widgets (menu bars, scroll bars, controls, boxes) describe themselves to the display
	// server; they draw nothing into the back buffer.
	virtual bool IsNativeWidget() const { return false; }
	virtual void GetWidgetState(kit::WidgetState* state) const;
	// A user action on the native widget, from the display server (kMsgWidgetEvent).
	virtual void WidgetEvent(BMessage* message);

	void AttachTo(BWindow* window);
	void DetachFrom();
	void ParentResized(float dw, float dh);
	BPoint WindowOffset() const; // window coordinates of Bounds().LeftTop()
	// The region this view may paint now, in window coordinates.
	void ClippingInWindow(BRegion* region) const;
	// Sets up the window's painter for a drawing call; false when nothing can be drawn.
	bool BeginDrawing(class DrawingScope& scope);
	bool BeginPrintDrawing(class DrawingScope& scope);
	// Calls Draw(rect) with IsPrinting() true and every drawing call going to `painter`: rect's
	// left-top corner at device pixel `origin`, a view unit covering Scale() x deviceScale pixels,
	// nothing drawn outside rect.
	void DrawForPrint(kit::Painter* painter, BRect rect, BPoint origin, float deviceScale);
	// Records the window area a drawing call of `rect` (view coordinates) touched.
	void MarkDrawn(const class DrawingScope& scope, BRect rect, float penSize) const;
	// The first view named `name` among `views` and their descendants, each view before its
	// children (a window's FindView searches its top-level views with it).
	static BView* FindIn(const std::vector<BView*>& views, const char* name);
	BView* ViewAt(BPoint windowPoint);    // deepest visible non-native view at the point
	void DrawTree(const BRegion& update); // update in window coordinates
	void CollectWidgets(std::vector<kit::WidgetState>* widgets) const;
	// Whether a view the kit draws is presented to assistive technology, and what it is then.
	bool IsAccessible() const;
	void GetAccessibleState(kit::WidgetState* state) const;
	// The text a whole Draw draws is kept as the view's own accessible name (DrawString).
	void NoteDrawnText(const char* text, int32 length);
	void CollectPulse(std::vector<BView*>* views);

	BRect fFrame;
	BPoint fScrollOrigin;
	uint32 fResizingMode;
	uint32 fFlags;
	uint32 fEventMask = 0;
	int32 fHideLevel = 0;
	bool fPrinting = false;
	const kit::PrintTarget* fPrintTarget = nullptr; // while DrawForPrint runs
	rgb_color fViewColor = {255, 255, 255, 255};
	BView* fParent = nullptr;
	BWindow* fWindow = nullptr;
	std::vector<BView*> fChildren;
	kit::GraphicsState fState;
	std::vector<kit::GraphicsState> fStateStack;
	BScrollBar* fHorizontalBar = nullptr;
	BScrollBar* fVerticalBar = nullptr;
	bool fInDraw = false;
	const BRegion* fUpdateRegion = nullptr; // window coordinates, inside Draw
	accessible_role fAccessibleRole = B_ACCESSIBLE_NONE;
	std::string fAccessibleName;
	std::string fAccessibleDescription;
	std::string fDrawnText;          // what the last whole Draw drew, strings joined by spaces
	std::string* fDrawing = nullptr; // collects it while a whole Draw runs
};
