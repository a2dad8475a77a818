// ProgramDecoders: where one program's decodes run, decided once when it starts: in pictra-decoder
// processes, behind one DecoderClient for the whole program, or in process when
// DecodingInProcess() says so (PICTRA_DECODE_IN_PROCESS=1). Made first thing in main, so that the
// spare decoders start while the display does; it installs the clipboard's decoder for other
// programs' image files (kit::ClipboardImages) and is what the loader's decode step decodes with.
//
// Invariants: while it lives, every image file the clipboard reads is decoded where Client()
// says (NULL: in process); its destructor puts the clipboard back to decoding in process, then
// kills the spares. It is made and destroyed on the main thread, with no clipboard read running
// at either end.
#pragma once

#include <memory>

#include "DecoderClient.h"
#include "ImageDecoder.h"

namespace decoder
{

class ProgramDecoders
{
public:
	// The spares started ahead: a window's first picture takes two decoders at once (the whole
	// image's and its region's or reduced decode's).
	static constexpr int kSpares = 2;

	ProgramDecoders();
	// Out of process (whatever the environment says), through `options` (tests).
	explicit ProgramDecoders(const DecoderClient::Options& options);
	~ProgramDecoders();
	ProgramDecoders(const ProgramDecoders&) = delete;
	ProgramDecoders& operator=(const ProgramDecoders&) = delete;

	// The client, or NULL when decoding in process.
	DecoderClient* Client() const { return fClient.get(); }
	// The loader's decode step: through the client (a SandboxedDecoder), or NULL for the
	// loader's own in process. It must not outlive this object.
	std::unique_ptr<ImageDecoder> MakeImageDecoder() const;

private:
	void InstallClipboardDecoder();

	std::unique_ptr<DecoderClient> fClient;
};

} // namespace decoder
