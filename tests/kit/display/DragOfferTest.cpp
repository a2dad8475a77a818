// What a drag offers other programs (kit::DragOffer): the types a translator writes from the
// source's data, each made only when asked for and then kept, the file a file manager gets for
// text/uri-list, in the private drag folder, and the dragged message for other kit programs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QUrl>
#include <filesystem>
#include <sys/stat.h>

#include "../storage/XattrSupport.h"
#include "Bitmap.h"
#include "BitmapStream.h"
#include "DataIO.h"
#include "DragOffer.h"
#include "Message.h"
#include "Node.h"
#include "NodeInfo.h"
#include "TestUtil.h"
#include "TranslationUtils.h"

namespace fs = std::filesystem;

namespace
{

// The raw bitmap stream of a 3 x 2 B_RGB32 bitmap whose pixels all differ.
std::string Snapshot()
{
	auto* bitmap = new BBitmap(BRect(0, 0, 2, 1), B_RGB32);
	auto* bits = static_cast<uint8*>(bitmap->Bits());
	for (int32 y = 0; y < 2; y++)
		for (int32 x = 0; x < 3; x++) {
			uint8* p = bits + y * bitmap->BytesPerRow() + x * 4;
			p[0] = uint8(40 * x);
			p[1] = uint8(100 * y);
			p[2] = uint8(200 - 30 * x);
			p[3] = 255;
		}
	BBitmapStream stream(bitmap);
	off_t size = 0;
	stream.GetSize(&size);
	std::string bytes(size_t(size), '\0');
	stream.ReadAt(0, bytes.data(), bytes.size());
	return bytes;
}

kit::DragParams Drag(std::vector<std::string> types, std::string clipName = "Bitmap Clip")
{
	kit::DragParams drag;
	BMessage message(B_SIMPLE_DATA);
	message.AddString("be:clip_name", clipName.c_str());
	drag.message.resize(size_t(message.FlattenedSize()));
	message.Flatten(drag.message.data(), ssize_t(drag.message.size()));
	drag.types = std::move(types);
	drag.clipName = std::move(clipName);
	drag.snapshot = Snapshot();
	return drag;
}

// `data` decoded by the translators has the snapshot's pixels.
void ExpectSnapshotPixels(const std::string& data)
{
	BMemoryIO stream(data.data(), data.size());
	std::unique_ptr<BBitmap> decoded(BTranslationUtils::GetBitmap(&stream));
	ASSERT_NE(decoded, nullptr);
	ASSERT_EQ(decoded->Bounds(), BRect(0, 0, 2, 1));
	for (int32 y = 0; y < 2; y++)
		for (int32 x = 0; x < 3; x++) {
			const uint8* p =
			    static_cast<const uint8*>(decoded->Bits()) + y * decoded->BytesPerRow() + x * 4;
			EXPECT_EQ(p[0], uint8(40 * x)) << x << "," << y;
			EXPECT_EQ(p[1], uint8(100 * y)) << x << "," << y;
			EXPECT_EQ(p[2], uint8(200 - 30 * x)) << x << "," << y;
		}
}

class DragOfferTest : public testing::Test
{
protected:
	// The files given out go, as at the program's end.
	void TearDown() override { kit::RemoveDragFiles(); }
};

} // namespace

TEST_F(DragOfferTest, OffersWhatATranslatorWritesOnceEachThenAFileAndTheMessage)
{
	kit::DragOffer offer(Drag({"image/png", "image/bmp", "image/png", "application/octet-stream",
	                           "image/x-nothing-writes-this"}));
	EXPECT_EQ(offer.Formats(), (std::vector<std::string>{"image/png", "image/bmp", "text/uri-list",
	                                                     kit::kDragMessageType}));
	for (const char* type : {"image/png", "image/bmp"}) {
		SCOPED_TRACE(type);
		std::string data;
		ASSERT_TRUE(offer.Data(type, &data));
		ExpectSnapshotPixels(data);
	}
	// Not offered, so nothing to give: a receiver that took it would get nothing.
	std::string none;
	EXPECT_FALSE(offer.Data("application/octet-stream", &none));
	EXPECT_FALSE(offer.Data("text/plain", &none));

	std::string message;
	ASSERT_TRUE(offer.Data(kit::kDragMessageType, &message));
	EXPECT_EQ(message, offer.Params().message);
}

TEST_F(DragOfferTest, TheFileListNamesOnePngCalledAfterTheClipInAPrivateFolder)
{
	kit::DragOffer offer(Drag({"image/jpeg", "image/png"}));
	EXPECT_TRUE(offer.FilePath().empty()); // nothing is written before a receiver asks
	std::string list;
	ASSERT_TRUE(offer.Data("text/uri-list", &list));
	fs::path file = offer.FilePath();
	EXPECT_EQ(list,
	          QUrl::fromLocalFile(QString::fromStdString(file.string())).toEncoded().toStdString() +
	              "\r\n");
	EXPECT_EQ(file.filename(), "Bitmap Clip.png");
	ExpectSnapshotPixels([&] {
		std::vector<uint8_t> bytes = pictra_test::ReadFileBytes(file);
		return std::string(bytes.begin(), bytes.end());
	}());
	// A folder of its own, in the process's private drag folder that only the user may enter.
	fs::path privateFolder = file.parent_path().parent_path();
	EXPECT_EQ(privateFolder.filename().string().rfind("pictra-drag-", 0), 0u);
	struct stat info;
	ASSERT_EQ(stat(privateFolder.c_str(), &info), 0);
	EXPECT_EQ(info.st_mode & 0777, 0700u);
	if (pictra_test::SupportsUserXattrs(file.parent_path())) {
		BNode node(file.c_str());
		BNodeInfo nodeInfo(&node);
		char type[256] = {};
		ASSERT_EQ(nodeInfo.GetType(type), B_OK);
		EXPECT_STREQ(type, "image/png");
	}

	// Asked again: the same file, written once.
	std::string again;
	ASSERT_TRUE(offer.Data("text/uri-list", &again));
	EXPECT_EQ(again, list);
	// Another drag with the same clip name does not touch this one's file.
	kit::DragOffer other(Drag({"image/png"}));
	ASSERT_TRUE(other.Data("text/uri-list", &again));
	EXPECT_NE(other.FilePath(), offer.FilePath());
	EXPECT_EQ(fs::path(other.FilePath()).filename(), "Bitmap Clip.png");

	// The program's end takes every file given out with it.
	kit::RemoveDragFiles();
	EXPECT_FALSE(fs::exists(privateFolder));
}

TEST_F(DragOfferTest, TheFileTakesTheFirstTypeWhenPngIsNotOfferedAndASafeName)
{
	struct Case {
		std::vector<std::string> types;
		std::string clipName;
		std::string file;
	} cases[] = {
	    {{"image/bmp", "image/tiff"}, "Bitmap Clip", "Bitmap Clip.bmp"},
	    {{"image/png"}, "../../escape", ".._.._escape.png"},
	    {{"image/png"}, "..", "Clip.png"},
	    {{"image/png"}, "", "Clip.png"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.clipName);
		kit::DragOffer offer(Drag(c.types, c.clipName));
		std::string list;
		ASSERT_TRUE(offer.Data("text/uri-list", &list));
		EXPECT_EQ(fs::path(offer.FilePath()).filename(), c.file);
	}
}

TEST_F(DragOfferTest, WithoutTheSourcesDataOnlyTheMessageIsOffered)
{
	kit::DragParams drag = Drag({"image/png"});
	drag.snapshot.clear();
	kit::DragOffer offer(drag);
	EXPECT_EQ(offer.Formats(), std::vector<std::string>{kit::kDragMessageType});
	std::string data;
	EXPECT_FALSE(offer.Data("image/png", &data));
	EXPECT_FALSE(offer.Data("text/uri-list", &data));

	// Data that is no bitmap stream offers nothing to translate either.
	drag.snapshot = "not pixels";
	EXPECT_EQ(kit::DragOffer(drag).Formats(), std::vector<std::string>{kit::kDragMessageType});
}

TEST(DragOffer, ClipFileNamesStayInTheirFolder)
{
	struct Case {
		std::string clip, name;
	} cases[] = {
	    {"Bitmap Clip", "Bitmap Clip"},
	    {"a/b", "a_b"},
	    {"/", "_"},
	    {".", "Clip"},
	    {"..", "Clip"},
	    {"", "Clip"},
	    {"tab\there", "tab_here"},
	    {"del\x7f", "del_"},
	    {"...", "..."},
	};
	for (const Case& c : cases)
		EXPECT_EQ(kit::ClipFileName(c.clip), c.name) << c.clip;
	// Long names are cut to 200 bytes, never inside a character.
	std::string accents;
	for (int i = 0; i < 150; i++)
		accents += "\xc3\xa9"; // é
	std::string cut = kit::ClipFileName(accents);
	EXPECT_EQ(cut.size(), 200u);
	EXPECT_EQ(cut, accents.substr(0, 200));
	std::string odd = "x" + accents;
	EXPECT_EQ(kit::ClipFileName(odd).size(), 199u);
}
