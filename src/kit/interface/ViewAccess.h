// kit::ViewAccess: the parts of BView that the kit's print job uses and the program must not
// call: marking a view as drawing for the printer, which IsPrinting() then reports.
#pragma once

#include "View.h"

namespace kit
{

struct ViewAccess {
	static void SetPrinting(BView* view, bool printing) { view->fPrinting = printing; }
};

} // namespace kit
