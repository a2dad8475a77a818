// How soon a failed Save As tells the user: the time from the save panel's confirmed message
// ('mFSP', sent to the document window as the panel sends it) to the "Error writing image file."
// alert, on the headless display, for a 6000 x 4000 picture:
// - into a folder that is gone, the image shown whole;
// - the same while the image is still being decoded (a new window, the save sent as soon as its
//   first picture shows);
// - onto a full disk (the file size limit at 64 KiB, as a full disk fails a write), in each format
//   a translator writes: the alert can only come once the encoder writes, which some encoders do
//   only at the end.
// And, for scale, how long the decode of that picture takes after its first picture.
//   bench_save_alert [RUNS]
// Figures are printed only.
#include <csignal>
#include <sys/resource.h>

#include "PictraMessages.h"
#include "TranslationUtils.h"
#include "TranslatorFormats.h"
#include "ViewBench.h"

using namespace view_bench;

namespace
{

// The confirmed save panel's message for `name` in `folder`, in the format `item`.
BMessage SaveMessage(const fs::path& folder, const char* name, const translation_item& item)
{
	BMessage save(kMsgSaveToFile);
	entry_ref where;
	get_ref_for_path(folder.c_str(), &where);
	save.AddRef("directory", &where);
	save.AddString("name", name);
	save.AddInt32("be:translator", item.translator);
	save.AddInt32("be:type", int32(item.type));
	return save;
}

// Sends `save` to the window and waits for the alert (answered at once); milliseconds, or -1
// when none came within a minute.
double TimeToAlert(HeadlessDriver& driver, PictraWindow* window, const BMessage& save)
{
	const size_t before = driver.Alerts().size();
	driver.ScriptAlertAnswers({0});
	BMessage copy(save);
	const auto start = Clock::now();
	BMessenger(window).SendMessage(&copy);
	if (!HeadlessDriver::WaitFor([&] { return driver.Alerts().size() > before; }, 60000000))
		return -1;
	const double ms = Ms(Clock::now() - start);
	Session::Settle(window);
	return ms;
}

void CloseWindow(PictraWindow* window)
{
	if (window->Lock())
		window->Quit();
}

} // namespace

int main(int argc, char** argv)
{
	const int32 runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
	Scratch scratch;
	const fs::path large = scratch.Root() / "large-6000x4000.png";
	if (!Write(Picture(6000, 4000, 1), B_PNG_FORMAT, large)) {
		std::fprintf(stderr, "cannot write the picture\n");
		return 1;
	}
	const fs::path gone = scratch.Root() / "gone";
	std::vector<translation_item> formats;
	BTranslationUtils::GetTranslationItems(&formats, B_TRANSLATOR_BITMAP, nullptr);
	if (formats.empty()) {
		std::fprintf(stderr, "no translator writes images\n");
		return 1;
	}
	Session session(1920, 1080);
	HeadlessDriver& driver = session.Driver();
	std::printf("6000 x 4000 picture, %d runs each; from the confirmed save to the alert\n\n",
	            runs);

	// While the image is still decoding: a new window on a copy of its own each time (nothing
	// cached), the save sent as soon as the first picture shows.
	std::vector<double> decoding;
	std::vector<double> decodeRest;
	int32 stillDecoding = 0;
	for (int32 i = 0; i < 2 * runs; i++) {
		const fs::path copy = scratch.Root() / ("copy-" + std::to_string(i) + ".png");
		fs::copy_file(large, copy);
		PictraWindow* window = session.Open(copy);
		if (window == nullptr)
			return 1;
		window->Lock();
		const bool loading = window->ImageView()->IsLoading();
		window->Unlock();
		stillDecoding += loading ? 1 : 0;
		if (i % 2 == 0) {
			decoding.push_back(
			    TimeToAlert(driver, window, SaveMessage(gone, "copy.png", formats[0])));
		} else {
			const auto start = Clock::now();
			window->Lock();
			window->ImageView()->FinishLoading();
			window->Unlock();
			decodeRest.push_back(Ms(Clock::now() - start));
		}
		CloseWindow(window);
		fs::remove(copy);
	}

	PictraWindow* window = session.Open(large);
	if (window == nullptr)
		return 1;
	window->Lock();
	window->ImageView()->FinishLoading();
	window->Unlock();
	std::vector<double> whole;
	whole.reserve(size_t(runs));
	for (int32 i = 0; i < runs; i++)
		whole.push_back(TimeToAlert(driver, window, SaveMessage(gone, "copy.png", formats[0])));
	Print("folder gone, image shown whole", whole);
	Print("folder gone, image still decoding", decoding);
	Print("  (the decode's rest after the first picture)", decodeRest);
	std::printf("  (%d of %d windows were still decoding when the save came)\n", stillDecoding,
	            2 * runs);

	// A full disk: writes past 64 KiB fail (EFBIG, no signal).
	signal(SIGXFSZ, SIG_IGN);
	struct rlimit old;
	getrlimit(RLIMIT_FSIZE, &old);
	struct rlimit limit = {65536, old.rlim_max};
	for (const translation_item& format : formats) {
		std::vector<double> full;
		full.reserve(size_t(runs));
		const std::string name = std::string("copy.") + format.name;
		for (int32 i = 0; i < runs; i++) {
			setrlimit(RLIMIT_FSIZE, &limit);
			full.push_back(
			    TimeToAlert(driver, window, SaveMessage(scratch.Root(), name.c_str(), format)));
			setrlimit(RLIMIT_FSIZE, &old);
		}
		Print((std::string("disk full, ") + format.name).c_str(), full);
	}
	CloseWindow(window);
	return 0;
}
