#include "CodecModule.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <libheif/heif_version.h>
#include <mutex>
#include <string>
#include <unistd.h>

#include "AnimationCache.h"
#include "Catalog.h"

namespace
{

translation_format Format(uint32 type, const char* mime, const char* name, float quality,
                          float capability)
{
	// Zeroed first, so fields not set here are 0; snprintf cuts a text that is too long and still
	// terminates it.
	translation_format f{};
	f.type = type;
	f.group = B_TRANSLATOR_BITMAP;
	f.quality = quality;
	f.capability = capability;
	std::snprintf(f.MIME, sizeof(f.MIME), "%s", mime);
	std::snprintf(f.name, sizeof(f.name), "%s", name);
	return f;
}

bool MayBeTIFF(const uint8* b, size_t size)
{
	// Both byte orders, with 42 (classic TIFF) or 43 (BigTIFF) as a 16-bit number: "II" 2A 00 and
	// "MM" 00 2A both pass.
	return size >= 4 && ((b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
	                     (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43)));
}

bool MayBeGIF(const uint8* b, size_t size)
{
	// The version that follows (87a or 89a) is not compared.
	return size >= 6 && std::memcmp(b, "GIF8", 4) == 0;
}

bool MayBeWebP(const uint8* b, size_t size)
{
	// Bytes 4 to 7 hold the RIFF length, which differs per file, so they are skipped.
	return size >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WEBP", 4) == 0;
}

// Every file of the ISO base media format starts with its file type box.
bool MayBeHEIF(const uint8* b, size_t size)
{
	// Bytes 0 to 3 are the box's size. The brand after "ftyp" is not looked at, so a video of the
	// same base format passes too and is left to the module's Probe.
	return size >= 12 && std::memcmp(b + 4, "ftyp", 4) == 0;
}

// A bare codestream (FF 0A) or the container's signature box (12 bytes, "JXL ").
bool MayBeJXL(const uint8* b, size_t size)
{
	return (size >= 2 && b[0] == 0xff && b[1] == 0x0a) ||
	       (size >= 8 && std::memcmp(b, "\0\0\0\x0cJXL ", 8) == 0);
}

const translation_format kTIFF[] = {
    Format(B_TIFF_FORMAT, "image/tiff", kit::TranslateLater("TIFF image"), 0.7f, 0.6f)};
const translation_format kGIF[] = {
    Format(B_GIF_FORMAT, "image/gif", kit::TranslateLater("GIF image"), 0.6f, 0.7f)};
const translation_format kWebP[] = {
    Format(B_WEBP_FORMAT, "image/webp", kit::TranslateLater("WebP image"), 0.8f, 0.8f)};
const translation_format kHEIF[] = {
    Format(B_HEIF_FORMAT, "image/heif", kit::TranslateLater("HEIF image"), 0.7f, 0.6f),
    Format(B_AVIF_FORMAT, "image/avif", kit::TranslateLater("AVIF image"), 0.7f, 0.6f),
};
const translation_format kJXL[] = {
    Format(B_JXL_FORMAT, "image/jxl", kit::TranslateLater("JPEG XL image"), 0.7f, 0.6f)};

// The order must be that of the Codec enum: InfoOf indexes this table with it, and Load passes the
// same index to the module.
const CodecInfo kCodecs[] = {
    {kTIFF, 1, "TIFF images", "TIFF images through libtiff", true, true, MayBeTIFF},
    {kGIF, 1, "GIF images", "GIF images through giflib", true, true, MayBeGIF},
    {kWebP, 1, "WebP images", "WebP images through libwebp", true, true, MayBeWebP},
    {kHEIF, 2, "HEIF images", "HEIF and AVIF images through libheif " LIBHEIF_VERSION, true, false,
     MayBeHEIF},
    {kJXL, 1, "JPEG XL images", "JPEG XL images through libjxl", true, false, MayBeJXL},
};

// The module's translators once it is open.
ImageTranslator* sTranslators[std::size(kCodecs)] = {};
// Written only inside call_once and read after it, which is why it needs no lock of its own.
bool sLoaded = false;

// Where the module is: in the build tree of a program that runs from there; else beside the
// program (pictra-decoder) or in the program folder under its prefix (pictra, pictra-tool).
std::string ModulePath(const char* name)
{
	std::string exe(PATH_MAX, '\0');
	// readlink does not terminate what it writes, so its result sets the length; a failure (-1)
	// gives an empty path, which is treated like a run from the build tree.
	const ssize_t length = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
	exe.resize(length > 0 ? size_t(length) : 0);
	// The closing slash keeps a sibling folder from matching: with root "/src/build/",
	// "/src/build2/pictra" does not.
	const std::string root = PICTRA_BUILD_ROOT "/";
	if (exe.empty() || exe.compare(0, root.size(), root) == 0)
		return std::string(PICTRA_CODEC_BUILD_DIR "/") + name;
	const std::string folder = exe.substr(0, exe.rfind('/'));
	// For "/usr/bin/pictra" this tries "/usr/bin/" first; failing that, the install folder is
	// looked up under "/usr".
	if (std::string beside = folder + "/" + name; access(beside.c_str(), R_OK) == 0)
		return beside;
	return folder.substr(0, folder.rfind('/')) + "/" PICTRA_CODEC_INSTALL_DIR "/" + name;
}

void Load()
{
	// GIF and WebP keep their animation canvases in the program's cache: linked here so that
	// every program that has the roster has it for the module.
	static void (*volatile keep)() = &AnimationCache::Clear;
	(void)keep;
	const std::string path = ModulePath("pictra-codecs.so");
	// RTLD_NOW resolves every symbol here, so a library that does not fit shows up as a failed
	// load and not in the middle of a decode.
	void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
	auto entry =
	    module != nullptr ? reinterpret_cast<CodecEntry>(dlsym(module, kCodecEntryName)) : nullptr;
	// Covers both a module that did not open and one without the entry symbol; sTranslators then
	// stays all NULL and sLoaded false.
	if (entry == nullptr) {
		const char* why = dlerror();
		std::fprintf(stderr, "pictra: TIFF, GIF, WebP, HEIF, AVIF and JPEG XL cannot be read: %s\n",
		             why != nullptr ? why : path.c_str());
		return;
	}
	for (size_t i = 0; i < std::size(kCodecs); i++)
		sTranslators[i] = entry(int32(i));
	sLoaded = true;
}

} // namespace

const CodecInfo& InfoOf(Codec codec)
{
	return kCodecs[size_t(codec)];
}

bool LoadCodecModule()
{
	static std::once_flag once;
	// Threads that arrive during the load wait for it. Load returns normally on failure as well,
	// so a failed load is not tried again.
	std::call_once(once, Load);
	return sLoaded;
}

CodecTranslator::CodecTranslator(Codec codec) : ImageTranslator(InfoOf(codec)), fCodec(codec) {}

const ImageTranslator* CodecTranslator::Real() const
{
	return LoadCodecModule() ? sTranslators[size_t(fCodec)] : nullptr;
}

status_t CodecTranslator::Probe(BPositionIO* source, int32 page, ImageProbe* probe) const
{
	// The signature is read from the current position, which is put back before the real
	// translator probes the same source.
	const off_t start = source->Position();
	uint8 signature[kSignatureBytes];
	size_t got = 0;
	source->ReadExactly(signature, sizeof(signature), &got);
	source->Seek(start, SEEK_SET);
	// A short source gives a small `got`, and the tests check the size before they look at a byte.
	if (!InfoOf(fCodec).mayBe(signature, got))
		return B_NO_TRANSLATOR;
	const ImageTranslator* real = Real();
	return real != nullptr ? real->Probe(source, page, probe) : B_NO_TRANSLATOR;
}

status_t CodecTranslator::Decode(BPositionIO* source, int32 page, BitmapSink& sink,
                                 int32* pageCount) const
{
	*pageCount = 1;
	// No signature test here: a decode asks for the module at once. The page count is already 1
	// should there be no translator.
	const ImageTranslator* real = Real();
	return real != nullptr ? real->Decode(source, page, sink, pageCount) : B_NO_TRANSLATOR;
}

status_t CodecTranslator::EncodeWith(const BBitmap& bitmap, BPositionIO* destination,
                                     const BMessage* ioExtension) const
{
	const ImageTranslator* real = Real();
	return real != nullptr ? real->EncodeWith(bitmap, destination, ioExtension) : B_ERROR;
}

status_t CodecTranslator::Encode(const BBitmap& bitmap, BPositionIO* destination) const
{
	const ImageTranslator* real = Real();
	return real != nullptr ? real->Encode(bitmap, destination) : B_ERROR;
}
