/*
 * Keeps one composited canvas per holder, either the process or a thread's session, and copies
 * rows in and out of it. The static calls that touch an entry mostly go through a Current, which
 * picks the session if the thread has one and otherwise locks the process's entry for the length
 * of the call. Store must come before SetResume, since a resume point is accepted only for the
 * frame already stored. Restore and Resumable then hand that state to a later decode.
 */
#include "AnimationCache.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "DecodeBudget.h"

struct AnimationCache::Entry {
	Key key;
	// -1 means no canvas is held, whatever `key` still says; Holds does not look at this, so
	// callers check the frame themselves.
	int32 frame = -1;
	std::vector<uint8> canvas; // packed rows, width * 4 bytes each
	bool resumable = false;    // `resume` describes `frame` (sessions only)
	Resume resume;
	bool hasFirst = false; // `first` tells where the first frame of `firstKey`'s file begins
	Key firstKey;
	Resume first;
	uint32 keptFormat = 0; // sessions only: what a translator of that format kept
	std::unique_ptr<Kept> kept;
};

namespace
{

std::mutex sLock;

// The session of this thread, while a scope is alive.
thread_local AnimationCache::Session* sSession = nullptr;

} // namespace

// The entry the calls of this thread use, with the lock that guards it (none for a session,
// which belongs to one thread).
class AnimationCache::Current
{
public:
	// Only the address of the process's entry is taken before the lock; its contents are read once
	// the constructor has returned.
	Current() : fEntry(sSession != nullptr ? EntryOf(*sSession) : &Process())
	{
		if (sSession == nullptr)
			fLock = std::unique_lock<std::mutex>(sLock);
	}
	Entry& operator*() const { return *fEntry; }
	Entry* operator->() const { return fEntry; }
	bool InSession() const { return sSession != nullptr; }

	// Whether the entry holds the canvas of `key`: a session's of its format and size (its
	// stream is one), the process's of the same digest too.
	bool Holds(const Key& key) const
	{
		const Key& kept = fEntry->key;
		if (InSession())
			return kept.format == key.format && kept.width == key.width &&
			       kept.height == key.height;
		return kept == key;
	}

	static Entry& Process()
	{
		static Entry entry;
		return entry;
	}

private:
	Entry* fEntry;
	std::unique_lock<std::mutex> fLock;
};

AnimationCache::Session::Session() : fEntry(std::make_unique<Entry>()) {}

AnimationCache::Session::~Session() = default;

AnimationCache::Session::Scope::Scope(Session& session) : fPrevious(sSession)
{
	sSession = &session;
}

AnimationCache::Session::Scope::~Scope()
{
	sSession = fPrevious;
}

// Assigning a fresh Entry also drops `first` and `kept`, so nothing can be resumed afterwards, not
// even at frame 0.
void AnimationCache::Session::Clear()
{
	*fEntry = Entry();
}

size_t AnimationCache::Session::CanvasBytes() const
{
	return fEntry->canvas.size() + (fEntry->kept != nullptr ? fEntry->kept->Bytes() : 0);
}

struct AnimationCache::Digest::Hash {
	QCryptographicHash hash{QCryptographicHash::Blake2b_160};
};

AnimationCache::Digest::Digest() : fHash(std::make_unique<Hash>()) {}

AnimationCache::Digest::~Digest() = default;

void AnimationCache::Digest::Add(const void* bytes, size_t length)
{
	fHash->hash.addData(QByteArrayView(static_cast<const char*>(bytes), qsizetype(length)));
}

std::array<uint8, 20> AnimationCache::Digest::Result()
{
	const QByteArray result = fHash->hash.result();
	std::array<uint8, 20> digest{};
	std::memcpy(digest.data(), result.constData(), std::min(digest.size(), size_t(result.size())));
	return digest;
}

bool AnimationCache::Keeps(int32 width, int32 height)
{
	if (width <= 0 || height <= 0)
		return false;
	// Widened before multiplying so that large sides cannot overflow int32. 1448 x 1448 takes
	// 8386816 bytes and fits under 8388608; 1449 x 1449 takes 8398404 and does not.
	return sSession != nullptr || uint64(width) * uint64(height) * 4 <= kMaxCanvasBytes;
}

bool AnimationCache::Digests()
{
	return sSession == nullptr;
}

size_t AnimationCache::KeptLength(const Key& key)
{
	// The digest is left out of the comparison because the caller needs this length to compute it.
	// The lock ends with the call, so another thread may replace the canvas before Restore, which
	// compares the full key again.
	const Current entry;
	const Key& kept = entry->key;
	return entry->frame >= 0 && kept.format == key.format && kept.width == key.width &&
	               kept.height == key.height
	           ? kept.length
	           : 0;
}

int32 AnimationCache::Restore(const Key& key, int32 after, int32 frame, uint8* canvas,
                              size_t stride)
{
	const Current entry;
	// With after = 3 and frame = 7, a canvas ready for 4 to 7 is taken. One ready for 3 or less
	// gains nothing, and one past 7 already contains later frames.
	if (!entry.Holds(key) || entry->frame <= after || entry->frame > frame)
		return -1;
	const size_t rowBytes = size_t(key.width) * 4;
	for (int32 y = 0; y < key.height; y++)
		std::memcpy(canvas + size_t(y) * stride, entry->canvas.data() + size_t(y) * rowBytes,
		            rowBytes);
	return entry->frame;
}

void AnimationCache::Store(const Key& key, int32 frame, const uint8* canvas, size_t stride,
                           DecodeBudget& budget, bool clear, int32 x, int32 y, int32 width,
                           int32 height)
{
	if (!Keeps(key.width, key.height))
		return;
	const size_t rowBytes = size_t(key.width) * 4;
	const size_t bytes = rowBytes * size_t(key.height);
	const Current entry;
	// Dropped before anything can fail, so an old resume point never accompanies a new or missing
	// canvas.
	entry->resumable = false;
	// Only the byte count matters here: a 100 x 50 canvas reuses the buffer of a 50 x 100 one,
	// with no new reservation. Otherwise the entry is marked empty first, so a refused budget
	// leaves no stale canvas behind.
	if (entry->canvas.size() != bytes) {
		entry->frame = -1;
		// Swapping with a temporary releases the memory, which clear() would not, so the old and
		// new buffers never coexist.
		std::vector<uint8>().swap(entry->canvas);
		if (!budget.Reserve(DecodeBudget::kScratch, bytes))
			return;
		entry->canvas.resize(bytes);
	}
	for (int32 row = 0; row < key.height; row++)
		std::memcpy(entry->canvas.data() + size_t(row) * rowBytes, canvas + size_t(row) * stride,
		            rowBytes);
	if (clear) {
		// The rectangle is clipped to the canvas: x = -5 with width 20 clears columns 0 to 14. The
		// x1 > x0 test keeps a negative width from becoming a huge size_t.
		const int32 x0 = std::max(x, 0), y0 = std::max(y, 0);
		const int32 x1 = std::min(x + width, key.width), y1 = std::min(y + height, key.height);
		for (int32 row = y0; row < y1 && x1 > x0; row++)
			std::memset(entry->canvas.data() + size_t(row) * rowBytes + size_t(x0) * 4, 0,
			            size_t(x1 - x0) * 4);
	}
	entry->key = key;
	entry->frame = frame;
}

void AnimationCache::SetResume(const Key& key, int32 frame, const Resume& resume)
{
	const Current entry;
	// If Store was refused, the frame is -1 and the resume point is dropped here.
	if (!entry.InSession() || !entry.Holds(key) || entry->frame != frame)
		return;
	entry->resume = resume;
	entry->resumable = true;
}

void AnimationCache::SetFirst(const Key& key, const Resume& resume)
{
	const Current entry;
	if (!entry.InSession())
		return;
	entry->firstKey = key;
	entry->first = resume;
	entry->hasFirst = true;
}

int32 AnimationCache::Resumable(uint32 format, int32 frame, Key* key, Resume* resume)
{
	const Current entry;
	if (!entry.InSession())
		return -1;
	// With a canvas ready for frame 5, asking for 7 returns 5; asking for 3 falls through to the
	// first frame's position and returns 0. On -1, *key and *resume are left untouched.
	if (entry->resumable && entry->key.format == format && entry->frame >= 1 &&
	    entry->frame <= frame) {
		*key = entry->key;
		*resume = entry->resume;
		return entry->frame;
	}
	if (entry->hasFirst && entry->firstKey.format == format) {
		*key = entry->firstKey;
		*resume = entry->first;
		return 0;
	}
	return -1;
}

std::unique_ptr<AnimationCache::Kept> AnimationCache::TakeKept(uint32 format)
{
	const Current entry;
	if (!entry.InSession() || entry->kept == nullptr || entry->keptFormat != format)
		return nullptr;
	// The move leaves `kept` null, so a second call returns nullptr until Keep is called again.
	return std::move(entry->kept);
}

void AnimationCache::Keep(uint32 format, std::unique_ptr<Kept> kept)
{
	const Current entry;
	if (!entry.InSession())
		return;
	entry->keptFormat = format;
	entry->kept = std::move(kept);
}

void AnimationCache::Forget()
{
	if (sSession != nullptr)
		sSession->Clear();
}

void AnimationCache::Clear()
{
	std::lock_guard<std::mutex> lock(sLock);
	// Goes to the process's entry directly, since Current would choose the session on a thread
	// that has one, and would otherwise lock sLock a second time.
	Current::Process() = Entry();
}
