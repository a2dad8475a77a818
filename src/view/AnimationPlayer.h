// AnimationPlayer: plays the animation a view shows (a file whose translator reports frame delays:
// AnimationTiming.h) by changing the frame it shows, never by loading the file again. It drives a
// FrameSource (its own open file, its own decoding thread, at most the next frame and one canvas
// held) and tells the view by a queued message when a frame is due; the view, on its own thread,
// takes the frame and shows it in place of the one it showed.
//
// Holds: playback runs only while nothing holds it. kHidden holds it while the window is hidden or
// minimised (the view lifts it when the window shows again: a window off screen decodes and draws
// no frames); kStopped holds it after a page command, an edit or any command on the shown pixels
// (lifted only by Start or Resume): the frame shown stays, and the player knows it as the page
// shown (ShowPage).
//
// Threads: every call comes from the view's window thread. The source's thread only posts
// kMsgAnimationFrame to the target, carrying the serial of the Start it belongs to; a message of
// an earlier Start (or one that came after Stop) is refused by TakeFrame.
//
// Invariants: Active() exactly while a FrameSource exists for the file shown; the page the player
// reports (1-based) is the source's frame + 1; no frame is handed over while a hold is on.
#pragma once

#include <memory>

#include "AnimationTiming.h"
#include "Entry.h"
#include "FrameSource.h"
#include "Messenger.h"
#include "TranslatorFormats.h"

class BBitmap;
class BMessage;

// A frame of the animation the view shows is due: "animation" int64, the player's serial.
inline constexpr uint32 kMsgAnimationFrame = 'mANF';

class AnimationPlayer : private FrameSource::Listener
{
public:
	enum Hold : uint32 {
		kHidden = 1 << 0,  // the window is hidden or minimised
		kStopped = 1 << 1, // a page command or a command on the pixels stopped it
	};

	// Frames due are told to `target` (the view). `clock` NULL: the system's.
	explicit AnimationPlayer(const BMessenger& target, FrameSource::Clock* clock = nullptr);
	~AnimationPlayer() override;
	AnimationPlayer(const AnimationPlayer&) = delete;
	AnimationPlayer& operator=(const AnimationPlayer&) = delete;

	// Plays page `page` on (1-based) of `ref`, which Identify found to be an animation of `timing`
	// read by the translator `info` names; the holds but kHidden are lifted. False (and nothing
	// plays) when `timing` is no animation or the file cannot be opened.
	bool Start(const entry_ref& ref, const translator_info& info, const AnimationTiming& timing,
	           int32 page);
	// Ends playback; the frame shown stays the view's.
	void Stop();
	bool Active() const { return fSource != nullptr; }
	// The file played (the last one started).
	const entry_ref& Ref() const { return fRef; }
	// Whether frames are coming: active, unheld, and not past the last play.
	bool Playing() const;

	void SetHold(Hold hold, bool on);
	bool Held(Hold hold) const { return (fHolds & hold) != 0; }
	// Lifts kStopped: playback goes on from the frame shown.
	void Resume() { SetHold(kStopped, false); }
	// The view now shows page `page` (1-based) of the file, which it loaded itself: playback
	// stops there (kStopped) and would go on from it.
	void ShowPage(int32 page);

	// For kMsgAnimationFrame: when it is this player's and a frame is due, deletes what *shown
	// holds, puts the frame there and sets *page (1-based): B_OK. Otherwise B_WOULD_BLOCK and
	// nothing changes.
	status_t TakeFrame(const BMessage* message, std::unique_ptr<BBitmap>* shown, int32* page);
	// A frame the view no longer shows, whose memory the next frame is decoded into.
	void Recycle(std::unique_ptr<BBitmap> frame);

	// The timing of the file played (a default one, of no frames, while not active).
	const AnimationTiming& Timing() const;
	// How long one play of the animation lasts, in microseconds (0 while not active).
	bigtime_t LoopDuration() const { return Timing().LoopDuration(); }
	// What the source has done, for tests and benchmarks.
	FrameSource::Figures GetFigures() const;

private:
	// FrameSource::Listener, on the source's thread.
	void FrameDue(const FrameSource::Due& due) override;
	void Stopped(status_t status) override;
	// Plays or pauses the source as the holds say.
	void Apply();

	BMessenger fTarget;
	FrameSource::Clock* fClock;
	int64 fSerial = 0; // of the last Start
	entry_ref fRef;
	uint32 fHolds = 0;
	std::unique_ptr<FrameSource> fSource;
};
