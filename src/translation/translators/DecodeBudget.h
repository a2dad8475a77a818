// DecodeBudget: the memory and the work one decode may spend, and the figures of what it spent.
//
// Every allocation of a decode is counted against one limit, the decode limit
// (kit::RosterAccess::DecodeLimit()), in three kinds:
//   kBitmap   the output bitmap, reserved by BitmapSink::Begin before it is allocated;
//   kScratch  buffers of the decoder's own choosing (rows, bands, a frame being blended, the
//             animation cache): at most half the bitmap plus kWorkingMemory, so that what a
//             decoder adds stays within half its output;
//   kFormat   what the file's layout forces on the codec library, which no decoder can stream:
//             the coefficients of a multi-scan JPEG (those its bitmap cannot hold), a TIFF tile or
//             strip that is read whole, libwebp's lossless image, libpng's rows and chunks, the
//             encoded file where a format is read whole.
// Libraries with memory hooks (libpng) allocate through the budget; for the others the decoder
// reserves what the library is known to allocate before calling it. A reservation that would
// pass its limit takes nothing and fails; the decoder then fails with B_NO_MEMORY.
//
// Work (pixels of the frames composited, coefficient passes of the scans read) is counted in the
// decoder's own units against a limit the decoder sets from the image size; past it the decode
// fails with B_DECODE_WORK_LIMIT. So a small hostile file costs at most about what its output is
// worth, in memory and in time.
//
// Invariants: the reserved bytes never pass their limits; every Release matches a Reserve. A
// budget belongs to one decode on one thread; when it is destroyed its figures become
// LastDecode() of that thread, which tests and fuzzers check.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

#include "SupportDefs.h"

class DecodeBudget
{
public:
	enum Kind { kBitmap, kScratch, kFormat };

	// Scratch a decoder may always take, whatever the size of the bitmap: row buffers,
	// library state, small caches.
	static constexpr size_t kWorkingMemory = size_t(8) << 20;

	struct Figures {
		size_t limit = 0;
		size_t bitmap = 0;      // bytes of the output bitmap
		size_t peak = 0;        // of all reservations together
		size_t scratchPeak = 0; // of kScratch
		size_t formatPeak = 0;  // of kFormat
		uint64 work = 0;
		uint64 workLimit = 0; // 0: not set
	};

	DecodeBudget();
	explicit DecodeBudget(size_t limit);
	~DecodeBudget();

	bool Reserve(Kind kind, size_t bytes);
	void Release(Kind kind, size_t bytes);
	// How many more bytes of `kind` Reserve would grant.
	size_t Available(Kind kind) const;

	void SetWorkLimit(uint64 units);
	// Counts `units` of work; false once the total passes the limit.
	bool Spend(uint64 units);
	bool WorkExhausted() const { return fWorkExhausted; }

	const Figures& Current() const { return fFigures; }
	// The figures of the last budget destroyed on this thread.
	static Figures LastDecode();

	// The memory the machine can give this process now: the kernel's estimate of what can be
	// allocated without swapping (MemAvailable), within what the process's own limits leave
	// (RLIMIT_AS and RLIMIT_DATA less what it uses, and each enclosing memory cgroup's limit less
	// its usage). Read at most every quarter of a second.
	static size_t MachineMemory();

private:
	DecodeBudget(const DecodeBudget&) = delete;
	DecodeBudget& operator=(const DecodeBudget&) = delete;

	Figures fFigures;
	size_t fUsed = 0;
	size_t fScratch = 0;
	size_t fFormat = 0;
	bool fWorkExhausted = false;
};

// An array whose bytes are reserved in a budget for as long as it lives. Empty (data() NULL)
// when the budget or the allocator refused it.
template <typename T> class BudgetArray
{
public:
	BudgetArray() = default;
	BudgetArray(DecodeBudget& budget, DecodeBudget::Kind kind, size_t count)
	{
		Allocate(budget, kind, count);
	}
	~BudgetArray() { Free(); }

	// Replaces the contents with `count` value-initialised elements; false when refused.
	bool Allocate(DecodeBudget& budget, DecodeBudget::Kind kind, size_t count)
	{
		Free();
		if (count == 0 || count > SIZE_MAX / sizeof(T) || !budget.Reserve(kind, count * sizeof(T)))
			return false;
		fData.reset(new (std::nothrow) T[count]());
		if (fData == nullptr) {
			budget.Release(kind, count * sizeof(T));
			return false;
		}
		fBudget = &budget;
		fKind = kind;
		fCount = count;
		return true;
	}
	void Free()
	{
		if (fBudget != nullptr)
			fBudget->Release(fKind, fCount * sizeof(T));
		fData.reset();
		fBudget = nullptr;
		fCount = 0;
	}
	T* data() const { return fData.get(); }
	T& operator[](size_t i) const { return fData[i]; }
	size_t size() const { return fCount; }

private:
	BudgetArray(const BudgetArray&) = delete;
	BudgetArray& operator=(const BudgetArray&) = delete;

	std::unique_ptr<T[]> fData;
	DecodeBudget* fBudget = nullptr;
	DecodeBudget::Kind fKind = DecodeBudget::kScratch;
	size_t fCount = 0;
};

// Memory a library allocates by itself, reserved for as long as this object lives.
class BudgetReservation
{
public:
	BudgetReservation() = default;
	~BudgetReservation() { Drop(); }
	bool Take(DecodeBudget& budget, DecodeBudget::Kind kind, size_t bytes)
	{
		Drop();
		if (!budget.Reserve(kind, bytes))
			return false;
		fBudget = &budget;
		fKind = kind;
		fBytes = bytes;
		return true;
	}
	void Drop()
	{
		if (fBudget != nullptr)
			fBudget->Release(fKind, fBytes);
		fBudget = nullptr;
		fBytes = 0;
	}

private:
	BudgetReservation(const BudgetReservation&) = delete;
	BudgetReservation& operator=(const BudgetReservation&) = delete;

	DecodeBudget* fBudget = nullptr;
	DecodeBudget::Kind fKind = DecodeBudget::kFormat;
	size_t fBytes = 0;
};
