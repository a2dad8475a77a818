// WindowPlacement: where a new window opens so that it does not lie exactly over another window of
// the program, or of another launch of it (where the window system lets programs place windows,
// X11). A window asked to open
// with its content's top left at the same point as another's is moved down and right by the
// height of a title bar, again while it meets yet another, so the title bars of a stack of windows
// stay visible; once the title bar would leave the screen's bottom or right part, the next place is
// the screen's top left corner. A window that meets no other stays where it was asked to be.
#pragma once

#include <QPoint>
#include <QRect>
#include <vector>

class QWidget;

namespace kit::placement
{

// The decoration around a window's content: the title bar's height and the left border.
struct Decoration {
	int titleBar = 0;
	int leftBorder = 0;
};

// Where the content's top left goes: `wanted` unless one of `taken` (the other windows' content
// top lefts) is there; `screen` is the area windows may use. Steps at most once per taken place,
// so it always ends.
QPoint Apart(QPoint wanted, const std::vector<QPoint>& taken, Decoration decoration,
             const QRect& screen);

// For `window`, about to be shown for the first time: the content top lefts of the program's other
// shown top-level windows (not dialogs, not full screen) and, on X11, of the shown windows of
// other processes of the same desktop entry (WM_CLASS, as another launch of Pictra has); and the
// decoration measured on one of the program's own (else the style's title bar height and no
// border).
std::vector<QPoint> OthersTaken(const QWidget* window);
Decoration Measured(const QWidget* window);

} // namespace kit::placement
