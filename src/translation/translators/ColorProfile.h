// ColorProfile: the colour space a file declares for its pixels (an embedded ICC profile, PNG's
// gamma and chromaticities, the coding-independent code points of HEIF and AVIF) and its
// conversion to sRGB through lcms2, applied to decoded B, G, R, A bytes in place, a row or a band
// at a time as a decoder delivers them, so no second copy of the image is made.
//
// An RGB matrix-shaper space (what cameras, phones and most editors embed: Display P3, Adobe RGB,
// PNG's gamma and chromaticities) converts 8-bit pixels through tables made from lcms2's own
// curves and colorants (curve, matrix, inverse sRGB curve, the composition lcms2 makes of them),
// about three times as fast as lcms2's per-pixel formatters; it agrees with lcms2's transform
// within one step. Other spaces go through lcms2's transform.
//
// Invariants: Active() only when lcms2 read the description and built a transform from it; a
// damaged or unusable profile (cut short, tags outside it, one lcms2 refuses, a CMYK, Lab or
// device-link profile, a grey profile for colour pixels) leaves the pixels as decoded. A space that
// is sRGB within a fraction of a step (the colorants and curves of the sRGB profile cameras embed,
// PNG's gamma of 1/2.2 with sRGB's chromaticities) is not converted. Alpha is never touched. Apply
// and ApplyWide may be called from several threads at once on different pixels.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "SupportDefs.h"

class ColorProfile
{
public:
	ColorProfile();
	~ColorProfile();

	// An embedded ICC profile; `greyPixels` when the decoded pixels came from one grey channel
	// (then a grey profile applies). False when it is not used.
	bool SetICC(const void* data, size_t size, bool greyPixels = false);
	// PNG's gAMA (the file's exponent, 1/2.2 for most files) and, when given, its cHRM (white,
	// red, green and blue x, y). False when it means sRGB or cannot be built.
	bool SetGamma(double fileGamma, const double* chromaticities = nullptr);
	// The colour primaries and transfer characteristics of ITU-T H.273 (an nclx box). False when
	// they mean sRGB (BT.709 primaries with the sRGB or BT.709 curve), are unspecified, or are
	// not converted (PQ and HLG high dynamic range).
	bool SetCodePoints(int primaries, int transfer);

	bool Active() const { return fTransform != nullptr; }
	// What the file declared, for people: the ICC profile's description, or the space the
	// other descriptions make ("gamma 1.8", "Display P3"); empty when there was none.
	const std::string& Name() const { return fName; }

	// Converts `count` pixels of B, G, R, A bytes in place (nothing when not active).
	void Apply(uint8* pixels, size_t count) const;

	// Prepares conversions from 16-bit samples (R, G, B, A; grey pixels take the first), in the
	// machine's byte order or, with `swapped`, the other: the samples go through lcms2 at their
	// full precision and are rounded to 8 bits once, at the end. False when not active.
	bool UseWideInput(bool swapped);
	// Converts `count` pixels of 16-bit R, G, B, A samples into B, G, R bytes of `out`, whose
	// alpha bytes are left as they are (after UseWideInput).
	void ApplyWide(const uint16* pixels, size_t count, uint8* out) const;
	// Converts `rows` rows of `width` pixels, `stride` bytes apart.
	void ApplyRows(uint8* pixels, int32 width, int32 rows, size_t stride) const;

	// The description of an ICC profile (empty when lcms2 cannot read it), without building a
	// transform: what identification reports.
	static std::string Describe(const void* data, size_t size);

private:
	ColorProfile(const ColorProfile&) = delete;
	ColorProfile& operator=(const ColorProfile&) = delete;

	// Drops the transform and makes a new lcms2 context that may allocate `memory` bytes (none
	// for 0).
	void Reset(size_t memory);
	// Takes the lcms2 profile and makes the transform to sRGB; false (and nothing kept) when it
	// is sRGB already or lcms2 refuses.
	bool UseProfile(void* handle, bool grey);

	void* fContext = nullptr;       // the lcms2 context, with its allowance
	void* fTransform = nullptr;     // cmsHTRANSFORM
	void* fProfile = nullptr;       // cmsHPROFILE of the file's space, while active
	void* fWideTransform = nullptr; // cmsHTRANSFORM from 16-bit samples
	bool fGrey = false;

	// The matrix-shaper path: each channel's curve to linear light, the matrix from the file's
	// linear RGB to sRGB's, and the sRGB curve over linear light in kOutSteps steps.
	struct MatrixShaper;
	// Builds fMatrixShaper for a matrix-shaper RGB profile; nothing for any other.
	void UseMatrixShaper(void* handle);
	std::unique_ptr<const MatrixShaper> fMatrixShaper;
	std::string fName;
};
