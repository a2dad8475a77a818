#include "BitmapDecode.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "Bitmap.h"
#include "DecodeObserver.h"

namespace decoder
{

namespace
{

// The DecodeListener of one decode, speaking to a DecodeObserver: the pixels become the bitmap
// the observer hears of the moment the decoder has allocated them.
class ObserverBridge : public DecodeListener
{
public:
	ObserverBridge(DecoderProcess* process, DecodeObserver* observer)
	    : fProcess(process), fObserver(observer)
	{
	}
	~ObserverBridge() override { delete fBitmap; }

	void Began(SharedPixels*) override
	{
		// The process has checked the shape and made the mapping; from here the bitmap owns it.
		fBitmap = BitmapOver(fProcess->TakePixels());
		if (fBitmap == nullptr) {
			fProcess->Cancel();
			fFailed = true;
			return;
		}
		if (fObserver != nullptr)
			fObserver->Began(fBitmap);
	}
	void RowsDone(int32 rows) override
	{
		if (fObserver != nullptr && fBitmap != nullptr)
			fObserver->RowsDone(rows);
	}
	bool Cancelled() const override { return fObserver != nullptr && fObserver->Cancelled(); }

	bool Failed() const { return fFailed; }
	// The bitmap, for the caller after B_OK, or for the observer after a failure.
	BBitmap* Take()
	{
		BBitmap* bitmap = fBitmap;
		fBitmap = nullptr;
		return bitmap;
	}

private:
	DecoderProcess* const fProcess;
	DecodeObserver* const fObserver;
	BBitmap* fBitmap = nullptr;
	bool fFailed = false;
};

} // namespace

bool DecodingInProcess()
{
	static const bool inProcess = [] {
		const char* value = std::getenv("PICTRA_DECODE_IN_PROCESS");
		if (value != nullptr && std::strcmp(value, "1") == 0)
			return true;
		// The pixels travel in a file of shared memory, which a file size limit (ulimit -f)
		// below the decode limit would cut short: such a run cannot decode out of process.
		rlimit limit{};
		if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
		    limit.rlim_cur < BBitmap::MaxBitsLength()) {
			std::fprintf(stderr,
			             "%s: decoding in this process: the file size limit (ulimit -f) is too "
			             "small for the decoder's shared memory\n",
			             program_invocation_short_name);
			return true;
		}
		return false;
	}();
	return inProcess;
}

BBitmap* BitmapOver(std::unique_ptr<SharedPixels> pixels)
{
	if (pixels == nullptr)
		return nullptr;
	void* mapping = pixels->Mapping();
	const size_t bytes = pixels->MappingBytes();
	const size_t offset =
	    size_t(static_cast<uint8*>(pixels->Bits()) - static_cast<uint8*>(mapping));
	const BRect bounds(0, 0, float(pixels->Width() - 1), float(pixels->Height() - 1));
	const color_space space = pixels->ColorSpace();
	const int32 bytesPerRow = pixels->BytesPerRow();
	uint8* bits = pixels->Bits();
	pixels->Release();
	auto* bitmap = new (std::nothrow) BBitmap(bounds, space, bytesPerRow, bits, bytes - offset,
	                                          [mapping, bytes] { munmap(mapping, bytes); });
	if (bitmap == nullptr) {
		munmap(mapping, bytes);
		return nullptr;
	}
	if (!bitmap->IsValid()) {
		delete bitmap; // released already
		return nullptr;
	}
	return bitmap;
}

status_t DecodeToBitmap(DecoderProcess* process, DecodeObserver* observer, BBitmap** out)
{
	*out = nullptr;
	ObserverBridge bridge(process, observer);
	status_t status = process->Run(&bridge);
	if (bridge.Failed())
		status = B_NO_MEMORY; // the bitmap could not be made: the bridge stopped the decoder
	BBitmap* bitmap = bridge.Take();
	if (status == B_OK && bitmap != nullptr) {
		*out = bitmap;
		return B_OK;
	}
	if (status == B_OK)
		status = B_ERROR; // no pixels from a decode that said it made them
	if (bitmap != nullptr && observer != nullptr)
		observer->Abandoned(bitmap);
	else
		delete bitmap;
	return status;
}

status_t DescribeFile(DecoderClient& client, int fd, int32 page, DecodeDescription* out,
                      std::string* problem)
{
	DecodeRequest request;
	request.page = page;
	request.identifyOnly = true;
	std::unique_ptr<DecoderProcess> process = client.Start(fd, request);
	const status_t status = process->Run();
	if (status == B_OK)
		*out = process->Description();
	if (problem != nullptr)
		*problem = process->Problem();
	return status;
}

status_t DecodeFile(DecoderClient& client, int fd, const DecodeRequest& request,
                    DecodeObserver* observer, BBitmap** out, DecodeDescription* description,
                    std::string* problem)
{
	std::unique_ptr<DecoderProcess> process = client.Start(fd, request);
	const status_t status = DecodeToBitmap(process.get(), observer, out);
	if (description != nullptr && process->IsDescribed())
		*description = process->Description();
	if (problem != nullptr)
		*problem = process->Problem();
	return status;
}

status_t DecodeBytes(DecoderClient& client, const void* data, size_t size, DecodeObserver* observer,
                     BBitmap** out)
{
	*out = nullptr;
	status_t status = B_OK;
	const int fd = SealedCopy(data, size, &status);
	if (fd < 0)
		return status;
	std::unique_ptr<DecoderProcess> process = client.Start(fd, DecodeRequest());
	close(fd);
	status = DecodeToBitmap(process.get(), observer, out);
	// A decoder that ended without describing anything found no translator for the bytes
	// (or died trying: no different to the caller).
	if (status != B_OK && status != B_CANCELED && !process->IsDescribed())
		return B_NO_TRANSLATOR;
	return status;
}

} // namespace decoder
