#include "WindowPlacement.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace kit::placement
{

namespace
{

// The program's other top-level windows that are shown as plain windows.
std::vector<const QWidget*> Others(const QWidget* window)
{
	std::vector<const QWidget*> others;
	for (const QWidget* other : QApplication::topLevelWidgets())
		if (other != window && other->isVisible() && other->windowType() == Qt::Window &&
		    !other->isFullScreen() && !other->isMinimized())
			others.push_back(other);
	return others;
}

} // namespace

QPoint Apart(QPoint wanted, const std::vector<QPoint>& taken, Decoration decoration,
             const QRect& screen)
{
	const int step = std::max(1, decoration.titleBar);
	const QPoint corner(screen.left() + decoration.leftBorder, screen.top() + decoration.titleBar);
	QPoint place = wanted;
	bool wrapped = false;
	for (size_t tries = 0; tries <= taken.size(); tries++) {
		if (std::find(taken.begin(), taken.end(), place) == taken.end())
			return place;
		place += QPoint(step, step);
		// The title bar would leave the screen (its text needs some width too): the top left.
		if (!wrapped &&
		    (place.y() > screen.bottom() - step || place.x() > screen.right() - 4 * step)) {
			place = corner;
			wrapped = true;
		}
	}
	return place;
}

std::vector<QPoint> OthersTaken(const QWidget* window)
{
	std::vector<QPoint> taken;
	for (const QWidget* other : Others(window))
		taken.push_back(other->geometry().topLeft());
	return taken;
}

Decoration Measured(const QWidget* window)
{
	for (const QWidget* other : Others(window)) {
		const QRect content = other->geometry();
		const QRect frame = other->frameGeometry();
		if (content.top() > frame.top())
			return {content.top() - frame.top(), std::max(0, content.left() - frame.left())};
	}
	// Not decorated yet (the window manager has not framed any): the style's idea of it.
	return {QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window), 0};
}

} // namespace kit::placement
