// Memory given back: Pictra on the headless display, showing one small image, opens 200 more
// document windows on images of mixed sizes and formats, ten at a time, and closes them; once
// they are gone (their threads ended, the decodes and the trim done), the process's resident
// memory is within 20 MiB of what it was showing the small image alone. The scenario runs in a
// fresh run of this test program, for this test alone, so that what other tests left in memory
// does not count. Skipped under the sanitizers, whose allocators keep memory by design.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Entry.h"
#include "ImageLoader.h"
#include "MemoryTrimmer.h"
#include "Message.h"
#include "Messenger.h"
#include "PictraApp.h"
#include "PictraHarness.h"
#include "PictraWindow.h"
#include "ProcessMemory.h"
#include "Roster.h"
#include "TestUtil.h"
#include "TranslatorFormats.h"

extern char** environ;

namespace fs = std::filesystem;
using pictra_test::PictraHarness;

#ifndef PICTRA_SANITIZED
namespace
{

// Set in the run of this program that plays the scenario: where it writes its figures.
constexpr const char* kFiguresVariable = "PICTRA_WINDOW_MEMORY_FIGURES";
constexpr int32 kWindows = 200;
constexpr int32 kAtATime = 10;
constexpr long kBoundKiB = 20 * 1024;
constexpr bigtime_t kPatience = 120000000;

struct MixedImage {
	const char* name;
	int32 width, height;
	uint32 type;
};
constexpr MixedImage kMixed[] = {
    {"a.png", 64, 64, B_PNG_FORMAT},      {"b.jpg", 1600, 1200, B_JPEG_FORMAT},
    {"c.tif", 2000, 1500, B_TIFF_FORMAT}, {"d.webp", 1024, 768, B_WEBP_FORMAT},
    {"e.bmp", 1200, 900, B_BMP_FORMAT},   {"f.gif", 800, 600, B_GIF_FORMAT},
    {"g.jpg", 3000, 2000, B_JPEG_FORMAT}, {"h.png", 640, 400, B_PNG_FORMAT},
};

rgb_color Pattern(int32 x, int32 y)
{
	return make_color(uint8(x * 7 + y), uint8(y * 3), uint8((x ^ y) & 0xff), 255);
}

// Waits until the windows that closed are torn down (their threads ended) and what they freed
// has gone back: decodes, recent-document writes and the trim done.
bool WaitForRest(ImageLoader& loader, long threads)
{
	const bool ended = HeadlessDriver::WaitFor(
	    [&] { return kit::ProcessMemory::Now().threads <= threads; }, kPatience);
	loader.WaitUntilIdle();
	be_roster->FlushRecentDocuments();
	return ended && kit::MemoryTrimmer::Default().WaitUntilIdle(kPatience);
}

// The scenario; writes "SHOWN AFTER" (resident KiB) to `figures`.
void PlayScenario(const char* figures)
{
	PictraHarness harness("window-memory");
	const fs::path mixed = harness.Folder() / "mixed";
	fs::create_directories(mixed);
	fs::create_directories(harness.Folder() / "one");
	const fs::path small = harness.Folder() / "one" / "small.png";
	pictra_test::WriteImage(small, 64, 48, Pattern);
	std::vector<entry_ref> refs;
	for (const MixedImage& image : kMixed) {
		pictra_test::WriteImage(mixed / image.name, image.width, image.height, Pattern, image.type);
		entry_ref ref;
		ASSERT_EQ(get_ref_for_path((mixed / image.name).c_str(), &ref), B_OK) << image.name;
		refs.push_back(ref);
	}

	// The trimmer's thread is one of a process at rest.
	kit::MemoryTrimmer::Default();
	harness.Start({small.string()});
	ASSERT_TRUE(harness.WaitForWindows(1, kPatience));
	PictraWindow* first = harness.Windows().front();
	ASSERT_TRUE(WaitForRest(harness.App()->Loader(), kit::ProcessMemory::Now().threads));
	const kit::ProcessMemory shown = kit::ProcessMemory::Now();

	for (int32 opened = 0; opened < kWindows; opened += kAtATime) {
		BMessage message(B_REFS_RECEIVED);
		for (int32 i = 0; i < kAtATime; i++)
			message.AddRef("refs", &refs[size_t(opened + i) % refs.size()]);
		BMessenger(harness.App()).SendMessage(&message);
		ASSERT_TRUE(harness.WaitForWindows(1 + kAtATime, kPatience)) << opened;
		harness.App()->Loader().WaitUntilIdle();
		for (PictraWindow* window : harness.Windows())
			if (window != first)
				harness.Driver().CloseBox(harness.IdOf(window));
		ASSERT_TRUE(harness.WaitForWindows(1, kPatience)) << opened;
	}
	ASSERT_TRUE(WaitForRest(harness.App()->Loader(), shown.threads));
	const kit::ProcessMemory after = kit::ProcessMemory::Now();
	std::ofstream(figures) << shown.residentKiB << ' ' << after.residentKiB << '\n';
}

// Runs this test alone in a new run of this program, with `figures` named to it; its exit status.
int RunScenarioProcess(const fs::path& figures)
{
	const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
	std::string program(4096, '\0');
	const ssize_t length = readlink("/proc/self/exe", program.data(), program.size() - 1);
	if (length <= 0)
		return -1;
	program.resize(size_t(length));
	std::string filter =
	    std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
	std::vector<char*> argv = {program.data(), filter.data(), nullptr};
	std::string variable = std::string(kFiguresVariable) + "=" + figures.string();
	std::vector<char*> envp;
	for (char** e = environ; *e != nullptr; e++)
		envp.push_back(*e);
	envp.push_back(variable.data());
	envp.push_back(nullptr);
	pid_t child = -1;
	if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
		return -1;
	// Waits for its end with a generous bound; a run that hangs is stopped and fails.
	const int pidfd = int(syscall(SYS_pidfd_open, child, 0));
	pollfd ended{pidfd, POLLIN, 0};
	if (pidfd < 0 || poll(&ended, 1, int(2 * kPatience / 1000)) != 1)
		kill(child, SIGKILL);
	if (pidfd >= 0)
		close(pidfd);
	int status = 0;
	while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
	}
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace
#endif

TEST(WindowMemory, TwoHundredWindowsOpenedAndClosedGiveTheirMemoryBack)
{
#ifdef PICTRA_SANITIZED
	GTEST_SKIP() << "the sanitizers' allocators keep freed memory for their checks";
#else
	if (const char* figures = std::getenv(kFiguresVariable)) {
		PlayScenario(figures);
		return;
	}
	const fs::path figures = pictra_test::MakeScratchDir("window-memory") / "figures";
	ASSERT_EQ(RunScenarioProcess(figures), 0) << "the scenario's run failed (its output is above)";
	long shown = 0, after = 0;
	std::ifstream(figures) >> shown >> after;
	ASSERT_GT(shown, 0) << "the scenario wrote no figures";
	const std::string said = "showing one small image: " + std::to_string(shown / 1024) +
	                         " MiB resident; after " + std::to_string(kWindows) +
	                         " windows opened and closed: " + std::to_string(after / 1024) + " MiB";
	std::printf("%s\n", said.c_str());
	EXPECT_LE(after - shown, kBoundKiB) << said;
#endif
}
