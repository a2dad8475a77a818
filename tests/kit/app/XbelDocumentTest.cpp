// The recently-used.xbel document: time stamps, file URIs, namespaces of the elements it adds,
// and what it writes back of what it read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "XbelDocument.h"

namespace
{

// Times here count microseconds, so whole Unix seconds are multiplied by this. The cast to
// bigtime_t in the constants below comes first because 1714558830 * 1000000 does not fit in 32
// bits.
constexpr bigtime_t kSecond = 1000000;
// 2024-05-01T10:20:30Z
constexpr bigtime_t kMay1 = bigtime_t(1714558830) * kSecond;

// Parsing is checked against a table, formatting against two fixed strings, and then both against
// each other by a round trip.
TEST(XbelDocument, TimeStamps)
{
	struct Case {
		const char* text;
		bool valid;
		bigtime_t time;
	};
	// Every valid row reduces to a UTC instant. The fraction is scaled to microseconds: .5 gives
	// 500000, and the seventh digit of .1234567 is dropped, not rounded. A zone offset is
	// subtracted, with or without its colon: 12:20:30+02:00 and 09:50:30-0030 both mean 10:20:30Z.
	// The invalid rows pin what must be refused: a day or hour out of range, a missing zone, a
	// point with no digits, trailing text, a space for the T, bare seconds and empty input.
	const std::vector<Case> cases = {
	    {"2024-05-01T10:20:30Z", true, kMay1},
	    {"2024-05-01T10:20:30.123456Z", true, kMay1 + 123456},
	    {"2024-05-01T10:20:30.5Z", true, kMay1 + 500000},
	    {"2024-05-01T10:20:30.1234567Z", true, kMay1 + 123456},
	    {"2024-05-01T12:20:30+02:00", true, kMay1},
	    {"2024-05-01T09:50:30-0030", true, kMay1},
	    {"1970-01-01T00:00:00Z", true, 0},
	    {"1969-12-31T23:59:59Z", true, -kSecond},
	    {"2024-02-30T10:20:30Z", false, 0},
	    {"2024-05-01T24:00:00Z", false, 0},
	    {"2024-05-01T10:20:30", false, 0},
	    {"2024-05-01T10:20:30.Z", false, 0},
	    {"2024-05-01T10:20:30Zjunk", false, 0},
	    {"2024-05-01 10:20:30Z", false, 0},
	    {"1714558830", false, 0},
	    {"", false, 0},
	};
	for (const Case& item : cases) {
		SCOPED_TRACE(item.text);
		// No row expects -1, so a parse that reports success without storing a time fails the
		// comparison below.
		bigtime_t time = -1;
		EXPECT_EQ(XbelDocument::ParseTime(item.text, &time), item.valid);
		if (item.valid) {
			// The time is compared only for valid rows; what a failed parse leaves in the variable
			// is not fixed by this test.
			EXPECT_EQ(time, item.time);
		}
	}
	EXPECT_EQ(XbelDocument::FormatTime(kMay1 + 42), "2024-05-01T10:20:30.000042Z");
	// One microsecond before the epoch must round down to second -1 with a fraction of 999999.
	// Division that truncates toward zero would give second 0 and a negative fraction.
	EXPECT_EQ(XbelDocument::FormatTime(-1), "1969-12-31T23:59:59.999999Z");
	// The round trip covers the epoch, the largest fraction (999999) and the start of the year
	// 2100, whose seconds no longer fit a signed 32-bit integer.
	for (bigtime_t time : {bigtime_t(0), kMay1 + 999999, bigtime_t(4102444800) * kSecond}) {
		bigtime_t back = -1;
		EXPECT_TRUE(XbelDocument::ParseTime(XbelDocument::FormatTime(time), &back));
		EXPECT_EQ(back, time);
	}
}

TEST(XbelDocument, FileUris)
{
	struct Case {
		std::string path;
		std::string uri;
	};
	// Escaping works on bytes, not characters: é is the two bytes C3 A9 and becomes %C3%A9, and
	// the lone byte FF, which is not valid UTF-8, still survives as %FF. Both directions are
	// checked for each row, so a character added to the unescaped set must also decode to itself.
	const std::vector<Case> cases = {
	    {"/home/me/a.png", "file:///home/me/a.png"},
	    {"/home/me/two words #1 100%.png", "file:///home/me/two%20words%20%231%20100%25.png"},
	    {"/tmp/été/ß.jpg", "file:///tmp/%C3%A9t%C3%A9/%C3%9F.jpg"},
	    {"/tmp/not-utf8-\xff.gif", "file:///tmp/not-utf8-%FF.gif"},
	    {"/tmp/keep!$&'()*+,;=:@~-_.png", "file:///tmp/keep!$&'()*+,;=:@~-_.png"},
	    {"/tmp/a?b\"<>\\.png", "file:///tmp/a%3Fb%22%3C%3E%5C.png"},
	};
	for (const Case& item : cases) {
		SCOPED_TRACE(item.path);
		EXPECT_EQ(XbelDocument::UriFromPath(item.path), item.uri);
		std::string path;
		ASSERT_TRUE(XbelDocument::PathFromUri(item.uri, &path));
		EXPECT_EQ(path, item.path);
	}

	struct Decoding {
		const char* uri;
		bool local;
		const char* path;
	};
	// These go one way only, since encoding the path would not give the same URI back: the scheme
	// matches in any case, localhost counts as this machine, and %2f in lower case decodes to a
	// plain slash. Refused are other hosts and schemes, a query or fragment, an escaped NUL, which
	// no file path can hold, and a URI without a path.
	const std::vector<Decoding> decodings = {
	    {"file://localhost/tmp/a%20b", true, "/tmp/a b"},
	    {"FILE:///tmp/a", true, "/tmp/a"},
	    {"file:///tmp/a%2fb", true, "/tmp/a/b"},
	    {"file://server/share/a.png", false, ""},
	    {"https://example.org/a.png", false, ""},
	    {"file:///tmp/a.png#fragment", false, ""},
	    {"file:///tmp/a.png?query", false, ""},
	    {"file:///tmp/a%00b", false, ""},
	    {"file://", false, ""},
	    {"file:", false, ""},
	    {"", false, ""},
	};
	for (const Decoding& item : decodings) {
		SCOPED_TRACE(item.uri);
		std::string path;
		EXPECT_EQ(XbelDocument::PathFromUri(item.uri, &path), item.local);
		if (item.local) {
			EXPECT_EQ(path, item.path);
		}
	}
}

// A failed Flatten is recorded but the test goes on with whatever is in the string; an ASSERT
// macro cannot be used here because it returns void from the enclosing function.
std::string Flattened(const XbelDocument& document)
{
	std::string data;
	EXPECT_EQ(document.Flatten(&data), B_OK);
	return data;
}

// The elements it adds are in the right namespaces however the file binds its prefixes.
TEST(XbelDocument, AddedElementsUseTheNamespacesInScope)
{
	struct Case {
		const char* what;
		std::string xml;
		std::vector<std::string> expected; // substrings of the result
	};
	// A prefix already bound to the right namespace is reused, so bm and mt appear in the added
	// elements. With no usable binding, the added element carries its own declaration, which also
	// overrides an outer bookmark prefix bound to another URI. An empty xml stands for a document
	// that was never read.
	const std::vector<Case> cases = {
	    {"no file",
	     "",
	     {"xmlns:bookmark=", "<bookmark:application name=\"Pictra\"", "<mime:mime-type"}},
	    {"other prefixes",
	     "<xbel version=\"1.0\" "
	     "xmlns:bm=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
	     "xmlns:mt=\"http://www.freedesktop.org/standards/shared-mime-info\"/>",
	     {"<bm:applications>", "<bm:application name=\"Pictra\"", "<mt:mime-type"}},
	    {"no declarations",
	     "<xbel version=\"1.0\"/>",
	     {"<bookmark:applications "
	      "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\">",
	      "<mime:mime-type xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\""}},
	    {"prefix bound to something else",
	     "<xbel version=\"1.0\" xmlns:bookmark=\"urn:not-this\" xmlns:mime=\"urn:nor-this\"/>",
	     {"<bookmark:applications "
	      "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\">"}},
	    // The reader takes these prefixes in a declaration but not in an element's name: the
	    // declarations stay, and the new elements declare prefixes of their own.
	    {"prefixes no name may carry",
	     "<xbel version=\"1.0\" "
	     "xmlns:}=\"http://www.freedesktop.org/standards/shared-mime-info\" "
	     "xmlns:1b=\"http://www.freedesktop.org/standards/desktop-bookmarks\"/>",
	     {"xmlns:}=\"http://www.freedesktop.org/standards/shared-mime-info\"",
	      "xmlns:1b=\"http://www.freedesktop.org/standards/desktop-bookmarks\"",
	      "<bookmark:applications "
	      "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\">",
	      "<mime:mime-type xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\""}},
	};
	for (const Case& item : cases) {
		SCOPED_TRACE(item.what);
		// A new document for each row keeps the records and bindings of one case out of the next.
		XbelDocument document;
		if (!item.xml.empty()) {
			ASSERT_EQ(document.SetTo(item.xml.data(), item.xml.size()), B_OK);
			ASSERT_TRUE(document.IsRewritable());
		}
		document.Record("/tmp/a.png", "image/png", "Pictra", "'pictra %u'", kMay1);
		std::string data = Flattened(document);
		for (const std::string& part : item.expected)
			EXPECT_NE(data.find(part), std::string::npos) << part << "\n" << data;
		// Read back through the namespaces, the record is there.
		XbelDocument again;
		// The substrings above show only the spelling of the prefixes. Parsing the output again
		// proves that they resolve to the namespaces by which RecentFiles finds a record.
		ASSERT_EQ(again.SetTo(data.data(), data.size()), B_OK) << data;
		std::vector<XbelDocument::RecentFile> files = again.RecentFiles("Pictra");
		ASSERT_EQ(files.size(), 1u) << data;
		EXPECT_EQ(files[0].path, "/tmp/a.png");
		EXPECT_EQ(files[0].mimeType, "image/png");
		EXPECT_EQ(files[0].time, kMay1);
	}
}

// A prefix declared twice on one element is not XML, though the reader lets it through: such a
// file is refused rather than rewritten under a binding that reads back differently.
TEST(XbelDocument, APrefixDeclaredTwiceOnOneElementIsRefused)
{
	// The third case repeats the same URI, and on a nested element: the repetition itself is
	// refused, even when both bindings agree and the element is not the root.
	for (const char* xml :
	     {"<xbel version=\"1.0\" xmlns:bookmark=\"urn:a\" xmlns:bookmark=\"urn:b\"/>",
	      "<xbel version=\"1.0\" xmlns=\"urn:a\" xmlns=\"urn:b\"/>",
	      "<xbel version=\"1.0\"><bookmark href=\"file:///a\" xmlns:m=\"urn:a\" "
	      "xmlns:m=\"urn:a\"/></xbel>"}) {
		SCOPED_TRACE(xml);
		XbelDocument document;
		// Any error will do; the test does not fix which code is returned.
		EXPECT_NE(document.SetTo(xml, strlen(xml)), B_OK);
	}
}

// Three records are made in a document that already holds another application's bookmark, then the
// order, the times, the written text and finally trimming are checked. The steps build on each
// other: the expected times depend on the records made before.
TEST(XbelDocument, RecordingSharesAnotherApplicationsBookmarkAndTimesStrictlyIncrease)
{
	// The href is the escaped form of the path recorded below, so recording must match the two to
	// share the bookmark. The line breaks and indentation matter too, because a later check
	// expects the new element on its own line at the same depth.
	std::string xml =
	    "<xbel version=\"1.0\" "
	    "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\">\n"
	    "  <bookmark href=\"file:///tmp/shared%20file.png\" added=\"2020-01-01T00:00:00Z\">\n"
	    "    <info>\n"
	    "      <metadata owner=\"http://freedesktop.org\">\n"
	    "        <bookmark:applications>\n"
	    "          <bookmark:application name=\"eog\" exec=\"'eog %u'\" timestamp=\"1577836800\" "
	    "count=\"7\"/>\n"
	    "        </bookmark:applications>\n"
	    "      </metadata>\n"
	    "    </info>\n"
	    "  </bookmark>\n"
	    "</xbel>\n";
	XbelDocument document;
	ASSERT_EQ(document.SetTo(xml.data(), xml.size()), B_OK);
	std::vector<XbelDocument::RecentFile> eog = document.RecentFiles("eog");
	ASSERT_EQ(eog.size(), 1u);
	EXPECT_EQ(eog[0].time, bigtime_t(1577836800) * kSecond); // the older writers' seconds

	// The same moment twice, then an earlier one: each record is still later than the last.
	document.Record("/tmp/shared file.png", "image/png", "Pictra", "'pictra %u'", kMay1);
	document.Record("/tmp/other.png", "image/png", "Pictra", "'pictra %u'", kMay1);
	// The requested times are kMay1, kMay1 and kMay1 minus one second. The second is moved to
	// kMay1 + 1, and the third, although earlier, to kMay1 + 2, so the order of recording is kept.
	document.Record("/tmp/third.png", "image/png", "Pictra", "'pictra %u'", kMay1 - kSecond);
	std::vector<XbelDocument::RecentFile> ours = document.RecentFiles("Pictra");
	ASSERT_EQ(ours.size(), 3u);
	// The list runs from newest to oldest, so the last file recorded comes first although it asked
	// for the earliest time.
	EXPECT_EQ(ours[0].path, "/tmp/third.png");
	EXPECT_EQ(ours[0].time, kMay1 + 2);
	EXPECT_EQ(ours[1].time, kMay1 + 1);
	EXPECT_EQ(ours[2].path, "/tmp/shared file.png");
	EXPECT_EQ(ours[2].mimeType, "image/png");
	EXPECT_EQ(document.RecentFiles("eog").size(), 1u);

	// The text is taken before trimming, while the shared bookmark still holds both applications.
	std::string data = Flattened(document);
	// Our application is added beside eog's, indented like it; eog's element is untouched.
	EXPECT_NE(data.find("count=\"7\"/>\n          <bookmark:application name=\"Pictra\""),
	          std::string::npos)
	    << data;
	EXPECT_NE(data.find("<bookmark:application name=\"eog\" exec=\"'eog %u'\" "
	                    "timestamp=\"1577836800\" count=\"7\"/>"),
	          std::string::npos)
	    << data;
	EXPECT_NE(data.find("added=\"2020-01-01T00:00:00Z\""), std::string::npos) << data;

	// Trimming to one drops our part of the shared bookmark and our other bookmark, not eog's.
	document.Trim("Pictra", 1);
	ours = document.RecentFiles("Pictra");
	ASSERT_EQ(ours.size(), 1u);
	EXPECT_EQ(ours[0].path, "/tmp/third.png");
	ASSERT_EQ(document.RecentFiles("eog").size(), 1u);
	// A null name lifts the filter by application. Two bookmarks remain: the shared one, now held
	// by eog alone, and third.png; other.png had no other owner and is gone.
	EXPECT_EQ(document.RecentFiles(nullptr).size(), 2u);
}

TEST(XbelDocument, WhatItDoesNotChangeIsWrittenBackAsItWas)
{
	// Tab, carriage return and line feed are given as references in the attribute because an XML
	// reader turns the raw characters into spaces there; writing them raw would lose them at the
	// next read.
	const std::string xml =
	    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
	    "<!-- before -->\n"
	    "<xbel version=\"1.0\" xmlns:x=\"urn:x\" x:flag=\"on\">\n"
	    "  <?app data?>\n"
	    "  <x:thing a=\"tab&#9;cr&#13;lf&#10;\" b=\"&quot;&amp;&lt;\">text &amp; "
	    "&#x1F600;<![CDATA[ <kept> ]]></x:thing>\n"
	    "  <folder><title>t</title></folder>\n"
	    "</xbel>\n"
	    "<!-- after -->\n";
	XbelDocument document;
	ASSERT_EQ(document.SetTo(xml.data(), xml.size()), B_OK);
	std::string data = Flattened(document);
	XbelDocument again;
	ASSERT_EQ(again.SetTo(data.data(), data.size()), B_OK);
	// The output is compared with a second pass, not with the input, since the first pass may
	// change the spelling: the namespace declaration moves ahead of version, and &#x1F600; becomes
	// its four UTF-8 bytes. After that the text must be stable.
	EXPECT_EQ(Flattened(again), data);
	for (const char* part :
	     {"<!-- before -->", "<!-- after -->",
	      "<xbel xmlns:x=\"urn:x\" version=\"1.0\" x:flag=\"on\">", "<?app data?>",
	      "a=\"tab&#9;cr&#13;lf&#10;\"", "b=\"&quot;&amp;&lt;\"", "text &amp; \xF0\x9F\x98\x80",
	      "<![CDATA[ <kept> ]]>", "<folder><title>t</title></folder>"}) {
		EXPECT_NE(data.find(part), std::string::npos) << part << "\n" << data;
	}
	// A folder and foreign elements without a bookmark yield no recent files.
	EXPECT_TRUE(document.RecentFiles(nullptr).empty());
}

// A carriage return in text (a character reference: the reader turns a raw one into a line feed)
// is written as a reference again, so the document stays rewritable and keeps it.
TEST(XbelDocument, ACarriageReturnInTextIsWrittenBackAsOne)
{
	// The references stand between letters, at the end of the text and as an element's whole text,
	// so one that is trimmed or taken for blank space would be noticed.
	const std::string xml = "<xbel version=\"1.0\"><x>a&#13;b&#13;</x><y>&#13;</y></xbel>";
	XbelDocument document;
	ASSERT_EQ(document.SetTo(xml.data(), xml.size()), B_OK);
	ASSERT_TRUE(document.IsRewritable());
	std::string data = Flattened(document);
	EXPECT_NE(data.find("<x>a&#13;b&#13;</x><y>&#13;</y>"), std::string::npos) << data;
	XbelDocument again;
	ASSERT_EQ(again.SetTo(data.data(), data.size()), B_OK);
	// The written text must pass the same check as the input; otherwise the document could be
	// rewritten once and then no more.
	EXPECT_TRUE(again.IsRewritable());
	EXPECT_EQ(Flattened(again), data);
}

} // namespace
