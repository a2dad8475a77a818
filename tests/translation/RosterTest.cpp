// The roster's calls: translator order and formats, identification by content, translator
// choice for a wanted type, translating with a translator id, the writable format list.
#include <cstring>
#include <memory>

#include "AppDefs.h"
#include "BitmapStream.h"
#include "BitmapStreamAccess.h"
#include "Menu.h"
#include "MenuItem.h"
#include "Message.h"
#include "TestUtil.h"
#include "TranslationTestSupport.h"
#include "TranslationUtils.h"
#include "TranslatorRoster.h"

using namespace translation_test;

namespace
{

using Bytes = std::vector<uint8_t>;

// One row per translator, holding what the roster is expected to report for it. The type, MIME
// type and name are compared with the translator's first input format and, when `writes` is true,
// with its first output format as well.
struct Expected {
	translator_id id;
	uint32 type;
	const char* mime;
	const char* formatName;
	bool writes = true; // the translator writes its format
};

// The ids run from 1 without a gap, so the row of a translator is kOrder[id - 1]: id 8 is found at
// index 7. The tests index the table this way and also compare it position by position, so a new
// row has to go where the roster has its translator.
const Expected kOrder[] = {
    {1, B_PNG_FORMAT, "image/png", "PNG image"},
    {2, B_JPEG_FORMAT, "image/jpeg", "JPEG image"},
    {3, B_TIFF_FORMAT, "image/tiff", "TIFF image"},
    {4, B_GIF_FORMAT, "image/gif", "GIF image"},
    {5, B_WEBP_FORMAT, "image/webp", "WebP image"},
    {6, B_BMP_FORMAT, "image/bmp", "BMP image"},
    {7, B_TRANSLATOR_BITMAP, "image/x-be-bitmap", "Raw bitmap stream"},
    {8, B_HEIF_FORMAT, "image/heif", "HEIF image", false},
    {9, B_JXL_FORMAT, "image/jxl", "JPEG XL image", false},
};

// The translators that write their own format, in roster order.
std::vector<Expected> Writers()
{
	// Filtering keeps the table's order, which lets the format list be compared index by index.
	// The bitmap stream, id 7, counts as a writer; ids 8 and 9 drop out.
	std::vector<Expected> writers;
	for (const Expected& e : kOrder)
		if (e.writes)
			writers.push_back(e);
	return writers;
}

// Makes a 20 x 10 gradient with ImageMagick, which chooses the file format from the extension in
// `name`. The tests that decode the result check against this size.
Bytes Generated(const std::string& name, const std::string& options = "")
{
	const auto dir = pictra_test::MakeScratchDir("roster");
	const auto path = dir / name;
	EXPECT_TRUE(translation_test::Run("convert -size 20x10 gradient:blue-orange -depth 8 " +
	                                  options + " " + Quote(path)));
	return pictra_test::ReadFileBytes(path);
}

// The callers release() the pointer into a BBitmapStream, which then owns the bitmap until it is
// detached.
std::unique_ptr<BBitmap> SmallBitmap(bool alpha)
{
	return std::unique_ptr<BBitmap>(ToBitmap(TestPicture(11, 7, alpha), alpha));
}

TEST(Roster, DefaultIsOneRosterWithTheTranslatorsInOrder)
{
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	ASSERT_NE(roster, nullptr);
	// A second call has to return the same object, not an equal one.
	EXPECT_EQ(roster, BTranslatorRoster::Default());
	translator_id* ids = nullptr;
	int32 count = 0;
	ASSERT_EQ(roster->GetAllTranslators(&ids, &count), B_OK);
	// The id array belongs to the caller and is freed with delete[], hence the array form of
	// unique_ptr.
	std::unique_ptr<translator_id[]> owned(ids);
	// This has to stop the test on a mismatch: the loop indexes kOrder with the roster's count and
	// would run past the table if the roster had more translators.
	ASSERT_EQ(count, int32(std::size(kOrder)));
	for (int32 i = 0; i < count; i++) {
		SCOPED_TRACE(kOrder[i].formatName);
		EXPECT_EQ(ids[i], kOrder[i].id);
		const translation_format* formats = nullptr;
		int32 n = 0;
		ASSERT_EQ(roster->GetOutputFormats(ids[i], &formats, &n), B_OK);
		// At least one format is needed before formats[0] and formats[n - 1] are read below.
		ASSERT_GE(n, 1);
		// A writer's own format comes first, with its MIME type and name; a reader's outputs
		// are the bitmap stream alone.
		if (kOrder[i].writes) {
			EXPECT_EQ(formats[0].type, kOrder[i].type);
			EXPECT_STREQ(formats[0].MIME, kOrder[i].mime);
			EXPECT_STREQ(formats[0].name, kOrder[i].formatName);
		} else {
			// With a single output, formats[0] and formats[n - 1] are the same entry, so the check
			// for the bitmap stream below settles what a reader produces.
			EXPECT_EQ(n, 1);
		}
		EXPECT_EQ(formats[0].group, uint32(B_TRANSLATOR_BITMAP));
		// Every image translator also produces the bitmap stream.
		EXPECT_EQ(formats[n - 1].type, uint32(B_TRANSLATOR_BITMAP));
		const translation_format* inputs = nullptr;
		// From here `n` holds the input count; the output count is no longer needed.
		ASSERT_EQ(roster->GetInputFormats(ids[i], &inputs, &n), B_OK);
		EXPECT_EQ(inputs[0].type, kOrder[i].type);
		EXPECT_STREQ(inputs[0].MIME, kOrder[i].mime);
		EXPECT_STREQ(inputs[0].name, kOrder[i].formatName);
		const char* name = nullptr;
		EXPECT_EQ(roster->GetTranslatorInfo(ids[i], &name, nullptr, nullptr), B_OK);
		EXPECT_NE(name, nullptr);
	}
	const translation_format* formats = nullptr;
	int32 n = 0;
	// Valid ids are 1 to 9, so 0 and 10 are the nearest ones outside the range on either side.
	EXPECT_EQ(roster->GetOutputFormats(0, &formats, &n), B_NO_TRANSLATOR);
	EXPECT_EQ(roster->GetOutputFormats(int32(std::size(kOrder)) + 1, &formats, &n),
	          B_NO_TRANSLATOR);
	EXPECT_EQ(roster->GetTranslatorInfo(-1, nullptr, nullptr, nullptr), B_NO_TRANSLATOR);
}

TEST(Roster, IdentifiesByContentAndRestoresThePosition)
{
	// The optional fields replace what kOrder says. AVIF needs them: translator 8 reads it, but
	// that translator's row describes HEIF.
	struct Case {
		const char* name;
		translator_id id;
		const char* formatName = nullptr; // when not the translator's first format
		const char* mime = nullptr;
		uint32 type = 0;
	};
	const Case cases[] = {{"a.png", 1},  {"a.jpg", 2},
	                      {"a.tif", 3},  {"a.gif", 4},
	                      {"a.webp", 5}, {"a.bmp", 6},
	                      {"a.heic", 8}, {"a.avif", 8, "AVIF image", "image/avif", B_AVIF_FORMAT}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const Bytes file = Generated(c.name);
		// Seen through a stream that starts 5 bytes in, with a misleading MIME hint.
		ASSERT_FALSE(file.empty());
		// A translator that went to offset 0 instead of the stream's current position would meet
		// the 'x' bytes and not the file's signature.
		Bytes padded(5 + file.size(), 'x');
		std::memcpy(padded.data() + 5, file.data(), file.size());
		BMemoryIO io(static_cast<const void*>(padded.data()), padded.size());
		io.Seek(5, SEEK_SET);
		translator_info info{};
		// The hint says GIF for each file, so every case but a.gif passes only if the content
		// outweighs the hint.
		ASSERT_EQ(BTranslatorRoster::Default()->Identify(&io, nullptr, &info, B_GIF_FORMAT,
		                                                 "image/gif", B_TRANSLATOR_BITMAP),
		          B_OK);
		EXPECT_EQ(info.translator, c.id);
		const Expected& e = kOrder[c.id - 1];
		EXPECT_STREQ(info.name, c.formatName != nullptr ? c.formatName : e.formatName);
		EXPECT_STREQ(info.MIME, c.mime != nullptr ? c.mime : e.mime);
		EXPECT_EQ(info.type, c.type != 0 ? c.type : e.type);
		// Position 5 is where the caller left the stream; going back to 0 would be as wrong as
		// staying where the reading ended.
		EXPECT_EQ(io.Position(), 5);

		// The translation reads from there too.
		BBitmapStream stream;
		ASSERT_EQ(BTranslatorRoster::Default()->Translate(&io, &info, nullptr, &stream,
		                                                  B_TRANSLATOR_BITMAP),
		          B_OK);
		ASSERT_NE(kit::BitmapStreamAccess::Bitmap(&stream), nullptr);
		EXPECT_EQ(kit::BitmapStreamAccess::Bitmap(&stream)->Width(), 20);
	}
}

TEST(Roster, RefusesWhatNoTranslatorReads)
{
	const Bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'};
	BMemoryIO io(static_cast<const void*>(text.data()), text.size());
	translator_info info{};
	EXPECT_EQ(BTranslatorRoster::Default()->Identify(&io, nullptr, &info), B_NO_TRANSLATOR);
	BBitmapStream out;
	// Without a translator_info, Translate has to identify the source itself and reports the same
	// error as Identify.
	EXPECT_EQ(
	    BTranslatorRoster::Default()->Translate(&io, nullptr, nullptr, &out, B_TRANSLATOR_BITMAP),
	    B_NO_TRANSLATOR);
	// A PNG cannot be read into JPEG directly: only through the bitmap stream.
	const Bytes png = Generated("b.png");
	BMemoryIO pngIO(static_cast<const void*>(png.data()), png.size());
	EXPECT_EQ(
	    BTranslatorRoster::Default()->Identify(&pngIO, nullptr, &info, 0, nullptr, B_JPEG_FORMAT),
	    B_NO_TRANSLATOR);
	// A stream that has been given no bitmap offers nothing to identify.
	BBitmapStream empty;
	EXPECT_EQ(BTranslatorRoster::Default()->Identify(&empty, nullptr, &info), B_NO_TRANSLATOR);
}

TEST(Roster, GetTranslatorsForABitmapListsEveryTranslatorInOrder)
{
	BBitmapStream stream(SmallBitmap(true).release());
	translator_info* infos = nullptr;
	int32 count = 0;
	ASSERT_EQ(BTranslatorRoster::Default()->GetTranslators(&stream, nullptr, &infos, &count), B_OK);
	std::unique_ptr<translator_info[]> owned(infos);
	// The count includes ids 8 and 9, which write no format of their own: the list holds the
	// translators that accept the bitmap, not just those that can encode it.
	ASSERT_EQ(count, int32(std::size(kOrder)));
	for (int32 i = 0; i < count; i++) {
		EXPECT_EQ(infos[i].translator, kOrder[i].id);
		// The type is that of the source, the same in each entry, and not the translator's own
		// format.
		EXPECT_EQ(infos[i].type, uint32(B_TRANSLATOR_BITMAP));
	}
	EXPECT_EQ(stream.Position(), 0);
	BBitmap* back = nullptr;
	// Detaching passes ownership back to the test, which is why it deletes the bitmap itself.
	EXPECT_EQ(stream.DetachBitmap(&back), B_OK);
	delete back;
}

// Translating a bitmap stream to a type code picks the translator that writes that type; the
// result is a file of that type (identified again by content).
TEST(Roster, TranslateToATypePicksItsWriter)
{
	for (const Expected& e : Writers()) {
		SCOPED_TRACE(e.formatName);
		BBitmapStream source(SmallBitmap(false).release());
		BMallocIO out;
		ASSERT_EQ(BTranslatorRoster::Default()->Translate(&source, nullptr, nullptr, &out, e.type),
		          B_OK);
		// Writing has moved the position, and Identify reads from the current one.
		out.Seek(0, SEEK_SET);
		translator_info info{};
		ASSERT_EQ(BTranslatorRoster::Default()->Identify(&out, nullptr, &info), B_OK);
		EXPECT_EQ(info.translator, e.id);
	}
}

TEST(Roster, TranslateWithATranslatorId)
{
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	{
		BBitmapStream source(SmallBitmap(true).release());
		BMallocIO out;
		ASSERT_EQ(roster->Translate(3, &source, nullptr, &out, B_TIFF_FORMAT), B_OK);
		// A TIFF header takes 8 bytes, so a longer buffer holds more than the header.
		ASSERT_GT(out.BufferLength(), 8u);
		// "II" marks little-endian order and is followed by the 16-bit number 42, stored as '*'
		// and a zero byte. The zero is part of the signature, so the comparison needs an explicit
		// length of 4.
		EXPECT_EQ(std::memcmp(out.Buffer(), "II*\0", 4), 0);
	}
	struct Refusal {
		translator_id id;
		uint32 type;
	};
	// The PNG translator does not write JPEG, the readers write nothing of their own; ids
	// outside the roster do not exist.
	const Refusal refusals[] = {{1, B_JPEG_FORMAT}, {0, B_PNG_FORMAT},  {42, B_PNG_FORMAT},
	                            {7, B_PNG_FORMAT},  {8, B_HEIF_FORMAT}, {9, B_JXL_FORMAT}};
	for (const Refusal& r : refusals) {
		SCOPED_TRACE(r.id);
		BBitmapStream source(SmallBitmap(true).release());
		BMallocIO out;
		EXPECT_EQ(roster->Translate(r.id, &source, nullptr, &out, r.type), B_NO_TRANSLATOR);
		// The refusal has to come before anything is written, so that the destination stays empty.
		EXPECT_EQ(out.BufferLength(), 0u);
	}
	// A translator given a file of another format refuses it.
	const Bytes gif = Generated("c.gif");
	BMemoryIO io(static_cast<const void*>(gif.data()), gif.size());
	BBitmapStream out;
	EXPECT_EQ(roster->Translate(1, &io, nullptr, &out, B_TRANSLATOR_BITMAP), B_NO_TRANSLATOR);
	// The same stream goes to the GIF translator right after the PNG translator refused it, so a
	// refusal has to leave the position at the start of the file.
	EXPECT_EQ(roster->Translate(4, &io, nullptr, &out, B_TRANSLATOR_BITMAP), B_OK);
}

TEST(TranslationUtils, WritableFormatsForBitmaps)
{
	std::vector<translation_item> items;
	ASSERT_EQ(BTranslationUtils::GetTranslationItems(&items), B_OK);
	const std::vector<Expected> writers = Writers();
	ASSERT_EQ(items.size(), writers.size());
	for (size_t i = 0; i < items.size(); i++) {
		EXPECT_EQ(items[i].translator, writers[i].id);
		EXPECT_EQ(items[i].type, writers[i].type);
		EXPECT_STREQ(items[i].name, writers[i].formatName);
		EXPECT_STREQ(items[i].MIME, writers[i].mime);
	}
	// Nothing writes from a type no translator reads.
	ASSERT_EQ(BTranslationUtils::GetTranslationItems(&items, 'TEXT'), B_OK);
	EXPECT_TRUE(items.empty());
}

TEST(TranslationUtils, MenuItemsForEveryWritableFormat)
{
	std::vector<translation_item> items;
	ASSERT_EQ(BTranslationUtils::GetTranslationItems(&items), B_OK);
	BMenu menu("Save As\u2026");
	ASSERT_EQ(BTranslationUtils::AddTranslationItems(&menu, B_TRANSLATOR_BITMAP), B_OK);
	// The menu has one item per writable format, in the list's order, which the loop relies on
	// when it pairs them by index.
	ASSERT_EQ(menu.CountItems(), int32(items.size()));
	for (int32 i = 0; i < menu.CountItems(); i++) {
		BMenuItem* item = menu.ItemAt(i);
		EXPECT_STREQ(item->Label(), items[size_t(i)].name);
		ASSERT_NE(item->Message(), nullptr);
		EXPECT_EQ(item->Message()->what, uint32(B_TRANSLATION_MENU));
		// The fallback of -1 is no translator's id, so a missing field fails the comparison.
		EXPECT_EQ(item->Message()->GetInt32("be:translator", -1),
		          int32(items[size_t(i)].translator));
		EXPECT_EQ(item->Message()->GetInt32("be:type", -1), int32(items[size_t(i)].type));
	}
	// A model message and other field names.
	BMessage model('mSAV');
	model.AddString("kept", "yes");
	BMenu custom("custom");
	ASSERT_EQ(
	    BTranslationUtils::AddTranslationItems(&custom, B_TRANSLATOR_BITMAP, &model, "id", "fmt"),
	    B_OK);
	ASSERT_GT(custom.CountItems(), 0);
	const BMessage* first = custom.ItemAt(0)->Message();
	// The item's message keeps the model's code and its own fields, with the translator and type
	// added under the names passed in.
	EXPECT_EQ(first->what, uint32('mSAV'));
	EXPECT_STREQ(first->GetString("kept"), "yes");
	EXPECT_EQ(first->GetInt32("id", -1), int32(items[0].translator));
	EXPECT_EQ(first->GetInt32("fmt", -1), int32(items[0].type));
	// The given names replace the default ones; the fields are not stored under both.
	EXPECT_FALSE(first->HasInt32("be:translator"));
	EXPECT_EQ(BTranslationUtils::AddTranslationItems(nullptr, B_TRANSLATOR_BITMAP), B_BAD_VALUE);
}

TEST(TranslationUtils, GetBitmapDecodesAStream)
{
	const Bytes png = Generated("d.png");
	BMemoryIO io(static_cast<const void*>(png.data()), png.size());
	std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap(&io));
	ASSERT_NE(bitmap, nullptr);
	EXPECT_EQ(bitmap->Width(), 20);
	EXPECT_EQ(bitmap->Height(), 10);
	// The parentheses matter: this is 100 bytes of value 7, while braces would make two bytes, 100
	// and 7.
	const Bytes junk(100, 7);
	BMemoryIO bad(static_cast<const void*>(junk.data()), junk.size());
	// GetBitmap returns no status, so a null pointer is how a failed decode shows.
	EXPECT_EQ(BTranslationUtils::GetBitmap(&bad), nullptr);
}

} // namespace
