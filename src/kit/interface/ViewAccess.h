// kit::ViewAccess: the parts of BView that the kit's print job uses and the program must not
// call: drawing a view for the printer, with IsPrinting() true while it draws, or only marking
// it as drawing for the printer.
#pragma once

#include "View.h"

namespace kit
{

struct ViewAccess {
	// BView::DrawForPrint (View.h): the view's Draw(rect) into `painter` at `origin`, scaled.
	static void DrawForPrint(BView* view, Painter* painter, BRect rect, BPoint origin,
	                         float deviceScale)
	{
		view->DrawForPrint(painter, rect, origin, deviceScale);
	}
	static void SetPrinting(BView* view, bool printing) { view->fPrinting = printing; }
};

} // namespace kit
