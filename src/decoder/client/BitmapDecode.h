// BitmapDecode: a decode through a decoder process as the kit's callers know a decode in process:
// the bitmap a DecodeObserver hears of (Began, RowsDone, Abandoned, Cancelled) and gets at the
// end is a BBitmap whose storage is the decoder's shared pixel buffer itself (BitmapOver): one
// copy of the pixels, unmapped when the bitmap is deleted.
//
// The helpers serve the programs' one-shot uses (pictra-tool, the clipboard): an open file or a
// copy of bytes, described or decoded by a process of the client's. Everything the decoder said
// was checked (ReplyChecker.h); a decoder that broke the protocol, crashed or was killed gives
// B_ERROR, as a failed translation does.
//
// Whether to decode out of process at all: DecodingInProcess() says so when
// PICTRA_DECODE_IN_PROCESS is "1" in the environment (for debugging and for benchmarks against the
// sandbox).
//
// Invariants: with an observer, DecodeObserver.h's rules hold as for a translator in process: a
// bitmap given to Began is the observer's after a failure (Abandoned) and the caller's after
// B_OK; without one, a failed decode leaves nothing behind. No call blocks longer than the
// client's idle timeout past the decoder's last reply.
#pragma once

#include <memory>
#include <string>

#include "DecoderClient.h"

class BBitmap;
class DecodeObserver;

namespace decoder
{

// Whether this run decodes in process: PICTRA_DECODE_IN_PROCESS=1, or a file size limit below the
// decode limit (the shared pixels could not be made; said once on standard error). Decided once.
bool DecodingInProcess();

// A bitmap over `pixels`' mapping (taken); the mapping goes when the bitmap is deleted. NULL
// (and the mapping gone) when it cannot be made.
BBitmap* BitmapOver(std::unique_ptr<SharedPixels> pixels);

// Follows `process` to its end, reporting to `observer` (NULL: no one) and handing the whole
// bitmap to *out after B_OK. A decode the observer cancels gives B_CANCELED.
status_t DecodeToBitmap(DecoderProcess* process, DecodeObserver* observer, BBitmap** out);

// Page `page` of the image open at `fd`, described by a decoder (no pixels). The decoder's
// status; *problem (when given) says why a decoder failed the viewer's checks or died.
status_t DescribeFile(DecoderClient& client, int fd, int32 page, DecodeDescription* out,
                      std::string* problem = nullptr);
// `request` of the image open at `fd`, decoded into *out (the caller's), the description in
// *description (when given).
status_t DecodeFile(DecoderClient& client, int fd, const DecodeRequest& request,
                    DecodeObserver* observer, BBitmap** out,
                    DecodeDescription* description = nullptr, std::string* problem = nullptr);
// Page 1 of an image file held in memory (a clipboard offer, a drop), decoded from a sealed copy
// of it. B_NO_TRANSLATOR when the decoder found nothing that reads it.
status_t DecodeBytes(DecoderClient& client, const void* data, size_t size, DecodeObserver* observer,
                     BBitmap** out);

} // namespace decoder
