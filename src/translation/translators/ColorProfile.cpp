/*
 * Converts pixels to 8-bit sRGB with lcms2, from an ICC profile, a gamma with chromaticities, or
 * numeric colour code points. Each setter first calls Reset, which drops the earlier state and
 * makes a context with a memory limit, then hands a profile to UseProfile; that builds the
 * transform and, for simple RGB profiles, a faster table and matrix. A setter that returns false
 * leaves no transform, and Apply and ApplyRows then leave the pixels as they are. ApplyWide works
 * only after UseWideInput has succeeded. The apply methods just read this state, so several
 * threads may convert separate rows at once.
 */
#include "ColorProfile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <lcms2.h>
#include <lcms2_plugin.h>

namespace
{

// Profiles larger than this are not read (the largest printer profiles are a few megabytes).
constexpr size_t kMaxProfileBytes = size_t(32) << 20;

// What lcms2 may allocate for one profile besides its copy of the profile: its tables, and the
// transform's own. A damaged profile can declare tables of hundreds of megabytes in a few bytes;
// an honest RGB profile and its transform take well under a megabyte.
constexpr size_t kTableBytes = size_t(8) << 20;

// lcms2 allocates through a context of each profile's, which counts what it has taken and refuses
// past its limit. Blocks carry their size in front of them.
struct Allowance {
	// Atomic, so allocations made through one context on several threads are counted right.
	std::atomic<size_t> used{0};
	size_t limit = 0;
};

// The strictest ordinary alignment, so that what follows the header is aligned as malloc's own
// result would be; it also has room for the size_t kept there.
constexpr size_t kBlockHeader = alignof(std::max_align_t);

void* Allocate(cmsContext context, cmsUInt32Number size)
{
	auto* allowance = static_cast<Allowance*>(cmsGetContextUserData(context));
	// The header counts too: with a 16-byte header, a request for 100 bytes takes 116 from the
	// allowance.
	const size_t total = size_t(size) + kBlockHeader;
	// Added first and taken back on refusal: if the test came before the addition, two threads
	// could both pass it and go over the limit together.
	if (allowance != nullptr && allowance->used.fetch_add(total) + total > allowance->limit) {
		allowance->used.fetch_sub(total);
		return nullptr;
	}
	auto* block = static_cast<uint8*>(std::malloc(total));
	if (block == nullptr) {
		if (allowance != nullptr)
			allowance->used.fetch_sub(total);
		return nullptr;
	}
	// Free and Reallocate learn the block's size from here, as lcms2 hands them just the pointer.
	std::memcpy(block, &total, sizeof(total));
	return block + kBlockHeader;
}

void Free(cmsContext context, void* pointer)
{
	if (pointer == nullptr)
		return;
	uint8* block = static_cast<uint8*>(pointer) - kBlockHeader;
	size_t total = 0;
	std::memcpy(&total, block, sizeof(total));
	// The allowance must outlive every block of its context, since each release is subtracted from
	// it.
	if (auto* allowance = static_cast<Allowance*>(cmsGetContextUserData(context)))
		allowance->used.fetch_sub(total);
	std::free(block);
}

void* Reallocate(cmsContext context, void* pointer, cmsUInt32Number size)
{
	// Old and new block are both counted while the contents move, so growing a table needs room
	// for the two. On failure the old block stays valid, as with realloc.
	void* moved = Allocate(context, size);
	if (moved == nullptr || pointer == nullptr)
		return moved;
	size_t total = 0;
	std::memcpy(&total, static_cast<uint8*>(pointer) - kBlockHeader, sizeof(total));
	// Copies the smaller of the two sizes, without the old header: the new block has its own.
	std::memcpy(moved, pointer, std::min(total - kBlockHeader, size_t(size)));
	Free(context, pointer);
	return moved;
}

// The three NULL handlers are optional; lcms2 then builds zeroed, array and duplicating allocation
// on the ones given.
cmsPluginMemHandler kMemory = {{cmsPluginMagicNumber, 2000, cmsPluginMemHandlerSig, nullptr},
                               Allocate,
                               Free,
                               Reallocate,
                               nullptr,
                               nullptr,
                               nullptr};

// An lcms2 context whose allocations are counted against `limit` bytes.
struct Context {
	explicit Context(size_t limit)
	{
		// Goes before cmsCreateContext: with the limit still 0, anything allocated against this
		// allowance would be refused.
		allowance.limit = limit;
		id = cmsCreateContext(&kMemory, &allowance);
	}
	~Context()
	{
		// Runs before the members are destroyed, so the allowance is still there for the blocks
		// lcms2 frees now.
		if (id != nullptr)
			cmsDeleteContext(id);
	}
	// Not copyable: lcms2 holds the address of `allowance`, and a copy would delete the same
	// context twice.
	Context(const Context&) = delete;
	Context& operator=(const Context&) = delete;

	Allowance allowance;
	cmsContext id = nullptr;
};

// White point and primaries as x, y with a luminance of 1, the form cmsCreateRGBProfileTHR takes.
struct Chromaticities {
	cmsCIExyY white;
	cmsCIExyYTRIPLE primaries;
};

// sRGB has these same primaries and white, so this also serves as the default where a file names
// none.
constexpr Chromaticities kBT709 = {{0.3127, 0.3290, 1},
                                   {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}}};

// The sRGB curve as lcms2's parametric type 4.
cmsToneCurve* SRGBCurve(cmsContext context)
{
	// Above 0.04045 the value is ((v + 0.055) / 1.055) ^ 2.4, below it v / 12.92: 0.5 becomes
	// about 0.214 in linear light.
	const cmsFloat64Number parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
	return cmsBuildParametricToneCurve(context, 4, parameters);
}

// An RGB profile of the given chromaticities and one curve for all three channels (taken).
cmsHPROFILE RGBProfile(cmsContext context, const Chromaticities& c, cmsToneCurve* curve)
{
	// A failed curve gives a NULL profile, which UseProfile refuses, so callers can nest these
	// calls without a test between them.
	if (curve == nullptr)
		return nullptr;
	cmsToneCurve* curves[3] = {curve, curve, curve};
	cmsHPROFILE profile = cmsCreateRGBProfileTHR(context, &c.white, &c.primaries, curves);
	// The profile has its own copy of the curve; it is freed whether or not the profile was made.
	cmsFreeToneCurve(curve);
	return profile;
}

std::string Description(cmsHPROFILE profile)
{
	char text[256] = {};
	if (cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof(text)) == 0)
		return {};
	std::string name;
	// At most 63 characters are kept, and anything outside printable ASCII becomes '?', since the
	// text comes from the file.
	for (const char* p = text; *p != 0 && name.size() < 63; p++)
		name += (*p >= 32 && *p < 127) ? *p : '?';
	while (!name.empty() && name.back() == ' ')
		name.pop_back();
	return name;
}

bool Near(double a, double b, double tolerance)
{
	// False for a NaN on either side, so a damaged value does not count as near.
	return std::fabs(a - b) <= tolerance;
}

// Whether a matrix-shaper profile has sRGB's colorants and, within half a step, its curves.
bool IsNearlySRGB(cmsHPROFILE profile)
{
	// Profiles built on lookup tables have no colorants and curves that describe them fully, so
	// they are not compared.
	if (!cmsIsMatrixShaper(profile))
		return false;
	cmsHPROFILE srgb = cmsCreate_sRGBProfile();
	if (srgb == nullptr)
		return false;
	bool same = true;
	const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
	                                      cmsSigBlueColorantTag};
	const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
	for (int i = 0; i < 3 && same; i++) {
		// Tags belong to their profile and are not freed here; they last until it is closed.
		const auto* a = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, colorants[i]));
		const auto* b = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb, colorants[i]));
		same = a != nullptr && b != nullptr && Near(a->X, b->X, 0.002) && Near(a->Y, b->Y, 0.002) &&
		       Near(a->Z, b->Z, 0.002);
		const auto* ca = static_cast<const cmsToneCurve*>(cmsReadTag(profile, curves[i]));
		const auto* cb = static_cast<const cmsToneCurve*>(cmsReadTag(srgb, curves[i]));
		// Curves are compared at 33 points from 0 to 1; half an 8-bit step is about 0.002.
		for (int k = 0; k <= 32 && same; k++) {
			const cmsFloat32Number v = cmsFloat32Number(k) / 32;
			same = ca != nullptr && cb != nullptr &&
			       Near(cmsEvalToneCurveFloat(ca, v), cmsEvalToneCurveFloat(cb, v), 0.5 / 255);
		}
	}
	cmsCloseProfile(srgb);
	return same;
}

// Opens a profile that is whole: lcms2 would open one cut short, or one whose tag directory
// points past its end, by leaving out what is missing, and convert with what is left.
cmsHPROFILE OpenWhole(cmsContext context, const void* data, size_t size)
{
	// The 128-byte header and the 4-byte tag count must be there before either is read.
	if (data == nullptr || size < 132 || size > kMaxProfileBytes)
		return nullptr;
	const auto* bytes = static_cast<const uint8*>(data);
	// ICC numbers are big-endian, whatever the machine.
	auto be32 = [bytes](size_t at) {
		return (uint32(bytes[at]) << 24) | (uint32(bytes[at + 1]) << 16) |
		       (uint32(bytes[at + 2]) << 8) | uint32(bytes[at + 3]);
	};
	const uint32 declared = be32(0);
	const uint32 tags = be32(128);
	// Dividing the room instead of multiplying the count avoids an overflow: 1000 bytes have room
	// for (1000 - 132) / 12 = 72 directory entries.
	if (declared > size || tags > (size - 132) / 12)
		return nullptr;
	for (uint32 i = 0; i < tags; i++) {
		// An entry is signature, offset and length, 4 bytes each. The 64-bit sum cannot wrap, so a
		// huge offset with a small length is still found to be past the end.
		const uint64 offset = be32(132 + 12 * size_t(i) + 4);
		const uint64 length = be32(132 + 12 * size_t(i) + 8);
		if (offset + length > declared)
			return nullptr;
	}
	// lcms2 takes a NULL context for its global one, whose allocations are not limited, so the
	// profile is refused instead.
	if (context == nullptr)
		return nullptr;
	cmsHPROFILE profile = cmsOpenProfileFromMemTHR(context, data, cmsUInt32Number(size));
	// lcms2 passes over directory entries it finds bad; a different count means that something was
	// left out.
	if (profile != nullptr && cmsGetTagCount(profile) != cmsInt32Number(tags)) {
		cmsCloseProfile(profile);
		return nullptr;
	}
	return profile;
}

// One grey channel (the first byte of four) in, B, G, R with the fourth byte left alone out.
constexpr cmsUInt32Number kGreyInBGRA =
    COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(3);

// Gives NULL both when there is no Context and when lcms2 could not create its part.
cmsContext IdOf(void* context)
{
	return context != nullptr ? static_cast<Context*>(context)->id : nullptr;
}

// The sRGB curve over linear light, in 8-bit steps: the last stage of every matrix-shaper
// conversion, made once from lcms2's inverse of the curve.
constexpr int kOutSteps = 1 << 16;

const uint8* SRGBEncodeTable()
{
	// A local static, so the first caller builds it and others wait. It is kept for the life of
	// the process; a failed attempt stays NULL and leaves the matrix path unused.
	static const auto* table = [] {
		auto* out = new (std::nothrow) std::array<uint8, kOutSteps + 1>();
		// Made in the global context, since the table outlives any one profile and must not count
		// against its limit.
		cmsToneCurve* curve = SRGBCurve(nullptr);
		cmsToneCurve* inverse = curve != nullptr ? cmsReverseToneCurve(curve) : nullptr;
		if (out != nullptr && inverse == nullptr) {
			delete out;
			out = nullptr;
		}
		// Both ends are included, hence kOutSteps + 1 entries: step 0 gives 0, and step 65536
		// gives 1 * 255 + 0.5, held to 255.
		for (int k = 0; out != nullptr && k <= kOutSteps; k++) {
			const float v = cmsEvalToneCurveFloat(inverse, float(k) / kOutSteps);
			(*out)[size_t(k)] = uint8(std::clamp(v * 255 + 0.5f, 0.0f, 255.0f));
		}
		if (inverse != nullptr)
			cmsFreeToneCurve(inverse);
		if (curve != nullptr)
			cmsFreeToneCurve(curve);
		return out;
	}();
	return table != nullptr ? table->data() : nullptr;
}

// The colorants of a matrix-shaper profile as the columns of a matrix (XYZ from linear RGB).
bool Colorants(cmsHPROFILE profile, double m[3][3])
{
	const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
	                                 cmsSigBlueColorantTag};
	// Rows are X, Y and Z, columns the file's red, green and blue; UseMatrixShaper's product
	// depends on this layout.
	for (int c = 0; c < 3; c++) {
		const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[c]));
		if (xyz == nullptr)
			return false;
		m[0][c] = xyz->X;
		m[1][c] = xyz->Y;
		m[2][c] = xyz->Z;
	}
	return true;
}

bool Invert(const double m[3][3], double out[3][3])
{
	const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
	                   m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
	                   m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
	// Colorants that lie nearly in one plane have no usable inverse; NaN and infinity are refused
	// as well.
	if (!std::isfinite(det) || std::fabs(det) < 1e-9)
		return false;
	for (int r = 0; r < 3; r++)
		for (int c = 0; c < 3; c++) {
			// The indices go round modulo 3, which gives each cofactor its sign without a separate
			// factor. For r = 0, c = 0 this is m[1][1] * m[2][2] - m[1][2] * m[2][1].
			const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
			out[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
		}
	return true;
}

} // namespace

// The three stages of the fast path: a table per channel into linear light, one matrix, and a
// shared table back to 8 bits.
struct ColorProfile::MatrixShaper {
	float linear[3][256]; // R, G, B: each 8-bit value in linear light
	float matrix[3][3];   // sRGB's linear R, G, B (rows) from the file's (columns)
	const uint8* encode;  // kOutSteps + 1 steps of linear light to 8-bit sRGB
};

// Each early return leaves fMatrixShaper empty, and Apply then uses the lcms2 transform, so giving
// up here costs speed and not the conversion.
void ColorProfile::UseMatrixShaper(void* handle)
{
	auto* profile = static_cast<cmsHPROFILE>(handle);
	const uint8* encode = SRGBEncodeTable();
	// The matrix arithmetic holds only for RGB profiles that connect through XYZ.
	if (encode == nullptr || !cmsIsMatrixShaper(profile) ||
	    cmsGetColorSpace(profile) != cmsSigRgbData || cmsGetPCS(profile) != cmsSigXYZData)
		return;
	auto shaper = std::unique_ptr<MatrixShaper>(new (std::nothrow) MatrixShaper);
	if (shaper == nullptr)
		return;
	shaper->encode = encode;
	const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
	for (int c = 0; c < 3; c++) {
		const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, curves[c]));
		if (curve == nullptr)
			return;
		for (int i = 0; i < 256; i++) {
			const float v = cmsEvalToneCurveFloat(curve, float(i) / 255);
			// A curve may stray slightly outside 0 to 1, as Apply clamps after the matrix; one
			// further off is left to lcms2.
			if (!std::isfinite(v) || v < -0.01f || v > 1.01f)
				return;
			shaper->linear[c][i] = v;
		}
		// A black above zero is moved to zero by lcms2 (black point compensation): its own
		// transform keeps those.
		if (std::fabs(shaper->linear[c][0]) > 1e-6f)
			return;
	}
	cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(IdOf(fContext));
	double from[3][3], to[3][3], inverse[3][3];
	// Evaluated left to right, so nothing is read from `srgb` or inverted unless the step before
	// worked.
	const bool built =
	    srgb != nullptr && Colorants(profile, from) && Colorants(srgb, to) && Invert(to, inverse);
	if (srgb != nullptr)
		cmsCloseProfile(srgb);
	if (!built)
		return;
	for (int r = 0; r < 3; r++)
		for (int c = 0; c < 3; c++) {
			double sum = 0;
			// File RGB to XYZ, then XYZ to sRGB, in one matrix. If the colorants equal sRGB's, it
			// comes out as the identity and just the curves change the pixel.
			for (int k = 0; k < 3; k++)
				sum += inverse[r][k] * from[k][c];
			// Nearly degenerate colorants can give huge factors; those profiles stay with lcms2.
			if (!std::isfinite(sum) || std::fabs(sum) > 16)
				return;
			shaper->matrix[r][c] = float(sum);
		}
	// Stored last, so a half-filled shaper is never seen by Apply.
	fMatrixShaper = std::move(shaper);
}

ColorProfile::ColorProfile() = default;

ColorProfile::~ColorProfile()
{
	// With 0 no new context is made, so this only releases.
	Reset(0);
}

void ColorProfile::Reset(size_t memory)
{
	// The order matters: transforms and profile free their memory through the context, so it is
	// deleted after them.
	if (fTransform != nullptr)
		cmsDeleteTransform(static_cast<cmsHTRANSFORM>(fTransform));
	fTransform = nullptr;
	if (fWideTransform != nullptr)
		cmsDeleteTransform(static_cast<cmsHTRANSFORM>(fWideTransform));
	fWideTransform = nullptr;
	if (fProfile != nullptr)
		cmsCloseProfile(static_cast<cmsHPROFILE>(fProfile));
	fProfile = nullptr;
	fGrey = false;
	fMatrixShaper.reset();
	delete static_cast<Context*>(fContext);
	fContext = memory > 0 ? new (std::nothrow) Context(memory) : nullptr;
	fName.clear();
}

// Takes over the profile: closed here on each failure, kept in fProfile on success. The caller
// must not close it either way.
bool ColorProfile::UseProfile(void* handle, bool grey)
{
	auto* profile = static_cast<cmsHPROFILE>(handle);
	if (profile == nullptr)
		return false;
	// False means "nothing to convert" here, not an error: pixels that are already nearly sRGB are
	// left alone.
	if (!grey && IsNearlySRGB(profile)) {
		cmsCloseProfile(profile);
		return false;
	}
	// Both layouts take 4 bytes per pixel in and out, so Apply can convert in place.
	// cmsFLAGS_NOCACHE drops the transform's one-pixel cache, which threads sharing it would
	// otherwise write to.
	cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(IdOf(fContext));
	if (srgb != nullptr)
		fTransform =
		    cmsCreateTransformTHR(IdOf(fContext), profile, grey ? kGreyInBGRA : TYPE_BGRA_8, srgb,
		                          TYPE_BGRA_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
	// The finished transform no longer needs the sRGB profile.
	if (srgb != nullptr)
		cmsCloseProfile(srgb);
	if (fTransform == nullptr) {
		cmsCloseProfile(profile);
		return false;
	}
	// Kept for a conversion from deeper samples, should the decoder ask for one.
	fProfile = profile;
	fGrey = grey;
	// A grey profile has one curve and no colorants, so it stays with lcms2.
	if (!grey)
		UseMatrixShaper(profile);
	return true;
}

bool ColorProfile::SetICC(const void* data, size_t size, bool greyPixels)
{
	// The limit grows with the profile's own size but not past kMaxProfileBytes: 3000 bytes of
	// profile give 3000 + 8388608.
	Reset(std::min(size, kMaxProfileBytes) + kTableBytes);
	cmsHPROFILE profile = OpenWhole(IdOf(fContext), data, size);
	if (profile == nullptr)
		return false;
	// Taken before the checks below, so the name remains even if the profile is then refused or
	// found to be nearly sRGB.
	fName = Description(profile);
	// As numbers: the file may hold any value there.
	const uint32 kind = uint32(cmsGetDeviceClass(profile));
	const uint32 space = uint32(cmsGetColorSpace(profile));
	const bool grey = space == cmsSigGrayData;
	// Link, abstract and named-colour profiles do not describe a device's pixels. Of the others,
	// RGB is taken, and grey when the pixels are grey too; CMYK, for one, is refused.
	if (kind == cmsSigLinkClass || kind == cmsSigAbstractClass || kind == cmsSigNamedColorClass ||
	    !(space == cmsSigRgbData || (grey && greyPixels))) {
		cmsCloseProfile(profile);
		return false;
	}
	return UseProfile(profile, grey);
}

bool ColorProfile::SetGamma(double fileGamma, const double* chromaticities)
{
	Reset(kTableBytes);
	// Also keeps the division below away from zero; the exponent ends up between 0.1 and 100.
	if (!std::isfinite(fileGamma) || fileGamma < 0.01 || fileGamma > 10)
		return false;
	Chromaticities c = kBT709;
	if (chromaticities != nullptr) {
		// Eight numbers in the order white, red, green, blue, each as x then y; every one must lie
		// strictly between 0 and 1.
		for (int i = 0; i < 8; i++)
			if (!std::isfinite(chromaticities[i]) || chromaticities[i] <= 0 ||
			    chromaticities[i] >= 1)
				return false;
		c.white = {chromaticities[0], chromaticities[1], 1};
		c.primaries = {{chromaticities[2], chromaticities[3], 1},
		               {chromaticities[4], chromaticities[5], 1},
		               {chromaticities[6], chromaticities[7], 1}};
	}
	// The file gives the encoding gamma, the curve needs its inverse: 0.45455 becomes 2.2, which
	// with sRGB's chromaticities means no conversion, while 0.55556 becomes 1.8 and is converted.
	const double exponent = 1 / fileGamma;
	bool srgbChromaticities = true;
	if (chromaticities != nullptr) {
		const double srgb[8] = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
		for (int i = 0; i < 8; i++)
			srgbChromaticities = srgbChromaticities && Near(chromaticities[i], srgb[i], 0.01);
	}
	// Nearly every PNG writer marks sRGB as gamma 1/2.2 (with sRGB's chromaticities).
	if (Near(exponent, 2.2, 0.02) && srgbChromaticities)
		return false;
	char name[64];
	std::snprintf(name, sizeof(name), "gamma %.2f%s", exponent,
	              srgbChromaticities ? "" : ", chromaticities");
	const std::string described = name;
	if (!UseProfile(RGBProfile(IdOf(fContext), c, cmsBuildGamma(IdOf(fContext), exponent)), false))
		return false;
	// Set after success only, so a refused gamma leaves the name empty as Reset made it.
	fName = described;
	return true;
}

bool ColorProfile::SetCodePoints(int primaries, int transfer)
{
	Reset(kTableBytes);
	struct Primaries {
		int code;
		const char* name;
		Chromaticities c;
	};
	const Primaries table[] = {
	    {1, "BT.709", kBT709},
	    {4, "BT.470 M", {{0.310, 0.316, 1}, {{0.67, 0.33, 1}, {0.21, 0.71, 1}, {0.14, 0.08, 1}}}},
	    {5,
	     "BT.601 625",
	     {{0.3127, 0.3290, 1}, {{0.64, 0.33, 1}, {0.29, 0.60, 1}, {0.15, 0.06, 1}}}},
	    {6,
	     "BT.601 525",
	     {{0.3127, 0.3290, 1}, {{0.630, 0.340, 1}, {0.310, 0.595, 1}, {0.155, 0.070, 1}}}},
	    {7,
	     "SMPTE 240M",
	     {{0.3127, 0.3290, 1}, {{0.630, 0.340, 1}, {0.310, 0.595, 1}, {0.155, 0.070, 1}}}},
	    {9,
	     "BT.2020",
	     {{0.3127, 0.3290, 1}, {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}}}},
	    {11,
	     "DCI-P3",
	     {{0.314, 0.351, 1}, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}}},
	    {12,
	     "Display P3",
	     {{0.3127, 0.3290, 1}, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}}},
	    {22,
	     "EBU 3213",
	     {{0.3127, 0.3290, 1}, {{0.630, 0.340, 1}, {0.295, 0.605, 1}, {0.155, 0.077, 1}}}},
	};
	// A code not in the table, such as 2 for "unspecified", keeps this first entry, BT.709.
	const Primaries* found = &table[0];
	for (const Primaries& p : table)
		if (p.code == primaries)
			found = &p;
	// Curves: the sRGB and BT.709 families (and unknown ones) show as sRGB; a few pure powers.
	double exponent = 0;
	const char* curveName = "";
	switch (transfer) {
	case 4:
		exponent = 2.2;
		curveName = ", gamma 2.2";
		break;
	case 5:
		exponent = 2.8;
		curveName = ", gamma 2.8";
		break;
	case 8:
		exponent = 1;
		curveName = ", linear";
		break;
	case 16:
	case 18:
		// The name is kept although nothing is converted, so it can still be told which curve the
		// file uses.
		fName = std::string(found->name) + (transfer == 16 ? ", PQ" : ", HLG");
		return false; // high dynamic range: shown as coded
	default:
		break;
	}
	// Already sRGB as treated here: primaries 1 with transfer 13, for example, need no conversion.
	if (found->code == 1 && exponent == 0)
		return false;
	// Primaries 12 with transfer 13 give "Display P3"; 9 with 8 give "BT.2020, linear".
	const std::string described = std::string(found->name) + curveName;
	cmsToneCurve* curve =
	    exponent > 0 ? cmsBuildGamma(IdOf(fContext), exponent) : SRGBCurve(IdOf(fContext));
	if (!UseProfile(RGBProfile(IdOf(fContext), found->c, curve), false))
		return false;
	fName = described;
	return true;
}

void ColorProfile::Apply(uint8* pixels, size_t count) const
{
	if (fTransform == nullptr)
		return;
	// The shaper exists only beside a transform, so testing the transform first covers both paths.
	if (fMatrixShaper != nullptr) {
		const MatrixShaper& m = *fMatrixShaper;
		// Never negative once clamped: adding a half and truncating rounds to the nearest step.
		const auto step = [&m](float v) {
			// NOLINTNEXTLINE(bugprone-incorrect-roundings)
			return m.encode[int(std::clamp(v, 0.0f, 1.0f) * float(kOutSteps) + 0.5f)];
		};
		for (uint8* p = pixels; p != pixels + count * 4; p += 4) {
			// Bytes lie as B, G, R and a fourth that is not touched. All three are read before any
			// is written, because each result depends on all of them.
			const float r = m.linear[0][p[2]], g = m.linear[1][p[1]], b = m.linear[2][p[0]];
			p[2] = step(m.matrix[0][0] * r + m.matrix[0][1] * g + m.matrix[0][2] * b);
			p[1] = step(m.matrix[1][0] * r + m.matrix[1][1] * g + m.matrix[1][2] * b);
			p[0] = step(m.matrix[2][0] * r + m.matrix[2][1] * g + m.matrix[2][2] * b);
		}
		return;
	}
	// lcms2 counts pixels in 32 bits, so a larger count goes in pieces; 4 bytes per pixel on both
	// sides keep the two pointers equal.
	constexpr size_t kChunk = size_t(1) << 30;
	for (size_t done = 0; done < count; done += kChunk) {
		const size_t n = std::min(kChunk, count - done);
		cmsDoTransform(static_cast<cmsHTRANSFORM>(fTransform), pixels + done * 4, pixels + done * 4,
		               cmsUInt32Number(n));
	}
}

bool ColorProfile::UseWideInput(bool swapped)
{
	// Needs a setter that succeeded, as the kept profile is reused here.
	if (fTransform == nullptr || fProfile == nullptr)
		return false;
	// A second call keeps the transform made first, with the byte order given then, until a setter
	// resets it.
	if (fWideTransform != nullptr)
		return true;
	// Samples come as R, G, B and a fourth, 16 bits each, unlike the B, G, R order of the output;
	// for grey the first of the four counts. ENDIAN16_SH makes lcms2 swap the bytes of each
	// sample.
	const cmsUInt32Number input =
	    (fGrey ? COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(2) | EXTRA_SH(3)
	           : TYPE_RGBA_16) |
	    ENDIAN16_SH(swapped ? 1 : 0);
	cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(IdOf(fContext));
	if (srgb == nullptr)
		return false;
	fWideTransform =
	    cmsCreateTransformTHR(IdOf(fContext), static_cast<cmsHPROFILE>(fProfile), input, srgb,
	                          TYPE_BGRA_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
	cmsCloseProfile(srgb);
	return fWideTransform != nullptr;
}

void ColorProfile::ApplyWide(const uint16* pixels, size_t count, uint8* out) const
{
	if (fWideTransform == nullptr)
		return;
	constexpr size_t kChunk = size_t(1) << 28;
	for (size_t done = 0; done < count; done += kChunk) {
		const size_t n = std::min(kChunk, count - done);
		// The same offset fits both pointers because each counts in samples: 8 bytes per pixel are
		// read and 4 written. lcms2 does not write the fourth output byte without being asked to
		// copy alpha, so it is the caller's to set.
		cmsDoTransform(static_cast<cmsHTRANSFORM>(fWideTransform), pixels + done * 4,
		               out + done * 4, cmsUInt32Number(n));
	}
}

void ColorProfile::ApplyRows(uint8* pixels, int32 width, int32 rows, size_t stride) const
{
	if (fTransform == nullptr || width <= 0)
		return;
	// Rows without padding are converted as one run; otherwise each row goes alone and the bytes
	// between rows stay untouched.
	if (stride == size_t(width) * 4) {
		// A negative row count would become an enormous size_t, hence the max; the loop below
		// simply does not run for one.
		Apply(pixels, size_t(width) * size_t(std::max(rows, 0)));
		return;
	}
	for (int32 y = 0; y < rows; y++)
		Apply(pixels + size_t(y) * stride, size_t(width));
}

std::string ColorProfile::Describe(const void* data, size_t size)
{
	// A context of its own, so no object's state is touched; it is declared before the profile
	// opens and deleted after the profile is closed.
	Context context(std::min(size, kMaxProfileBytes) + kTableBytes);
	cmsHPROFILE profile = OpenWhole(context.id, data, size);
	// An empty name stands for a profile that is damaged or too large as well as for one without a
	// description.
	if (profile == nullptr)
		return {};
	std::string name = Description(profile);
	cmsCloseProfile(profile);
	return name;
}
