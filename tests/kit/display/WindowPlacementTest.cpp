// Where a new window opens among the others: where it was asked to be unless another window's
// content starts exactly there, then down and right by a title bar's height as often as it meets
// one, to the screen's top left once its title bar would leave the screen, and never for ever.
#include <gtest/gtest.h>

#include <vector>

#include "WindowPlacement.h"

using kit::placement::Apart;
using kit::placement::Decoration;

TEST(WindowPlacement, ANewWindowStepsAwayFromTheOnesItWouldCover)
{
	const QRect screen(0, 0, 1024, 768);
	const Decoration decoration{20, 1};
	const struct {
		const char* name;
		QPoint wanted;
		std::vector<QPoint> taken;
		QPoint expected;
	} cases[] = {
	    {"the first window stays", {5, 24}, {}, {5, 24}},
	    {"a window elsewhere is no obstacle", {5, 24}, {{6, 24}, {300, 200}}, {5, 24}},
	    {"over another: one step", {5, 24}, {{5, 24}}, {25, 44}},
	    {"a stack: past every step taken", {5, 24}, {{5, 24}, {25, 44}, {45, 64}}, {65, 84}},
	    {"the same place twice counts once", {5, 24}, {{5, 24}, {5, 24}}, {25, 44}},
	    // The next step would put the title bar below the screen: the top left, past the frame.
	    {"wraps at the bottom", {5, 730}, {{5, 730}}, {1, 20}},
	    {"wraps at the right", {950, 24}, {{950, 24}}, {1, 20}},
	    {"steps on from the top left", {5, 730}, {{5, 730}, {1, 20}}, {21, 40}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(Apart(c.wanted, c.taken, decoration, screen), c.expected);
	}
}

TEST(WindowPlacement, ThePlacesTakenEverywhereEndTheSearch)
{
	// Every step taken, the top left too: the search ends after one step per window (it would
	// go round the screen for ever otherwise).
	const QRect screen(0, 0, 200, 200);
	const Decoration decoration{10, 0};
	std::vector<QPoint> taken{{0, 10}};
	for (int i = 0; i < 40; i++)
		taken.emplace_back(i * 10, i * 10);
	const QPoint place = Apart({0, 0}, taken, decoration, screen);
	EXPECT_LE(place.manhattanLength(), 2 * 10 * int(taken.size() + 1));
	// Nothing measured yet: a window still moves off another.
	EXPECT_EQ(Apart({5, 5}, {{5, 5}}, {0, 0}, QRect(0, 0, 800, 600)), QPoint(6, 6));
}
