// Animations played through the frame source on the real clock, from files on disk: a
// 1920 x 1080 GIF at 25 frames a second, once as a screen recording is saved (a whole first
// frame, then a moving quarter of the screen each frame) and once with every frame whole (as a
// video turned into a GIF without optimising). For each: the processor time of the whole process
// (user + system, the decoding and compositing of every frame included) as a share of one core
// over the first SECONDS seconds, then how late each frame was handed over against its place in
// the schedule over FRAMES frames (the drift per frame, from the first frame to the last and as
// the slope of a least-squares line, the median, the 99th percentile and the worst), the frames
// passed over and the memory the process held. Then two hostile files for a few seconds each:
// 10,000 frames of 1x1 with no delay (which play at 10 frames a second) and a 4096 x 4096 canvas
// of 1x1 frames of 20 ms (whose decodes the source keeps to half a core). Figures are printed;
// nothing passes or fails.
//   bench_animation [SECONDS [FRAMES [CASE]]]   (default 20 and 1000; CASE 1 to 4: that one only)
//   bench_animation --write FILE                (writes the 1920 x 1080 screen recording)
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "AnimationFiles.h"
#include "AnimationTiming.h"
#include "Bitmap.h"
#include "File.h"
#include "FloodFiles.h"
#include "FrameSource.h"
#include "Message.h"
#include "OS.h"
#include "ProcessMemory.h"
#include "TranslatorRoster.h"

namespace
{

using animation_files::Bytes;

constexpr int kWidth = 1920, kHeight = 1080;

// A smooth picture of 256 colours that moves with `t`, as a recording of a screen or a film
// would show.
int Picture(int x, int y, int t)
{
	const double v = 128 + 50 * std::sin((x + 3 * t) / 37.0) +
	                 40 * std::cos((y - 2 * t) / 23.0 + x / 91.0) +
	                 30 * std::sin((x + y + 5 * t) / 151.0);
	return (int(v) + (x * y + t) % 5) & 255;
}

// The screen recording: a whole first frame, then a 960 x 540 part moving over it each frame.
Bytes ScreenRecording(int frames)
{
	animation_files::GifAnimation gif;
	gif.width = kWidth;
	gif.height = kHeight;
	gif.colors = 256;
	gif.repetitions = 0;
	for (int i = 0; i < frames; i++) {
		animation_files::GifFrame f;
		f.delay = 4;
		f.disposal = 1;
		if (i == 0) {
			f.width = kWidth;
			f.height = kHeight;
		} else {
			f.width = 960;
			f.height = 540;
			f.left = (i * 48) % (kWidth - f.width);
			f.top = (i * 27) % (kHeight - f.height);
		}
		const int left = f.left, top = f.top;
		f.pixel = [=](int x, int y) { return Picture(left + x, top + y, i); };
		gif.frames.push_back(f);
	}
	return animation_files::BuildGif(gif);
}

// Every frame whole.
Bytes WholeFrames(int frames)
{
	animation_files::GifAnimation gif;
	gif.width = kWidth;
	gif.height = kHeight;
	gif.colors = 256;
	gif.repetitions = 0;
	for (int i = 0; i < frames; i++) {
		animation_files::GifFrame f;
		f.width = kWidth;
		f.height = kHeight;
		f.delay = 4;
		f.disposal = 1;
		f.pixel = [=](int x, int y) { return Picture(x, y, 4 * i); };
		gif.frames.push_back(f);
	}
	return animation_files::BuildGif(gif);
}

// A 4096 x 4096 canvas of 1x1 frames shown 20 ms each.
Bytes GiantCanvas(int frames)
{
	animation_files::GifAnimation gif;
	gif.width = gif.height = 4096;
	gif.repetitions = 0;
	for (int i = 0; i < frames; i++) {
		animation_files::GifFrame f;
		f.left = (i * 97) % 4096;
		f.top = (i * 31) % 4096;
		f.delay = 2;
		gif.frames.push_back(f);
	}
	return animation_files::BuildGif(gif);
}

double ProcessorSeconds()
{
	rusage usage{};
	getrusage(RUSAGE_SELF, &usage);
	return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
	       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The frames the source tells due, for the taking thread.
class Queue : public FrameSource::Listener
{
public:
	void FrameDue(const FrameSource::Due& due) override
	{
		const bigtime_t now = system_time();
		std::lock_guard<std::mutex> lock(fLock);
		fDue.push_back({due, now});
		fChanged.notify_all();
	}
	void Stopped(status_t status) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		fStopped = true;
		fStatus = status;
		fChanged.notify_all();
	}
	// The next frame told due, and when it was told; false when playback stopped or `until`
	// (system_time) passed.
	bool Next(FrameSource::Due* due, bigtime_t* told, bigtime_t until)
	{
		std::unique_lock<std::mutex> lock(fLock);
		while (fDue.empty() && !fStopped) {
			const bigtime_t left = until - system_time();
			if (left <= 0)
				return false;
			fChanged.wait_for(lock, std::chrono::microseconds(left));
		}
		if (fDue.empty())
			return false;
		*due = fDue.front().due;
		*told = fDue.front().told;
		fDue.pop_front();
		return true;
	}
	status_t Status() const
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fStopped ? fStatus : B_OK;
	}

private:
	struct Told {
		FrameSource::Due due;
		bigtime_t told;
	};
	mutable std::mutex fLock;
	std::condition_variable fChanged;
	std::deque<Told> fDue;
	bool fStopped = false;
	status_t fStatus = B_OK;
};

struct Played {
	status_t status = B_OK;
	int64 frames = 0;
	double cpuShare = 0;      // of one core, over the first `seconds`
	double cpuShareWhole = 0; // over the whole run
	double seconds = 0;       // of the whole run
	std::vector<double> late; // milliseconds, frame by frame
	int64 skipped = 0;
	long residentMiB = 0;
	double fps = 0;
};

// Plays `path` for `seconds` (the processor share) and on up to `frames` frames (the lateness).
Played Play(const std::filesystem::path& path, double seconds, int64 frames)
{
	Played played;
	auto file = std::make_unique<BFile>(path.c_str(), B_READ_ONLY);
	BMessage extension;
	translator_info info{};
	AnimationTiming timing;
	if (file->InitCheck() != B_OK ||
	    BTranslatorRoster::Default()->Identify(file.get(), &extension, &info, 0, nullptr,
	                                           B_TRANSLATOR_BITMAP) != B_OK ||
	    !AnimationTiming::FromExtension(extension, &timing)) {
		played.status = B_ERROR;
		return played;
	}
	file->Seek(0, SEEK_SET);
	Queue queue;
	FrameSource source(std::move(file), info, timing, 0, &queue);
	std::unique_ptr<BBitmap> shown;
	const double cpu0 = ProcessorSeconds();
	const bigtime_t start = system_time();
	const bigtime_t cpuEnd = start + bigtime_t(seconds * 1e6);
	double cpuAtEnd = -1;
	source.Play();
	while (played.frames < frames || system_time() < cpuEnd) {
		FrameSource::Due due;
		bigtime_t told = 0;
		const bigtime_t until = played.frames < frames ? system_time() + 10000000 : cpuEnd;
		if (!queue.Next(&due, &told, until))
			break;
		int32 frame = 0;
		if (source.TakeFrame(&shown, &frame) == B_OK && played.frames < frames) {
			played.late.push_back(double(told - due.time) / 1000);
			played.frames++;
		}
		if (cpuAtEnd < 0 && system_time() >= cpuEnd) {
			cpuAtEnd = ProcessorSeconds();
			played.cpuShare = (cpuAtEnd - cpu0) / (double(system_time() - start) / 1e6);
			played.residentMiB = kit::ProcessMemory::Now().residentKiB / 1024;
		}
	}
	played.seconds = double(system_time() - start) / 1e6;
	played.cpuShareWhole = (ProcessorSeconds() - cpu0) / played.seconds;
	if (cpuAtEnd < 0) {
		played.cpuShare = played.cpuShareWhole;
		played.residentMiB = kit::ProcessMemory::Now().residentKiB / 1024;
	}
	played.skipped = source.GetFigures().skipped;
	played.status = queue.Status();
	played.fps = double(source.GetFigures().taken) / played.seconds;
	return played;
}

double Percentile(std::vector<double> v, double p)
{
	if (v.empty())
		return 0;
	std::sort(v.begin(), v.end());
	return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// The slope of the least-squares line through the lateness of each frame, in ms a frame.
double Slope(const std::vector<double>& late)
{
	const double n = double(late.size());
	if (n < 2)
		return 0;
	double sx = 0, sy = 0, sxx = 0, sxy = 0;
	for (size_t i = 0; i < late.size(); i++) {
		const double x = double(i);
		sx += x;
		sy += late[i];
		sxx += x * x;
		sxy += x * late[i];
	}
	return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

void Report(const char* name, size_t bytes, const Played& p, double seconds)
{
	std::printf("%s (%.1f MB file): %s\n", name, double(bytes) / (1 << 20),
	            p.status == B_OK ? "played" : status_text(p.status));
	std::printf("  processor, user + system: %.1f %% of one core over the first %.0f s (%.1f %% "
	            "over the whole %.0f s), %.1f frames a second, %lld passed over, %ld MB resident\n",
	            100 * p.cpuShare, seconds, 100 * p.cpuShareWhole, p.seconds, p.fps,
	            static_cast<long long>(p.skipped), p.residentMiB);
	if (p.late.size() >= 2) {
		const double span = p.late.back() - p.late.front();
		std::printf("  lateness over %zu frames: drift %.4f ms a frame from the first to the last "
		            "(%.2f ms in all), slope %.5f ms a frame; median %.2f ms, 99th percentile "
		            "%.2f ms, worst %.2f ms\n",
		            p.late.size(), span / double(p.late.size() - 1), span, Slope(p.late),
		            Percentile(p.late, 0.5), Percentile(p.late, 0.99),
		            *std::max_element(p.late.begin(), p.late.end()));
	}
}

void Write(const std::filesystem::path& path, const Bytes& bytes)
{
	std::ofstream out(path, std::ios::binary);
	out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

int main(int argc, char** argv)
{
	if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
		const Bytes file = ScreenRecording(100);
		Write(argv[2], file);
		return file.empty() ? 1 : 0;
	}
	const double seconds = argc > 1 ? std::atof(argv[1]) : 20;
	const int64 frames = argc > 2 ? std::atoll(argv[2]) : 1000;
	const int only = argc > 3 ? std::atoi(argv[3]) : 0;
	const std::filesystem::path dir =
	    std::filesystem::temp_directory_path() / ("bench-animation-" + std::to_string(getpid()));
	std::filesystem::create_directories(dir);
	struct Case {
		const char* name;
		Bytes file;
		double seconds;
		int64 frames;
	};
	std::printf("1920 x 1080 GIFs at 25 frames a second through FrameSource, real clock\n");
	Case cases[] = {
	    {"screen recording: a whole first frame, then 960 x 540 of it moving, 100 frames",
	     ScreenRecording(100), seconds, frames},
	    {"every frame whole, 25 frames", WholeFrames(25), seconds, frames},
	    {"hostile: 10000 frames of 1 x 1 with no delay", flood_files::GIFFrames(10000), 5, 0},
	    {"hostile: 4096 x 4096 canvas of 1 x 1 frames of 20 ms, 200 frames", GiantCanvas(200), 5,
	     0},
	};
	for (Case& c : cases) {
		if (only != 0 && &c != &cases[only - 1])
			continue;
		const std::filesystem::path path = dir / "animation.gif";
		Write(path, c.file);
		const Played played = Play(path, c.seconds, c.frames);
		Report(c.name, c.file.size(), played, c.seconds);
		std::fflush(stdout);
	}
	std::filesystem::remove_all(dir);
	return 0;
}
