/*
 * Shows the key and mouse lists in a fixed-size window, of which one exists at a time. Open either
 * messages the window that gOpen names or makes a new one, and Quit empties gOpen again. The
 * constructor turns the lists into lines, measures them to size the window, and hands lines and
 * measures to the view, which draws with those same values. Measuring and drawing must therefore
 * agree on fonts, margins and column gap.
 */
#include "KeyListWindow.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "AppDefs.h"
#include "Catalog.h"
#include "Font.h"
#include "InterfaceDefs.h"
#include "KeyList.h"
#include "Message.h"
#include "Messenger.h"
#include "View.h"

namespace
{

// Guards gOpen, which is used both by callers of Open and by the window as it quits.
std::mutex gLock;
BMessenger gOpen; // the window while it exists

constexpr uint32 kMsgToFront = 'kTop';
constexpr float kMargin = 12;
constexpr float kColumnGap = 24;

struct Line {
	std::string left, right;
	bool heading = false;
};

std::vector<Line> Lines()
{
	std::vector<Line> lines;
	lines.push_back({kit::Translate("Keys"), "", true});
	for (const KeyListEntry& entry : KeyListKeys(true))
		lines.push_back({entry.keys, entry.action});
	// An empty line still takes a full line's height, which sets the mouse section apart.
	lines.push_back({"", ""});
	lines.push_back({kit::Translate("Mouse"), "", true});
	for (const KeyListEntry& entry : KeyListMouse(true))
		lines.push_back({entry.keys, entry.action});
	return lines;
}

// The list, drawn in two columns; what it draws is what assistive technology reads.
class KeyListView : public BView
{
public:
	KeyListView(BRect frame, std::vector<Line> lines, float column, float lineHeight, float ascent)
	    : BView(frame, "key_list", B_FOLLOW_ALL, B_WILL_DRAW), fLines(std::move(lines)),
	      fColumn(column), fLineHeight(lineHeight), fAscent(ascent)
	{
		SetViewColor(255, 255, 255);
		SetAccessibleRole(B_ACCESSIBLE_LABEL);
	}

	void Draw(BRect) override
	{
		// DrawString places text by its baseline, so the first line starts one ascent below the
		// margin.
		float y = kMargin + fAscent;
		for (const Line& line : fLines) {
			SetFont(line.heading ? be_bold_font : be_plain_font);
			SetHighColor(0, 0, 0);
			DrawString(line.left.c_str(), BPoint(kMargin, y));
			if (!line.right.empty())
				DrawString(line.right.c_str(), BPoint(kMargin + fColumn + kColumnGap, y));
			y += fLineHeight;
		}
	}

	void KeyDown(const char* bytes, int32 numBytes) override
	{
		if (numBytes == 1 && bytes[0] == B_ESCAPE)
			Window()->PostMessage(B_QUIT_REQUESTED);
		else
			BView::KeyDown(bytes, numBytes);
	}

private:
	std::vector<Line> fLines;
	float fColumn, fLineHeight, fAscent;
};

} // namespace

const char* KeyListWindow::Title()
{
	return kit::Translate("Keys and Mouse");
}

KeyListWindow::KeyListWindow(BPoint where)
    : BWindow(BRect(where.x, where.y, where.x + 100, where.y + 100), Title(), B_TITLED_WINDOW,
              B_NOT_RESIZABLE | B_NOT_ZOOMABLE)
{
	std::vector<Line> lines = Lines();
	font_height height;
	be_bold_font->GetHeight(&height);
	// Every line gets the bold font's height, plain ones too, so the rows are evenly spaced and
	// the total is a plain product.
	const float lineHeight = std::ceil(height.ascent + height.descent + height.leading) + 2;
	float column = 0, rest = 0;
	for (const Line& line : lines) {
		const BFont* font = line.heading ? be_bold_font : be_plain_font;
		column = std::max(column, font->StringWidth(line.left.c_str()));
		// Measuring the right column in the plain font is enough, since headings leave it empty.
		rest = std::max(rest, be_plain_font->StringWidth(line.right.c_str()));
	}
	const float width = std::ceil(kMargin * 2 + column + kColumnGap + rest);
	// With 30 lines of 16 units this gives 12 * 2 + 16 * 30 = 504. The count has to be read before
	// the lines are moved into the view below.
	const float tall = std::ceil(kMargin * 2 + lineHeight * float(lines.size()));
	ResizeTo(width, tall);
	auto* view =
	    new KeyListView(Bounds(), std::move(lines), column, lineHeight, std::ceil(height.ascent));
	AddChild(view);
	view->MakeFocus(true);
}

void KeyListWindow::Open(BPoint where)
{
	// Held from the check until the new window is stored, so two calls at once cannot both make
	// one.
	std::lock_guard<std::mutex> locked(gLock);
	if (gOpen.IsValid()) {
		// Sent as a message so that Activate runs in the window's own thread, not the caller's.
		gOpen.SendMessage(kMsgToFront);
		return;
	}
	auto* window = new KeyListWindow(where);
	gOpen = BMessenger(window);
	window->Show();
}

void KeyListWindow::MessageReceived(BMessage* message)
{
	if (message->what == kMsgToFront)
		Activate();
	else
		BWindow::MessageReceived(message);
}

void KeyListWindow::Quit()
{
	{
		// The inner block releases the lock before BWindow::Quit ends the window. Emptying gOpen
		// first lets an Open that comes meanwhile make a new window instead of messaging one that
		// is closing.
		std::lock_guard<std::mutex> locked(gLock);
		gOpen = BMessenger();
	}
	BWindow::Quit();
}
