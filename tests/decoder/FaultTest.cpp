// A decoder that crashes, is killed, says nothing, cannot start, or says what does not fit is a
// failed load and nothing more: Run gives B_ERROR (B_CANCELED only for the viewer's own Cancel),
// the rows it had finished stay, the process is gone, and the next decode through the same client
// works.
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "DecoderTestSupport.h"
#include "TestUtil.h"

using namespace decoder_test;

namespace
{

std::filesystem::path Sample()
{
	return pictra_test::SourceDir() / "data/samples/gradient.png";
}

// The client still decodes a real file.
::testing::AssertionResult GoesOn(decoder::DecoderClient& client)
{
	const Decoded d = Decode(client, Sample());
	if (d.status != B_OK)
		return ::testing::AssertionFailure() << "the next decode failed: " << d.problem;
	return ::testing::AssertionSuccess();
}

bool Gone(pid_t pid)
{
	return kill(pid, 0) != 0 && errno == ESRCH;
}

// Calls `act` with the process once its first rows are reported, on the thread that reads them.
class OnFirstRows : public decoder::DecodeListener
{
public:
	explicit OnFirstRows(std::function<void()> act) : fAct(std::move(act)) {}
	void RowsDone(int32 rows) override
	{
		fRows = rows;
		if (!fActed) {
			fActed = true;
			fAct();
		}
	}
	int32 fRows = 0;

private:
	std::function<void()> fAct;
	bool fActed = false;
};

TEST(DecoderFaults, ACrashMidDecodeKeepsTheFinishedRows)
{
	const auto file = HostileFile("crash", 64, 64);
	const Decoded d = Decode(TestDecoders(), file);
	EXPECT_EQ(d.status, B_ERROR);
#ifdef PICTRA_SANITIZED
	// The sanitizer's handler takes the fault and ends the process its own way.
	EXPECT_NE(d.ending.signal, 0) << d.problem << ", exit code " << d.ending.exitCode;
#else
	EXPECT_EQ(d.ending.signal, SIGSEGV) << d.problem;
#endif
	// The translator reported half the rows before it crashed: they stay, as in process.
	ASSERT_EQ(d.rows, 32);
	for (int32 y = 0; y < 32; y++)
		for (int32 x = 0; x < 64; x++)
			ASSERT_EQ(d.pixels[size_t(y * 64 + x) * 4 + 1], uint8_t(y));
	EXPECT_TRUE(GoesOn(TestDecoders()));
}

TEST(DecoderFaults, ADecoderKilledMidDecodeIsAFailureNotACancel)
{
	const auto file = HostileFile("hang");
	const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
	auto process = TestDecoders().Start(fd, {});
	close(fd);
	const pid_t pid = process->Pid();
	OnFirstRows killer([pid] { kill(pid, SIGKILL); });
	EXPECT_EQ(process->Run(&killer), B_ERROR);
	EXPECT_EQ(killer.fRows, 32);
	EXPECT_EQ(process->HowItEnded().signal, SIGKILL);
	EXPECT_TRUE(Gone(pid));
	EXPECT_TRUE(GoesOn(TestDecoders()));
}

TEST(DecoderFaults, RepliesThatDoNotFitEndTheDecoder)
{
	const char* const lies[] = {
	    "rows-past-height", "too-many-pages", "too-many-pages-done",   "truncated-message",
	    "send-descriptor",  "short-rows",     "larger-than-described",
	};
	for (const char* lie : lies) {
		const auto file = HostileFile(lie);
		const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
		auto process = TestDecoders().Start(fd, {});
		close(fd);
		EXPECT_EQ(process->Run(), B_ERROR) << lie;
		EXPECT_STRNE(process->Problem(), "") << lie;
		// It was waiting for more when the viewer ended it.
		EXPECT_EQ(process->HowItEnded().signal, SIGKILL) << lie;
		EXPECT_TRUE(Gone(process->Pid())) << lie;
	}
	EXPECT_TRUE(GoesOn(TestDecoders()));
}

TEST(DecoderFaults, CancelKillsTheDecoderAtAnyPoint)
{
	// Before Run.
	{
		const int fd = open(Sample().c_str(), O_RDONLY | O_CLOEXEC);
		auto process = TestDecoders().Start(fd, {});
		close(fd);
		process->Cancel();
		EXPECT_EQ(process->Run(), B_CANCELED);
		EXPECT_EQ(process->HowItEnded().signal, SIGKILL);
	}
	// While it decodes, from another thread.
	{
		const auto file = HostileFile("hang");
		const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
		auto process = TestDecoders().Start(fd, {});
		close(fd);
		std::thread canceller;
		decoder::DecoderProcess* raw = process.get();
		OnFirstRows cancel([&] { canceller = std::thread([raw] { raw->Cancel(); }); });
		EXPECT_EQ(process->Run(&cancel), B_CANCELED);
		canceller.join();
		EXPECT_TRUE(Gone(process->Pid()) || process->HowItEnded().signal == SIGKILL);
	}
	// After it finished: nothing changes.
	{
		const int fd = open(Sample().c_str(), O_RDONLY | O_CLOEXEC);
		auto process = TestDecoders().Start(fd, {});
		close(fd);
		EXPECT_EQ(process->Run(), B_OK) << process->Problem();
		process->Cancel();
		EXPECT_EQ(process->Run(), B_OK);
		ASSERT_NE(process->Pixels(), nullptr);
	}
	EXPECT_TRUE(GoesOn(TestDecoders()));
}

TEST(DecoderFaults, ADecoderThatSaysNothingIsEndedAfterTheIdleTime)
{
	decoder::DecoderClient::Options options;
	options.decoderPath = TestDecoderPath();
	options.idleTimeoutMs = 300;
	decoder::DecoderClient impatient(options);
	const auto start = std::chrono::steady_clock::now();
	const Decoded d = Decode(impatient, HostileFile("hang"));
	EXPECT_EQ(d.status, B_ERROR);
	EXPECT_STREQ(d.problem.c_str(), "no reply in time");
	EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
	EXPECT_TRUE(GoesOn(impatient));
}

TEST(DecoderFaults, ADecoderThatCannotStartIsAFailedLoad)
{
	struct Case {
		const char* name;
		std::string program;
	};
	const Case cases[] = {
	    {"no such program", "/nonexistent/pictra-decoder"},
	    {"a program that ends at once", "/bin/true"},
	    {"a program that is no decoder", "/bin/cat"},
	};
	for (const Case& c : cases) {
		decoder::DecoderClient::Options options;
		options.decoderPath = c.program;
		options.idleTimeoutMs = 5000;
		decoder::DecoderClient broken(options);
		const Decoded d = Decode(broken, Sample());
		EXPECT_EQ(d.status, B_ERROR) << c.name;
		EXPECT_STRNE(d.problem.c_str(), "") << c.name;
	}
}

} // namespace
