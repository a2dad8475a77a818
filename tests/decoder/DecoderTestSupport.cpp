/*
 * Runs an image through a decoder process, from its file or from a sealed copy of its bytes, or
 * through the translators in this process, and brings each outcome into the same Decoded record so
 * that tests can compare them. Collect serves both process paths, while DecodeInProcess gathers
 * the same pixels through a stream observer. Both end in Pack, which drops row padding, so pixel
 * vectors compare byte for byte. The rest writes hostile images to disk and reads /proc to find
 * this process's children and what they hold.
 */
#include "DecoderTestSupport.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Bitmap.h"
#include "BitmapStream.h"
#include "DecodeObserver.h"
#include "File.h"
#include "Message.h"
#include "TestUtil.h"
#include "TranslatorRoster.h"
#include "decoder/HostileImage.h"

namespace decoder_test
{

std::string RealDecoderPath()
{
	return std::string(PICTRA_BINARY_DIR) + "/src/pictra-decoder";
}

std::string TestDecoderPath()
{
	return std::string(PICTRA_BINARY_DIR) + "/src/pictra-decoder-test";
}

decoder::DecoderClient& RealDecoders()
{
	// Built on the first call and shared by later callers, so children it starts can outlast a
	// single test; tests that count children make a client of their own.
	static decoder::DecoderClient client(
	    decoder::DecoderClient::Options{RealDecoderPath(), 0, 1, 120000});
	return client;
}

decoder::DecoderClient& TestDecoders()
{
	static decoder::DecoderClient client(
	    decoder::DecoderClient::Options{TestDecoderPath(), 0, 1, 120000});
	return client;
}

namespace
{

// The row size comes from the width and colour space in `out`, so both must be set before the
// call. Zero rows leave the pixels empty.
void Pack(const uint8_t* bits, int32 bytesPerRow, int32 rows, Decoded* out)
{
	const size_t packed = PackedRowBytes(*out);
	out->pixels.resize(packed * size_t(rows));
	for (int32 y = 0; y < rows; y++)
		std::memcpy(&out->pixels[size_t(y) * packed], bits + size_t(y) * size_t(bytesPerRow),
		            packed);
}

class Collector : public decoder::DecodeListener
{
public:
	explicit Collector(Decoded* out) : fOut(out) {}
	void Described(const decoder::DecodeDescription&) override { fDescribed++; }
	void Began(decoder::SharedPixels* pixels) override
	{
		EXPECT_NE(pixels, nullptr);
		fBegan++;
	}
	void RowsDone(int32 rows) override { fOut->rowReports.push_back(rows); }

	int fDescribed = 0;
	int fBegan = 0;

private:
	Decoded* fOut;
};

// The ending, the refused calls and the row count are read only after Run has returned. A failed
// decode is collected too, with whatever pixels the process still has.
Decoded Collect(decoder::DecoderProcess* process)
{
	Decoded out;
	Collector collector(&out);
	out.status = process->Run(&collector);
	out.description = process->Description();
	out.problem = process->Problem();
	out.ending = process->HowItEnded();
	out.refused = process->RefusedCalls();
	out.confinement = process->Confinement();
	out.rows = process->RowsReady();
	out.documentCount = out.description.documentCount;
	EXPECT_LE(collector.fDescribed, 1);
	EXPECT_LE(collector.fBegan, 1);
	if (decoder::SharedPixels* pixels = process->Pixels()) {
		out.width = pixels->Width();
		out.height = pixels->Height();
		out.space = pixels->ColorSpace();
		// Only the reported rows are copied, not the full height: 32 finished rows of a 64-row
		// image give 32 packed rows.
		Pack(pixels->Bits(), pixels->BytesPerRow(), out.rows, &out);
	}
	return out;
}

// An observer like the loader's jobs': the region or reduction asked for, the bitmap kept after
// a failure.
class InProcessObserver : public DecodeObserver
{
public:
	explicit InProcessObserver(const decoder::DecodeRequest& request) : fRequest(request) {}
	void Began(BBitmap*) override {}
	void RowsDone(int32 rows) override { fRows = rows; }
	// Takes ownership, so the partial bitmap lives until the observer goes.
	void Abandoned(BBitmap* bitmap) override { fAbandoned.reset(bitmap); }
	bool Cancelled() const override { return false; }
	int32 ReduceBy() const override { return fRequest.reduceBy; }
	void Region(int32* width, int32* height) const override
	{
		*width = fRequest.regionWidth;
		*height = fRequest.regionHeight;
	}

	int32 fRows = 0;
	std::unique_ptr<BBitmap> fAbandoned;

private:
	const decoder::DecodeRequest fRequest;
};

} // namespace

size_t PackedRowBytes(const Decoded& decoded)
{
	// One bit per pixel, rounded up to whole bytes: a width of 10 gives (10 + 7) / 8 = 2.
	if (decoded.space == B_GRAY1)
		return size_t((decoded.width + 7) / 8);
	return size_t(decoded.width) * size_t(bytes_per_pixel(decoded.space));
}

Decoded Decode(decoder::DecoderClient& client, const std::filesystem::path& file,
               const decoder::DecodeRequest& request)
{
	const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
	// EXPECT, since a fatal gtest assertion cannot be used in a function that returns a value; the
	// decode goes on after a failed open.
	EXPECT_GE(fd, 0) << file;
	auto process = client.Start(fd, request);
	if (fd >= 0)
		close(fd);
	return Collect(process.get());
}

Decoded DecodeBytes(decoder::DecoderClient& client, const std::vector<uint8_t>& bytes,
                    const decoder::DecodeRequest& request)
{
	status_t status = B_ERROR;
	const int fd = decoder::SealedCopy(bytes.data(), bytes.size(), &status);
	EXPECT_EQ(status, B_OK);
	auto process = client.Start(fd, request);
	if (fd >= 0)
		close(fd);
	return Collect(process.get());
}

Decoded DecodeInProcess(const std::filesystem::path& file, const decoder::DecodeRequest& request)
{
	Decoded out;
	BFile source(file.c_str(), B_READ_ONLY);
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	BMessage extension;
	extension.AddInt32(B_TRANSLATOR_EXT_DOCUMENT_INDEX, request.page);
	translator_info info{};
	out.status = source.InitCheck();
	if (out.status == B_OK)
		out.status = roster->Identify(&source, &extension, &info, 0, nullptr, B_TRANSLATOR_BITMAP);
	out.description.info = info;
	// A missing count, or one below 1, becomes 1.
	out.documentCount = std::max(int32(1), extension.GetInt32(B_TRANSLATOR_EXT_DOCUMENT_COUNT, 1));
	if (out.status != B_OK || request.identifyOnly)
		return out;
	BBitmapStream stream;
	InProcessObserver observer(request);
	stream.SetObserver(&observer);
	out.status = roster->Translate(&source, &info, &extension, &stream, B_TRANSLATOR_BITMAP);
	// The observer is declared after the stream and so is destroyed first; the stream must not
	// keep a pointer to it.
	stream.SetObserver(nullptr);
	out.documentCount = std::max(int32(1), extension.GetInt32(B_TRANSLATOR_EXT_DOCUMENT_COUNT, 1));
	BBitmap* bitmap = nullptr;
	std::unique_ptr<BBitmap> owned;
	if (out.status == B_OK && stream.DetachBitmap(&bitmap) == B_OK) {
		// The detached bitmap is ours to free, which happens on return, after Pack has copied its
		// pixels.
		owned.reset(bitmap);
		out.rows = bitmap->Height();
	} else if (observer.fAbandoned != nullptr) {
		// Still owned by the observer, and good only for the rows it was told of.
		bitmap = observer.fAbandoned.get();
		out.rows = observer.fRows;
	}
	if (bitmap != nullptr) {
		out.width = bitmap->Width();
		out.height = bitmap->Height();
		out.space = bitmap->ColorSpace();
		Pack(static_cast<const uint8_t*>(bitmap->Bits()), bitmap->BytesPerRow(), out.rows, &out);
	}
	return out;
}

std::filesystem::path HostileFile(const std::string& action, int width, int height)
{
	const auto dir = pictra_test::MakeScratchDir("hostile-" + action);
	auto path = dir / (action + ".hostile");
	pictra_test::WriteFileBytes(path, HostileImage(action, width, height));
	return path;
}

std::string CallNames(const std::vector<uint32>& calls)
{
	std::ostringstream text;
	for (uint32 call : calls)
		text << (text.tellp() > 0 ? ", " : "") << "system call " << call;
	return text.str();
}

// Reads until the end instead of asking for a size, which /proc files report as 0. A failed open
// or read gives "", even after some text has arrived, so callers see a process that ended as empty
// text.
std::string ReadProcFile(const std::string& path)
{
	const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return "";
	std::string text;
	char buffer[4096];
	ssize_t n;
	while ((n = read(fd, buffer, sizeof(buffer))) > 0)
		text.append(buffer, size_t(n));
	close(fd);
	return n < 0 ? std::string() : text;
}

// The colon is part of the match, so "Seccomp" does not pick up "Seccomp_filters". The line
// "Seccomp:\t2" gives "2"; a missing field or process gives "".
std::string StatusField(pid_t pid, const std::string& key)
{
	std::istringstream in(ReadProcFile("/proc/" + std::to_string(pid) + "/status"));
	std::string line;
	while (std::getline(in, line))
		if (line.rfind(key + ":", 0) == 0) {
			std::string value = line.substr(key.size() + 1);
			value.erase(0, value.find_first_not_of(" \t"));
			return value;
		}
	return "";
}

// Zombies are included, as they keep their stat entry until they are reaped.
std::vector<pid_t> ChildProcesses()
{
	std::vector<pid_t> children;
	const pid_t self = getpid();
	DIR* proc = opendir("/proc");
	if (proc == nullptr)
		return children;
	while (dirent* entry = readdir(proc)) {
		char* end = nullptr;
		const long pid = std::strtol(entry->d_name, &end, 10);
		// Skips names that are not wholly a number, such as "self".
		if (end == entry->d_name || *end != '\0')
			continue;
		const std::string text = ReadProcFile("/proc/" + std::string(entry->d_name) + "/stat");
		// pid (comm) state ppid …: the name may hold spaces and parentheses.
		const size_t close = text.rfind(')');
		// Also the way out for a process that ended since it was listed, whose text is empty.
		if (close == std::string::npos)
			continue;
		// From "12 (a) b) S 7" this leaves " S 7": state S, parent 7.
		std::istringstream rest(text.substr(close + 1));
		char state = 0;
		long parent = 0;
		if (rest >> state >> parent && parent == self)
			children.push_back(pid_t(pid));
	}
	closedir(proc);
	return children;
}

std::vector<pid_t> DecodersOf(const std::filesystem::path& file)
{
	std::vector<pid_t> out;
	for (pid_t pid : ChildProcesses()) {
		// The image is the decoder's descriptor 4 (a zombie has none).
		std::error_code error;
		const auto held =
		    std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/4", error);
		// The link holds the path as the kernel resolved it and the comparison is by text, so
		// `file` must be absolute and free of symbolic links.
		if (!error && held == file)
			out.push_back(pid);
	}
	return out;
}

} // namespace decoder_test
