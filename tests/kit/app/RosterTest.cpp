// Recent documents: BRoster over the desktop's recently-used.xbel, shared with other applications.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "AppDefs.h"
#include "Application.h"
#include "Entry.h"
#include "EntryRef.h"
#include "Message.h"
#include "Roster.h"
#include "TestUtil.h"
#include "XbelDocument.h"

namespace fs = std::filesystem;
using pictra_test::MakeScratchDir;
using pictra_test::ReadFileBytes;
using pictra_test::SourceDir;
using pictra_test::WriteFileBytes;

namespace
{

// Drives be_roster against a recently-used.xbel in a scratch folder and checks both the names it
// lists and the bytes it leaves on disk. RosterTest points XDG_DATA_HOME at a fresh folder for
// each test; MakeFile() supplies files to record, Add() writes one at once and Recent() reads the
// list back. Meaning() flattens a document to text, so that entries of other applications can be
// compared before and after a rewrite. Later tests go through the background writer, where results
// are read only after a flush or after the application's Run() returns. The last ones add separate
// processes and GLib's own parser as second readers and writers of the same file.
constexpr char kSignature[] = "application/x-vnd.Kel-Pictra";

// What GTK writes, with a few things it does not (a second metadata owner with its own namespace,
// CDATA, a processing instruction, a folder) that must survive as well.
const std::string kOtherApplications = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
>
  <!-- written by another application -->
  <bookmark href="file:///home/someone/notes%20%26%20more.txt" added="2023-11-14T09:00:00.123456Z" modified="2023-11-14T09:00:00.123456Z" visited="2023-11-14T09:00:00.123456Z">
    <title>Notes &amp; more</title>
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/plain"/>
        <bookmark:groups>
          <bookmark:group>Office</bookmark:group>
        </bookmark:groups>
        <bookmark:applications>
          <bookmark:application name="gedit" exec="&apos;gedit %u&apos;" modified="2023-11-14T09:00:00.123456Z" count="3"/>
        </bookmark:applications>
        <bookmark:private/>
      </metadata>
      <metadata owner="http://www.kde.org" xmlns:kde="http://www.kde.org/xbel">
        <kde:activity id="a&#9;b&#10;c" kde:scope="global"><![CDATA[<raw> & data]]></kde:activity>
      </metadata>
    </info>
  </bookmark>
  <?editor keep="this"?>
  <folder><title>Kept</title><bookmark href="file:///nested"/></folder>
</xbel>
)";

std::string Contents(const fs::path& path)
{
	// The string is built from the byte range, not from a C string, so NUL bytes in a damaged
	// record survive and comparisons cover the whole file.
	std::vector<uint8_t> bytes = ReadFileBytes(path);
	return std::string(bytes.begin(), bytes.end());
}

void WriteContents(const fs::path& path, const std::string& text)
{
	WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::set<std::string> Names(const fs::path& dir)
{
	// A set, because directory iteration has no defined order; comparing it with an expected set
	// also catches any unexpected extra file. Subfolders are not entered.
	std::set<std::string> names;
	for (const fs::directory_entry& item : fs::directory_iterator(dir))
		names.insert(item.path().filename().string());
	return names;
}

// The document as a list of what it means: every element with its namespace, prefix,
// declarations and attributes (decoded), every text, comment and instruction. White space
// between the root's children is left out (new bookmarks bring their own), and so are the
// root's <bookmark> children whose href is in `skip`.
std::string Meaning(const std::string& xml, const std::set<std::string>& skip = {})
{
	// Two documents that differ only in things such as quoting style or indentation between the
	// root's children give the same text. Attributes stay in document order, so reordering them
	// counts as a change.
	QXmlStreamReader reader(QByteArray::fromStdString(xml));
	std::string out;
	// Number of open elements: 0 outside the root, 1 directly inside it. A skipped bookmark never
	// changes it.
	int depth = 0;
	while (!reader.atEnd()) {
		switch (reader.readNext()) {
		case QXmlStreamReader::StartElement: {
			std::string href = reader.attributes().value("href").toString().toStdString();
			// Only direct children of the root can be skipped. The bookmark inside the folder is
			// met at depth 2 and is therefore always compared.
			if (depth == 1 && reader.name() == QLatin1String("bookmark") && skip.count(href)) {
				// This also consumes the matching end tag, so the EndElement case does not run for
				// it; that is why depth is raised only after this check.
				reader.skipCurrentElement();
				break;
			}
			depth++;
			out += "<" + reader.qualifiedName().toString().toStdString() + " {" +
			       reader.namespaceUri().toString().toStdString() + "}";
			for (const QXmlStreamNamespaceDeclaration& declaration : reader.namespaceDeclarations())
				out += " xmlns:" + declaration.prefix().toString().toStdString() + "=" +
				       declaration.namespaceUri().toString().toStdString();
			std::vector<std::string> attributes;
			for (const QXmlStreamAttribute& attribute : reader.attributes())
				attributes.push_back(attribute.qualifiedName().toString().toStdString() + "{" +
				                     attribute.namespaceUri().toString().toStdString() + "}=[" +
				                     attribute.value().toString().toStdString() + "]");
			for (const std::string& attribute : attributes)
				out += " " + attribute;
			out += ">\n";
			break;
		}
		case QXmlStreamReader::EndElement:
			depth--;
			out += "</>\n";
			break;
		case QXmlStreamReader::Characters:
			// Only white space at the root's level is dropped. Inside a bookmark or folder it is
			// listed, so a rewrite that re-indented another application's entry would show up as a
			// difference.
			if (depth <= 1 && reader.isWhitespace())
				break;
			// CDATA is marked apart from plain text, so turning a CDATA section into escaped text
			// counts as a change although the characters are equal.
			out += std::string(reader.isCDATA() ? "cdata[" : "text[") +
			       reader.text().toString().toStdString() + "]\n";
			break;
		case QXmlStreamReader::Comment:
			out += "comment[" + reader.text().toString().toStdString() + "]\n";
			break;
		case QXmlStreamReader::ProcessingInstruction:
			out += "pi[" + reader.processingInstructionTarget().toString().toStdString() + " " +
			       reader.processingInstructionData().toString().toStdString() + "]\n";
			break;
		default:
			break;
		}
	}
	// A parse error replaces the whole listing, so comparing a broken document with a readable one
	// fails and shows the reader's message.
	return reader.hasError() ? "error: " + reader.errorString().toStdString() : out;
}

// Gives each test its own data folder and its own folder of files to record. The environment
// variable is the only link between the fixture and be_roster, which is why it is set before any
// call.
class RosterTest : public testing::Test
{
protected:
	void SetUp() override
	{
		fDir = MakeScratchDir("roster");
		fData = fDir / "data";
		fFiles = fDir / "files";
		// Only the files folder is made here. The data folder is left missing, so a test that
		// starts with an existing record creates it first, and the others rely on the add to make
		// it.
		fs::create_directories(fFiles);
		setenv("XDG_DATA_HOME", fData.c_str(), 1);
	}

	void TearDown() override
	{
		// The variable belongs to the whole process, so it is pointed away from this test's folder
		// for whatever runs next. This also cleans up after tests that change or unset it
		// themselves.
		setenv("XDG_DATA_HOME", (pictra_test::ScratchRoot() / "data").c_str(), 1);
	}

	fs::path Record() const { return fData / "recently-used.xbel"; }

	// A file to record: a copy of a sample image, or any bytes.
	entry_ref MakeFile(const std::string& name, const char* sample = "gradient.png")
	{
		fs::path path = fFiles / name;
		// A real image is copied because the recorded type is checked later. An existing file of
		// the same name is overwritten rather than being an error.
		fs::copy_file(SourceDir() / "data/samples" / sample, path,
		              fs::copy_options::overwrite_existing);
		return RefFor(path);
	}

	static entry_ref RefFor(const fs::path& path)
	{
		entry_ref ref;
		// EXPECT rather than ASSERT, since an ASSERT returns without a value and cannot be used in
		// a function that returns one. On failure the test is marked failed and the ref is
		// returned as GetRef() left it.
		EXPECT_EQ(BEntry(path.c_str()).GetRef(&ref), B_OK) << path;
		return ref;
	}

	// Returns leaf names in the order the roster gives them, so tests can check order and content
	// in one comparison. The default limit of 100 is above the number of files any test here
	// expects to see listed.
	static std::vector<std::string> Recent(int32 maxCount = 100, const char* type = nullptr,
	                                       const char* signature = kSignature)
	{
		BMessage list;
		be_roster->GetRecentDocuments(&list, maxCount, type, signature);
		std::vector<std::string> names;
		entry_ref ref;
		// The refs are indexed from 0 without gaps, so the first failing index ends the list; an
		// empty reply gives an empty vector.
		for (int32 i = 0; list.FindRef("refs", i, &ref) == B_OK; i++)
			names.push_back(ref.name);
		return names;
	}

	// The immediate write: the record is already updated when this returns, so tests can read the
	// file straight after it without a flush.
	static status_t Add(const entry_ref& ref, const char* signature = kSignature)
	{
		return be_roster->AddToRecentDocuments(&ref, signature);
	}

	// fDir is the scratch folder of this test, fData the desktop data folder below it that holds
	// the record, and fFiles the files being recorded. Keeping the last two apart lets a test list
	// fData and find nothing but the record and its lock.
	fs::path fDir;
	fs::path fData;
	fs::path fFiles;
};

using Names_ = std::vector<std::string>;

TEST_F(RosterTest, WritesBesideOtherApplicationsAndKeepsTheirEntriesWhole)
{
	fs::create_directories(fData);
	WriteContents(Record(), kOtherApplications);
	entry_ref ref = MakeFile("sunset #1 ä.png");
	ASSERT_EQ(Add(ref), B_OK);

	std::string written = Contents(Record());
	std::string href = XbelDocument::UriFromPath(ref.path());
	// With our new bookmark left out by its href, everything else must mean the same as before,
	// including the second metadata owner, the CDATA, the instruction and the folder.
	EXPECT_EQ(Meaning(written, {href}), Meaning(kOtherApplications));
	EXPECT_EQ(Recent(), Names_{"sunset #1 ä.png"});
	// Only the record and its lock file: no temporary file is left behind.
	EXPECT_EQ(Names(fData),
	          (std::set<std::string>{"recently-used.xbel", "recently-used.xbel.lock"}));
}

TEST_F(RosterTest, OurEntryHasTheDesktopBookmarkLayout)
{
	entry_ref ref = MakeFile("sunset #1 ä.png");
	ASSERT_EQ(Add(ref), B_OK);
	std::string written = Contents(Record());
	QXmlStreamReader reader(QByteArray::fromStdString(written));
	// Attributes of elements with the same name are merged under one key. That works here because
	// the record starts out missing, so it holds a single bookmark with a single application.
	std::map<std::string, std::map<std::string, std::string>> seen; // {ns}name -> attributes
	while (!reader.atEnd()) {
		if (reader.readNext() != QXmlStreamReader::StartElement)
			continue;
		std::string key = "{" + reader.namespaceUri().toString().toStdString() + "}" +
		                  reader.name().toString().toStdString();
		for (const QXmlStreamAttribute& attribute : reader.attributes())
			seen[key][attribute.name().toString().toStdString()] =
			    attribute.value().toString().toStdString();
		// Indexing creates the entry even for an element without attributes. Without this, the
		// count() checks below would not find info or applications.
		seen[key];
	}
	ASSERT_FALSE(reader.hasError()) << written;
	// rfind with position 0 can only match at the very start, so this asks whether the text begins
	// with the XML declaration.
	EXPECT_EQ(written.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << written;

	const auto& bookmark = seen["{}bookmark"];
	// The escapes are those of the UTF-8 bytes: space becomes %20, # becomes %23 and ä becomes
	// %C3%A4. The folder is pasted in unescaped, so the scratch path must hold no character that
	// needs escaping.
	EXPECT_EQ(bookmark.at("href"), "file://" + fFiles.string() + "/sunset%20%231%20%C3%A4.png");
	std::string decoded;
	ASSERT_TRUE(XbelDocument::PathFromUri(bookmark.at("href"), &decoded));
	EXPECT_EQ(decoded, ref.path());
	for (const char* stamp : {"added", "modified", "visited"}) {
		// Each stamp has to parse and also end in Z, that is, be written as UTC.
		bigtime_t time = 0;
		EXPECT_TRUE(XbelDocument::ParseTime(bookmark.at(stamp), &time)) << stamp;
		EXPECT_EQ(bookmark.at(stamp).back(), 'Z');
	}
	EXPECT_TRUE(seen.count("{}info"));
	EXPECT_EQ(seen["{}metadata"]["owner"], "http://freedesktop.org");
	EXPECT_EQ(seen["{http://www.freedesktop.org/standards/shared-mime-info}mime-type"]["type"],
	          "image/png");
	EXPECT_TRUE(seen.count("{http://www.freedesktop.org/standards/desktop-bookmarks}applications"));
	const auto& application =
	    seen["{http://www.freedesktop.org/standards/desktop-bookmarks}application"];
	EXPECT_EQ(application.at("name"), "Pictra");
	EXPECT_EQ(application.at("exec"), "'pictra %u'");
	EXPECT_EQ(application.at("count"), "1");
	// One add uses one moment: the application's stamp and the bookmark's own must be the same
	// text, not merely close.
	EXPECT_EQ(application.at("modified"), bookmark.at("modified"));
}

TEST_F(RosterTest, NewestFirstAndRecordingAgainMovesToTheFrontWithoutDuplicates)
{
	entry_ref a = MakeFile("a.png");
	entry_ref b = MakeFile("b.png");
	entry_ref c = MakeFile("c.png");
	for (const entry_ref* ref : {&a, &b, &c})
		ASSERT_EQ(Add(*ref), B_OK);
	EXPECT_EQ(Recent(), (Names_{"c.png", "b.png", "a.png"}));
	// Added twice in a row: the first call moves a.png from last place to the front, the second
	// finds it already there. Neither may add a second entry.
	ASSERT_EQ(Add(a), B_OK);
	ASSERT_EQ(Add(a), B_OK);
	EXPECT_EQ(Recent(), (Names_{"a.png", "c.png", "b.png"}));
	EXPECT_EQ(Recent(2), (Names_{"a.png", "c.png"}));

	XbelDocument document;
	std::string written = Contents(Record());
	ASSERT_EQ(document.SetTo(written.data(), written.size()), B_OK);
	EXPECT_EQ(document.RecentFiles("Pictra").size(), 3u);
	size_t bookmarks = 0;
	// The blank after the name matters: it keeps bookmark:application and the other prefixed
	// elements out of the count.
	for (size_t at = written.find("<bookmark "); at != std::string::npos;
	     at = written.find("<bookmark ", at + 1))
		bookmarks++;
	EXPECT_EQ(bookmarks, 3u);
	// a.png was recorded three times, once in the loop and twice after it, while the other two
	// have a count of 1.
	EXPECT_NE(written.find("count=\"3\""), std::string::npos) << written;
}

TEST_F(RosterTest, TypesAndApplicationsFilterTheList)
{
	entry_ref png = MakeFile("picture.png");
	entry_ref jpeg = MakeFile("photo.jpg", "plasma.jpg");
	entry_ref theirs = MakeFile("theirs.png");
	ASSERT_EQ(Add(png), B_OK);
	ASSERT_EQ(Add(jpeg), B_OK);
	ASSERT_EQ(Add(theirs, "application/x-vnd.Other-Viewer"), B_OK);

	EXPECT_EQ(Recent(100, "image/png"), Names_{"picture.png"});
	// A type without a subtype matches the whole group, so both the PNG and the JPEG are listed,
	// newest first.
	EXPECT_EQ(Recent(100, "image"), (Names_{"photo.jpg", "picture.png"}));
	EXPECT_EQ(Recent(100, "text/plain"), Names_{});
	// A string that is no valid type gives an empty list, not an unfiltered one.
	EXPECT_EQ(Recent(100, "not a type"), Names_{});
	EXPECT_EQ(Recent(100, nullptr, "application/x-vnd.Other-Viewer"), Names_{"theirs.png"});
	// Without a signature the entries of both applications are merged into one list. theirs.png
	// comes first because it was added last, whoever it belongs to.
	EXPECT_EQ(Recent(100, nullptr, nullptr), (Names_{"theirs.png", "photo.jpg", "picture.png"}));
	EXPECT_EQ(Recent(0), Names_{});
	be_roster->GetRecentDocuments(nullptr, 10); // nothing to fill: no effect, no crash
}

TEST_F(RosterTest, FilesThatNoLongerExistAreLeftOut)
{
	entry_ref a = MakeFile("a.png");
	entry_ref b = MakeFile("b.png");
	entry_ref c = MakeFile("c.png");
	for (const entry_ref* ref : {&a, &b, &c})
		ASSERT_EQ(Add(*ref), B_OK);
	fs::remove(fFiles / "b.png");
	// The missing b.png does not use up a place: a limit of 2 still gives two names, the second
	// taken from further down the list.
	EXPECT_EQ(Recent(2), (Names_{"c.png", "a.png"}));
	fs::remove_all(fFiles);
	EXPECT_EQ(Recent(), Names_{});
}

TEST_F(RosterTest, BadArgumentsChangeNothing)
{
	// The folder exists and only the file in it does not, so the refusal is about the entry
	// itself.
	entry_ref missing(fFiles.c_str(), "missing.png");
	entry_ref file = MakeFile("a.png");
	EXPECT_EQ(Add(missing), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(be_roster->AddToRecentDocuments(nullptr, kSignature), B_BAD_VALUE);
	EXPECT_EQ(Add(file, "not a signature"), B_BAD_VALUE);
	EXPECT_EQ(Add(entry_ref("relative", "a.png")), B_BAD_VALUE);
	// No application object and no signature: nobody to record it for.
	EXPECT_EQ(be_roster->AddToRecentDocuments(&file), B_NO_INIT);
	// Not even an empty record may appear: the arguments are checked before anything is written.
	EXPECT_FALSE(fs::exists(Record()));
}

// Files that must be left exactly as they are, with what adding and reading then do.
struct DamagedCase {
	// Shown through SCOPED_TRACE, so a failure inside the loop names the case it came from.
	const char* what;
	std::string bytes;
	// What the add must return: B_BAD_DATA for a record that cannot be read, B_NOT_ALLOWED for one
	// that can be read but not rewritten.
	status_t added;
	// Whether our entry in the record must still be listed after the refused add.
	bool readable;
};

// Builds well-formed XML with the given number of nested folders. The root adds one more, so
// Deep(3) has four elements open at its innermost point.
std::string Deep(int levels)
{
	std::string text = "<xbel version=\"1.0\">";
	for (int i = 0; i < levels; i++)
		text += "<folder>";
	for (int i = 0; i < levels; i++)
		text += "</folder>";
	return text + "</xbel>";
}

// Builds nested entities: each of the nine from b to j refers ten times to the one before it. The
// single &j; in the title would thus expand to 10^9 copies of a, from a document that is itself
// small.
std::string Laughs()
{
	std::string text = "<?xml version=\"1.0\"?><!DOCTYPE xbel [<!ENTITY a \"hahahahahahahaha\">";
	std::string previous = "a";
	for (char name = 'b'; name <= 'j'; name++) {
		text += std::string("<!ENTITY ") + name + " \"";
		for (int i = 0; i < 10; i++)
			text += "&" + previous + ";";
		text += "\">";
		previous = std::string(1, name);
	}
	return text + "]><xbel version=\"1.0\"><title>&j;</title></xbel>";
}

TEST_F(RosterTest, ADamagedRecordIsLeftAsItIsAndNotRewritten)
{
	entry_ref ref = MakeFile("a.png");
	// An entry for a file that exists, so an empty list in the cases below comes from the damage
	// and not from a missing file. It uses the bookmark prefix without declaring it, so the
	// document around it has to do so.
	std::string ours = "<bookmark href=\"" + XbelDocument::UriFromPath(ref.path()) +
	                   "\"><info><metadata owner=\"http://freedesktop.org\">"
	                   "<bookmark:applications><bookmark:application name=\"Pictra\" "
	                   "exec=\"'pictra %u'\" modified=\"2024-01-01T00:00:00Z\" count=\"1\"/>"
	                   "</bookmark:applications></metadata></info></bookmark>";
	std::string withOurs = kOtherApplications;
	// rfind picks the closing tag of the root, which makes the entry its last child.
	withOurs.insert(withOurs.rfind("</xbel>"), ours);
	std::string badUtf8 = withOurs;
	// The bytes FF and FE never occur in UTF-8. They go into a title of another application's
	// entry, so damage outside our own entry must also stop the rewrite.
	badUtf8.insert(badUtf8.find("Notes &amp;"), "\xff\xfe");

	const std::vector<DamagedCase> cases = {
	    {"cut short", withOurs.substr(0, withOurs.size() - 40), B_BAD_DATA, false},
	    {"not XML", "this is not XML at all\n", B_BAD_DATA, false},
	    {"invalid UTF-8", badUtf8, B_BAD_DATA, false},
	    {"NUL bytes", std::string("<xbel version=\"1.0\">\0</xbel>", 27), B_BAD_DATA, false},
	    {"another root", "<?xml version=\"1.0\"?><html><body/></html>", B_BAD_DATA, false},
	    {"root in a namespace", "<xbel xmlns=\"urn:other\" version=\"1.0\"/>", B_BAD_DATA, false},
	    {"two roots", "<xbel version=\"1.0\"/><xbel version=\"1.0\"/>", B_BAD_DATA, false},
	    {"never closed", "<xbel version=\"1.0\"><bookmark href=\"file:///x\">", B_BAD_DATA, false},
	    {"nested too deep", Deep(XbelDocument::kMaxDepth + 10), B_BAD_DATA, false},
	    // The XML reader lets control characters through in these names; XML does not.
	    {"control character in a namespace prefix",
	     "<xbel version=\"1.0\" "
	     "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
	     "xmlns:h\x0e=\"urn:x\">" +
	         ours + "</xbel>",
	     B_BAD_DATA, false},
	    {"control character in an attribute name", "<xbel version=\"1.0\" a\x01=\"1\"/>",
	     B_BAD_DATA, false},
	    {"entity expansion", Laughs(), B_BAD_DATA, false},
	    // Well formed, but its document type could not be written back: read, never rewritten.
	    {"document type",
	     "<?xml version=\"1.0\"?><!DOCTYPE xbel><xbel version=\"1.0\" "
	     "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\">" +
	         ours + "</xbel>",
	     B_NOT_ALLOWED, true},
	};
	// Shows that Deep() builds XML the reader accepts at a smaller depth, so the refusal of the
	// deeper one is not due to a mistake in the generated text.
	ASSERT_EQ(Meaning(Deep(XbelDocument::kMaxDepth - 2)).rfind("error", 0), std::string::npos);
	fs::create_directories(fData);
	for (const DamagedCase& item : cases) {
		SCOPED_TRACE(item.what);
		WriteContents(Record(), item.bytes);
		// The add runs before the bytes are compared, and the comparison before the list is read,
		// so each check sees the file as the refused write left it.
		EXPECT_EQ(Add(ref), item.added);
		EXPECT_EQ(Contents(Record()), item.bytes);
		EXPECT_EQ(Recent(), item.readable ? Names_{"a.png"} : Names_{});
		// The lock file is there after a refused add too, but a temporary file must not be.
		EXPECT_EQ(Names(fData),
		          (std::set<std::string>{"recently-used.xbel", "recently-used.xbel.lock"}));
	}
}

TEST_F(RosterTest, ARecordThatIsNoRegularFileOrTooLargeIsNotTouched)
{
	entry_ref ref = MakeFile("a.png");
	fs::create_directories(fData);

	// The test itself would hang here if the record were opened in a way that waits for the other
	// end, so returning at all is part of what is checked.
	ASSERT_EQ(mkfifo(Record().c_str(), 0600), 0);
	EXPECT_EQ(Add(ref), B_BAD_DATA); // and does not wait for a writer
	EXPECT_EQ(Recent(), Names_{});
	EXPECT_TRUE(fs::is_fifo(Record()));
	fs::remove(Record());

	fs::create_directory(Record());
	EXPECT_EQ(Add(ref), B_BAD_DATA);
	EXPECT_EQ(Recent(), Names_{});
	EXPECT_TRUE(fs::is_directory(Record()));
	// fs::remove() deletes a directory only when it is empty, so it would throw if the add had put
	// anything inside.
	fs::remove(Record());

	WriteContents(Record(), kOtherApplications);
	// One byte above the limit, and the file still begins with a complete, valid document. The
	// refusal therefore has to come from the size.
	fs::resize_file(Record(), BRoster::kMaxRecordSize + 1);
	EXPECT_EQ(Add(ref), B_BAD_DATA);
	EXPECT_EQ(Recent(), Names_{});
	EXPECT_EQ(fs::file_size(Record()), BRoster::kMaxRecordSize + 1);
	std::ifstream in(Record(), std::ios::binary);
	// Only the original text at the start is read back. Together with the size check above it
	// shows the file was neither rewritten nor cut, without loading the whole of it.
	std::string start(kOtherApplications.size(), '\0');
	in.read(start.data(), std::streamsize(start.size()));
	EXPECT_EQ(start, kOtherApplications);
}

TEST_F(RosterTest, AnEmptyRecordHoldsNothingAndIsWritten)
{
	fs::create_directories(fData);
	// A file of zero bytes is no valid XML either, yet it counts as a record without entries and
	// not as damage, so the add succeeds.
	WriteContents(Record(), "");
	entry_ref ref = MakeFile("a.png");
	EXPECT_EQ(Recent(), Names_{});
	ASSERT_EQ(Add(ref), B_OK);
	EXPECT_EQ(Recent(), Names_{"a.png"});
}

// A record already holding the most this application keeps: its oldest entry is shared with
// another application, the next oldest is ours alone.
std::string FullRecord(const fs::path& folder)
{
	std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\" "
	                   "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
	                   "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
	// Turns a minute of the day into a stamp: 65 gives 01:05 and 500 gives 08:20. Minutes from 0
	// to 1439 give valid times.
	auto application = [](const char* name, int minute) {
		char stamp[40];
		std::snprintf(stamp, sizeof(stamp), "2024-01-01T%02d:%02d:00Z", minute / 60, minute % 60);
		return std::string("<bookmark:application name=\"") + name +
		       "\" exec=\"'x %u'\" modified=\"" + stamp + "\" count=\"1\"/>";
	};
	// The stamps rise with the index, so old0.png is the oldest entry for Pictra and old1.png the
	// next. old0.png is also registered for gedit, which makes it the shared one.
	for (int i = 0; i < BRoster::kMaxRecentDocuments; i++) {
		std::string apps = application("Pictra", i);
		if (i == 0)
			apps += application("gedit", 500);
		text +=
		    "  <bookmark href=\"" +
		    XbelDocument::UriFromPath((folder / ("old" + std::to_string(i) + ".png")).string()) +
		    "\"><info><metadata owner=\"http://freedesktop.org\"><bookmark:applications>" + apps +
		    "</bookmark:applications></metadata></info></bookmark>\n";
	}
	text +=
	    "  <bookmark href=\"file:///theirs.txt\"><info><metadata owner=\"http://freedesktop.org\">"
	    "<bookmark:applications>" +
	    application("gedit", 1) + "</bookmark:applications></metadata></info></bookmark>\n";
	return text + "</xbel>\n";
}

TEST_F(RosterTest, OnlyTheNewestEntriesOfThisApplicationAreKept)
{
	fs::create_directories(fData);
	WriteContents(Record(), FullRecord(fFiles));
	entry_ref first = MakeFile("new1.png");
	entry_ref second = MakeFile("new2.png");

	// Reads the record itself instead of calling Recent(), because the old files were never
	// created on disk and the roster leaves missing files out.
	auto paths = [&](const char* application) {
		XbelDocument document;
		std::string written = Contents(Record());
		EXPECT_EQ(document.SetTo(written.data(), written.size()), B_OK);
		std::set<std::string> found;
		for (const XbelDocument::RecentFile& file : document.RecentFiles(application))
			found.insert(fs::path(file.path).filename().string());
		return found;
	};
	const std::set<std::string> theirs{"old0.png", "theirs.txt"};

	// The record was full, so this add is one too many and old0.png loses its place. Its bookmark
	// stays, as gedit still uses it.
	ASSERT_EQ(Add(first), B_OK);
	std::set<std::string> ours = paths("Pictra");
	EXPECT_EQ(ours.size(), size_t(BRoster::kMaxRecentDocuments));
	EXPECT_TRUE(ours.count("new1.png"));
	EXPECT_FALSE(ours.count("old0.png")); // shared: only our part of it went
	EXPECT_EQ(paths("gedit"), theirs);

	// Now old1.png is the oldest. No other application uses it, so its whole bookmark goes, while
	// old2.png shows that only one entry was dropped.
	ASSERT_EQ(Add(second), B_OK);
	ours = paths("Pictra");
	EXPECT_EQ(ours.size(), size_t(BRoster::kMaxRecentDocuments));
	EXPECT_TRUE(ours.count("new2.png"));
	EXPECT_FALSE(ours.count("old1.png"));
	EXPECT_TRUE(ours.count("old2.png"));
	EXPECT_EQ(paths("gedit"), theirs);
	// A plain text search is enough: old10.png and its like do not contain this name, since the
	// extension follows the 1 directly.
	EXPECT_EQ(Contents(Record()).find("old1.png"), std::string::npos); // ours alone: gone whole
}

TEST_F(RosterTest, AddsFromSeveralThreadsAreAllKept)
{
	fs::create_directories(fData);
	WriteContents(Record(), kOtherApplications);
	constexpr int kThreads = 6;
	constexpr int kPerThread = 8;
	std::vector<std::vector<entry_ref>> refs(kThreads);
	for (int t = 0; t < kThreads; t++) {
		// All files are made before the threads start, so the threads do nothing but record and
		// read. The 6 * 8 = 48 files must fit in kMaxRecentDocuments, or the oldest would be
		// dropped and the count below would fail.
		for (int i = 0; i < kPerThread; i++)
			refs[t].push_back(MakeFile("t" + std::to_string(t) + "-" + std::to_string(i) + ".png"));
	}
	// Holds every thread until all six have arrived, so the adds really overlap instead of running
	// one thread after another.
	std::latch start(kThreads);
	std::vector<std::thread> threads;
	threads.reserve(kThreads);
	// One slot per thread, each written only by its owner and read after the joins, so no lock is
	// needed.
	std::vector<int> failures(kThreads, 0);
	for (int t = 0; t < kThreads; t++) {
		// t is captured by value because the loop changes it while earlier threads are still
		// running; the rest outlives the threads and is captured by reference.
		threads.emplace_back([&, t] {
			start.arrive_and_wait();
			for (const entry_ref& ref : refs[t]) {
				if (Add(ref) != B_OK)
					failures[t]++;
				// Mixes reads with the writes of the other threads. The result is not checked,
				// since what it holds depends on timing.
				Recent(5);
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
	std::vector<std::string> recent = Recent();
	EXPECT_EQ(recent.size(), size_t(kThreads * kPerThread));
	// A set drops repeated names, so equal sizes mean that no file is listed twice.
	EXPECT_EQ(std::set<std::string>(recent.begin(), recent.end()).size(), recent.size());
	std::set<std::string> hrefs;
	for (const std::vector<entry_ref>& list : refs)
		for (const entry_ref& ref : list)
			hrefs.insert(XbelDocument::UriFromPath(ref.path()));
	EXPECT_EQ(Meaning(Contents(Record()), hrefs), Meaning(kOtherApplications));
}

// The background writer: a burst from several threads, taking turns so that the order of the
// calls is known, some files more than once. Written in that order, each file once, beside the
// other applications' entries.
TEST_F(RosterTest, ABurstOfBackgroundAddsFromSeveralThreadsKeepsTheirOrderAndOneEntryAFile)
{
	fs::create_directories(fData);
	WriteContents(Record(), kOtherApplications);
	// With 100 adds over 30 files, some files must be recorded more than once.
	constexpr int kFiles = 30, kThreads = 4, kAdds = 100;
	std::vector<entry_ref> files;
	for (int i = 0; i < kFiles; i++)
		files.push_back(MakeFile("burst-" + std::to_string(i) + ".png"));
	std::mutex turn;
	int next = 0;
	std::vector<int> order; // file indexes in the order of the calls
	std::vector<status_t> results;
	std::latch start(kThreads);
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++) {
		threads.emplace_back([&, t] {
			start.arrive_and_wait();
			for (;;) {
				// Held across the call itself and not only while the index is taken. Otherwise two
				// threads could enter the roster in another order than the one noted in order.
				std::lock_guard<std::mutex> l(turn);
				if (next == kAdds)
					return;
				// Spreads the files over calls and threads: call 5 made by thread 2 picks (35 + 2)
				// % 30 = 7.
				int file = (next * 7 + t) % kFiles;
				next++;
				order.push_back(file);
				results.push_back(be_roster->AddToRecentDocumentsAsync(&files[file], kSignature));
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(results, std::vector<status_t>(kAdds, B_OK));
	// The calls above only hand over requests. The flush waits for them to be written and reports
	// how that went, so the record can be checked afterwards.
	ASSERT_EQ(be_roster->FlushRecentDocuments(), B_OK);

	// Newest first: the files by their last call.
	Names_ expected;
	// Walking back from the last call and keeping a name at first sight orders the files by their
	// latest call: calls 3, 7, 3 give 3, then 7.
	for (auto it = order.rbegin(); it != order.rend(); ++it) {
		std::string name = files[size_t(*it)].name;
		if (std::find(expected.begin(), expected.end(), name) == expected.end())
			expected.push_back(name);
	}
	EXPECT_EQ(Recent(), expected);
	std::string written = Contents(Record());
	size_t bookmarks = 0;
	for (size_t at = written.find("<bookmark "); at != std::string::npos;
	     at = written.find("<bookmark ", at + 1))
		bookmarks++;
	// The two extra ones are the notes entry and the bookmark nested in the folder.
	// expected.size() is used and not kFiles, because which files were picked depends on how the
	// threads took turns.
	EXPECT_EQ(bookmarks, expected.size() + 2) << "one entry a file, the other two kept";
	std::set<std::string> hrefs;
	for (const entry_ref& ref : files)
		hrefs.insert(XbelDocument::UriFromPath(ref.path()));
	EXPECT_EQ(Meaning(written, hrefs), Meaning(kOtherApplications));
}

// Its arguments are checked as the immediate write checks them, and nothing is written for a bad
// request; a record that cannot be rewritten is left as it is, and the flush says why.
TEST_F(RosterTest, BackgroundAddsCheckTheirArgumentsAndLeaveADamagedRecordAlone)
{
	entry_ref missing(fFiles.c_str(), "missing.png");
	entry_ref file = MakeFile("a.png");
	entry_ref relative("relative", "a.png");
	// The signature may be null, which stands for that of the running application; no application
	// object exists during this test.
	struct Case {
		const char* what;
		const entry_ref* ref;
		const char* signature;
	};
	const Case cases[] = {
	    {"missing file", &missing, kSignature},
	    {"no reference", nullptr, kSignature},
	    {"bad signature", &file, "not a signature"},
	    {"relative folder", &relative, kSignature},
	    {"no application, no signature", &file, nullptr},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// The immediate call supplies the expected value, so the two ways of adding are checked to
		// agree without repeating each error code here.
		status_t immediate = be_roster->AddToRecentDocuments(c.ref, c.signature);
		EXPECT_NE(immediate, B_OK);
		EXPECT_EQ(be_roster->AddToRecentDocumentsAsync(c.ref, c.signature), immediate);
	}
	// No request was accepted, so there is nothing to write and no error to report.
	EXPECT_EQ(be_roster->FlushRecentDocuments(), B_OK);
	EXPECT_FALSE(fs::exists(Record()));

	fs::create_directories(fData);
	const std::string damaged = "this is not XML at all\n";
	WriteContents(Record(), damaged);
	// Accepted, because only the arguments are checked at the time of the call. The state of the
	// record is found out by the writer and comes back from the flush.
	EXPECT_EQ(be_roster->AddToRecentDocumentsAsync(&file, kSignature), B_OK);
	EXPECT_EQ(be_roster->FlushRecentDocuments(), B_BAD_DATA);
	EXPECT_EQ(Contents(Record()), damaged);
	// The flush above has cleared the error, so a later one without new requests succeeds again.
	EXPECT_EQ(be_roster->FlushRecentDocuments(), B_OK) << "the error is told once";
}

namespace
{
// Hands a few documents to the background writer as it starts, and quits at once.
class RecordingApp : public BApplication
{
public:
	// Takes the list by value and moves it into the member, so the refs stay valid while the
	// application runs.
	explicit RecordingApp(std::vector<entry_ref> refs)
	    : BApplication(kSignature), fRefs(std::move(refs))
	{
	}
	// No signature is passed, so the entries go under that of this application object. The quit
	// request follows straight after the last add, without a flush, so requests may still be
	// waiting when the application begins to quit.
	void ReadyToRun() override
	{
		for (const entry_ref& ref : fRefs)
			be_roster->AddToRecentDocumentsAsync(&ref);
		PostMessage(B_QUIT_REQUESTED);
	}

private:
	std::vector<entry_ref> fRefs;
};
} // namespace

// What the application handed to the writer is in the record when its Run() returns.
TEST_F(RosterTest, QuittingTheApplicationWritesWhatIsPending)
{
	std::vector<entry_ref> refs;
	for (int i = 0; i < 20; i++)
		refs.push_back(MakeFile("pending-" + std::to_string(i) + ".png"));
	RecordingApp app(refs);
	// A writable array ended by a null pointer, as main() would receive it.
	char name[] = "test";
	char* argv[] = {name, nullptr};
	app.SetArgs(1, argv);
	app.Run();
	// Read from the file itself: GetRecentDocuments would wait for the writer.
	std::string written = Contents(Record());
	XbelDocument document;
	ASSERT_EQ(document.SetTo(written.data(), written.size()), B_OK);
	std::vector<XbelDocument::RecentFile> recent = document.RecentFiles("Pictra");
	// All twenty must be there although the test never calls FlushRecentDocuments(): the
	// application has to wait for the writer before Run() returns.
	ASSERT_EQ(recent.size(), refs.size());
	// The list is newest first and the files were handed over in index order, so position 0 must
	// hold pending-19.png and position 19 pending-0.png.
	for (size_t i = 0; i < refs.size(); i++)
		EXPECT_EQ(recent[i].path, refs[refs.size() - 1 - i].path()) << i;
}

TEST_F(RosterTest, AddsFromSeveralProcessesAreAllKept)
{
	constexpr int kProcesses = 3;
	constexpr int kPerProcess = 8;
	// One list for each child and a last one for the parent, which records its files at the same
	// time.
	std::vector<std::vector<entry_ref>> refs(kProcesses + 1);
	for (int p = 0; p <= kProcesses; p++) {
		for (int i = 0; i < kPerProcess; i++)
			refs[p].push_back(MakeFile("p" + std::to_string(p) + "-" + std::to_string(i) + ".png"));
	}
	// Every child waits for the pipe to close, so all start together.
	int go[2];
	ASSERT_EQ(pipe(go), 0);
	std::vector<pid_t> children;
	for (int p = 0; p < kProcesses; p++) {
		pid_t child = fork();
		ASSERT_GE(child, 0);
		if (child == 0) {
			// A child must give up its own copy of the write end. The read below ends only when
			// every copy is closed, so keeping it would make the child wait for itself.
			close(go[1]);
			char byte;
			// Nothing is ever written to the pipe: read() blocks until the parent closes its write
			// end and then returns 0.
			while (read(go[0], &byte, 1) > 0) {
			}
			int failures = 0;
			for (const entry_ref& ref : refs[p])
				failures += Add(ref) != B_OK;
			// _exit() leaves without running the destructors and exit handlers copied from the
			// parent, and keeps the child from carrying on with the tests. The status can carry
			// the count because it is at most 8.
			_exit(failures);
		}
		children.push_back(child);
	}
	close(go[0]);
	// This is the start signal, given once all children exist.
	close(go[1]);
	int failures = 0;
	for (const entry_ref& ref : refs[kProcesses])
		failures += Add(ref) != B_OK;
	for (pid_t child : children) {
		int status = 0;
		ASSERT_EQ(waitpid(child, &status, 0), child);
		// A child ended by a signal has no exit status to count, so that fails the test by itself.
		ASSERT_TRUE(WIFEXITED(status));
		failures += WEXITSTATUS(status);
	}
	EXPECT_EQ(failures, 0);
	// (3 + 1) * 8 = 32 files: an update lost between two processes would leave fewer.
	EXPECT_EQ(Recent().size(), size_t((kProcesses + 1) * kPerProcess));
}

TEST_F(RosterTest, TheRecordIsInTheDesktopsDataFolder)
{
	entry_ref ref = MakeFile("a.png");
	fs::path home = fDir / "home";
	fs::create_directories(home);
	// Copied into a string because the pointer from getenv() may no longer be valid after setenv()
	// changes the variable.
	std::string savedHome = std::getenv("HOME");
	setenv("HOME", home.c_str(), 1);
	struct Case {
		const char* what;
		bool set;
		// Used only when set is true; otherwise the variable is removed, which is not the same as
		// setting it to an empty text.
		std::string variable;
		fs::path expected;
	};
	const std::vector<Case> cases = {
	    {"XDG_DATA_HOME, made when missing", true, (fDir / "xdg/deeper").string(),
	     fDir / "xdg/deeper/recently-used.xbel"},
	    {"unset", false, "", home / ".local/share/recently-used.xbel"},
	    {"relative: ignored", true, "relative/data", home / ".local/share/recently-used.xbel"},
	};
	for (const Case& item : cases) {
		SCOPED_TRACE(item.what);
		// The second and third case share the fallback folder. Removing it makes each start
		// without a record, so the file and the folder's mode come from the add that follows.
		fs::remove_all(home / ".local");
		if (item.set)
			setenv("XDG_DATA_HOME", item.variable.c_str(), 1);
		else
			unsetenv("XDG_DATA_HOME");
		ASSERT_EQ(Add(ref), B_OK);
		EXPECT_TRUE(fs::is_regular_file(item.expected));
		EXPECT_EQ(Recent(), Names_{"a.png"});
		struct stat st;
		ASSERT_EQ(stat(item.expected.parent_path().c_str(), &st), 0);
		// The folder that the add had to create is open to its owner only.
		EXPECT_EQ(st.st_mode & 0777, 0700u);
	}
	// The relative path must not have been resolved against the current folder either.
	EXPECT_FALSE(fs::exists("relative/data"));
	setenv("HOME", savedHome.c_str(), 1);
}

// GLib's own bookmark-file parser (GTK's recent files), reached through the library Qt already
// loads, so the test needs no GLib headers.
class GLibBookmarks
{
public:
	// Has the same layout as GLib's GError, since GLib fills in the pointer and the fields are
	// read directly.
	struct Error {
		uint32_t domain;
		int code;
		char* message;
	};

	GLibBookmarks()
	{
		fLibrary = dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
		// Leaves fFile null, so Available() says no and the test can be skipped instead of
		// failing.
		if (fLibrary == nullptr)
			return;
		Bind(fNew, "g_bookmark_file_new");
		Bind(fFree, "g_bookmark_file_free");
		Bind(fLoad, "g_bookmark_file_load_from_data");
		Bind(fUris, "g_bookmark_file_get_uris");
		Bind(fMimeType, "g_bookmark_file_get_mime_type");
		Bind(fAppInfo, "g_bookmark_file_get_app_info");
		Bind(fAddApplication, "g_bookmark_file_add_application");
		Bind(fToData, "g_bookmark_file_to_data");
		Bind(fGFree, "g_free");
		Bind(fStrFreeV, "g_strfreev");
		Bind(fErrorFree, "g_error_free");
		// A single missing function means that no file object is made, so the class is either
		// fully usable or not available at all.
		if (fBound)
			fFile = fNew();
	}

	~GLibBookmarks()
	{
		// The file has to be freed before the library is closed, because fFree points into it.
		if (fFile != nullptr)
			fFree(fFile);
		if (fLibrary != nullptr)
			dlclose(fLibrary);
	}

	// To be checked before the methods below: they call the function pointers without testing
	// them.
	bool Available() const { return fFile != nullptr; }

	// Empty when GLib reads the data, else its complaint.
	std::string Load(const std::string& data)
	{
		Error* error = nullptr;
		if (fLoad(fFile, data.data(), data.size(), &error))
			return "";
		return TakeError(error);
	}

	std::set<std::string> Uris()
	{
		size_t count = 0;
		char** uris = fUris(fFile, &count);
		// The strings are copied before the array is freed, as GLib hands over both the array and
		// its strings.
		std::set<std::string> result(uris, uris + count);
		fStrFreeV(uris);
		return result;
	}

	std::string MimeType(const std::string& uri)
	{
		Error* error = nullptr;
		char* type = fMimeType(fFile, uri.c_str(), &error);
		if (type == nullptr)
			return "error: " + TakeError(error);
		std::string result = type;
		fGFree(type);
		return result;
	}

	// The command line GLib would run for `uri`, and the use count; empty when it has none.
	std::string Command(const std::string& uri, const char* name, unsigned* count, time_t* stamp)
	{
		Error* error = nullptr;
		char* exec = nullptr;
		if (!fAppInfo(fFile, uri.c_str(), name, &exec, count, stamp, &error)) {
			// The message is not wanted, but the error object still has to be freed.
			TakeError(error);
			return "";
		}
		std::string result = exec;
		fGFree(exec);
		return result;
	}

	// Changes only the bookmarks held in memory; ToData() turns them into the text of a new
	// record.
	void AddApplication(const std::string& uri, const char* name, const char* exec)
	{
		fAddApplication(fFile, uri.c_str(), name, exec);
	}

	std::string ToData()
	{
		size_t length = 0;
		Error* error = nullptr;
		char* data = fToData(fFile, &length, &error);
		if (data == nullptr)
			return "error: " + TakeError(error);
		// Uses the length GLib reports instead of looking for an ending NUL.
		std::string result(data, length);
		fGFree(data);
		return result;
	}

private:
	// Function is deduced from the member passed in, so each symbol gets the type declared for it
	// below.
	template <typename Function> void Bind(Function*& function, const char* name)
	{
		function = reinterpret_cast<Function*>(dlsym(fLibrary, name));
		// Once one lookup has failed the flag stays false, whatever the later ones find.
		fBound = fBound && function != nullptr;
	}

	// Takes over the error: the text is copied first, then the object is freed, so callers must
	// not use it afterwards.
	std::string TakeError(Error* error)
	{
		if (error == nullptr)
			return "unknown error";
		std::string message = error->message != nullptr ? error->message : "";
		fErrorFree(error);
		return message;
	}

	void* fLibrary = nullptr;
	void* fFile = nullptr;
	bool fBound = true;
	// The signatures are written by hand from GLib's C interface, with void* for its file object
	// and int for its boolean. dlsym() cannot check them, so they have to match exactly.
	void* (*fNew)() = nullptr;
	void (*fFree)(void*) = nullptr;
	int (*fLoad)(void*, const char*, size_t, Error**) = nullptr;
	char** (*fUris)(void*, size_t*) = nullptr;
	char* (*fMimeType)(void*, const char*, Error**) = nullptr;
	int (*fAppInfo)(void*, const char*, const char*, char**, unsigned*, time_t*, Error**) = nullptr;
	void (*fAddApplication)(void*, const char*, const char*, const char*) = nullptr;
	char* (*fToData)(void*, size_t*, Error**) = nullptr;
	void (*fGFree)(void*) = nullptr;
	void (*fStrFreeV)(char**) = nullptr;
	void (*fErrorFree)(Error*) = nullptr;
};

// Exactly what GLib writes and accepts (it refuses folders and other owners' elements).
const std::string kGtkWritten = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
>
  <bookmark href="file:///home/someone/notes%20%26%20more.txt" added="2023-11-14T09:00:00.123456Z" modified="2023-11-14T09:00:00.123456Z" visited="2023-11-14T09:00:00.123456Z">
    <title>Notes &amp; more</title>
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/plain"/>
        <bookmark:groups>
          <bookmark:group>Office</bookmark:group>
        </bookmark:groups>
        <bookmark:applications>
          <bookmark:application name="gedit" exec="&apos;gedit %u&apos;" modified="2023-11-14T09:00:00.123456Z" count="3"/>
        </bookmark:applications>
        <bookmark:private/>
      </metadata>
    </info>
  </bookmark>
</xbel>
)";

TEST_F(RosterTest, GtkReadsOurEntriesAndWeReadItsRewrite)
{
	fs::create_directories(fData);
	WriteContents(Record(), kGtkWritten);
	// The blank in the name puts an escape into the href, so both sides must agree on the escaped
	// form and not only on plain names.
	entry_ref a = MakeFile("a b.png");
	entry_ref b = MakeFile("c.jpg", "plasma.jpg");
	ASSERT_EQ(Add(a), B_OK);
	std::string href = XbelDocument::UriFromPath(a.path());
	{
		// This parser lives only in the inner block; the rewritten file is later read by a fresh
		// one that knows nothing of this state.
		GLibBookmarks glib;
		if (!glib.Available())
			GTEST_SKIP() << "GLib's bookmark file functions are not available";
		ASSERT_EQ(glib.Load(Contents(Record())), "");
		EXPECT_EQ(glib.Uris(),
		          (std::set<std::string>{href, "file:///home/someone/notes%20%26%20more.txt"}));
		EXPECT_EQ(glib.MimeType(href), "image/png");
		unsigned count = 0;
		time_t stamp = 0;
		// GLib takes the quotes off the stored 'pictra %u' and puts the URI in place of %u, so
		// this checks that our exec text is one GTK can run.
		EXPECT_EQ(glib.Command(href, "Pictra", &count, &stamp), "pictra " + href);
		EXPECT_EQ(count, 1u);
		// A loose bound of one day around now: it shows that GLib read a current stamp, without
		// depending on the exact moment of the add.
		EXPECT_LE(std::abs(std::difftime(stamp, std::time(nullptr))), 24 * 3600.0);
		EXPECT_NE(
		    glib.Command("file:///home/someone/notes%20%26%20more.txt", "gedit", &count, &stamp),
		    "");

		// GTK adds itself to our bookmark and rewrites the file its own way.
		glib.AddApplication(href, "eog", "eog %u");
		// Replaces the record with GLib's own text, so from here on the roster works on a file it
		// did not write itself.
		WriteContents(Record(), glib.ToData());
	}
	// Our entry is still found in GLib's form, and the notes file stays out because it is
	// registered for gedit only.
	EXPECT_EQ(Recent(), Names_{"a b.png"});
	ASSERT_EQ(Add(b), B_OK);
	EXPECT_EQ(Recent(), (Names_{"c.jpg", "a b.png"}));
	// The test would have been skipped above if GLib were not available, so that is not asked
	// again.
	GLibBookmarks glib;
	ASSERT_EQ(glib.Load(Contents(Record())), "");
	unsigned count = 0;
	time_t stamp = 0;
	// The eog entry was added by GLib and has now been through a rewrite of ours, so finding it
	// shows that we keep what GTK adds to our own bookmarks.
	EXPECT_EQ(glib.Command(href, "eog", &count, &stamp), "eog " + href);
	EXPECT_EQ(glib.MimeType(XbelDocument::UriFromPath(b.path())), "image/jpeg");
}

// A record that could not be written back as it is gets nothing recorded, now or from the
// background writer, and the program says so on stderr once, not at every file shown.
TEST_F(RosterTest, ARecordThatCannotBeWrittenBackIsLeftAndSaidOnce)
{
	entry_ref ref = MakeFile("a.png");
	fs::create_directories(fData);
	const std::string bytes =
	    "<?xml version=\"1.0\"?><!DOCTYPE xbel><xbel version=\"1.0\"></xbel>\n";
	WriteContents(Record(), bytes);
	testing::internal::CaptureStderr();
	EXPECT_EQ(Add(ref), B_NOT_ALLOWED);
	EXPECT_EQ(be_roster->AddToRecentDocumentsAsync(&ref, kSignature), B_OK);
	EXPECT_EQ(be_roster->FlushRecentDocuments(), B_NOT_ALLOWED);
	EXPECT_EQ(Add(ref), B_NOT_ALLOWED);
	const std::string said = testing::internal::GetCapturedStderr();
	EXPECT_EQ(Contents(Record()), bytes);
	const std::string line = "not recording recent documents: " + Record().string() +
	                         " would not be written back as it is\n";
	EXPECT_EQ(said, line);
}

} // namespace
