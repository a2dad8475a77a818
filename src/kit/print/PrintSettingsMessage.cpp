/*
 * Turns print settings into a message and back, and derives the page rectangles from them. Reading
 * starts from default settings, lets each field that is found replace its default, and passes the
 * result through Sanitized(), so stored values get the same range checks as a dialog's. The two
 * rectangles are written for other readers but not read back; they are worked out from paper size
 * and margins each time. A paper size of 0 stands for an unknown paper throughout.
 */
#include "PrintSettingsMessage.h"

#include <cmath>

#include "Message.h"

namespace kit
{

namespace
{

constexpr float kMaxPaper = 14400; // 200 inches
constexpr int32 kMaxCopies = 9999;
constexpr int32 kMaxDeviceResolution = 9600;

bool InRange(float value, float low, float high)
{
	// Both bounds are included. The finite test turns away infinities as well as not-a-number.
	return std::isfinite(value) && value >= low && value <= high;
}

// Each replaces *value only when the field is there with its type.
void Take(const BMessage& message, const char* name, float* value)
{
	float found;
	if (message.FindFloat(name, &found) == B_OK)
		*value = found;
}

void Take(const BMessage& message, const char* name, int32* value)
{
	int32 found;
	if (message.FindInt32(name, &found) == B_OK)
		*value = found;
}

void Take(const BMessage& message, const char* name, bool* value)
{
	bool found;
	if (message.FindBool(name, &found) == B_OK)
		*value = found;
}

} // namespace

void WritePrintSettings(const PrintSettings& s, BMessage* message)
{
	// Adding to a BMessage appends to a field that already exists, and a plain find returns the
	// first value, so a reused message would otherwise still read as its old settings.
	message->MakeEmpty();
	message->what = kMsgPrintSettings;
	message->AddString("printer", s.printer);
	message->AddString("file", s.outputFile);
	message->AddFloat("paper_width", s.paperWidth);
	message->AddFloat("paper_height", s.paperHeight);
	message->AddBool("landscape", s.landscape);
	message->AddFloat("margin_left", s.marginLeft);
	message->AddFloat("margin_top", s.marginTop);
	message->AddFloat("margin_right", s.marginRight);
	message->AddFloat("margin_bottom", s.marginBottom);
	message->AddInt32("xres", s.resolution);
	message->AddInt32("copies", s.copies);
	message->AddBool("collate", s.collate);
	message->AddBool("color", s.color);
	message->AddInt32("first_page", s.firstPage);
	message->AddInt32("last_page", s.lastPage);
	message->AddRect("paper_rect", PaperRect(s));
	message->AddRect("printable_rect", PrintableRect(s));
}

PrintSettings ReadPrintSettings(const BMessage& m)
{
	PrintSettings s;
	const char* text = nullptr;
	if (m.FindString("printer", &text) == B_OK && text != nullptr)
		s.printer = text;
	if (m.FindString("file", &text) == B_OK && text != nullptr)
		s.outputFile = text;
	Take(m, "paper_width", &s.paperWidth);
	Take(m, "paper_height", &s.paperHeight);
	Take(m, "landscape", &s.landscape);
	Take(m, "margin_left", &s.marginLeft);
	Take(m, "margin_top", &s.marginTop);
	Take(m, "margin_right", &s.marginRight);
	Take(m, "margin_bottom", &s.marginBottom);
	Take(m, "xres", &s.resolution);
	Take(m, "copies", &s.copies);
	Take(m, "collate", &s.collate);
	Take(m, "color", &s.color);
	Take(m, "first_page", &s.firstPage);
	Take(m, "last_page", &s.lastPage);
	return Sanitized(s);
}

PrintSettings Sanitized(PrintSettings s)
{
	const PrintSettings defaults;
	// InRange() lets 0 through, so the extra tests exclude it. One bad side clears both, since
	// half a size describes no sheet.
	if (!InRange(s.paperWidth, 0, kMaxPaper) || !InRange(s.paperHeight, 0, kMaxPaper) ||
	    s.paperWidth <= 0 || s.paperHeight <= 0) {
		s.paperWidth = s.paperHeight = 0;
	}
	// Uses the paper size as cleaned above, so this check must come second. On a 612 point wide
	// sheet, margins of 300 and 312 leave nothing and all four are reset. With an unknown paper,
	// only each margin's own range counts.
	bool marginsFit = InRange(s.marginLeft, 0, kMaxPaper) && InRange(s.marginTop, 0, kMaxPaper) &&
	                  InRange(s.marginRight, 0, kMaxPaper) &&
	                  InRange(s.marginBottom, 0, kMaxPaper) &&
	                  (s.paperWidth == 0 || (s.paperWidth - s.marginLeft - s.marginRight >= 1 &&
	                                         s.paperHeight - s.marginTop - s.marginBottom >= 1));
	if (!marginsFit)
		s.marginLeft = s.marginTop = s.marginRight = s.marginBottom = 0;
	if (s.copies < 1 || s.copies > kMaxCopies)
		s.copies = defaults.copies;
	if (s.resolution < 0 || s.resolution > kMaxDeviceResolution)
		s.resolution = defaults.resolution;
	// A last page of 0 is an open end, so 5 to 0 is kept as page 5 onwards, while 5 to 3 runs
	// backwards and resets both.
	if (s.firstPage < 0 || s.lastPage < 0 || (s.lastPage != 0 && s.lastPage < s.firstPage))
		s.firstPage = s.lastPage = 0;
	return s;
}

BRect PaperRect(const PrintSettings& s)
{
	if (s.paperWidth <= 0 || s.paperHeight <= 0)
		return BRect();
	// A sheet of 595.28 x 841.89 points gives (0, 0, 594, 841). A side under half a point rounds
	// to 0 and ends at -1, an invalid rectangle.
	return BRect(0, 0, std::round(s.paperWidth) - 1, std::round(s.paperHeight) - 1);
}

BRect PrintableRect(const PrintSettings& s)
{
	if (s.paperWidth <= 0 || s.paperHeight <= 0)
		return BRect();
	// Rounds inwards on each side, so no point lies in a margin: a width of 595.28 with margins of
	// 18.5 gives left 19 and right floor(576.78) - 1 = 575.
	float left = std::ceil(s.marginLeft), top = std::ceil(s.marginTop);
	float right = std::floor(s.paperWidth - s.marginRight) - 1;
	float bottom = std::floor(s.paperHeight - s.marginBottom) - 1;
	// Still possible after Sanitized(): a width of 10 with margins of 4.5 leaves one point, but
	// rounding gives left 5 and right 4.
	if (right < left || bottom < top)
		return BRect();
	return BRect(left, top, right, bottom);
}

} // namespace kit
