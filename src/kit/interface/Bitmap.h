// BBitmap: a rectangle of pixels in one colour space.
//
// Invariants: Bounds() is (0, 0, W - 1, H - 1) for W x H pixels; rows are BytesPerRow() bytes apart
// (at least the packed row size, padded to 4 bytes, or the caller's larger row size); BitsLength()
// is BytesPerRow() * H. A bitmap whose pixels could not be allocated, whose bounds are invalid or
// whose colour space is unknown has InitCheck() != B_OK, IsValid() false and Bits() NULL; the
// constructor never throws. New pixel memory is zeroed (B_BITMAP_CLEAR_TO_WHITE: white). The
// pixels of a large bitmap are a mapping of their own (kit::PixelMemory), given back to the system
// the moment the bitmap is deleted.
//
// A bitmap may instead be made over pixel memory it is given (another process's shared mapping):
// it then never allocates, copies or frees those pixels; it calls the release it was given
// exactly once, when it is deleted (or at once, when the memory cannot make a valid bitmap), and
// the giver frees the memory there.
//
// Archive(deep) stores "class" = "BBitmap", "_frame" (BRect), "_cspace" (int32), "_bmflags"
// (int32),
// "_rowbytes" (int32) and, when deep, the pixels as B_RAW_TYPE "_data". Instantiate needs the
// pixels and checks every field against the others (dimensions, row size, colour space, data
// length) and against the machine's limits before allocating, since clipboard data comes from
// other programs.
//
// Bitmaps that accept views (B_BITMAP_ACCEPTS_VIEWS), in any colour space the kit knows, can have
// child views drawn into them; that part belongs to the interface kit's drawing side.
#pragma once

#include <functional>
#include <memory>

#include "Archivable.h"
#include "GraphicsDefs.h"
#include "Locker.h"
#include "Rect.h"

class BView;
class BWindow;

enum {
	B_BITMAP_CLEAR_TO_WHITE = 0x00000001,
	B_BITMAP_ACCEPTS_VIEWS = 0x00000002,
	B_BITMAP_IS_AREA = 0x00000004,
	B_BITMAP_IS_LOCKED = 0x00000008 | B_BITMAP_IS_AREA,
	B_BITMAP_IS_CONTIGUOUS = 0x00000010 | B_BITMAP_IS_LOCKED,
	B_BITMAP_IS_OFFSCREEN = 0x00000020,
	B_BITMAP_WILL_OVERLAY = 0x00000040 | B_BITMAP_IS_OFFSCREEN,
	B_BITMAP_RESERVE_OVERLAY_CHANNEL = 0x00000080,
	B_BITMAP_NO_SERVER_LINK = 0x00000100,
};

#define B_ANY_BYTES_PER_ROW (-1)

class BBitmap : public BArchivable
{
public:
	BBitmap(BRect bounds, uint32 flags, color_space colorSpace,
	        int32 bytesPerRow = B_ANY_BYTES_PER_ROW);
	BBitmap(BRect bounds, color_space colorSpace, bool acceptsViews = false,
	        bool needsContiguous = false);
	BBitmap(const BBitmap* source, bool acceptsViews = false, bool needsContiguous = false);
	BBitmap(const BBitmap& source);
	explicit BBitmap(BMessage* archive);
	// A bitmap whose pixels are `bits`: `bounds`' rows, `bytesPerRow` apart (at least the packed
	// row size), `bitsLength` bytes in all (at least bytesPerRow * height). `release` runs once:
	// when the bitmap is deleted, or before the constructor returns when InitCheck() is not B_OK
	// (the arguments do not fit: B_BAD_VALUE).
	using ReleaseBits = std::function<void()>;
	BBitmap(BRect bounds, color_space colorSpace, int32 bytesPerRow, void* bits, size_t bitsLength,
	        ReleaseBits release);
	~BBitmap() override;

	static BArchivable* Instantiate(BMessage* archive);
	status_t Archive(BMessage* into, bool deep = true) const override;

	status_t InitCheck() const { return fInitError; }
	bool IsValid() const { return fInitError == B_OK && fBits != nullptr; }

	BRect Bounds() const { return fBounds; }
	int32 Width() const { return fWidth; }   // pixels
	int32 Height() const { return fHeight; } // pixels
	void* Bits() const { return fBits; }
	int32 BitsLength() const { return int32(fLength); }
	size_t BitsLength64() const { return fLength; }
	int32 BytesPerRow() const { return fBytesPerRow; }
	color_space ColorSpace() const { return fColorSpace; }
	uint32 Flags() const { return fFlags; }

	// Copies `length` bytes from `data` (in this bitmap's colour space) into the bitmap at byte
	// `offset`; data in another colour space is ignored.
	void SetBits(const void* data, int32 length, int32 offset, color_space colorSpace);
	// Copies the overlapping pixels of `source` when it has the same colour space, or between the
	// little-endian 32-bit spaces (RGB32 into RGBA32 becomes opaque); B_BAD_TYPE otherwise.
	status_t ImportBits(const BBitmap* source);

	// Views drawn into the bitmap (B_BITMAP_ACCEPTS_VIEWS); the drawing side comes with the
	// interface kit's views. The pixels are in the bitmap once a view's Sync() returns or the view
	// is removed. AddChild ignores a view it cannot take (no views accepted, no memory).
	// Lock/Unlock guard that drawing.
	void AddChild(BView* view);
	bool RemoveChild(BView* view);
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* FindView(const char* name) const;
	bool Lock();
	void Unlock();
	bool IsLocked() const;

	// The largest pixel buffer (bytes) a bitmap may have: a quarter of physical memory, at most
	// 16 GiB. Bitmaps above it are refused with B_NO_MEMORY.
	static size_t MaxBitsLength();

private:
	BBitmap& operator=(const BBitmap&) = delete;
	void DestroyOffscreenWindow(); // with the view methods
	void Allocate(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow);

	status_t fInitError = B_NO_INIT;
	BRect fBounds;
	int32 fWidth = 0;
	int32 fHeight = 0;
	color_space fColorSpace = B_NO_COLOR_SPACE;
	uint32 fFlags = 0;
	int32 fBytesPerRow = 0;
	size_t fLength = 0;
	uint8* fBits = nullptr;
	ReleaseBits fRelease;       // set for pixels the bitmap was given: how they go back
	BWindow* fWindow = nullptr; // owned: the offscreen window of the views, from the first AddChild
	BLocker fLock;
};
