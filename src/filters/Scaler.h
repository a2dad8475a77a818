// Scaler: the Filter that resizes a B_RGB32 or B_RGBA32 image to the size of a target rectangle,
// optionally reducing the result to the system palette (B_CMAP8) by error diffusion.
//
// Resampling is chosen per run by the widths alone: an interpolating variant in 24.8 fixed point
// when the source is not wider than the destination, an area-averaging variant in single-precision
// floating point when it is. Dithering (serpentine Floyd-Steinberg, integer) runs after resampling
// on the same band, starting from a fresh error row per band, so bands never wait for each other.
//
// Invariants:
// - fIntermediate is the same object as the destination when not dithering; when dithering it is a
//   second bitmap in the source's colour space that the scaler owns until Completed() frees it.
// - Every output byte equals the formulas of the two variants (see ScalerKernels.h for the exact
//   arithmetic and the order of floating-point operations); the fourth byte of each resampled pixel
//   is 255.
// - Each band writes only its own destination rows (and its own rows of the intermediate image).
#pragma once

#include "Filter.h"
#include "Rect.h"

class Scaler : public Filter
{
public:
	Scaler(BBitmap* image, BRect rect, const BMessenger& listener, uint32 what, bool dither);
	~Scaler() override;

	BBitmap* CreateDestImage(BBitmap* srcImage) override;
	int32 GetNumberOfUnits() override;
	void Run(int32 i, int32 n) override;
	void Completed() override;

	// Same size (last column and last row) and the same dither setting; positions do not matter.
	bool Matches(BRect rect, bool dither) const;

private:
	BBitmap* fIntermediate;
	BRect fTargetRect;
	bool fUseDither;
};
