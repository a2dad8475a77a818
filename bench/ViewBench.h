// Shared by the image view's benchmarks: Pictra's own application and document window on the
// headless display server (whose windows draw into the same back buffers as on screen and
// present them to a front buffer in memory), a scratch folder under $TMPDIR with its own settings
// and recent-documents record (so nothing of the user's is read or written), synthetic pictures,
// and the round trip that waits until a window has handled, drawn and presented everything sent
// to it before. Everything here prints; nothing passes or fails.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Application.h"
#include "Bitmap.h"
#include "BitmapDecode.h"
#include "BitmapStream.h"
#include "Entry.h"
#include "File.h"
#include "HeadlessDriver.h"
#include "HeadlessServer.h"
#include "ImageLoader.h"
#include "Message.h"
#include "Messenger.h"
#include "PictraApp.h"
#include "PictraView.h"
#include "PictraWindow.h"
#include "ProgramDecoders.h"
#include "TranslatorRoster.h"

namespace view_bench
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d)
{
	return std::chrono::duration<double, std::milli>(d).count();
}

struct Stats {
	double median = 0, p90 = 0, min = 0, max = 0;
};

inline Stats Summarise(std::vector<double> v)
{
	Stats s;
	if (v.empty())
		return s;
	std::sort(v.begin(), v.end());
	s.median = v[v.size() / 2];
	s.p90 = v[std::min(v.size() - 1, v.size() * 9 / 10)];
	s.min = v.front();
	s.max = v.back();
	return s;
}

inline void Print(const char* what, const std::vector<double>& samples)
{
	Stats s = Summarise(samples);
	std::printf("%-58s median %8.2f ms   p90 %8.2f   min %8.2f   max %8.2f   (n = %zu)\n", what,
	            s.median, s.p90, s.min, s.max, samples.size());
}

// A scratch folder, removed at the end; settings and recent documents are kept in it.
class Scratch
{
public:
	Scratch()
	{
		const char* base = std::getenv("TMPDIR");
		std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/pictra-bench-XXXXXX";
		std::vector<char> buffer(pattern.begin(), pattern.end());
		buffer.push_back('\0');
		if (mkdtemp(buffer.data()) == nullptr) {
			std::perror("mkdtemp");
			std::exit(1);
		}
		fRoot = buffer.data();
		fs::create_directories(fRoot / "config");
		fs::create_directories(fRoot / "data");
		setenv("XDG_CONFIG_HOME", (fRoot / "config").c_str(), 1);
		setenv("XDG_DATA_HOME", (fRoot / "data").c_str(), 1);
	}
	~Scratch()
	{
		std::error_code ignored;
		fs::remove_all(fRoot, ignored);
	}
	const fs::path& Root() const { return fRoot; }

private:
	fs::path fRoot;
};

// A photo-like picture: gradients, edges and a little noise; `seed` varies it.
inline BBitmap* Picture(int32 width, int32 height, uint32 seed)
{
	auto* bitmap = new BBitmap(BRect(0, 0, float(width - 1), float(height - 1)), B_RGB32);
	uint32 noise = 12345 + seed * 7919;
	for (int32 y = 0; y < height; y++) {
		uint8* row =
		    static_cast<uint8*>(bitmap->Bits()) + size_t(y) * size_t(bitmap->BytesPerRow());
		for (int32 x = 0; x < width; x++) {
			noise = noise * 1664525u + 1013904223u;
			const int n = int((noise >> 24) & 15) - 8;
			const int edge = (((x + int(seed) * 13) / 97 + y / 61) & 1) ? 40 : 0;
			row[x * 4 + 0] = uint8(std::clamp(x * 255 / width + n + edge, 0, 255));
			row[x * 4 + 1] = uint8(std::clamp(y * 255 / height + n + int(seed) * 3, 0, 255));
			row[x * 4 + 2] = uint8(std::clamp(((x + y) / 16 % 256) + n - edge, 0, 255));
			row[x * 4 + 3] = 255;
		}
	}
	return bitmap;
}

inline bool Write(BBitmap* bitmap, uint32 type, const fs::path& path)
{
	BBitmapStream stream(bitmap); // takes the bitmap
	BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
	return file.InitCheck() == B_OK &&
	       BTranslatorRoster::Default()->Translate(&stream, nullptr, nullptr, &file, type) == B_OK;
}

// Pictra's application on the headless display, its looper on a thread of its own, decoding as
// the program does: in pictra-decoder processes (PICTRA_DECODE_IN_PROCESS=1: in process).
class Session
{
public:
	Session(int32 screenWidth, int32 screenHeight)
	    : fServer(std::make_unique<HeadlessServer>(screenWidth, screenHeight)),
	      fDriver(fServer.get())
	{
		DisplayServer::Install(fServer.get());
		fApp = new PictraApp(std::make_unique<ImageLoader>(
		    fDecoders != nullptr ? fDecoders->MakeImageDecoder() : nullptr));
		char name[] = "pictra";
		char* argv[] = {name, nullptr};
		fApp->SetArgs(1, argv);
		fThread = std::thread([this] { fApp->Run(); });
		BMessage reply;
		BMessenger(fApp).SendMessage('ping', &reply);
	}
	~Session()
	{
		fApp->Quit();
		fThread.join();
		delete fApp;
		DisplayServer::Install(nullptr);
	}
	// The hand on the display: keys, window ids.
	HeadlessDriver& Driver() { return fDriver; }
	// The application's loader.
	ImageLoader& Loader() { return fApp->Loader(); }

	// Opens a document window on `path` as the file manager would, and waits for it.
	PictraWindow* Open(const fs::path& path)
	{
		entry_ref ref;
		get_ref_for_path(path.c_str(), &ref);
		BMessage refs(B_REFS_RECEIVED);
		refs.AddRef("refs", &ref);
		BMessenger(fApp).SendMessage(&refs);
		PictraWindow* window = nullptr;
		HeadlessDriver::WaitFor([&] {
			for (int32 i = 0; window == nullptr && i < fApp->CountWindows(); i++)
				window = dynamic_cast<PictraWindow*>(fApp->WindowAt(i));
			return window != nullptr && Driver().WindowFor(BMessenger(window)) >= 0;
		});
		if (window != nullptr) {
			// The benchmarks drive everything themselves: no slide show or scaler pulses.
			window->Lock();
			window->SetPulseRate(0);
			window->Unlock();
			Settle(window);
		}
		return window;
	}

	// Returns once the application looper has handled everything sent to it before (clipboard
	// watching, for one).
	void SettleApplication()
	{
		BMessage reply;
		BMessenger(fApp).SendMessage('ping', &reply);
	}

	// Returns once `window` has handled everything sent before, drawn and presented it.
	static void Settle(BWindow* window)
	{
		BMessenger messenger(window);
		for (int i = 0; i < 2; i++) {
			BMessage reply;
			BMessage ping('ping');
			messenger.SendMessage(&ping, &reply);
		}
	}

private:
	// The build tree's pictra-decoder (in src/, beside the programs), as the program runs it.
	static std::unique_ptr<decoder::ProgramDecoders> MakeDecoders()
	{
		if (decoder::DecodingInProcess())
			return nullptr;
		char self[4096];
		const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
		std::string dir = n > 0 ? std::string(self, size_t(n)) : std::string("./bench");
		dir = dir.substr(0, dir.rfind('/'));
		return std::make_unique<decoder::ProgramDecoders>(decoder::DecoderClient::Options{
		    dir + "/../src/pictra-decoder", 0, decoder::ProgramDecoders::kSpares, 120000});
	}

	// First in, last out: the decoders outlive the application's loader. NULL in process.
	std::unique_ptr<decoder::ProgramDecoders> fDecoders = MakeDecoders();
	std::unique_ptr<HeadlessServer> fServer;
	HeadlessDriver fDriver;
	PictraApp* fApp;
	std::thread fThread;
};

} // namespace view_bench
