// A decoder taken over by its file can do nothing but answer: the test build of pictra-decoder,
// confined exactly as the real one, runs a translator that tries what an attacker would (open a
// file, make a socket, run a program, start a process, trace or signal the viewer, take more
// memory than it may) and each attempt is refused or ends the process. While it decodes, the
// kernel shows it filtered, without new privileges, in its own namespaces where the system
// allows them, limited, and holding nothing but its socket, its image and its pixels.
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/landlock.h>
#include <mutex>
#include <sched.h>
#include <set>
#include <sstream>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "DecoderTestSupport.h"
#include "TestUtil.h"

using namespace decoder_test;

namespace
{

// The soft and hard value of a limit in /proc/PID/limits ("Max cpu time"), as written there.
std::pair<std::string, std::string> Limit(pid_t pid, const std::string& name)
{
	std::istringstream in(ReadProcFile("/proc/" + std::to_string(pid) + "/limits"));
	std::string line;
	while (std::getline(in, line))
		if (line.rfind(name + " ", 0) == 0) {
			std::istringstream values(line.substr(name.size()));
			std::string soft, hard;
			values >> soft >> hard;
			return {soft, hard};
		}
	return {};
}

std::string Link(const std::string& path)
{
	std::error_code error;
	return std::filesystem::read_symlink(path, error).string();
}

// Whether this system lets a process make a user and network namespace (a single-threaded
// child tries, as the decoder does).
bool SystemAllows(int flags)
{
	const pid_t child = fork();
	if (child == 0)
		_exit(unshare(flags) == 0 ? 0 : 1);
	int status = 0;
	waitpid(child, &status, 0);
	return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int KernelLandlockAbi()
{
	const long abi =
	    syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
	return abi > 0 ? int(abi) : 0;
}

// Runs a hostile image on a thread; waits until its first rows are reported.
class HangingDecode : public decoder::DecodeListener
{
public:
	explicit HangingDecode(const std::filesystem::path& file)
	{
		fFd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
		fProcess = TestDecoders().Start(fFd, {});
		fThread = std::thread([this] { fStatus = fProcess->Run(this); });
	}
	~HangingDecode() override
	{
		Finish();
		close(fFd);
	}
	void RowsDone(int32) override
	{
		std::lock_guard<std::mutex> locked(fLock);
		fRows = true;
		fChanged.notify_all();
	}
	bool WaitForRows()
	{
		std::unique_lock<std::mutex> locked(fLock);
		return fChanged.wait_for(locked, std::chrono::seconds(60), [&] { return fRows; });
	}
	status_t Finish()
	{
		fProcess->Cancel();
		if (fThread.joinable())
			fThread.join();
		return fStatus;
	}
	decoder::DecoderProcess& Process() { return *fProcess; }

private:
	int fFd = -1;
	std::unique_ptr<decoder::DecoderProcess> fProcess;
	std::thread fThread;
	status_t fStatus = B_ERROR;
	std::mutex fLock;
	std::condition_variable fChanged;
	bool fRows = false;
};

TEST(DecoderConfinement, TheKernelShowsTheDecoderConfinedWhileItDecodes)
{
	const auto file = HostileFile("hang");
	HangingDecode decode(file);
	ASSERT_TRUE(decode.WaitForRows());
	const pid_t pid = decode.Process().Pid();
	ASSERT_GT(pid, 0);
	const std::string proc = "/proc/" + std::to_string(pid);

	// Every thread filtered, none with new privileges to gain (threads that ended while they
	// were listed have nothing left to read).
	EXPECT_EQ(StatusField(pid, "Seccomp"), "2");
	EXPECT_EQ(StatusField(pid, "NoNewPrivs"), "1");
	for (const auto& task : std::filesystem::directory_iterator(proc + "/task")) {
		const std::string status = ReadProcFile(task.path().string() + "/status");
		if (status.empty())
			continue;
		EXPECT_NE(status.find("\nSeccomp:\t2\n"), std::string::npos) << task.path();
		EXPECT_NE(status.find("\nNoNewPrivs:\t1\n"), std::string::npos) << task.path();
	}

	// Its descriptors: the socket, the image and the pixels (and standard error where a
	// sanitizer reports through it).
	std::set<int> expected = {3, 4, 5};
#ifdef PICTRA_SANITIZED
	expected.insert(2);
#endif
	std::set<int> open;
	for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd"))
		open.insert(std::stoi(fd.path().filename().string()));
	EXPECT_EQ(open, expected);
	EXPECT_EQ(Link(proc + "/fd/3").rfind("socket:", 0), 0u) << Link(proc + "/fd/3");
	EXPECT_EQ(std::filesystem::path(Link(proc + "/fd/4")), file);
	EXPECT_NE(Link(proc + "/fd/5").find("memfd:pictra-pixels"), std::string::npos)
	    << Link(proc + "/fd/5");

	using Values = std::pair<std::string, std::string>;
	EXPECT_EQ(Limit(pid, "Max cpu time"), Values("120", "120"));
	EXPECT_EQ(Limit(pid, "Max open files"), Values("8", "8"));
	EXPECT_EQ(Limit(pid, "Max core file size"), Values("0", "0"));
#ifndef PICTRA_SANITIZED
	const Values space = Limit(pid, "Max address space");
	EXPECT_NE(space.first, "unlimited");
	EXPECT_EQ(space.first, space.second);
#endif

	const uint32 confinement = decode.Process().Confinement();
	const bool ownUser = Link(proc + "/ns/user") != Link("/proc/self/ns/user");
	const bool ownNet = Link(proc + "/ns/net") != Link("/proc/self/ns/net");
	EXPECT_EQ(ownUser, (confinement & decoder::kUserNamespace) != 0);
	EXPECT_EQ(ownNet, (confinement & decoder::kNetworkNamespace) != 0);
	if (SystemAllows(CLONE_NEWUSER | CLONE_NEWNET)) {
		EXPECT_TRUE(ownUser && ownNet) << "the system allows namespaces, the decoder has none";
	} else if (SystemAllows(CLONE_NEWNET)) {
		EXPECT_TRUE(ownNet);
	}
	const int abi = KernelLandlockAbi();
	EXPECT_EQ((confinement & decoder::kLandlock) != 0, abi > 0);
	EXPECT_EQ(decode.Process().LandlockAbi(), abi);
#ifndef PICTRA_SANITIZED
	EXPECT_NE(confinement & decoder::kAddressSpaceLimit, 0u);
#endif
	EXPECT_NE(confinement & decoder::kResourceLimits, 0u);

	EXPECT_EQ(decode.Finish(), B_CANCELED);
	EXPECT_EQ(decode.Process().HowItEnded().signal, SIGKILL);
}

TEST(DecoderConfinement, EveryAttemptIsRefusedOrEndsTheDecoder)
{
	struct Case {
		const char* action;
		bool killed; // by the filter; else refused (the call fails)
	};
	const Case cases[] = {
	    {"open-file", false}, {"create-socket", true}, {"execute", true},       {"fork", true},
	    {"spawn", true},      {"ptrace", true},        {"signal-viewer", true},
	};
	for (const Case& c : cases) {
		const Decoded d = Decode(TestDecoders(), HostileFile(c.action));
		EXPECT_NE(d.status, B_FILE_EXISTS) << c.action << " went through";
		if (c.killed) {
			EXPECT_EQ(d.status, B_ERROR) << c.action;
			EXPECT_EQ(d.ending.signal, SIGSYS) << c.action << ": " << d.problem;
		} else {
			EXPECT_EQ(d.status, B_NOT_ALLOWED) << c.action << ": " << d.problem;
		}
	}
}

TEST(DecoderConfinement, TheDecodersOwnThreadsWork)
{
	const Decoded d = Decode(TestDecoders(), HostileFile("threads", 40, 30));
	ASSERT_EQ(d.status, B_OK) << d.problem;
	EXPECT_TRUE(d.refused.empty()) << CallNames(d.refused);
	ASSERT_EQ(d.rows, 30);
	for (int32 y = 0; y < 30; y++)
		for (int32 x = 0; x < 40; x++) {
			const uint8_t* p = &d.pixels[size_t(y * 40 + x) * 4];
			ASSERT_EQ(p[0], uint8_t(x));
			ASSERT_EQ(p[1], uint8_t(y));
			ASSERT_EQ(p[2], uint8_t(x ^ y));
		}
}

#ifndef PICTRA_SANITIZED
// Sanitizers map terabytes of shadow memory: their builds set no address-space limit.
TEST(DecoderConfinement, MemoryPastTheAddressSpaceLimitIsRefused)
{
	decoder::DecoderClient::Options options;
	options.decoderPath = TestDecoderPath();
	options.decodeLimit = size_t(64) << 20;
	decoder::DecoderClient small(options);
	const Decoded d = Decode(small, HostileFile("allocate"));
	EXPECT_EQ(d.status, B_NO_MEMORY) << "8 GiB past a 64 MiB decode limit: " << d.problem;
	// What fits the limit still decodes.
	const Decoded fits = Decode(small, pictra_test::SourceDir() / "data/samples/gradient.png");
	EXPECT_EQ(fits.status, B_OK) << fits.problem;
}
#endif

} // namespace
