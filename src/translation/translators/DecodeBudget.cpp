/*
 * Keeps one running total of reserved bytes, with separate counts for scratch and format memory,
 * and records the peaks as they grow. Reserve asks Available first, so a refusal changes nothing.
 * The destructor publishes the figures per thread, where a later budget overwrites them.
 */
#include "DecodeBudget.h"

#include <algorithm>

#include "RosterAccess.h"
#include "TranslatorRoster.h"

namespace
{

thread_local DecodeBudget::Figures sLastDecode;

} // namespace

DecodeBudget::DecodeBudget() : DecodeBudget(kit::RosterAccess::DecodeLimit()) {}

DecodeBudget::DecodeBudget(size_t limit)
{
	fFigures.limit = limit;
}

DecodeBudget::~DecodeBudget()
{
	sLastDecode = fFigures;
}

DecodeBudget::Figures DecodeBudget::LastDecode()
{
	return sLastDecode;
}

size_t DecodeBudget::Available(Kind kind) const
{
	const size_t total = fFigures.limit > fUsed ? fFigures.limit - fUsed : 0;
	if (kind != kScratch)
		return total;
	// Scratch depends on the bitmap reserved so far: none allows 8 MiB, a 40 MiB bitmap 20 + 8 =
	// 28 MiB.
	const size_t allowance = fFigures.bitmap / 2 + kWorkingMemory;
	return std::min(total, allowance > fScratch ? allowance - fScratch : 0);
}

bool DecodeBudget::Reserve(Kind kind, size_t bytes)
{
	if (bytes > Available(kind))
		return false;
	fUsed += bytes;
	switch (kind) {
	case kBitmap:
		fFigures.bitmap += bytes;
		break;
	case kScratch:
		fScratch += bytes;
		fFigures.scratchPeak = std::max(fFigures.scratchPeak, fScratch);
		break;
	case kFormat:
		fFormat += bytes;
		fFigures.formatPeak = std::max(fFigures.formatPeak, fFormat);
		break;
	}
	fFigures.peak = std::max(fFigures.peak, fUsed);
	return true;
}

void DecodeBudget::Release(Kind kind, size_t bytes)
{
	// Clamped, because an unsigned count below zero would wrap to a huge one.
	fUsed -= std::min(fUsed, bytes);
	switch (kind) {
	case kBitmap:
		// The bitmap's size stays in the figures: it is what the decode produced.
		break;
	case kScratch:
		fScratch -= std::min(fScratch, bytes);
		break;
	case kFormat:
		fFormat -= std::min(fFormat, bytes);
		break;
	}
}

void DecodeBudget::SetWorkLimit(uint64 units)
{
	fFigures.workLimit = units;
}

bool DecodeBudget::Spend(uint64 units)
{
	fFigures.work += units;
	// Reaching the limit exactly still passes; once exceeded, every later call fails.
	if (fFigures.workLimit != 0 && fFigures.work > fFigures.workLimit)
		fWorkExhausted = true;
	return !fWorkExhausted;
}
