#include "SandboxedDecoder.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "BitmapDecode.h"
#include "DecodeObserver.h"
#include "File.h"
#include "NodeAccess.h"
#include "TranslatorRoster.h"

namespace decoder
{

namespace
{

// What one read takes when a source that is not an open file is copied for the
// decoder.
constexpr size_t kCopyStep = size_t(1) << 20;

// Reads the rest of the loader's description from what the decoder described.
void Fill(const DecodeDescription& description, ImageIdentity* out)
{
	out->info = description.info;
	out->pageCount = description.documentCount;
	out->pageCountCapped = description.documentCountCapped;
	out->capabilities = 0;
	// What the translator can do is the viewer's own roster's word, not the
	// decoder's.
	BTranslatorRoster::Default()->GetDecodeCapabilities(description.info.translator,
	                                                    &out->capabilities);
}

// The request for the decode `observer` asks for (a region or a reduction, or
// the whole page).
DecodeRequest RequestFor(int32 page, const DecodeObserver* observer)
{
	DecodeRequest request;
	request.page = page;
	if (observer != nullptr) {
		request.reduceBy = observer->ReduceBy();
		observer->Region(&request.regionWidth, &request.regionHeight);
	}
	// The calling thread's own priority (a preload worker's is the lowest).
	errno = 0;
	const int nice = getpriority(PRIO_PROCESS, 0);
	request.lowPriority = errno == 0 && nice > 0;
	return request;
}

bool WholePage(const DecodeRequest& request)
{
	return request.reduceBy == 0 && request.regionWidth == 0 && request.regionHeight == 0;
}

} // namespace

SandboxedDecoder::~SandboxedDecoder() = default;

int SandboxedDecoder::DescriptorFor(BPositionIO* source, int* owned, status_t* status)
{
	*owned = -1;
	int fd = -1;
	if (auto* file = dynamic_cast<BFile*>(source))
		fd = kit::NodeAccess::Descriptor(*file);
	else if (auto* open = dynamic_cast<kit::OpenFileSource*>(source))
		fd = open->FileDescriptor();
	if (fd >= 0) {
		*status = B_OK;
		return fd;
	}
	// Bytes of some other kind: a sealed copy of them.
	off_t size = 0;
	if (source == nullptr || source->GetSize(&size) != B_OK || size < 0) {
		*status = B_BAD_VALUE;
		return -1;
	}
	std::vector<uint8> bytes;
	try {
		bytes.resize(size_t(size));
	} catch (const std::bad_alloc&) {
		*status = B_NO_MEMORY;
		return -1;
	}
	for (size_t done = 0; done < bytes.size();) {
		const ssize_t n = source->ReadAt(off_t(done), bytes.data() + done,
		                                 std::min(kCopyStep, bytes.size() - done));
		if (n <= 0) {
			*status = n < 0 ? status_t(n) : B_IO_ERROR;
			return -1;
		}
		done += size_t(n);
	}
	*owned = SealedCopy(bytes.data(), bytes.size(), status);
	return *owned;
}

std::unique_ptr<DecoderProcess> SandboxedDecoder::Start(int fd, const DecodeRequest& request)
{
	return fClient.Start(fd, request);
}

std::unique_ptr<DecoderProcess> SandboxedDecoder::TakePending(int fd, int32 page)
{
	Pending pending;
	{
		std::lock_guard<std::mutex> locked(fLock);
		auto it = fPending.find(std::this_thread::get_id());
		if (it == fPending.end())
			return nullptr;
		pending = std::move(it->second);
		fPending.erase(it);
	}
	// The same open file, still the same file: a descriptor number may have been
	// reused.
	struct stat st;
	if (pending.fd == fd && pending.page == page && fstat(fd, &st) == 0 &&
	    uint64(st.st_dev) == pending.device && uint64(st.st_ino) == pending.inode)
		return std::move(pending.process);
	return nullptr; // killed as it goes
}

status_t SandboxedDecoder::Identify(const entry_ref*, BPositionIO* source, int32 page,
                                    ImageIdentity* out)
{
	*out = ImageIdentity();
	TakePending(-1, 0); // a decoder this thread identified before and did not decode with
	int owned = -1;
	status_t status = B_OK;
	const int fd = DescriptorFor(source, &owned, &status);
	if (fd < 0)
		return status;
	DecodeRequest request = RequestFor(page, nullptr);
	std::unique_ptr<DecoderProcess> process = Start(fd, request);
	status = process->RunUntilDescribed();
	if (status == B_OK) {
		Fill(process->Description(), out);
		// Bytes copied for the decoder have no open file to take it over by.
		struct stat st;
		if (owned < 0 && fstat(fd, &st) == 0) {
			Pending pending;
			pending.process = std::move(process);
			pending.page = page;
			pending.device = uint64(st.st_dev);
			pending.inode = uint64(st.st_ino);
			pending.fd = fd;
			std::lock_guard<std::mutex> locked(fLock);
			fPending[std::this_thread::get_id()] = std::move(pending);
		}
	}
	if (owned >= 0)
		close(owned);
	return status;
}

status_t SandboxedDecoder::Decode(const entry_ref*, BPositionIO* source, ImageIdentity* identity,
                                  int32 page, DecodeObserver* observer, BBitmap** out)
{
	*out = nullptr;
	int owned = -1;
	status_t status = B_OK;
	const int fd = DescriptorFor(source, &owned, &status);
	if (fd < 0) {
		TakePending(-1, 0);
		return status;
	}
	const DecodeRequest request = RequestFor(page, observer);
	std::unique_ptr<DecoderProcess> process;
	if (WholePage(request))
		process = TakePending(fd, page);
	if (process == nullptr)
		process = Start(fd, request);
	if (owned >= 0)
		close(owned);
	status = DecodeToBitmap(process.get(), observer, out);
	// Some formats count their pages only by decoding them.
	if (status == B_OK && identity != nullptr) {
		identity->pageCount = process->Description().documentCount;
		identity->pageCountCapped = process->Description().documentCountCapped;
	}
	return status;
}

} // namespace decoder
