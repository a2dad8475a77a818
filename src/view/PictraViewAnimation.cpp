// Animations: a file whose pages are the frames of an animation plays in the view once it is
// shown whole. The player (AnimationPlayer.h) decodes each frame on its own thread and tells the
// view when it is due; the view swaps it for the frame shown (ImageDocument::ShowFrame), so the
// undo record, the selection and the file stay, and the caption and the status name the frame as
// the page. Page commands and commands on the pixels stop it; a hidden or minimised window holds
// it; a slide show gives a short animation one whole play.
#include <algorithm>
#include <cstring>

#include "Bitmap.h"
#include "Message.h"
#include "Messenger.h"
#include "PictraView.h"
#include "Window.h"

namespace
{

// The pixels in which `a` and `b` (of one size and colour space) differ, as a rectangle of image
// pixels; an invalid one when they are alike, the whole image when they cannot be compared.
BRect ChangedPixels(const BBitmap& a, const BBitmap& b)
{
	const bool words = a.ColorSpace() == B_RGB32 || a.ColorSpace() == B_RGBA32;
	if (a.Bounds() != b.Bounds() || a.ColorSpace() != b.ColorSpace() ||
	    a.BytesPerRow() != b.BytesPerRow() || !words)
		return b.Bounds();
	const int32 width = b.Width(), height = b.Height();
	const size_t row = size_t(b.BytesPerRow());
	const auto* pa = static_cast<const uint8*>(a.Bits());
	const auto* pb = static_cast<const uint8*>(b.Bits());
	int32 top = 0, bottom = height - 1;
	while (top < height &&
	       std::memcmp(pa + size_t(top) * row, pb + size_t(top) * row, size_t(width) * 4) == 0)
		top++;
	if (top == height)
		return BRect(0, 0, -1, -1);
	while (bottom > top && std::memcmp(pa + size_t(bottom) * row, pb + size_t(bottom) * row,
	                                   size_t(width) * 4) == 0)
		bottom--;
	int32 left = width, right = -1;
	for (int32 y = top; y <= bottom; y++) {
		const auto* ra = reinterpret_cast<const uint32*>(pa + size_t(y) * row);
		const auto* rb = reinterpret_cast<const uint32*>(pb + size_t(y) * row);
		int32 x = 0;
		while (x < left && ra[x] == rb[x])
			x++;
		left = std::min(left, x);
		x = width - 1;
		while (x > right && ra[x] == rb[x])
			x--;
		right = std::max(right, x);
	}
	return BRect(float(left), float(top), float(right), float(bottom));
}

} // namespace

void PictraView::UpdateAnimation()
{
	const AnimationTiming& timing = fDocument.Timing();
	const bool animation = fPlayAnimations && fDocument.HasImage() && !fDocument.IsDecoding() &&
	                       timing.FrameCount() > 1 && Window() != nullptr;
	if (!animation) {
		if (fPlayer != nullptr)
			fPlayer->Stop();
		return;
	}
	if (fPlayer == nullptr)
		fPlayer = std::make_unique<AnimationPlayer>(BMessenger(this, Window()), fAnimationClock);
	// The file playing showed one of its pages (a page command): playback stays stopped there.
	// Shown again otherwise, it plays again.
	if (fShowingPage && fPlayer->Active() && fPlayer->Ref() == fDocument.Ref()) {
		fPlayer->ShowPage(fDocument.Page());
		return;
	}
	fPlayer->Start(fDocument.Ref(), fDocument.Info(), timing, fDocument.Page());
	SyncAnimationHold();
	// A slide show waits for one play of the animation, within three times its delay.
	if (fSlideShow)
		fSlideShowCountDown = std::max(fSlideShowCountDown, SlidePulses());
}

void PictraView::AnimationFrame(BMessage* message)
{
	if (fPlayer == nullptr)
		return;
	SyncAnimationHold();
	std::unique_ptr<BBitmap> frame;
	int32 page = 0;
	if (fPlayer->TakeFrame(message, &frame, &page) != B_OK)
		return;
	BBitmap* shown = fDocument.ShowFrame(frame.release(), page);
	if (shown == nullptr)
		return;
	// Only what changed is drawn again (with a unit around it for the scaled edges), unless the
	// caption, which names the page, is shown.
	BRect changed = fShowCaption ? Bounds() : ChangedPixels(*shown, *fDocument.Bitmap());
	if (changed.IsValid() && !fShowCaption) {
		changed = ImageToView(changed);
		changed.InsetBy(-1, -1);
	}
	// The next frame is decoded into the memory of the one that went.
	fPlayer->Recycle(std::unique_ptr<BBitmap>(shown));
	BString status = fDocument.FormatName();
	status << ", " << fDocument.PageText();
	Notify(status.String(), &changed);
}

void PictraView::SyncAnimationHold()
{
	if (fPlayer == nullptr || !fPlayer->Active())
		return;
	const bool hidden = Window() == nullptr || Window()->IsHidden() || Window()->IsMinimized();
	if (hidden != fPlayer->Held(AnimationPlayer::kHidden))
		fPlayer->SetHold(AnimationPlayer::kHidden, hidden);
}

bool PictraView::IsPlayingAnimation() const
{
	return fPlayer != nullptr && fPlayer->Playing();
}

void PictraView::StopAnimation()
{
	if (fPlayer != nullptr && fPlayer->Active() && !fPlayer->Held(AnimationPlayer::kStopped))
		fPlayer->SetHold(AnimationPlayer::kStopped, true);
}

void PictraView::SetPlayAnimations(bool play)
{
	if (play == fPlayAnimations)
		return;
	fPlayAnimations = play;
	fPreferences.Set(preferences::kPlayAnimations, play);
	if (!play) {
		StopAnimation();
		return;
	}
	// On again: an image that was not edited plays again from the frame shown.
	if (fPlayer != nullptr && fPlayer->Active() && fPlayer->Ref() == fDocument.Ref()) {
		if (fDocument.Undo().GetState() == kUndoEmpty)
			fPlayer->Resume();
		return;
	}
	UpdateAnimation();
}

void PictraView::SetAnimationClock(FrameSource::Clock* clock)
{
	fAnimationClock = clock;
	fPlayer.reset();
}

BBitmap* PictraView::GetWholeBitmap()
{
	StopAnimation();
	return fDocument.WholeBitmap();
}

int32 PictraView::SlidePulses() const
{
	const int64 delay = std::max(fSlideShowDelay, int32(1));
	if (fPlayer == nullptr || !fPlayer->Active())
		return int32(delay);
	// Pulses of a tenth of a second, rounded up.
	const int64 loop = (fPlayer->LoopDuration() + 99999) / 100000;
	return int32(std::clamp(loop, delay, 3 * delay));
}
