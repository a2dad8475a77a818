#include "JXLTranslator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include "CodecModule.h"
#include "ColorProfile.h"
#include "DecodeBudget.h"
#include "Orientation.h"
#include "RosterAccess.h"
#include "TranslatorRoster.h"

namespace
{

bool HasSignature(BPositionIO* source)
{
	const off_t start = source->Position();
	uint8 sig[12];
	size_t got = 0;
	source->ReadExactly(sig, sizeof(sig), &got);
	source->Seek(start, SEEK_SET);
	const JxlSignature kind = JxlSignatureCheck(sig, got);
	return kind == JXL_SIG_CODESTREAM || kind == JXL_SIG_CONTAINER;
}

// The input's first chunk, enough for the headers that identification reads, and the chunks
// after it: libjxl decodes the groups of a frame on its worker threads only as far as their data
// has arrived, so a frame fed in small pieces is decoded nearly a group at a time.
constexpr size_t kChunk = size_t(64) << 10;
constexpr size_t kLargeChunk = size_t(64) << 20;

// Above this many pixels libjxl decodes on worker threads.
constexpr uint64 kThreadedPixels = uint64(512) * 512;
constexpr size_t kMaxThreads = 8;

// libjxl's parallel tasks per 256 x 256 group of the canvas that one frame may take, and what a
// decode may take besides, whatever the size; files of libjxl's encoder take 40 to 70 a group.
constexpr uint64 kTasksPerGroup = 256;
constexpr uint64 kTaskAllowance = 4096;

// What libjxl allocates for a frame besides its memory manager's blocks (which take little), per
// pixel of the canvas. A frame that covers the canvas alone is rendered group by group into the
// output buffer: measured (every allocation counted) at up to 5.3 bytes a pixel without alpha and
// 15.3 with it, grey or colour, lossy or lossless; with alpha in a lossy (XYB) frame libjxl keeps
// whole planes of floats: 31 bytes. Frames composited
// onto the canvas (layers, animations) keep the canvas and reference frames as floats besides
// the frame: 27 to 36 bytes. Rows delivered through a callback (turned images) come from a
// whole frame of floats: 16 bytes more.
constexpr size_t kDirectBytesPerPixel = 8;
constexpr size_t kDirectAlphaBytesPerPixel = 20;
constexpr size_t kAlphaXYBBytesPerPixel = 36;
constexpr size_t kCompositedBytesPerPixel = 48;
constexpr size_t kCallbackBytesPerPixel = 16;

// Every layer composited costs about a pass over the canvas, whatever its own size: the layers
// beyond the frames shown may cost this many passes over the canvas, or kLayerWork pixels.
constexpr uint64 kLayerPasses = 16;
constexpr uint64 kLayerWork = uint64(1) << 28;

// libjxl's allocations go through the decode's budget, as the format's memory. It may allocate
// on its worker threads, so the budget is reached under a lock; every block carries its size in
// front of it.
struct Memory {
	DecodeBudget* budget = nullptr;
	std::mutex lock;
	bool refused = false;
};

constexpr size_t kBlockHeader = alignof(std::max_align_t);

void* Allocate(void* opaque, size_t size)
{
	auto* memory = static_cast<Memory*>(opaque);
	if (size > SIZE_MAX - kBlockHeader)
		return nullptr;
	const size_t total = size + kBlockHeader;
	if (memory->budget != nullptr) {
		std::lock_guard<std::mutex> hold(memory->lock);
		if (!memory->budget->Reserve(DecodeBudget::kFormat, total)) {
			memory->refused = true;
			return nullptr;
		}
	}
	auto* block = static_cast<uint8*>(std::malloc(total));
	if (block == nullptr) {
		if (memory->budget != nullptr) {
			std::lock_guard<std::mutex> hold(memory->lock);
			memory->budget->Release(DecodeBudget::kFormat, total);
			memory->refused = true;
		}
		return nullptr;
	}
	std::memcpy(block, &total, sizeof(total));
	return block + kBlockHeader;
}

void Free(void* opaque, void* address)
{
	if (address == nullptr)
		return;
	auto* memory = static_cast<Memory*>(opaque);
	uint8* block = static_cast<uint8*>(address) - kBlockHeader;
	size_t total = 0;
	std::memcpy(&total, block, sizeof(total));
	if (memory->budget != nullptr) {
		std::lock_guard<std::mutex> hold(memory->lock);
		memory->budget->Release(DecodeBudget::kFormat, total);
	}
	std::free(block);
}

// Runs libjxl's parallel tasks, on worker threads or on the calling thread, counting them as the
// decode's work; past the limit it refuses, and libjxl fails the decode.
struct Runner {
	void* threads = nullptr;
	DecodeBudget* budget = nullptr;
	std::mutex* lock = nullptr; // guards the budget

	~Runner()
	{
		if (threads != nullptr)
			JxlThreadParallelRunnerDestroy(threads);
	}
};

JxlParallelRetCode RunTasks(void* opaque, void* jpegxl, JxlParallelRunInit init,
                            JxlParallelRunFunction run, uint32_t start, uint32_t end)
{
	auto* runner = static_cast<Runner*>(opaque);
	if (end < start)
		return JXL_PARALLEL_RET_RUNNER_ERROR;
	if (runner->budget != nullptr) {
		std::lock_guard<std::mutex> hold(*runner->lock);
		if (!runner->budget->Spend(end - start))
			return JXL_PARALLEL_RET_RUNNER_ERROR;
	}
	if (runner->threads != nullptr)
		return JxlThreadParallelRunner(runner->threads, jpegxl, init, run, start, end);
	const JxlParallelRetCode status = init(jpegxl, 1);
	if (status != 0)
		return status;
	for (uint32_t i = start; i < end; i++)
		run(jpegxl, i, 0);
	return 0;
}

struct DecoderDeleter {
	void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};

// One pass of libjxl over the file: the decoder, its input and what it has reported.
class Session
{
public:
	// With a budget, libjxl's memory and the input kept are counted in it. Without
	// `coalescing`, every frame is reported, the layers of one shown frame included.
	status_t Open(BPositionIO* source, DecodeBudget* budget, int events, bool coalescing = true)
	{
		fSource = source;
		fBudget = budget;
		fMemory.budget = budget;
		const JxlMemoryManager manager = {&fMemory, Allocate, Free};
		fDecoder.reset(JxlDecoderCreate(&manager));
		if (fDecoder == nullptr)
			return B_NO_MEMORY;
		off_t size = 0;
		const off_t start = source->Position();
		if (source->GetSize(&size) != B_OK || size < start)
			return B_IO_ERROR;
		fRemaining = uint64(size - start);
		if (JxlDecoderSubscribeEvents(fDecoder.get(), events) != JXL_DEC_SUCCESS ||
		    JxlDecoderSetKeepOrientation(fDecoder.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
		    JxlDecoderSetUnpremultiplyAlpha(fDecoder.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
		    (!coalescing && JxlDecoderSetCoalescing(fDecoder.get(), JXL_FALSE) != JXL_DEC_SUCCESS))
			return B_ERROR;
		// libjxl's tasks run through a runner of ours that counts them in the budget.
		fRunner.budget = budget;
		fRunner.lock = &fMemory.lock;
		if (JxlDecoderSetParallelRunner(fDecoder.get(), RunTasks, &fRunner) != JXL_DEC_SUCCESS)
			return B_ERROR;
		return B_OK;
	}

	JxlDecoder* Decoder() const { return fDecoder.get(); }
	// The lock under which the budget is reached while libjxl runs.
	std::mutex& BudgetLock() { return fMemory.lock; }

	// Runs libjxl until its next event, reading input as it asks for more. A file that ends
	// before libjxl is done is truncated.
	status_t Next(JxlDecoderStatus* event)
	{
		for (;;) {
			const JxlDecoderStatus status = JxlDecoderProcessInput(fDecoder.get());
			if (status == JXL_DEC_ERROR)
				return fMemory.refused ? B_NO_MEMORY : B_ILLEGAL_DATA;
			if (status != JXL_DEC_NEED_MORE_INPUT) {
				*event = status;
				return B_OK;
			}
			const status_t fed = Feed();
			if (fed != B_OK)
				return fed;
		}
	}

	// Decodes on worker threads from now on when the image has many pixels.
	void UseThreads(uint64 pixels)
	{
		if (pixels <= kThreadedPixels || fRunner.threads != nullptr)
			return;
		const size_t threads =
		    std::min(JxlThreadParallelRunnerDefaultNumWorkerThreads(), kMaxThreads);
		if (threads > 1)
			fRunner.threads = JxlThreadParallelRunnerCreate(nullptr, threads);
	}

private:
	// Keeps the bytes libjxl has not consumed and adds the next chunk of the file.
	status_t Feed()
	{
		if (fClosed)
			return B_ILLEGAL_DATA; // truncated
		size_t unconsumed = 0;
		if (fInputSet)
			unconsumed = JxlDecoderReleaseInput(fDecoder.get());
		fInputSet = false;
		unconsumed = std::min(unconsumed, fFilled);
		if (unconsumed > 0 && unconsumed < fFilled)
			std::memmove(fInput.data(), fInput.data() + (fFilled - unconsumed), unconsumed);
		fFilled = unconsumed;
		const size_t chunk = fFed ? kLargeChunk : kChunk;
		fFed = true;
		const size_t wanted = size_t(std::min<uint64>(fRemaining, chunk));
		if (fFilled + wanted > fInput.size()) {
			const size_t size = fFilled + wanted;
			if (size > kit::RosterAccess::DecodeLimit())
				return B_NO_MEMORY;
			if (fBudget != nullptr) {
				std::lock_guard<std::mutex> hold(fMemory.lock);
				if (!fInputMemory.Take(*fBudget, DecodeBudget::kFormat, size))
					return B_NO_MEMORY;
			}
			fInput.resize(size);
		}
		size_t got = 0;
		if (wanted > 0)
			fSource->ReadExactly(fInput.data() + fFilled, wanted, &got);
		fFilled += got;
		fRemaining -= std::min<uint64>(fRemaining, got);
		if (got < wanted)
			fRemaining = 0;
		if (fRemaining == 0) {
			fClosed = true;
		}
		if (JxlDecoderSetInput(fDecoder.get(), fInput.data(), fFilled) != JXL_DEC_SUCCESS)
			return B_ERROR;
		fInputSet = true;
		if (fClosed)
			JxlDecoderCloseInput(fDecoder.get());
		return B_OK;
	}

	BPositionIO* fSource = nullptr;
	DecodeBudget* fBudget = nullptr;
	Memory fMemory; // before the decoder, which frees through it when it goes
	Runner fRunner;
	std::unique_ptr<JxlDecoder, DecoderDeleter> fDecoder;
	std::vector<uint8> fInput;
	BudgetReservation fInputMemory;
	size_t fFilled = 0;
	uint64 fRemaining = 0;
	bool fInputSet = false;
	bool fClosed = false;
	bool fFed = false; // the first chunk has been read
};

// sRGB, or what PNG files mean by gamma 1/2.2 (which cjxl keeps as such): shown as coded.
bool IsSRGB(const JxlColorEncoding& c)
{
	const bool curve = c.transfer_function == JXL_TRANSFER_FUNCTION_SRGB ||
	                   (c.transfer_function == JXL_TRANSFER_FUNCTION_GAMMA && c.gamma > 1 / 2.22 &&
	                    c.gamma < 1 / 2.18);
	return (c.color_space == JXL_COLOR_SPACE_RGB || c.color_space == JXL_COLOR_SPACE_GRAY) &&
	       c.white_point == JXL_WHITE_POINT_D65 &&
	       (c.color_space == JXL_COLOR_SPACE_GRAY || c.primaries == JXL_PRIMARIES_SRGB) && curve;
}

// The colour space of `target` (the file's own, or that of the pixels libjxl delivers) as an
// ICC profile, unless it is sRGB; empty then, or when libjxl has none.
std::vector<uint8> ProfileOf(JxlDecoder* decoder, JxlColorProfileTarget target)
{
	JxlColorEncoding encoding;
	if (JxlDecoderGetColorAsEncodedProfile(decoder, nullptr, target, &encoding) ==
	        JXL_DEC_SUCCESS &&
	    IsSRGB(encoding))
		return {};
	size_t size = 0;
	if (JxlDecoderGetICCProfileSize(decoder, nullptr, target, &size) != JXL_DEC_SUCCESS ||
	    size == 0 || size > (size_t(32) << 20))
		return {};
	std::vector<uint8> profile(size);
	if (JxlDecoderGetColorAsICCProfile(decoder, nullptr, target, profile.data(), size) !=
	    JXL_DEC_SUCCESS)
		return {};
	return profile;
}

// Milliseconds of `ticks` of `animation`'s ticks, rounded down, at most INT32_MAX.
int32 Milliseconds(uint32 ticks, const JxlAnimationHeader& animation)
{
	if (animation.tps_numerator == 0)
		return 0;
	// At most 2^32 * 1000 * 2^32: the product is taken in 128 bits.
	const unsigned __int128 ms =
	    (unsigned __int128)ticks * 1000 * animation.tps_denominator / animation.tps_numerator;
	return int32(ms > INT32_MAX ? INT32_MAX : uint32(ms));
}

// Reads the basic information and, for an animation, counts its frames from their headers (up
// to ImageTranslator::kCountedPages) and, with `delays`, their durations in milliseconds.
status_t ReadHeaders(BPositionIO* source, DecodeBudget* budget, JxlBasicInfo* info, int32* frames,
                     std::string* profile = nullptr, std::vector<int32>* delays = nullptr)
{
	Session session;
	status_t status =
	    session.Open(source, budget, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FRAME);
	if (status != B_OK)
		return status;
	*frames = 0;
	bool basic = false;
	for (;;) {
		JxlDecoderStatus event;
		status = session.Next(&event);
		// A still image is described by its basic information; what follows it is the
		// decode's to find damaged.
		if (status != B_OK && basic && !info->have_animation) {
			*frames = 1;
			return B_OK;
		}
		if (status != B_OK)
			return status;
		switch (event) {
		case JXL_DEC_BASIC_INFO:
			if (JxlDecoderGetBasicInfo(session.Decoder(), info) != JXL_DEC_SUCCESS)
				return B_ILLEGAL_DATA;
			if (info->xsize == 0 || info->ysize == 0)
				return B_ILLEGAL_DATA;
			basic = true;
			break;
		case JXL_DEC_COLOR_ENCODING:
			if (profile != nullptr) {
				const std::vector<uint8> icc =
				    ProfileOf(session.Decoder(), JXL_COLOR_PROFILE_TARGET_ORIGINAL);
				*profile = ColorProfile::Describe(icc.data(), icc.size());
			}
			if (!info->have_animation) {
				*frames = 1;
				return B_OK;
			}
			break;
		case JXL_DEC_FRAME: {
			// Past the page cap there is nothing more to count.
			if (*frames >= ImageTranslator::kCountedPages)
				return B_OK;
			++*frames;
			JxlFrameHeader header{};
			if (delays != nullptr &&
			    JxlDecoderGetFrameHeader(session.Decoder(), &header) == JXL_DEC_SUCCESS)
				delays->push_back(Milliseconds(header.duration, info->animation));
			break;
		}
		case JXL_DEC_SUCCESS:
			return *frames > 0 ? B_OK : B_ILLEGAL_DATA;
		default:
			return B_ILLEGAL_DATA;
		}
	}
}

// The frames libjxl composites to make shown frame `page` of an image: how many, and whether any
// of them is a layer placed or blended onto the canvas rather than the canvas itself.
struct Layers {
	uint64 count = 0;
	bool composited = false;
};

status_t ReadLayers(BPositionIO* source, DecodeBudget* budget, const JxlBasicInfo& info, int32 page,
                    Layers* layers)
{
	const off_t start = source->Position();
	Session session;
	status_t status = session.Open(source, budget, JXL_DEC_FRAME, false);
	int32 shown = 0;
	while (status == B_OK && shown < page) {
		JxlDecoderStatus event;
		status = session.Next(&event);
		if (status != B_OK)
			break;
		if (event != JXL_DEC_FRAME) {
			status = B_ILLEGAL_DATA;
			break;
		}
		JxlFrameHeader header{};
		if (JxlDecoderGetFrameHeader(session.Decoder(), &header) != JXL_DEC_SUCCESS) {
			status = B_ILLEGAL_DATA;
			break;
		}
		layers->count++;
		const JxlLayerInfo& layer = header.layer_info;
		if (layers->count > 1 || info.have_animation ||
		    (layer.have_crop && (layer.crop_x0 != 0 || layer.crop_y0 != 0 ||
		                         layer.xsize != info.xsize || layer.ysize != info.ysize)) ||
		    layer.blend_info.blendmode != JXL_BLEND_REPLACE || layer.save_as_reference != 0)
			layers->composited = true;
		if (header.is_last || (info.have_animation && header.duration != 0))
			shown++;
	}
	if (source->Seek(start, SEEK_SET) != start)
		return B_IO_ERROR;
	return status;
}

// Where libjxl's rows go: turned into place in the sink, through a row of B, G, R, A pixels per
// worker thread.
struct Output {
	BitmapSink* sink = nullptr;
	int32 orientation = 1;
	int32 width = 0; // as stored
	int32 height = 0;
	BudgetArray<uint32> rows;
	size_t rowPixels = 0;
	size_t threads = 0;
	std::mutex* lock = nullptr; // guards the budget
	ColorProfile color;
	bool failed = false;
};

void* InitOutput(void* opaque, size_t threads, size_t pixelsPerThread)
{
	auto* out = static_cast<Output*>(opaque);
	if (threads == 0 || pixelsPerThread == 0 || pixelsPerThread > SIZE_MAX / threads) {
		out->failed = true;
		return nullptr;
	}
	std::lock_guard<std::mutex> hold(*out->lock);
	if (!out->rows.Allocate(out->sink->Budget(), DecodeBudget::kScratch,
	                        threads * pixelsPerThread)) {
		out->failed = true;
		return nullptr;
	}
	out->rowPixels = pixelsPerThread;
	out->threads = threads;
	return out;
}

void RunOutput(void* opaque, size_t thread, size_t x, size_t y, size_t count, const void* pixels)
{
	auto* out = static_cast<Output*>(opaque);
	if (thread >= out->threads || count > out->rowPixels || x >= size_t(out->width) ||
	    y >= size_t(out->height) || count > size_t(out->width) - x)
		return;
	uint32* row = out->rows.data() + thread * out->rowPixels;
	const auto* in = static_cast<const uint8*>(pixels);
	for (size_t i = 0; i < count; i++, in += 4)
		row[i] =
		    uint32(in[2]) | (uint32(in[1]) << 8) | (uint32(in[0]) << 16) | (uint32(in[3]) << 24);
	out->color.Apply(reinterpret_cast<uint8*>(row), count);
	PutOrientedRect(*out->sink, out->orientation, out->width, out->height, int32(x), int32(y),
	                int32(count), 1, row, count);
}

void DestroyOutput(void*) {}

} // namespace

JXLTranslator::JXLTranslator() : ImageTranslator(InfoOf(Codec::kJXL)) {}

status_t JXLTranslator::Probe(BPositionIO* source, int32 page, ImageProbe* probe) const
{
	if (!HasSignature(source))
		return B_NO_TRANSLATOR;
	JxlBasicInfo info{};
	int32 frames = 0;
	std::vector<int32> delays;
	const status_t status = ReadHeaders(source, nullptr, &info, &frames, &probe->profile, &delays);
	if (status != B_OK)
		return status;
	probe->pageCount = frames;
	if (info.have_animation && delays.size() == size_t(frames)) {
		probe->frameDelays = std::move(delays);
		probe->loopCount = int32(std::min<uint32>(info.animation.num_loops, INT32_MAX));
	}
	if (page > frames)
		return B_BAD_INDEX;
	probe->width = int32(std::min<uint32>(info.xsize, INT32_MAX));
	probe->height = int32(std::min<uint32>(info.ysize, INT32_MAX));
	if (OrientationSwapsAxes(int32(info.orientation)))
		std::swap(probe->width, probe->height);
	probe->hasAlpha = info.alpha_bits > 0;
	return B_OK;
}

status_t JXLTranslator::Decode(BPositionIO* source, int32 page, BitmapSink& sink,
                               int32* pageCount) const
{
	if (!HasSignature(source))
		return B_NO_TRANSLATOR;
	DecodeBudget& budget = sink.Budget();
	const off_t start = source->Position();
	JxlBasicInfo info{};
	int32 frames = 0;
	status_t status = ReadHeaders(source, &budget, &info, &frames);
	if (status != B_OK)
		return status;
	*pageCount = frames;
	if (page > frames)
		return B_BAD_VALUE;
	if (source->Seek(start, SEEK_SET) != start)
		return B_IO_ERROR;
	// Sizes the decode limit refuses are refused before the frames are looked at.
	if (!BitmapSink::Fits(info.xsize, info.ysize, info.alpha_bits > 0 ? B_RGBA32 : B_RGB32))
		return B_NO_MEMORY;
	Layers layers;
	status = ReadLayers(source, &budget, info, page, &layers);
	if (status != B_OK)
		return status;
	const uint64 canvas = uint64(info.xsize) * info.ysize;
	const uint64 extraLayers = layers.count - std::min<uint64>(layers.count, uint64(page));
	if (canvas != 0 && extraLayers > std::max(kLayerPasses, kLayerWork / canvas))
		return B_DECODE_WORK_LIMIT;

	Session session;
	status = session.Open(source, &budget,
	                      JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE);
	if (status != B_OK)
		return status;
	JxlDecoderSkipFrames(session.Decoder(), size_t(page - 1));
	BudgetReservation library;
	Output output;
	output.sink = &sink;
	output.lock = &session.BudgetLock();
	const JxlPixelFormat format = {4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
	bool begun = false;
	bool direct = false; // libjxl writes into the bitmap itself
	for (;;) {
		JxlDecoderStatus event;
		status = session.Next(&event);
		if (status != B_OK)
			return budget.WorkExhausted() ? B_DECODE_WORK_LIMIT : status;
		switch (event) {
		case JXL_DEC_BASIC_INFO: {
			if (begun || JxlDecoderGetBasicInfo(session.Decoder(), &info) != JXL_DEC_SUCCESS)
				return B_ILLEGAL_DATA;
			if (info.xsize == 0 || info.ysize == 0 || info.xsize > (1u << 24) ||
			    info.ysize > (1u << 24))
				return info.xsize == 0 || info.ysize == 0 ? B_ILLEGAL_DATA : B_NO_MEMORY;
			output.orientation = int32(info.orientation);
			output.width = int32(info.xsize);
			output.height = int32(info.ysize);
			const bool swap = OrientationSwapsAxes(output.orientation);
			status =
			    sink.Begin(swap ? output.height : output.width, swap ? output.width : output.height,
			               info.alpha_bits > 0 ? B_RGBA32 : B_RGB32);
			if (status != B_OK)
				return status;
			begun = true;
			const uint64 pixels = uint64(info.xsize) * info.ysize;
			size_t perPixel = layers.composited            ? kCompositedBytesPerPixel
			                  : info.alpha_bits == 0       ? kDirectBytesPerPixel
			                  : info.uses_original_profile ? kDirectAlphaBytesPerPixel
			                                               : kAlphaXYBBytesPerPixel;
			if (output.orientation != 1)
				perPixel += kCallbackBytesPerPixel;
			if (!library.Take(budget, DecodeBudget::kFormat, size_t(pixels) * perPixel))
				return B_NO_MEMORY;
			const uint64 groups = ((info.xsize + 255) / 256) * uint64((info.ysize + 255) / 256);
			budget.SetWorkLimit(groups * kTasksPerGroup * uint64(page) + kTaskAllowance);
			session.UseThreads(pixels);
			break;
		}
		case JXL_DEC_COLOR_ENCODING: {
			// libjxl makes sRGB itself from its own (XYB) coding; other spaces go through lcms2.
			if (!info.uses_original_profile) {
				JxlColorEncoding srgb{};
				srgb.color_space =
				    info.num_color_channels == 1 ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
				srgb.white_point = JXL_WHITE_POINT_D65;
				srgb.primaries = JXL_PRIMARIES_SRGB;
				srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
				srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
				JxlDecoderSetPreferredColorProfile(session.Decoder(), &srgb);
			}
			const std::vector<uint8> icc =
			    ProfileOf(session.Decoder(), JXL_COLOR_PROFILE_TARGET_DATA);
			if (!icc.empty())
				output.color.SetICC(icc.data(), icc.size(), info.num_color_channels == 1);
			break;
		}
		case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
			if (!begun)
				return B_ILLEGAL_DATA;
			// An upright frame is written by libjxl straight into the bitmap, as R, G, B, A
			// rows put in order afterwards. libjxl 0.7 delivers rows to a callback only from
			// a whole frame of floats it keeps for the purpose (12 bytes a pixel more).
			if (output.orientation == 1 && size_t(sink.BytesPerRow()) == size_t(output.width) * 4) {
				size_t size = 0;
				if (JxlDecoderImageOutBufferSize(session.Decoder(), &format, &size) !=
				        JXL_DEC_SUCCESS ||
				    size != size_t(sink.BytesPerRow()) * size_t(output.height) ||
				    JxlDecoderSetImageOutBuffer(session.Decoder(), &format, sink.Bits(), size) !=
				        JXL_DEC_SUCCESS)
					return B_ILLEGAL_DATA;
				direct = true;
			} else if (JxlDecoderSetMultithreadedImageOutCallback(
			               session.Decoder(), &format, InitOutput, RunOutput, DestroyOutput,
			               &output) != JXL_DEC_SUCCESS) {
				return B_ILLEGAL_DATA;
			}
			break;
		case JXL_DEC_FULL_IMAGE:
			if (output.failed)
				return B_NO_MEMORY;
			if (!begun)
				return B_ILLEGAL_DATA;
			if (direct) {
				for (int32 y = 0; y < output.height; y++) {
					uint8* row = sink.Row(y);
					for (int32 x = 0; x < output.width; x++)
						std::swap(row[size_t(x) * 4], row[size_t(x) * 4 + 2]);
					output.color.Apply(row, size_t(output.width));
				}
			}
			return B_OK;
		default: // JXL_DEC_SUCCESS among them: no frame for the page
			return B_ILLEGAL_DATA;
		}
	}
}
