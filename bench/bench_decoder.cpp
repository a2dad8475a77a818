// What decoding in pictra-decoder costs against decoding in process, in one run:
//   bench_decoder DIR [RUNS]   DIR holds 24mp.jpg (bench_decode prepare DIR writes it); a 2 MP
//                              JPEG is cut from it into DIR/2mp.jpg
// Figures (medians of RUNS, default 9, the two ways interleaved):
//   - start-up: an identify through a decoder started for it against one through a spare
//     started ahead (the difference is what starting ahead saves), and Start's own time;
//   - the whole decode of the 24 MP and the 2 MP JPEG, and the first pictures of the 24 MP one
//     (the window's region at 1:1, and the reduced decode of a fitted window), each followed by
//     one read of every page of the pixels (what showing them costs at least), and how much of
//     the decoder's time that read is;
//   - memory: an idle spare's, and a decoder's peak while it decodes the 24 MP JPEG (its pixels
//     are the viewer's buffer, counted in both).
// The target for the first frame is at most 1.05 x in process. Nothing passes or fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "Bitmap.h"
#include "BitmapStream.h"
#include "DecodeObserver.h"
#include "DecoderClient.h"
#include "File.h"
#include "Message.h"
#include "TranslatorRoster.h"

namespace
{

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v.empty() ? 0 : v[v.size() / 2];
}

double Since(Clock::time_point start)
{
	return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// What showing a decoded image touches at least: one byte of every page.
uint64 ReadPages(const uint8* bits, size_t length)
{
	uint64 sum = 0;
	for (size_t i = 0; i < length; i += 4096)
		sum += bits[i];
	return sum;
}

// The loader's in-process road: open, identify, translate with an observer asking for the
// request's region or reduction.
class Observer : public DecodeObserver
{
public:
	explicit Observer(const decoder::DecodeRequest& r) : fRequest(r) {}
	void Began(BBitmap*) override {}
	void RowsDone(int32) override {}
	void Abandoned(BBitmap* bitmap) override { delete bitmap; }
	bool Cancelled() const override { return false; }
	int32 ReduceBy() const override { return fRequest.reduceBy; }
	void Region(int32* w, int32* h) const override
	{
		*w = fRequest.regionWidth;
		*h = fRequest.regionHeight;
	}

private:
	decoder::DecodeRequest fRequest;
};

std::unique_ptr<BBitmap> InProcess(const std::string& path, const decoder::DecodeRequest& request)
{
	BFile file(path.c_str(), B_READ_ONLY);
	BMessage extension;
	extension.AddInt32(B_TRANSLATOR_EXT_DOCUMENT_INDEX, request.page);
	translator_info info{};
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	if (file.InitCheck() != B_OK ||
	    roster->Identify(&file, &extension, &info, 0, nullptr, B_TRANSLATOR_BITMAP) != B_OK)
		return nullptr;
	BBitmapStream stream;
	Observer observer(request);
	stream.SetObserver(&observer);
	const status_t status =
	    roster->Translate(&file, &info, &extension, &stream, B_TRANSLATOR_BITMAP);
	stream.SetObserver(nullptr);
	BBitmap* bitmap = nullptr;
	if (status != B_OK || stream.DetachBitmap(&bitmap) != B_OK)
		return nullptr;
	return std::unique_ptr<BBitmap>(bitmap);
}

bool InProcessAndRead(const std::string& path, const decoder::DecodeRequest& request, uint64* sink)
{
	std::unique_ptr<BBitmap> bitmap = InProcess(path, request);
	if (bitmap == nullptr)
		return false;
	*sink += ReadPages(static_cast<const uint8*>(bitmap->Bits()), bitmap->BitsLength64());
	return true;
}

// A field of /proc/PID/status in KiB ("VmHWM"); -1 when it cannot be read.
long StatusKiB(pid_t pid, const char* field)
{
	char path[64];
	std::snprintf(path, sizeof(path), "/proc/%d/status", int(pid));
	FILE* status = std::fopen(path, "re");
	if (status == nullptr)
		return -1;
	char line[256];
	long value = -1;
	const size_t length = std::strlen(field);
	while (std::fgets(line, sizeof(line), status) != nullptr)
		if (std::strncmp(line, field, length) == 0 && line[length] == ':')
			value = std::atol(line + length + 1);
	std::fclose(status);
	return value;
}

// Reads the decoder's peak memory as its last rows come in (it is gone once it has answered).
class PeakWatcher : public decoder::DecodeListener
{
public:
	explicit PeakWatcher(pid_t pid) : fPid(pid) {}
	void Began(decoder::SharedPixels* pixels) override { fHeight = pixels->Height(); }
	void RowsDone(int32 rows) override
	{
		if (rows < fHeight || fPeakKiB >= 0)
			return;
		fPeakKiB = StatusKiB(fPid, "VmHWM");
		fShmemKiB = StatusKiB(fPid, "RssShmem");
	}
	pid_t fPid;
	int32 fHeight = INT32_MAX;
	long fPeakKiB = -1;
	long fShmemKiB = -1;
};

bool ThroughDecoder(decoder::DecoderClient& client, const std::string& path,
                    const decoder::DecodeRequest& request, uint64* sink, double* readMs = nullptr,
                    PeakWatcher* watcher = nullptr)
{
	const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	std::unique_ptr<decoder::DecoderProcess> process = client.Start(fd, request);
	close(fd);
	if (watcher != nullptr)
		watcher->fPid = process->Pid();
	if (process->Run(watcher) != B_OK) {
		std::fprintf(stderr, "bench_decoder: %s: %s\n", path.c_str(), process->Problem());
		return false;
	}
	const auto start = Clock::now();
	if (decoder::SharedPixels* pixels = process->Pixels())
		*sink += ReadPages(pixels->Bits(), pixels->BitsLength());
	if (readMs != nullptr)
		*readMs = Since(start);
	return true;
}

// Writes the top-left 1732 x 1155 pixels (2 MP) of `from` as a JPEG.
bool CutTwoMegapixels(const std::string& from, const std::string& to)
{
	decoder::DecodeRequest region;
	region.regionWidth = 1732;
	region.regionHeight = 1155;
	std::unique_ptr<BBitmap> decoded = InProcess(from, region);
	if (decoded == nullptr)
		return false;
	auto* cut = new BBitmap(BRect(0, 0, 1731, 1154), 0, decoded->ColorSpace());
	for (int32 y = 0; y < 1155; y++)
		std::memcpy(static_cast<uint8*>(cut->Bits()) + size_t(y) * size_t(cut->BytesPerRow()),
		            static_cast<const uint8*>(decoded->Bits()) +
		                size_t(y) * size_t(decoded->BytesPerRow()),
		            size_t(cut->BytesPerRow()));
	BBitmapStream stream(cut);
	BFile file(to.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
	return file.InitCheck() == B_OK && BTranslatorRoster::Default()->Translate(
	                                       &stream, nullptr, nullptr, &file, B_JPEG_FORMAT) == B_OK;
}

// The build tree's pictra-decoder, beside the programs in src/.
decoder::DecoderClient::Options Decoders(int spares)
{
	char self[4096];
	const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
	std::string dir = n > 0 ? std::string(self, size_t(n)) : std::string("./bench_decoder");
	dir = dir.substr(0, dir.rfind('/'));
	decoder::DecoderClient::Options options;
	options.decoderPath = dir + "/../src/pictra-decoder";
	options.spares = spares;
	return options;
}

// The processes whose parent is this one.
std::vector<pid_t> Children()
{
	std::vector<pid_t> children;
	DIR* proc = opendir("/proc");
	while (dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
		const pid_t pid = pid_t(std::atoi(entry->d_name));
		if (pid > 0 && StatusKiB(pid, "PPid") == getpid())
			children.push_back(pid);
	}
	if (proc != nullptr)
		closedir(proc);
	return children;
}

struct Row {
	const char* name;
	std::string file;
	decoder::DecodeRequest request;
};

} // namespace

int main(int argc, char** argv)
{
	if (argc < 2) {
		std::fprintf(stderr,
		             "usage: bench_decoder DIR [RUNS]   (bench_decode prepare DIR first)\n");
		return 2;
	}
	const std::string dir = argv[1];
	const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
	const std::string big = dir + "/24mp.jpg";
	const std::string small = dir + "/2mp.jpg";
	if (access(big.c_str(), R_OK) != 0 || !CutTwoMegapixels(big, small)) {
		std::fprintf(stderr, "bench_decoder: no %s (run bench_decode prepare %s)\n", big.c_str(),
		             dir.c_str());
		return 1;
	}
	uint64 sink = 0;

	// Start-up: with no spare, Start spawns and the decoder starts and confines itself before
	// it answers; with a spare ready, only the identify is left.
	{
		decoder::DecodeRequest identify;
		identify.identifyOnly = true;
		decoder::DecoderClient coldClient(Decoders(0));
		decoder::DecoderClient warmClient(Decoders(1));
		std::vector<double> coldTimes, warmTimes, startTimes;
		for (int i = 0; i < runs; i++) {
			auto start = Clock::now();
			if (!ThroughDecoder(coldClient, small, identify, &sink))
				return 1;
			coldTimes.push_back(Since(start));
			// The spare of the last round has had the time the round took to get ready.
			usleep(50000);
			start = Clock::now();
			const int fd = open(small.c_str(), O_RDONLY | O_CLOEXEC);
			auto process = warmClient.Start(fd, identify);
			startTimes.push_back(Since(start));
			close(fd);
			if (process->Run() != B_OK)
				return 1;
			warmTimes.push_back(Since(start));
		}
		std::printf("identify 2 MP JPEG, decoder started for it: %7.2f ms\n", Median(coldTimes));
		std::printf("identify 2 MP JPEG, spare started ahead:   %7.2f ms  (Start itself %.3f ms)\n",
		            Median(warmTimes), Median(startTimes));
		std::printf("start-up a spare saves:                    %7.2f ms\n",
		            Median(coldTimes) - Median(warmTimes));
	}

	decoder::DecoderClient client(Decoders(1));
	decoder::DecodeRequest whole;
	decoder::DecodeRequest region;
	region.regionWidth = 1920;
	region.regionHeight = 1080;
	decoder::DecodeRequest reduced;
	reduced.reduceBy = 2;
	const Row rows[] = {
	    {"24 MP JPEG, whole", big, whole},
	    {"24 MP JPEG, first picture at 1:1 (1920x1080 region)", big, region},
	    {"24 MP JPEG, first picture fitted (reduced by 4)", big, reduced},
	    {"2 MP JPEG, whole", small, whole},
	};
	std::printf("\n%-52s %10s %10s %7s %9s\n", "decode and read the pixels (median ms)",
	            "in process", "decoder", "ratio", "of which read");
	for (const Row& row : rows) {
		std::vector<double> in, out, reads;
		for (int i = 0; i < runs; i++) {
			auto start = Clock::now();
			if (!InProcessAndRead(row.file, row.request, &sink))
				return 1;
			in.push_back(Since(start));
			double read = 0;
			start = Clock::now();
			if (!ThroughDecoder(client, row.file, row.request, &sink, &read))
				return 1;
			out.push_back(Since(start));
			reads.push_back(read);
		}
		std::printf("%-52s %10.2f %10.2f %6.2fx %9.2f\n", row.name, Median(in), Median(out),
		            Median(out) / Median(in), Median(reads));
	}

	// Memory: a spare waiting for its request, and a decoder at the end of the 24 MP decode.
	PeakWatcher watcher(-1);
	if (!ThroughDecoder(client, big, whole, &sink, nullptr, &watcher))
		return 1;
	usleep(200000); // the next spare has long been ready
	long spareKiB = -1;
	for (pid_t pid : Children())
		if (StatusKiB(pid, "VmRSS") > 0)
			spareKiB = StatusKiB(pid, "VmRSS");
	std::printf("\nidle spare: VmRSS %ld KiB (mostly shared libraries)\n", spareKiB);
	std::printf("decoder at the end of the 24 MP decode: VmHWM %ld KiB, of which the shared "
	            "pixels %ld KiB\n",
	            watcher.fPeakKiB, watcher.fShmemKiB);
	return sink == 42 ? 3 : 0; // never: keeps the reads
}
