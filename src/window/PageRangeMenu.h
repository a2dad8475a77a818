// PageRangeMenu: the "Go To Page" submenu's pages for a document of any page count. A menu lists
// at most kMaxEntries entries: up to that many pages, one item per page, each sending 'mGTP' with
// its "page" (pages 1 to 9 with the shortcuts Command+1 to Command+9, page 10 with Command+0);
// past that, ranges of pages ("101–200"), each a PageRangeMenu of its own that lists its entries
// (pages, or ranges again) only when it is about to open. A document of 200,000 pages so costs
// the display a few hundred entries, never one per page.
//
// Invariants: a filled range stays filled and holds at most kMaxEntries entries; the ranges of a
// menu cover its pages in order without overlap; the first range at every level is filled when
// the menu is built, so the first ten pages keep their shortcuts. The item of the shown page is
// marked in every filled range (and no other); the menu lives in the window of `view`.
#pragma once

#include "Menu.h"

class PictraView;

class PageRangeMenu : public BMenu
{
public:
	static constexpr int32 kMaxEntries = 100;

	// Empties `menu` and fills it for a document of `count` pages, the page shown marked.
	static void Build(BMenu* menu, int32 count, const PictraView* view);
	// Marks the item of `page`, and unmarks the others, in `menu` and every range under it that
	// was filled.
	static void MarkPage(BMenu* menu, int32 page);

	PageRangeMenu(int32 first, int32 last, const PictraView* view);

protected:
	// Fills the range on B_INITIAL_ADD, once; always false (nothing more to add).
	bool AddDynamicItem(add_state state) override;

private:
	// The entries of pages first..last into `menu`: the pages, or ranges of them.
	static void AddEntries(BMenu* menu, int32 first, int32 last, const PictraView* view);
	void Fill();

	int32 fFirst;
	int32 fLast;
	bool fFilled;
	const PictraView* fView;
};
