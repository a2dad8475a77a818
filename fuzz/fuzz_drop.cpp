// Fuzzes the drag-and-drop data other programs can hand us. The first byte picks what the rest is:
//   0: a drop from another program, as the display reports it: the window's reading of it
//      (kit::DroppedMessage) and the image view's handling of whatever it lets through;
//   1: a receiver's answer to the drag of a selection (a flattened message taken as
//      B_COPY_TARGET), answered by an image view with a selection: to a file, or in a message;
//   2: the data a drag's source gave (a raw bitmap stream), as the display encodes it for a
//      receiver in each type it offers.
// The answers may name any folder; it is always replaced by the fuzzer's own, which holds one
// empty file the receiver "made" and one file it did not, so no other file is ever touched. A
// dropped message must come through only as data from another program, and the file that was
// not made must keep its contents.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "AppDefs.h"
#include "Bitmap.h"
#include "BitmapStream.h"
#include "DataIO.h"
#include "DragDrop.h"
#include "DragOffer.h"
#include "Entry.h"
#include "ImageLoader.h"
#include "Message.h"
#include "Messenger.h"
#include "PictraView.h"
#include "RosterAccess.h"
#include "TranslatorFormats.h"
#include "TranslatorRoster.h"

namespace fs = std::filesystem;

namespace
{

void Check(bool condition)
{
	if (!condition)
		std::abort();
}

struct Setup {
	fs::path folder;
	ImageLoader* loader = nullptr;
	PictraView* view = nullptr;
};

// A scratch folder, an 8 x 6 image shown by a view (not in a window) with all of it selected.
Setup& TheSetup()
{
	static Setup setup = [] {
		Setup s;
		kit::RosterAccess::SetDecodeLimitForTesting(16 << 20);
		// A plain array outlives every object, so the folder can still be removed at the end.
		static char folder[] = "/tmp/pictra-fuzz-drop-XXXXXX";
		Check(mkdtemp(folder) != nullptr);
		s.folder = folder;
		std::atexit([] {
			std::error_code ignored;
			fs::remove_all(folder, ignored);
		});
		// The view records what it shows among the recent documents: keep that here too.
		setenv("XDG_DATA_HOME", (s.folder / "data").c_str(), 1);
		setenv("XDG_CONFIG_HOME", (s.folder / "config").c_str(), 1);
		fs::create_directories(s.folder / "answers");
		auto* bitmap = new BBitmap(BRect(0, 0, 7, 5), B_RGB32);
		for (int32 i = 0; i < bitmap->BitsLength(); i++)
			static_cast<uint8*>(bitmap->Bits())[i] = uint8(i * 7);
		BBitmapStream stream(bitmap);
		BMallocIO png;
		Check(BTranslatorRoster::Default()->Translate(&stream, nullptr, nullptr, &png,
		                                              B_PNG_FORMAT) == B_OK);
		std::ofstream(s.folder / "image.png", std::ios::binary)
		    .write(static_cast<const char*>(png.Buffer()), std::streamsize(png.BufferLength()));
		// Neither is ever deleted: the fuzzer ends the process.
		s.loader = new ImageLoader();
		s.view = new PictraView(BRect(0, 0, 99, 99), "image_view", 0, 0, *s.loader);
		entry_ref ref((s.folder).c_str(), "image.png");
		Check(s.view->SetImage(&ref) == B_OK);
		s.view->SelectAll();
		Check(s.view->HasSelection());
		return s;
	}();
	return setup;
}

void FuzzDroppedData(const uint8_t* data, size_t size)
{
	BMessage report(kit::kMsgDropped);
	report.AddPoint("where", BPoint(10, 10));
	report.AddPoint("screen_where", BPoint(110, 110));
	report.AddData("message", B_RAW_TYPE, data, ssize_t(size), false);
	std::unique_ptr<BMessage> dropped = kit::DroppedMessage(report);
	if (dropped == nullptr)
		return;
	Check(dropped->what == B_SIMPLE_DATA);
	Check(dropped->WasDropped() && dropped->IsSourceRemote());
	Check(!dropped->ReturnAddress().IsValid());
	Check(dropped->DropPoint() == BPoint(110, 110));
	Setup& setup = TheSetup();
	const BRect before = setup.view->GetSelectionRect();
	setup.view->MessageReceived(dropped.get());
	// Nothing another program drops changes the view.
	Check(setup.view->HasSelection() && setup.view->GetSelectionRect() == before);
}

void FuzzAnswer(const uint8_t* data, size_t size)
{
	BMessage answer;
	if (answer.Unflatten(reinterpret_cast<const char*>(data), size) != B_OK)
		return;
	answer.what = B_COPY_TARGET;
	Setup& setup = TheSetup();
	const fs::path answers = setup.folder / "answers";
	{
		std::ofstream made(answers / "made", std::ios::trunc); // an empty file, as a receiver makes
	}
	std::ofstream(answers / "kept", std::ios::trunc) << "not theirs";
	if (answer.HasRef("directory")) {
		entry_ref ref(answers.parent_path().c_str(), answers.filename().c_str());
		answer.ReplaceRef("directory", &ref);
	}
	setup.view->MessageReceived(&answer);
	std::ifstream kept(answers / "kept");
	std::string contents((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
	Check(contents == "not theirs");
	// Only the file that was made may have been written; nothing else appears.
	for (const auto& entry : fs::directory_iterator(answers)) {
		const std::string name = entry.path().filename().string();
		Check(name == "made" || name == "kept");
	}
}

void FuzzSnapshot(const uint8_t* data, size_t size)
{
	kit::DragParams drag;
	drag.types = {"image/png", "image/bmp", "image/gif", "application/octet-stream"};
	drag.snapshot.assign(reinterpret_cast<const char*>(data), size);
	drag.clipName = "Bitmap Clip";
	kit::DragOffer offer(drag);
	for (const std::string& format : offer.Formats()) {
		if (format == "text/uri-list")
			continue; // a file: the same bytes as its type's, written to disk
		std::string bytes;
		offer.Data(format, &bytes);
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	switch (data[0] % 3) {
	case 0:
		FuzzDroppedData(data + 1, size - 1);
		break;
	case 1:
		FuzzAnswer(data + 1, size - 1);
		break;
	default:
		FuzzSnapshot(data + 1, size - 1);
		break;
	}
	return 0;
}
