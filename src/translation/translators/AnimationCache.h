// AnimationCache: the canvas of the animation page decoded last (GIF and WebP frames), kept so
// that asking for a later page of the same file composites only the frames in between: paging
// forward through an animation costs one frame per page instead of every frame before it.
//
// One canvas is kept, for the whole process, and only for canvases of at most kMaxCanvasBytes.
// A file is recognised by its format, a cryptographic digest of its bytes and its canvas size,
// never by its name, so a file that changed on disk is not mistaken for the one cached. A format
// read only as far as the page needs (WebP) digests the bytes it read, and tells how many; a later
// page's decode, which read further, finds the canvas by the digest of as many of its first bytes
// (KeptLength).
//
// Sessions: a caller that decodes the pages of one stream one after another (a player of the
// animation, FrameSource.h) gives those decodes a canvas of its own, a Session, made current on
// its thread by a Session::Scope. While a scope is alive, every call below on that thread uses
// the session instead of the process's canvas: no other decode can take the canvas away, any
// canvas the decode's budget grants is kept (the size cap is the process canvas's), and beside
// the canvas the session keeps a Resume, where in the stream the next page's frame begins and
// what the format must know of the frames before it, so that the next page is read from there
// instead of from the file's start: a page then costs its frame, not a pass over the file (and
// the first frame, after the last, costs that frame too: the session keeps where it begins). The
// caller promises that every decode in one session reads the same bytes (one open file that is
// not rewritten in place), so a session compares format and canvas size but no digest, and the
// translators leave digests out; a translator that finds the stream at odds with the resume
// point forgets it and reads the page from the file's start.
//
// Invariants: the cached canvas is the canvas as composited before frame Frame() is drawn
// (every earlier frame drawn and disposed of), in packed B_RGBA32 rows; a session's Resume,
// when it has one, describes that same frame of that same stream. Restore and Store on the
// process's canvas copy under one lock, so any number of decodes may use it at once; a session
// is used by one thread at a time.
#pragma once

#include <array>
#include <memory>

#include "SupportDefs.h"

class DecodeBudget;

class AnimationCache
{
	struct Entry; // one canvas: the process's, or a session's

public:
	static constexpr size_t kMaxCanvasBytes = size_t(8) << 20;

	struct Key {
		uint32 format = 0;
		std::array<uint8, 20> digest{};
		size_t length = 0; // the bytes digested, for formats read in part; else 0
		int32 width = 0;
		int32 height = 0;
		bool operator==(const Key&) const = default;
	};

	// Where the frame after a decoded page begins, and what its format must know of the frames
	// before it. Offsets count from the file's first byte.
	struct Resume {
		int64 next = 0;      // the records of the frame the canvas is ready for
		int64 frames = 0;    // the first frame's records (WebP: where the header chunks end)
		int64 size = -1;     // the stream's size then (a stream of another size is another file)
		int32 pageCount = 0; // the pages of the file, as the decode that stored this counted them
		bool alpha = false;  // a page from that frame on shows alpha whatever it holds (GIF)
		// The frame before it (WebP, whose next frame is drawn according to it): its
		// rectangle, whether it was disposed to the background, and whether it was drawn on a
		// cleared canvas.
		int32 x = 0, y = 0, width = 0, height = 0;
		bool disposed = false;
		bool key = false;
	};

	// What a translator keeps of its library between the pages of a session, for a format whose
	// next frame comes from the library's own decoder rather than from a canvas (AVIF sequences:
	// the AV1 decoder stands after the last frame it decoded). The translator makes it, takes it
	// back at its next decode, and puts it back when done; the session destroys it when cleared.
	class Kept
	{
	public:
		virtual ~Kept() = default;
		// The bytes it holds, for the session's figures.
		virtual size_t Bytes() const = 0;
	};

	// A canvas of one caller's own, for the decodes of its thread while a Scope is alive.
	class Session
	{
	public:
		Session();
		~Session();
		Session(const Session&) = delete;
		Session& operator=(const Session&) = delete;

		// Makes `session` the one of this thread for as long as the scope lives.
		class Scope
		{
		public:
			explicit Scope(Session& session);
			~Scope();
			Scope(const Scope&) = delete;
			Scope& operator=(const Scope&) = delete;

		private:
			Session* fPrevious;
		};

		// Forgets the canvas, the resume point and what a translator kept, and gives their memory
		// back.
		void Clear();
		// The bytes of the canvas held and of what a translator kept (0 when none).
		size_t CanvasBytes() const;

	private:
		friend class AnimationCache;
		std::unique_ptr<Entry> fEntry;
	};

	// Builds the digest of a key from the file's bytes, in the order read.
	class Digest
	{
	public:
		Digest();
		~Digest();
		void Add(const void* bytes, size_t length);
		std::array<uint8, 20> Result();

	private:
		struct Hash;
		std::unique_ptr<Hash> fHash;
	};

	// Whether a canvas of this size is ever kept: by the process, at most kMaxCanvasBytes; in a
	// session, whatever the decode's budget grants.
	static bool Keeps(int32 width, int32 height);
	// Whether keys need digests: not in a session.
	static bool Digests();
	// The length of the key of the canvas kept, when it is one of `key`'s format and size; 0
	// otherwise.
	static size_t KeptLength(const Key& key);

	// When the cache holds the canvas of `key` ready for a frame in (after, frame], copies it
	// into `canvas` (rows `stride` bytes apart) and returns that frame; -1 otherwise.
	static int32 Restore(const Key& key, int32 after, int32 frame, uint8* canvas, size_t stride);
	// Keeps `canvas` as the canvas of `key` ready for `frame`, with the rectangle (x, y, width,
	// height) cleared to transparent when `clear` is set (a frame disposed to the background).
	// Memory newly taken for the cache is reserved as scratch in `budget`; nothing is kept when
	// the budget refuses it. A session's resume point is forgotten until SetResume gives the new
	// one.
	static void Store(const Key& key, int32 frame, const uint8* canvas, size_t stride,
	                  DecodeBudget& budget, bool clear = false, int32 x = 0, int32 y = 0,
	                  int32 width = 0, int32 height = 0);
	// In a session that holds the canvas of `key` ready for `frame`: where that frame begins.
	static void SetResume(const Key& key, int32 frame, const Resume& resume);
	// In a session: where the first frame of the file of `key` begins (which needs no canvas:
	// the first frame is drawn on a cleared one), kept until the session is cleared.
	static void SetFirst(const Key& key, const Resume& resume);
	// In a session that holds a canvas of `format` ready for a frame in [1, frame] with its
	// resume point: that frame, and *key (format and size) and *resume. Else, when the session
	// knows where the first frame of a file of `format` begins: 0, and that. Otherwise -1.
	static int32 Resumable(uint32 format, int32 frame, Key* key, Resume* resume);
	// In a session: what a translator of `format` kept there (Kept), which is the caller's now;
	// NULL when none, or outside a session.
	static std::unique_ptr<Kept> TakeKept(uint32 format);
	// In a session: keeps `kept` for the next decode of `format`; outside one it goes at once.
	static void Keep(uint32 format, std::unique_ptr<Kept> kept);
	// Forgets the session's canvas (a resume point found at odds with the stream); the process's
	// canvas is left alone.
	static void Forget();
	// Forgets the process's canvas (tests).
	static void Clear();

private:
	class Current;
	static Entry* EntryOf(Session& session) { return session.fEntry.get(); }
};
