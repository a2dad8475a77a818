// The viewer's side of the decoders: a spare is started and confined before anyone asks for
// it, and replaced after each use; decodes run from many threads at once; no decoder outlives
// its client or stays a zombie; the image descriptor's offset is left alone; bytes handed over
// in a sealed copy decode as their file does; the pixel buffer cannot be made shorter.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <set>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "DecoderTestSupport.h"
#include "SharedPixels.h"
#include "TestUtil.h"

using namespace decoder_test;

namespace
{

std::vector<std::filesystem::path> Samples()
{
	std::vector<std::filesystem::path> files;
	for (const auto& e :
	     std::filesystem::directory_iterator(pictra_test::SourceDir() / "data/samples"))
		files.push_back(e.path());
	std::sort(files.begin(), files.end());
	return files;
}

std::set<pid_t> Children()
{
	const std::vector<pid_t> list = ChildProcesses();
	return std::set<pid_t>(list.begin(), list.end());
}

bool Confined(pid_t pid)
{
	return StatusField(pid, "Seccomp") == "2";
}

// Waits (up to a generous bound) for a child of this process that is not in `known` and is
// confined already.
pid_t WaitForNewConfinedChild(const std::set<pid_t>& known)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (std::chrono::steady_clock::now() < deadline) {
		for (pid_t pid : Children())
			if (known.count(pid) == 0 && Confined(pid))
				return pid;
		std::this_thread::yield();
	}
	return -1;
}

decoder::DecoderClient::Options RealOptions()
{
	decoder::DecoderClient::Options options;
	options.decoderPath = RealDecoderPath();
	return options;
}

TEST(DecoderClient, ASpareIsConfinedBeforeItIsAskedAndReplacedAfter)
{
	const std::set<pid_t> before = Children();
	decoder::DecoderClient client(RealOptions());
	const pid_t spare = WaitForNewConfinedChild(before);
	ASSERT_GT(spare, 0) << "no spare decoder started";

	const int fd = open(Samples().front().c_str(), O_RDONLY | O_CLOEXEC);
	auto process = client.Start(fd, {});
	close(fd);
	EXPECT_EQ(process->Pid(), spare) << "the decode did not go to the spare";
	EXPECT_EQ(process->Run(), B_OK) << process->Problem();

	std::set<pid_t> known = before;
	known.insert(spare);
	EXPECT_GT(WaitForNewConfinedChild(known), 0) << "no new spare after the first was used";
}

TEST(DecoderClient, NoDecoderOutlivesItsClient)
{
	const std::set<pid_t> before = Children();
	std::vector<pid_t> used;
	{
		decoder::DecoderClient::Options options = RealOptions();
		options.spares = 2;
		decoder::DecoderClient client(options);
		for (const auto& file : Samples()) {
			const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
			auto process = client.Start(fd, {});
			close(fd);
			used.push_back(process->Pid());
			EXPECT_EQ(process->Run(), B_OK) << file << ": " << process->Problem();
		}
		// One the client kills while it waits for its request, one it never ran.
		const int fd = open(Samples().front().c_str(), O_RDONLY | O_CLOEXEC);
		auto cancelled = client.Start(fd, {});
		auto unrun = client.Start(fd, {});
		close(fd);
		used.push_back(cancelled->Pid());
		used.push_back(unrun->Pid());
		cancelled->Cancel();
	}
	for (pid_t pid : used)
		EXPECT_GT(pid, 0);
	// Every process is gone, zombies included: none of this client's is a child any more.
	EXPECT_EQ(Children(), before);
}

TEST(DecoderClient, ADecodeOutlivesItsClient)
{
	const std::set<pid_t> before = Children();
	std::unique_ptr<decoder::DecoderProcess> orphan;
	{
		decoder::DecoderClient client(RealOptions());
		const int fd = open(Samples().front().c_str(), O_RDONLY | O_CLOEXEC);
		orphan = client.Start(fd, {});
		close(fd);
	}
	EXPECT_EQ(orphan->Run(), B_OK) << orphan->Problem();
	EXPECT_NE(orphan->Pixels(), nullptr);
	orphan.reset();
	// The spares went with the client, the decoder with its process: no child is left.
	EXPECT_EQ(Children(), before);
}

// Where the viewer of the death test below (a child of the test process) leaves its decoder's pid.
std::filesystem::path DecoderPidFile(pid_t testProcess)
{
	return std::filesystem::temp_directory_path() /
	       ("pictra-viewer-dies-" + std::to_string(testProcess));
}

// The viewer of the death test below: has a decoder block in the middle of a decode (blind to
// its socket, so only the kernel can end it), writes the decoder's pid and dies at once.
class ViewerThatDies : public decoder::DecodeListener
{
public:
	[[noreturn]] static void Run()
	{
		decoder::DecoderClient::Options options;
		options.decoderPath = TestDecoderPath();
		decoder::DecoderClient client(options);
		const auto image = HostileFile("block");
		const int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
		auto process = client.Start(fd, {});
		ViewerThatDies viewer(process->Pid());
		process->Run(&viewer);
		_exit(1); // the decoder did not get as far as its first rows
	}

private:
	explicit ViewerThatDies(pid_t decoder) : fDecoder(decoder) {}
	void RowsDone(int32) override
	{
		const std::string text = std::to_string(fDecoder);
		pictra_test::WriteFileBytes(DecoderPidFile(getppid()),
		                            std::vector<uint8_t>(text.begin(), text.end()));
		raise(SIGKILL);
	}
	const pid_t fDecoder;
};

TEST(DecoderClient, NoDecoderOutlivesAViewerThatDies)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	const std::filesystem::path file = DecoderPidFile(getpid());
	std::filesystem::remove(file);
	EXPECT_EXIT(ViewerThatDies::Run(), ::testing::KilledBySignal(SIGKILL), "");
	const std::vector<uint8_t> text = pictra_test::ReadFileBytes(file);
	std::filesystem::remove(file);
	ASSERT_FALSE(text.empty()) << "the viewer wrote no pid";
	const pid_t decoder = pid_t(std::stol(std::string(text.begin(), text.end())));
	ASSERT_GT(decoder, 0);
	// Killed by the kernel with the viewer, and then reaped by whoever inherited it.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (kill(decoder, 0) == 0 && std::chrono::steady_clock::now() < deadline)
		std::this_thread::yield();
	EXPECT_NE(kill(decoder, 0), 0) << "decoder " << decoder << " outlived its viewer";
}

TEST(DecoderClient, ManyThreadsDecodeAtOnce)
{
	const std::vector<std::filesystem::path> files = Samples();
	std::vector<Decoded> expected;
	for (const auto& file : files)
		expected.push_back(DecodeInProcess(file));
	decoder::DecoderClient client(RealOptions());
	constexpr int kThreads = 6;
	constexpr int kRounds = 3;
	std::vector<std::string> failures[kThreads];
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++)
		threads.emplace_back([&, t] {
			for (int r = 0; r < kRounds; r++) {
				const size_t i = size_t(t + r) % files.size();
				const Decoded d = Decode(client, files[i]);
				if (d.status != B_OK || d.pixels != expected[i].pixels)
					failures[t].push_back(files[i].filename().string() + ": " + d.problem);
			}
		});
	for (auto& thread : threads)
		thread.join();
	for (const auto& list : failures)
		EXPECT_TRUE(list.empty()) << list.front();
}

TEST(DecoderClient, TheImageDescriptorsOffsetIsLeftAlone)
{
	const int fd = open(Samples().front().c_str(), O_RDONLY | O_CLOEXEC);
	ASSERT_EQ(lseek(fd, 123, SEEK_SET), 123);
	auto process = RealDecoders().Start(fd, {});
	EXPECT_EQ(process->Run(), B_OK) << process->Problem();
	EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 123);
	close(fd);
}

TEST(DecoderClient, ABadRequestNeverReachesADecoder)
{
	const int fd = open(Samples().front().c_str(), O_RDONLY | O_CLOEXEC);
	decoder::DecodeRequest page0;
	page0.page = 0;
	decoder::DecodeRequest reduce4;
	reduce4.reduceBy = 4;
	decoder::DecodeRequest region;
	region.regionWidth = -1;
	for (const decoder::DecodeRequest& request : {page0, reduce4, region}) {
		status_t status = B_OK;
		auto process = RealDecoders().Start(fd, request, &status);
		EXPECT_EQ(status, B_BAD_VALUE);
		EXPECT_EQ(process->Run(), B_ERROR);
		EXPECT_EQ(process->Pid(), -1);
	}
	close(fd);
	// Not a file one can read at an offset.
	int pipes[2];
	ASSERT_EQ(pipe(pipes), 0);
	status_t status = B_OK;
	auto process = RealDecoders().Start(pipes[0], {}, &status);
	EXPECT_EQ(status, B_BAD_VALUE);
	EXPECT_EQ(process->Run(), B_ERROR);
	close(pipes[0]);
	close(pipes[1]);
}

TEST(DecoderClient, BytesDecodeAsTheirFile)
{
	for (const auto& file : Samples()) {
		const Decoded fromFile = Decode(RealDecoders(), file);
		const Decoded fromBytes = DecodeBytes(RealDecoders(), pictra_test::ReadFileBytes(file));
		ASSERT_EQ(fromBytes.status, B_OK) << file << ": " << fromBytes.problem;
		EXPECT_EQ(fromBytes.pixels, fromFile.pixels) << file;
		EXPECT_EQ(fromBytes.documentCount, fromFile.documentCount) << file;
	}
	// The copy is sealed: nobody can change it under the decoder or the viewer.
	status_t status = B_ERROR;
	const std::vector<uint8_t> bytes(1000, 7);
	const int fd = decoder::SealedCopy(bytes.data(), bytes.size(), &status);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(pwrite(fd, "x", 1, 0), -1);
	EXPECT_NE(ftruncate(fd, 10), 0);
	EXPECT_NE(ftruncate(fd, 5000), 0);
	uint8_t back[1000];
	EXPECT_EQ(pread(fd, back, sizeof(back), 0), ssize_t(sizeof(back)));
	EXPECT_TRUE(std::equal(back, back + 1000, bytes.begin()));
	close(fd);
}

TEST(DecoderClient, ThePixelBufferCannotBeMadeShorterOrLonger)
{
	decoder::PixelShape shape;
	shape.width = 300;
	shape.height = 200;
	shape.space = B_RGBA32;
	shape.bytesPerRow = 1200;
	shape.offset = 100;
	shape.bufferBytes = decoder::PixelBufferBytes(1200, 200, 100);
	int memfd = -1;
	status_t status = B_ERROR;
	auto pixels = decoder::SharedPixels::Create(shape, &memfd, &status);
	ASSERT_NE(pixels, nullptr);
	ASSERT_GE(memfd, 0);
	EXPECT_EQ(pixels->Bits(), static_cast<uint8*>(pixels->Mapping()) + 100);
	EXPECT_GE(pixels->MappingBytes(), pixels->BitsLength() + 100);
	EXPECT_NE(ftruncate(memfd, 0), 0);
	EXPECT_NE(ftruncate(memfd, off_t(shape.bufferBytes) * 2), 0);
	EXPECT_EQ(fcntl(memfd, F_ADD_SEALS, F_SEAL_WRITE), -1) << "further seals are refused";
	// Written through the descriptor (as a decoder would), seen in the mapping.
	EXPECT_EQ(pwrite(memfd, "\x42", 1, 100 + 1200 * 199), 1);
	EXPECT_EQ(pixels->Bits()[1200 * 199], 0x42);
	close(memfd);
}

} // namespace
