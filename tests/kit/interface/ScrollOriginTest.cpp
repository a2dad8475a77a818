// A view's scroll origin and its scroll bars: wherever a scroll is asked for (the view's own
// ScrollTo and ScrollBy, a bar's value) and whenever a bar's range changes, the origin stays
// within what the bars' ranges allow, and each bar's value is the origin in its direction; a
// direction without a bar is not limited.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ScrollBar.h"
#include "View.h"

namespace
{

struct Bars {
	std::unique_ptr<BView> view;
	std::unique_ptr<BScrollBar> h, v;
};

// A view with a horizontal bar over 0..150 and, when `vertical`, a vertical one over 0..150, as a
// window makes them before it knows its image.
Bars MakeBars(bool vertical)
{
	Bars bars;
	bars.view = std::make_unique<BView>(BRect(0, 0, 199, 149), "view", B_FOLLOW_ALL, B_WILL_DRAW);
	bars.h = std::make_unique<BScrollBar>(BRect(0, 150, 199, 164), "h", bars.view.get(), 0, 150,
	                                      B_HORIZONTAL);
	if (vertical)
		bars.v = std::make_unique<BScrollBar>(BRect(200, 0, 214, 149), "v", bars.view.get(), 0, 150,
		                                      B_VERTICAL);
	return bars;
}

struct Case {
	const char* name;
	bool vertical; // whether the view has a vertical bar too
	std::function<void(Bars&)> act;
	BPoint origin;
};

void PrintTo(const Case& c, std::ostream* os)
{
	*os << c.name;
}

class ScrollOriginTest : public testing::TestWithParam<Case>
{
};

} // namespace

TEST_P(ScrollOriginTest, StaysWithinTheRanges)
{
	const Case& c = GetParam();
	Bars bars = MakeBars(c.vertical);
	c.act(bars);
	EXPECT_EQ(bars.view->Bounds().LeftTop(), c.origin)
	    << "at (" << bars.view->Bounds().left << ", " << bars.view->Bounds().top << ")";
	EXPECT_EQ(bars.view->Bounds().Width(), 199) << "the size stays";
	EXPECT_EQ(bars.h->Value(), c.origin.x);
	if (bars.v != nullptr) {
		EXPECT_EQ(bars.v->Value(), c.origin.y);
	}
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollOriginTest,
    testing::Values(
        Case{"WithinTheRanges", true, [](Bars& b) { b.view->ScrollTo(17, 17); }, BPoint(17, 17)},
        Case{"PastTheEnds", true, [](Bars& b) { b.view->ScrollTo(400, 151); }, BPoint(150, 150)},
        Case{"BeforeTheStarts", true, [](Bars& b) { b.view->ScrollTo(-20, -0.5f); }, BPoint(0, 0)},
        Case{"ByPastTheEnd", true,
             [](Bars& b) {
	             b.view->ScrollTo(100, 100);
	             b.view->ScrollBy(100, -30);
             },
             BPoint(150, 70)},
        // A range without room for the scroll asked before (an image that fits its view).
        Case{"ARangeOfNothingBringsTheOriginBack", true,
             [](Bars& b) {
	             b.view->ScrollTo(17, 17);
	             b.h->SetRange(0, 0);
	             b.v->SetRange(0, 0);
             },
             BPoint(0, 0)},
        Case{"AShorterRangeKeepsItsEnd", true,
             [](Bars& b) {
	             b.view->ScrollTo(120, 90);
	             b.h->SetRange(0, 40);
             },
             BPoint(40, 90)},
        Case{"ARangeThatStartsLater", true,
             [](Bars& b) {
	             b.view->ScrollTo(5, 5);
	             b.v->SetRange(10, 20);
             },
             BPoint(5, 10)},
        Case{"ALongerRangeLeavesTheOrigin", true,
             [](Bars& b) {
	             b.view->ScrollTo(17, 17);
	             b.h->SetRange(0, 1000);
	             b.v->SetRange(0, 1000);
             },
             BPoint(17, 17)},
        // Set before any scroll: a later scroll is held to it at once.
        Case{"ARangeSetFirst", true,
             [](Bars& b) {
	             b.h->SetRange(0, 0);
	             b.view->ScrollTo(17, 17);
             },
             BPoint(0, 17)},
        Case{"TheBarsOwnValuePastItsEnd", true, [](Bars& b) { b.v->SetValue(999); },
             BPoint(0, 150)},
        Case{"NoVerticalBarNoVerticalLimit", false,
             [](Bars& b) {
	             b.h->SetRange(0, 0);
	             b.view->ScrollTo(30, 900);
             },
             BPoint(0, 900)}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });
