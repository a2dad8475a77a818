// The print settings as a BMessage, and the page geometry they describe. The message is what
// BPrintJob::Settings() hands out: plain fields only, so it can be flattened, kept and given back
// later, perhaps by another version or from a damaged file.
//
// Fields (what = kMsgPrintSettings): "printer", "file" (string); "paper_width", "paper_height",
// "margin_left", "margin_top", "margin_right", "margin_bottom" (float, points); "landscape",
// "collate", "color" (bool); "xres", "copies", "first_page", "last_page" (int32); and, for readers
// only, "paper_rect" and "printable_rect" (BRect, as BPrintJob reports them).
//
// Reading never fails: a missing field, one of another type or a value out of range keeps the
// default (Sanitized), so whatever comes back is a usable, if unknown, page.
#pragma once

#include "DisplayServer.h"
#include "Rect.h"

class BMessage;

namespace kit
{

enum : uint32 { kMsgPrintSettings = '_PST' };

// Writes every field into `message` (its code and earlier fields are replaced).
void WritePrintSettings(const PrintSettings& settings, BMessage* message);
PrintSettings ReadPrintSettings(const BMessage& message);

// Values out of range replaced by their defaults: a paper size outside (0, 14400] points (both
// then unknown), margins that are negative or leave no point to print on (all then 0), copies
// outside 1 to 9999 (1), a resolution outside 0 to 9600 (0), a page range that is negative or
// runs backwards (every page). Not-a-number counts as out of range.
PrintSettings Sanitized(PrintSettings settings);

// (0, 0, W - 1, H - 1) for the paper rounded to whole points; invalid while the paper is unknown.
BRect PaperRect(const PrintSettings& settings);
// The whole points inside the margins, in paper coordinates; invalid while the paper is unknown.
BRect PrintableRect(const PrintSettings& settings);

} // namespace kit
