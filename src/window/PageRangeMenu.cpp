/*
 * Fills a menu with page items, or with nested page ranges when there are too many pages for one
 * level. Build empties the menu, adds the top level and opens up the first range of each level;
 * other ranges call AddEntries through Fill when the menu asks for their items. The shown page is
 * marked from the view as items are made, and MarkPage later moves the mark among those that
 * exist.
 */
#include "PageRangeMenu.h"

#include <algorithm>

#include "MenuItem.h"
#include "Message.h"
#include "PictraMessages.h"
#include "PictraView.h"
#include "String.h"

namespace
{

// "101–200" (an en dash).
BString RangeLabel(int32 first, int32 last)
{
	BString label;
	label << first << "\xE2\x80\x93" << last;
	return label;
}

} // namespace

PageRangeMenu::PageRangeMenu(int32 first, int32 last, const PictraView* view)
    : BMenu(RangeLabel(first, last).String()), fFirst(first), fLast(last), fFilled(false),
      fView(view)
{
}

void PageRangeMenu::Build(BMenu* menu, int32 count, const PictraView* view)
{
	// The cast selects removal by index, as a bare 0 could also mean a null item pointer. A
	// removed item belongs to the caller, hence the delete.
	while (BMenuItem* item = menu->RemoveItem(int32(0)))
		delete item;
	AddEntries(menu, 1, count, view);
	// The first range at every level now, for the shortcuts of the first pages.
	BMenu* first = menu;
	while (first->CountItems() > 0) {
		auto* range = dynamic_cast<PageRangeMenu*>(first->ItemAt(0)->Submenu());
		if (range == nullptr)
			break;
		range->Fill();
		first = range;
	}
}

void PageRangeMenu::AddEntries(BMenu* menu, int32 first, int32 last, const PictraView* view)
{
	const int64 count = int64(last) - first + 1;
	// Without a view this is 0, which matches no page because pages count from 1.
	const int32 shown = view != nullptr ? view->CurrentPage() : 0;
	if (count <= kMaxEntries) {
		menu->SetRadioMode(true);
		for (int32 page = first; page <= last; page++) {
			BString label;
			label << page;
			auto* message = new BMessage(kMsgGoToPage);
			message->AddInt32("page", page);
			// Command+1 to Command+9 for the first nine pages, Command+0 for the tenth.
			char shortcut = 0;
			if (page <= 9)
				shortcut = char('0' + page);
			else if (page == 10)
				shortcut = '0';
			auto* item = new BMenuItem(label.String(), message, shortcut, 0);
			if (page == shown)
				item->SetMarked(true);
			menu->AddItem(item);
		}
		return;
	}
	// The smallest power of kMaxEntries that needs no more than kMaxEntries ranges.
	int64 step = kMaxEntries;
	// For 200,000 pages, a step of 100 would need 2,000 ranges, so it grows to 10,000 and gives
	// 20. Each of those splits into 100 ranges of 100 pages when filled.
	while ((count + step - 1) / step > kMaxEntries)
		step *= kMaxEntries;
	// The 64-bit start can step past the last page without overflowing, and the final range is cut
	// off at that page.
	for (int64 start = first; start <= last; start += step)
		menu->AddItem(
		    new PageRangeMenu(int32(start), int32(std::min<int64>(start + step - 1, last)), view));
}

void PageRangeMenu::MarkPage(BMenu* menu, int32 page)
{
	for (int32 i = 0; i < menu->CountItems(); i++) {
		BMenuItem* item = menu->ItemAt(i);
		// A range not yet filled has no items, so the recursion changes nothing there; it takes
		// its mark from the view once filled.
		if (BMenu* submenu = item->Submenu()) {
			MarkPage(submenu, page);
			continue;
		}
		int32 itemPage = 0;
		if (item->Message() == nullptr || item->Message()->FindInt32("page", &itemPage) != B_OK)
			continue;
		if (item->IsMarked() != (itemPage == page))
			item->SetMarked(itemPage == page);
	}
}

bool PageRangeMenu::AddDynamicItem(add_state state)
{
	if (state == B_INITIAL_ADD)
		Fill();
	return false;
}

void PageRangeMenu::Fill()
{
	if (fFilled)
		return;
	fFilled = true;
	AddEntries(this, fFirst, fLast, fView);
}
