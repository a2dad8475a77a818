/*
 * Supplies the shared half of an image translator: it sorts out requests, reports formats and page
 * data, and leaves header reading and pixel work to the virtual Probe, Decode and Encode. Identify
 * and Translate first test for a raw bitmap stream, which is the encoding direction; other input
 * goes to the subclass. Format tables filled at construction drive both paths, with the native
 * format first and the bitmap stream last among the inputs. Page selection, page counts and
 * animation timing travel through the caller's extension message, which may be null.
 */
#include "ImageTranslator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Bitmap.h"
#include "BitmapStream.h"
#include "Catalog.h"
#include "CodecModule.h"
#include "SourceBitmap.h"
#include "TranslatorRoster.h"

namespace
{

translation_format BitmapFormat(float quality, float capability)
{
	translation_format f{};
	f.type = B_TRANSLATOR_BITMAP;
	f.group = B_TRANSLATOR_BITMAP;
	f.quality = quality;
	f.capability = capability;
	std::snprintf(f.MIME, sizeof(f.MIME), "%s", B_BITMAP_STREAM_MIME_TYPE);
	std::snprintf(f.name, sizeof(f.name), "%s", kit::TranslateLater("Raw bitmap stream"));
	return f;
}

// Clears both strings before formatting, so no bytes of an earlier answer remain behind the
// terminator; overlong text is cut to fit.
void FillInfo(translator_info* info, const translation_format& format)
{
	info->type = format.type;
	info->group = format.group;
	info->quality = format.quality;
	info->capability = format.capability;
	std::memset(info->name, 0, sizeof(info->name));
	std::memset(info->MIME, 0, sizeof(info->MIME));
	std::snprintf(info->name, sizeof(info->name), "%s", format.name);
	std::snprintf(info->MIME, sizeof(info->MIME), "%s", format.MIME);
}

} // namespace

// The name and info pointers are kept, not copied, so the strings must outlive the translator.
ImageTranslator::ImageTranslator(const translation_format& format, const char* name,
                                 const char* info, bool multiPage, bool writable)
    : fName(name), fInfo(info), fMultiPage(multiPage)
{
	SetFormats(&format, 1, writable);
}

ImageTranslator::ImageTranslator(const translation_format* formats, int32 count, const char* name,
                                 const char* info, bool multiPage)
    : fName(name), fInfo(info), fMultiPage(multiPage)
{
	SetFormats(formats, count, false);
}

ImageTranslator::ImageTranslator(const CodecInfo& codec)
    : fName(codec.name), fInfo(codec.info), fMultiPage(codec.multiPage)
{
	// Several file formats make the translator read-only even if the codec says writable, since
	// only the first format can ever become an output.
	SetFormats(codec.formats, codec.formatCount, codec.writable && codec.formatCount == 1);
}

void ImageTranslator::SetFormats(const translation_format* formats, int32 count, bool writable)
{
	// The upper bound leaves the last slot of fInputs free for the bitmap stream. Even a count of
	// 0 reads formats[0], so at least one format must be passed. With two formats, the stream
	// lands at index 2 and fInputCount becomes 3.
	count = std::clamp(count, int32(1), kMaxFormats);
	for (int32 i = 0; i < count; i++)
		fInputs[i] = formats[i];
	fInputs[count] = BitmapFormat(0.4f, 0.6f);
	fInputCount = count + 1;
	if (writable) {
		fOutputs[0] = formats[0];
		fOutputs[1] = BitmapFormat(0.4f, 0.6f);
		fOutputCount = 2;
	} else {
		fOutputs[0] = BitmapFormat(0.4f, 0.6f);
		fOutputCount = 1;
	}
}

const translation_format* ImageTranslator::InputFormats(int32* count) const
{
	*count = fInputCount;
	return fInputs;
}

const translation_format* ImageTranslator::OutputFormats(int32* count) const
{
	*count = fOutputCount;
	return fOutputs;
}

int32 ImageTranslator::RequestedPage(const BMessage* ioExtension)
{
	if (ioExtension == nullptr)
		return 1;
	int32 page = 1;
	status_t status = ioExtension->FindInt32(B_TRANSLATOR_EXT_DOCUMENT_INDEX, &page);
	if (status == B_NAME_NOT_FOUND)
		return 1;
	// A field of the wrong type or a page below 1 gives 0, which Identify turns into
	// B_NO_TRANSLATOR and Translate into B_BAD_VALUE.
	if (status != B_OK || page < 1)
		return 0;
	return page;
}

void ImageTranslator::SetPageCount(BMessage* ioExtension, int32 count)
{
	if (ioExtension == nullptr)
		return;
	// Must be determined before the clamp below, which erases the difference between exactly the
	// cap and one past it.
	const bool capped = count > B_TRANSLATOR_MAX_DOCUMENT_COUNT;
	count = std::min<int32>(count, B_TRANSLATOR_MAX_DOCUMENT_COUNT);
	// Replacing fails when the field is absent or holds another type; removing the name first lets
	// the add succeed in both cases.
	if (ioExtension->ReplaceInt32(B_TRANSLATOR_EXT_DOCUMENT_COUNT, count) != B_OK) {
		ioExtension->RemoveName(B_TRANSLATOR_EXT_DOCUMENT_COUNT);
		ioExtension->AddInt32(B_TRANSLATOR_EXT_DOCUMENT_COUNT, count);
	}
	// A count left by an earlier translation of another file must not stay capped.
	ioExtension->RemoveName(B_TRANSLATOR_EXT_DOCUMENT_COUNT_CAPPED);
	if (capped)
		ioExtension->AddBool(B_TRANSLATOR_EXT_DOCUMENT_COUNT_CAPPED, true);
}

bool ImageTranslator::IsAnimation(const ImageProbe& probe)
{
	return probe.frameDelays.size() >= 2;
}

void ImageTranslator::SetAnimationTiming(BMessage* ioExtension, const ImageProbe& probe)
{
	if (ioExtension == nullptr)
		return;
	// Adding appends to a field, so old delays have to go first or they would mix with the new
	// ones. This also clears them for a still image.
	ioExtension->RemoveName(B_TRANSLATOR_EXT_FRAME_DELAY);
	ioExtension->RemoveName(B_TRANSLATOR_EXT_LOOP_COUNT);
	if (!IsAnimation(probe))
		return;
	const size_t count =
	    std::min(probe.frameDelays.size(), size_t(B_TRANSLATOR_MAX_DOCUMENT_COUNT));
	for (size_t i = 0; i < count; i++)
		ioExtension->AddInt32(B_TRANSLATOR_EXT_FRAME_DELAY, std::max(probe.frameDelays[i], 0));
	// A loop count of 0 (for ever) is reported; -1 leaves the field out, so its absence means the
	// file does not say.
	if (probe.loopCount >= 0)
		ioExtension->AddInt32(B_TRANSLATOR_EXT_LOOP_COUNT, probe.loopCount);
}

status_t ImageTranslator::Identify(BPositionIO* source, BMessage* ioExtension,
                                   translator_info* outInfo, uint32 outType)
{
	if (source == nullptr || outInfo == nullptr)
		return B_BAD_VALUE;
	// An outType of 0 accepts whatever output the translator has.
	if (outType != 0 && !CanWrite(outType))
		return B_NO_TRANSLATOR;

	if (SourceBitmap::IsBitmapStream(source)) {
		// Encoding direction: any bitmap stream into our format.
		FillInfo(outInfo, fInputs[fInputCount - 1]);
		return B_OK;
	}
	const int32 page = RequestedPage(ioExtension);
	if (page == 0 || page > B_TRANSLATOR_MAX_DOCUMENT_COUNT)
		return B_NO_TRANSLATOR;
	ImageProbe probe;
	status_t status = Probe(source, page, &probe);
	// Damaged data and a page past the end both mean "not ours" here, while other errors, such as
	// lack of memory, reach the caller unchanged.
	if (status != B_OK)
		return status == B_ILLEGAL_DATA || status == B_BAD_INDEX ? B_NO_TRANSLATOR : status;
	if (probe.width <= 0 || probe.height <= 0)
		return B_NO_TRANSLATOR;
	// The clamp keeps the index off the bitmap stream entry. With two file formats fInputCount is
	// 3, so the index stays within 0 and 1.
	FillInfo(outInfo, fInputs[std::clamp(probe.format, int32(0), fInputCount - 2)]);
	if (fMultiPage && probe.pageCount > 0)
		SetPageCount(ioExtension, probe.pageCount);
	// A single-page translator passes an empty probe, which removes timing left by an earlier file
	// and adds none.
	SetAnimationTiming(ioExtension, fMultiPage ? probe : ImageProbe());
	return B_OK;
}

status_t ImageTranslator::Describe(BPositionIO* source, int32 page, image_description* out)
{
	if (source == nullptr || out == nullptr || page < 1)
		return B_BAD_VALUE;
	if (page > B_TRANSLATOR_MAX_DOCUMENT_COUNT)
		return B_BAD_INDEX;
	ImageProbe probe;
	status_t status = Probe(source, page, &probe);
	// Unlike Identify, this passes the probe's error on as it is, and `out` stays untouched on
	// failure.
	if (status != B_OK)
		return status;
	out->width = probe.width;
	out->height = probe.height;
	out->space = probe.hasAlpha ? B_RGBA32 : B_RGB32;
	const int32 pages = fMultiPage ? probe.pageCount : 1;
	out->pageCount = std::min<int32>(pages, B_TRANSLATOR_MAX_DOCUMENT_COUNT);
	out->morePages = pages > B_TRANSLATOR_MAX_DOCUMENT_COUNT;
	std::snprintf(out->profile, sizeof(out->profile), "%s", probe.profile.c_str());
	// The delay list may be shorter than the page number; this bound is what makes the page - 1
	// index below valid.
	out->animated = fMultiPage && IsAnimation(probe) && size_t(page) <= probe.frameDelays.size();
	out->frameDelay = out->animated ? std::max(probe.frameDelays[size_t(page) - 1], 0) : 0;
	out->loopCount = out->animated ? probe.loopCount : 0;
	return B_OK;
}

// Copies from the current position to the end, so the caller must rewind first. A failure midway
// leaves the part already written in the destination.
status_t ImageTranslator::CopyStream(BPositionIO* source, BPositionIO* destination) const
{
	std::vector<uint8> buffer(64 * 1024);
	for (;;) {
		ssize_t n = source->Read(buffer.data(), buffer.size());
		if (n < 0)
			return status_t(n);
		if (n == 0)
			return B_OK;
		status_t status = destination->WriteExactly(buffer.data(), size_t(n));
		if (status != B_OK)
			return status;
	}
}

// `info` is not consulted: the stream's content and outType alone choose the path.
status_t ImageTranslator::Translate(BPositionIO* source, const translator_info* info,
                                    BMessage* ioExtension, uint32 outType, BPositionIO* destination)
{
	if (source == nullptr || destination == nullptr)
		return B_BAD_VALUE;
	if (outType == 0)
		outType = B_TRANSLATOR_BITMAP;
	if (!CanWrite(outType))
		return B_NO_TRANSLATOR;

	if (SourceBitmap::IsBitmapStream(source)) {
		SourceBitmap bitmap;
		status_t status = bitmap.Load(source);
		if (status != B_OK)
			return status;
		if (outType == fInputs[0].type)
			return EncodeWith(*bitmap.Get(), destination, ioExtension);
		BitmapSink sink(destination);
		const BBitmap* b = bitmap.Get();
		status = sink.Begin(b->Width(), b->Height(), b->ColorSpace());
		if (status != B_OK)
			return status;
		// Copies row by row because the source's rows may be padded to a different length than the
		// sink's. The width times 4 relies on four bytes per pixel.
		for (int32 y = 0; y < b->Height(); y++)
			std::memcpy(sink.Row(y),
			            static_cast<const uint8*>(b->Bits()) + size_t(y) * size_t(b->BytesPerRow()),
			            size_t(b->Width()) * 4);
		return sink.Finish();
	}

	if (outType == fInputs[0].type) {
		// Same format in and out: a copy of the file, once it is known to be ours.
		const off_t start = source->Position();
		ImageProbe probe;
		status_t status = Probe(source, 1, &probe);
		// Probing moves the stream, and the copy has to begin at the file's first byte.
		source->Seek(start, SEEK_SET);
		if (status != B_OK)
			return status == B_ILLEGAL_DATA ? B_ILLEGAL_DATA : B_NO_TRANSLATOR;
		return CopyStream(source, destination);
	}

	const int32 page = RequestedPage(ioExtension);
	if (page == 0 || page > B_TRANSLATOR_MAX_DOCUMENT_COUNT)
		return B_BAD_VALUE;
	BitmapSink sink(destination);
	int32 pageCount = 1;
	status_t status = Decode(source, page, sink, &pageCount);
	if (status != B_OK)
		return status;
	// Catches a decoder that reports success without having set up a bitmap.
	if (sink.Bitmap() == nullptr)
		return B_ILLEGAL_DATA;
	status = sink.Finish();
	if (status != B_OK)
		return status;
	// Written only after the sink has finished, so a failed translation leaves the message's page
	// count as it was.
	if (fMultiPage)
		SetPageCount(ioExtension, pageCount);
	return B_OK;
}

// Default for formats that are only read; a writable subclass overrides this or EncodeWith.
status_t ImageTranslator::Encode(const BBitmap&, BPositionIO*) const
{
	return B_NO_TRANSLATOR;
}

// Translate always calls this one. Unless overridden, it drops the message and forwards to Encode,
// so formats without options need only Encode.
status_t ImageTranslator::EncodeWith(const BBitmap& bitmap, BPositionIO* destination,
                                     const BMessage*) const
{
	return Encode(bitmap, destination);
}
