/*
 * Chooses at construction between a DecoderClient and none, and routes both the loader's and the
 * clipboard's decodes by that choice. With no client, no clipboard hook is installed and
 * MakeImageDecoder returns NULL.
 */
#include "ProgramDecoders.h"

#include "BitmapDecode.h"
#include "ClipboardImages.h"
#include "SandboxedDecoder.h"

namespace decoder
{

namespace
{

DecoderClient::Options WithSpares()
{
	DecoderClient::Options options;
	options.spares = ProgramDecoders::kSpares;
	return options;
}

} // namespace

ProgramDecoders::ProgramDecoders()
{
	if (DecodingInProcess())
		return;
	fClient = std::make_unique<DecoderClient>(WithSpares());
	InstallClipboardDecoder();
}

ProgramDecoders::ProgramDecoders(const DecoderClient::Options& options)
    : fClient(std::make_unique<DecoderClient>(options))
{
	InstallClipboardDecoder();
}

ProgramDecoders::~ProgramDecoders()
{
	// Runs before fClient is destroyed, so the hook is gone before the pointer it captured
	// dangles.
	kit::ClipboardImages::SetImageFileDecoder(nullptr);
}

std::unique_ptr<ImageDecoder> ProgramDecoders::MakeImageDecoder() const
{
	if (fClient == nullptr)
		return nullptr;
	return std::make_unique<SandboxedDecoder>(*fClient);
}

void ProgramDecoders::InstallClipboardDecoder()
{
	// A plain pointer: the hook does not keep the client alive.
	DecoderClient* client = fClient.get();
	kit::ClipboardImages::SetImageFileDecoder(
	    [client](const void* data, size_t size, DecodeObserver* observer, BBitmap** out) {
		    return DecodeBytes(*client, data, size, observer, out);
	    });
}

} // namespace decoder
