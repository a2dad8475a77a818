#include "AnimationPlayer.h"

#include <atomic>

#include "Bitmap.h"
#include "File.h"
#include "Message.h"

namespace
{

// The serials of every player's Starts: a message of one player's earlier file never matches a
// later Start, whichever player it reaches.
std::atomic<int64> sSerials{0};

} // namespace

AnimationPlayer::AnimationPlayer(const BMessenger& target, FrameSource::Clock* clock)
    : fTarget(target), fClock(clock)
{
}

AnimationPlayer::~AnimationPlayer()
{
	Stop();
}

bool AnimationPlayer::Start(const entry_ref& ref, const translator_info& info,
                            const AnimationTiming& timing, int32 page)
{
	Stop();
	if (timing.FrameCount() < 2 || page < 1 || page > timing.FrameCount())
		return false;
	auto file = std::make_unique<BFile>(&ref, B_READ_ONLY);
	if (file->InitCheck() != B_OK)
		return false;
	fSerial = ++sSerials;
	fRef = ref;
	fHolds &= kHidden;
	FrameSource::Listener* listener = this;
	fSource =
	    std::make_unique<FrameSource>(std::move(file), info, timing, page - 1, listener, fClock);
	Apply();
	return true;
}

void AnimationPlayer::Stop()
{
	// The source's thread ends before the destructor returns: nothing is told after this.
	fSource.reset();
	fSerial = ++sSerials;
}

bool AnimationPlayer::Playing() const
{
	return fSource != nullptr && fHolds == 0 && fSource->Playing();
}

void AnimationPlayer::SetHold(Hold hold, bool on)
{
	fHolds = on ? (fHolds | hold) : (fHolds & ~uint32(hold));
	Apply();
}

void AnimationPlayer::ShowPage(int32 page)
{
	fHolds |= kStopped;
	if (fSource != nullptr)
		fSource->Show(page - 1);
	Apply();
}

void AnimationPlayer::Apply()
{
	if (fSource == nullptr)
		return;
	if (fHolds == 0)
		fSource->Play();
	else
		fSource->Pause();
}

status_t AnimationPlayer::TakeFrame(const BMessage* message, std::unique_ptr<BBitmap>* shown,
                                    int32* page)
{
	int64 serial = 0;
	if (fSource == nullptr || fHolds != 0 || message->FindInt64("animation", &serial) != B_OK ||
	    serial != fSerial)
		return B_WOULD_BLOCK;
	int32 frame = 0;
	const status_t status = fSource->TakeFrame(shown, &frame);
	if (status == B_OK)
		*page = frame + 1;
	return status;
}

void AnimationPlayer::Recycle(std::unique_ptr<BBitmap> frame)
{
	if (fSource != nullptr)
		fSource->Recycle(std::move(frame));
}

const AnimationTiming& AnimationPlayer::Timing() const
{
	static const AnimationTiming kNone;
	return fSource != nullptr ? fSource->Timing() : kNone;
}

FrameSource::Figures AnimationPlayer::GetFigures() const
{
	return fSource != nullptr ? fSource->GetFigures() : FrameSource::Figures();
}

void AnimationPlayer::FrameDue(const FrameSource::Due&)
{
	// fSerial changes only on the view's thread, while no source runs (Start and Stop replace the
	// source after this thread ended); the source that calls this was made after it was set.
	BMessage message(kMsgAnimationFrame);
	message.AddInt64("animation", fSerial);
	fTarget.SendMessage(&message);
}

void AnimationPlayer::Stopped(status_t)
{
	// The last frame stays; a failed frame leaves the one shown. Nothing to tell.
}
