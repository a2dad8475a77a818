// DecodeServer: the decoder's side of one conversation (DecoderProtocol.h), once confined: it
// takes the request and the image's descriptor, has the engine describe the page, reports it,
// has the page decoded through a PixelPublisher, and reports how it went.
//
// Invariants: every request field is checked before use (a bad request is answered with Done
// B_BAD_VALUE); page counts are reported capped at kMaxPageCount; the image descriptor is never
// read through its shared offset.
#pragma once

#include "SupportDefs.h"

namespace decoder
{

class DecodeEngine;

// Sends Hello with what the confinement applied, then serves one request. Returns when the
// conversation is over (the caller exits).
void Serve(DecodeEngine& engine, uint32 confinement, int32 landlockAbi);

} // namespace decoder
