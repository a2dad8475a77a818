#include "SourceBitmap.h"

#include <new>

#include "BitmapStream.h"
#include "TranslatorRoster.h"

namespace {

bool HasAlphaChannel(color_space space)
{
	return space == B_RGBA32 || space == B_RGBA32_BIG || space == B_RGBA15
		|| space == B_RGBA15_BIG;
}

status_t ReadHeader(BPositionIO* source, TranslatorBitmap* header)
{
	uint8 bytes[kBitmapStreamHeaderSize];
	size_t got = 0;
	status_t status = source->ReadExactly(bytes, sizeof(bytes), &got);
	if (status != B_OK)
		return got == 0 || got < 4 ? B_NO_TRANSLATOR : B_ILLEGAL_DATA;
	return DecodeBitmapHeader(bytes, header);
}

} // namespace

bool SourceBitmap::IsBitmapStream(BPositionIO* source)
{
	const off_t start = source->Position();
	TranslatorBitmap header;
	const bool ok = ReadHeader(source, &header) == B_OK;
	source->Seek(start, SEEK_SET);
	return ok;
}

bool SourceBitmap::HasAlpha() const
{
	return fBitmap != nullptr && fBitmap->ColorSpace() == B_RGBA32;
}

status_t SourceBitmap::Load(BPositionIO* source)
{
	const BBitmap* bitmap = nullptr;
	auto* stream = dynamic_cast<BBitmapStream*>(source);
	if (stream != nullptr && stream->Bitmap() != nullptr && stream->Position() == 0
		&& stream->Bitmap()->IsValid()) {
		bitmap = stream->Bitmap();
		stream->Seek(0, SEEK_END);
	} else {
		TranslatorBitmap header;
		status_t status = ReadHeader(source, &header);
		if (status != B_OK)
			return status;
		if (size_t(header.dataSize) > BTranslatorRoster::DecodeLimit())
			return B_NO_MEMORY;
		fOwned.reset(new (std::nothrow)
				BBitmap(header.bounds, 0, header.colors, int32(header.rowBytes)));
		if (fOwned == nullptr || fOwned->InitCheck() != B_OK || fOwned->Bits() == nullptr
			|| uint32(fOwned->BytesPerRow()) != header.rowBytes)
			return B_NO_MEMORY;
		if (source->ReadExactly(fOwned->Bits(), header.dataSize) != B_OK)
			return B_ILLEGAL_DATA;
		bitmap = fOwned.get();
	}
	const color_space space = bitmap->ColorSpace();
	if (space == B_RGB32 || space == B_RGBA32) {
		fBitmap = bitmap;
		return B_OK;
	}
	fConverted.reset(new (std::nothrow)
			BBitmap(bitmap->Bounds(), 0, HasAlphaChannel(space) ? B_RGBA32 : B_RGB32));
	if (fConverted == nullptr || fConverted->InitCheck() != B_OK)
		return B_NO_MEMORY;
	status_t status = fConverted->ImportBits(bitmap);
	if (status != B_OK)
		return B_NO_TRANSLATOR;
	fBitmap = fConverted.get();
	return B_OK;
}
