// Drawing: the surround, the frame, the image (scaled by the platform, or the background
// scaler's finished result for the current size), the caption and the selection; the scaler's
// hand-off.
#include <cmath>

#include "Bitmap.h"
#include "Font.h"
#include "Messenger.h"
#include "PictraMessages.h"
#include "PictraView.h"
#include "Region.h"
#include "Scaler.h"
#include "Window.h"

void PictraView::Draw(BRect)
{
	const BBitmap* bitmap = fDocument.Bitmap();
	if (bitmap == nullptr) {
		// A window waiting for its first image shows the surround meanwhile.
		if (fDocument.IsOpening() && !IsPrinting())
			FillRect(Bounds(), B_SOLID_LOW);
		return;
	}
	if (IsPrinting()) {
		// Printing asked for the whole image first.
		DrawBitmap(bitmap);
		return;
	}
	const BRect r = AlignBitmap();
	Setup(r);
	const BRect frame = r.InsetByCopy(-1, -1);
	DrawBorder(frame);
	StrokeRect(frame, B_SOLID_HIGH);
	DrawImage(r);
	if (fShowCaption)
		DrawCaption();
	if (fSelection.Has()) {
		// The floating selection over the image (only its part inside it), then the outline.
		if (const BBitmap* floating = fSelection.Floating(); floating != nullptr) {
			BRect src(0, 0, -1, -1), dst(0, 0, -1, -1);
			GetSelMergeRects(src, dst);
			DrawBitmap(floating, src, ImageToView(dst));
		}
		DrawSelectionBox();
	}
}

void PictraView::DrawBorder(BRect f)
{
	// The scroll position never goes below 0, so starting at 0 covers the visible area.
	const BRect v = Bounds();
	FillRect(BRect(0, 0, v.right, f.top - 1), B_SOLID_LOW);
	FillRect(BRect(0, f.top, f.left - 1, f.bottom), B_SOLID_LOW);
	FillRect(BRect(f.right + 1, f.top, v.right, f.bottom), B_SOLID_LOW);
	FillRect(BRect(0, f.bottom + 1, v.right, v.bottom), B_SOLID_LOW);
}

void PictraView::DrawImage(BRect r)
{
	// An image still being decoded (or whose decode stopped short) shows its final rows, over
	// its reduced decode or the surround's colour.
	const BBitmap* bitmap = fDocument.Bitmap();
	const int32 rows = fDocument.DecodedRows();
	if (rows < bitmap->Height()) {
		const float scaleX = (r.Width() + 1) / float(bitmap->Width());
		const float scaleY = (r.Height() + 1) / float(bitmap->Height());
		const BBitmap* preview = fDocument.Preview();
		if (preview == nullptr || fDocument.PreviewArea() != bitmap->Bounds())
			FillRect(r, B_SOLID_LOW);
		if (preview != nullptr) {
			const BRect a = fDocument.PreviewArea();
			DrawBitmap(preview, preview->Bounds(),
			           BRect(r.left + std::round(a.left * scaleX),
			                 r.top + std::round(a.top * scaleY),
			                 r.left + std::round((a.right + 1) * scaleX) - 1,
			                 r.top + std::round((a.bottom + 1) * scaleY) - 1));
		}
		if (rows > 0) {
			DrawBitmap(bitmap, BRect(0, 0, float(bitmap->Width() - 1), float(rows - 1)),
			           BRect(r.left, r.top, r.right, r.top + std::round(float(rows) * scaleY) - 1));
		}
		return;
	}
	if ((fScaleBilinear || fDither) && fScaler != nullptr) {
		if (!fScaler->Matches(r, fDither))
			DeleteScaler();
		if (fScaler != nullptr && !fScaler->IsRunning()) {
			if (BBitmap* scaled = fScaler->GetBitmap(); scaled != nullptr) {
				DrawBitmap(scaled, r.LeftTop());
				return;
			}
		}
	}
	// Until a scaled result is ready the platform scales the image while drawing.
	DrawBitmap(bitmap, bitmap->Bounds(), r);
}

Scaler* PictraView::GetScaler(BRect r)
{
	if (fScaler != nullptr && fScaler->Matches(r, fDither))
		return fScaler;
	if (fScaler != nullptr) {
		fScaler->Stop();
		delete fScaler;
		fScaler = nullptr;
	}
	fScalingCountDown = 3;
	// Only a whole image is scaled (the pulse starts no scaler while it decodes).
	BBitmap* whole = fDocument.WholeBitmap();
	if (whole == nullptr)
		return nullptr;
	fScaler = new Scaler(whole, r, BMessenger(this, Window()), kMsgScalerDone, fDither);
	fScaler->Start(true);
	return fScaler;
}

void PictraView::LayoutCaption(BFont* font, BPoint* origin, BRect* box)
{
	const BRect v = Bounds();
	const char* text = fDocument.Caption().String();
	*font = *be_plain_font;
	const float w = font->StringWidth(text) + 1;
	font_height height;
	font->GetHeight(&height);
	// Centred in the visible area, the baseline 5 units plus the descent above its bottom.
	*origin = BPoint((v.left + v.right - w) * 0.5f, v.bottom - height.descent - 5);
	*box = BRect(0, 0, w + 1, height.ascent + height.descent + 2);
	box->OffsetTo(*origin);
	box->OffsetBy(-1, -1 - height.ascent);
}

void PictraView::DrawCaption()
{
	BFont font;
	BPoint origin;
	BRect box(0, 0, -1, -1);
	LayoutCaption(&font, &origin, &box);
	const char* text = fDocument.Caption().String();

	PushState();
	SetDrawingMode(B_OP_ALPHA);
	SetHighColor(0, 0, 255, 128);
	FillRect(box, B_SOLID_HIGH);
	SetDrawingMode(B_OP_OVER);
	SetFont(&font, B_FONT_ALL);
	SetLowColor(B_TRANSPARENT_COLOR);
	SetHighColor(0, 0, 0, 255);
	SetPenSize(1.0f);
	DrawString(text, origin + BPoint(1, 1));
	SetHighColor(255, 255, 0, 255);
	DrawString(text, origin);
	PopState();
}

void PictraView::UpdateCaption()
{
	BFont font;
	BPoint origin;
	BRect box(0, 0, -1, -1);
	LayoutCaption(&font, &origin, &box);
	BRegion region(box);
	PushState();
	ConstrainClippingRegion(&region);
	// Repaints image, frame and caption inside the box at once, not through Invalidate.
	Draw(box);
	PopState();
}

void PictraView::SetShowCaption(bool show)
{
	if (show == fShowCaption)
		return;
	fShowCaption = show;
	UpdateCaption();
}

void PictraView::SetScaleBilinear(bool enable)
{
	if (enable == fScaleBilinear)
		return;
	SettingsSetBool(preferences::kScaleBilinear, enable);
	fScaleBilinear = enable;
	Invalidate();
}

void PictraView::SetDither(bool enable)
{
	if (enable == fDither)
		return;
	SettingsSetBool(preferences::kDither, enable);
	fDither = enable;
	Invalidate();
}
