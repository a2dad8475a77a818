// Status codes: every code defined in Errors.h has words, and errno values keep theirs.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "SupportDefs.h"

namespace
{

// Pairs a code's spelling with its value, so that a name is typed only once. The # operator takes
// the argument as written, which keeps aliases such as B_OK and B_NO_ERROR apart as strings.
#define CODE(name)                                                                                 \
	{                                                                                              \
#name, name                                                                                \
	}
// Keyed by name and not by value: codes with equal values would otherwise collapse into one entry,
// and the comparison with the header would miss a name.
const std::map<std::string, status_t> kCodes = {
    CODE(B_OK),
    CODE(B_NO_ERROR),
    CODE(B_ERROR),
    CODE(B_NO_MEMORY),
    CODE(B_IO_ERROR),
    CODE(B_PERMISSION_DENIED),
    CODE(B_BAD_INDEX),
    CODE(B_BAD_TYPE),
    CODE(B_BAD_VALUE),
    CODE(B_MISMATCHED_VALUES),
    CODE(B_NAME_NOT_FOUND),
    CODE(B_NAME_IN_USE),
    CODE(B_TIMED_OUT),
    CODE(B_INTERRUPTED),
    CODE(B_WOULD_BLOCK),
    CODE(B_CANCELED),
    CODE(B_NO_INIT),
    CODE(B_BUSY),
    CODE(B_NOT_ALLOWED),
    CODE(B_BAD_DATA),
    CODE(B_DONT_DO_THAT),
    CODE(B_UNSUPPORTED),
    CODE(B_BAD_SEM_ID),
    CODE(B_NO_MORE_SEMS),
    CODE(B_BAD_THREAD_ID),
    CODE(B_NO_MORE_THREADS),
    CODE(B_BAD_THREAD_STATE),
    CODE(B_BAD_TEAM_ID),
    CODE(B_NO_MORE_TEAMS),
    CODE(B_BAD_PORT_ID),
    CODE(B_NO_MORE_PORTS),
    CODE(B_BAD_REPLY),
    CODE(B_DUPLICATE_REPLY),
    CODE(B_MESSAGE_TO_SELF),
    CODE(B_BAD_HANDLER),
    CODE(B_ALREADY_RUNNING),
    CODE(B_LAUNCH_FAILED),
    CODE(B_AMBIGUOUS_APP_LAUNCH),
    CODE(B_UNKNOWN_MIME_TYPE),
    CODE(B_BAD_SCRIPT_SYNTAX),
    CODE(B_LAUNCH_FAILED_NO_RESOLVE_LINK),
    CODE(B_LAUNCH_FAILED_EXECUTABLE),
    CODE(B_LAUNCH_FAILED_APP_NOT_FOUND),
    CODE(B_LAUNCH_FAILED_APP_IN_TRASH),
    CODE(B_LAUNCH_FAILED_NO_PREFERRED_APP),
    CODE(B_LAUNCH_FAILED_FILES_APP_NOT_FOUND),
    CODE(B_BAD_MIME_SNIFFER_RULE),
    CODE(B_NOT_A_MESSAGE),
    CODE(B_SHUTDOWN_CANCELLED),
    CODE(B_SHUTTING_DOWN),
    CODE(B_NO_TRANSLATOR),
    CODE(B_ILLEGAL_DATA),
    CODE(B_NOT_INITIALIZED),
    CODE(B_DECODE_WORK_LIMIT),
    CODE(B_FILE_ERROR),
    CODE(B_FILE_NOT_FOUND),
    CODE(B_FILE_EXISTS),
    CODE(B_ENTRY_NOT_FOUND),
    CODE(B_NAME_TOO_LONG),
    CODE(B_NOT_A_DIRECTORY),
    CODE(B_DIRECTORY_NOT_EMPTY),
    CODE(B_DEVICE_FULL),
    CODE(B_READ_ONLY_DEVICE),
    CODE(B_IS_A_DIRECTORY),
    CODE(B_NO_MORE_FDS),
    CODE(B_CROSS_DEVICE_LINK),
    CODE(B_LINK_LIMIT),
    CODE(B_BUSTED_PIPE),
    CODE(B_UNSUPPORTED_OPERATION),
    CODE(B_PARTITION_TOO_SMALL),
    CODE(B_NO_PRINT_SERVER),
};
#undef CODE

// The names of the enumerators in Errors.h, so that a code added there without words (or
// without a line in the table above) fails here.
std::set<std::string> CodesDeclaredInHeader()
{
	// Reads the header as text from the source tree, since C++ offers no way here to list the
	// names of an enum. The tests therefore need that tree at run time, not just at build time.
	std::ifstream in(std::string(PICTRA_SOURCE_DIR) + "/src/kit/support/Errors.h");
	std::stringstream text;
	text << in.rdbuf();
	const std::string header = text.str();
	// The search is for this exact spelling, so changing the enum's declaration in the header
	// means changing it here as well.
	const size_t begin = header.find("enum : int32_t {");
	// Searching from begin skips any "};" that closes an earlier declaration.
	const size_t end = header.find("};", begin);
	EXPECT_NE(begin, std::string::npos);
	const std::string body = header.substr(begin, end - begin);
	std::set<std::string> names;
	// An enumerator counts only when it starts its own line and is followed by a comma or an
	// equals sign: a line break, a tab and "B_ERROR," give B_ERROR. This leaves out codes
	// mentioned in comments or used as another's value, but a last enumerator without a comma
	// would be passed over too.
	const std::regex entry(R"(\n\s*(B_[A-Z0-9_]+)\s*[,=])");
	for (std::sregex_iterator it(body.begin(), body.end(), entry), last; it != last; ++it)
		names.insert((*it)[1]);
	return names;
}

// The cast matters where char is signed: isdigit is undefined for negative values other than EOF,
// which non-ASCII bytes would give.
bool HasDigit(const std::string& s)
{
	for (char c : s)
		if (std::isdigit(static_cast<unsigned char>(c)))
			return true;
	return false;
}

} // namespace

// Compares the names both ways first, so a code missing from either list fails, and then checks
// the words of each code in the table.
TEST(StatusText, EveryDefinedCodeHasItsOwnWords)
{
	std::set<std::string> table;
	for (const auto& [name, code] : kCodes)
		table.insert(name);
	const std::set<std::string> declared = CodesDeclaredInHeader();
	// Stops when the header was hardly parsed at all, before the set comparison reports nearly
	// every name as different.
	ASSERT_GT(declared.size(), 40u);
	EXPECT_EQ(declared, table) << "Errors.h and this table list different codes";

	// Holds, for each text, the first code that was found to use it.
	std::map<std::string, status_t> byText;
	for (const auto& [name, code] : kCodes) {
		SCOPED_TRACE(name);
		const char* text = status_text(code);
		ASSERT_NE(text, nullptr);
		const std::string words = text;
		EXPECT_GE(words.size(), 4u);
		// A digit would mean that the number itself had been put into the text in place of words.
		EXPECT_FALSE(HasDigit(words)) << words;
		EXPECT_EQ(words.find("unknown error"), std::string::npos) << words;
		// Two codes share words only when they are the same value (B_OK and B_NO_ERROR).
		auto [it, added] = byText.emplace(words, code);
		// emplace keeps an existing entry and returns it. B_NO_ERROR sorts before B_OK and is
		// added first; B_OK then finds its words taken, but by an equal value, and passes.
		EXPECT_TRUE(added || it->second == code) << "\"" << words << "\" also names another code";
	}
}

TEST(StatusText, ErrnoValuesKeepTheirMeaning)
{
	// errno values the kit has codes for map onto them; the others keep strerror's words.
	struct Case {
		int error;
		status_t code;
	};
	const Case kMapped[] = {{ENOENT, B_ENTRY_NOT_FOUND}, {ENOSPC, B_DEVICE_FULL},
	                        {ELOOP, B_LINK_LIMIT},       {EACCES, B_PERMISSION_DENIED},
	                        {EISDIR, B_IS_A_DIRECTORY},  {ENOMEM, B_NO_MEMORY}};
	for (const Case& c : kMapped)
		EXPECT_EQ(kit_status_from_errno(c.error), c.code) << std::strerror(c.error);

	// Covers 1 to 133, the range of errno values on Linux.
	for (int error = 1; error < 134; error++) {
		const status_t code = kit_status_from_errno(error);
		SCOPED_TRACE(std::to_string(error) + " " + std::strerror(error));
		// rfind with position 0 can match only at the start, so this is a test for the prefix
		// "Unknown".
		if (std::string(std::strerror(error)).rfind("Unknown", 0) == 0)
			continue; // a gap in the errno numbering
		// The general error would lose which errno it was, so even values without a kit code of
		// their own must map to something more specific.
		EXPECT_NE(code, B_ERROR);
		const std::string words = status_text(code);
		EXPECT_EQ(words.find("unknown error"), std::string::npos) << words;
		EXPECT_FALSE(words.starts_with("error ")) << words;
	}
	std::string big = std::strerror(EFBIG);
	// The kit's words begin in lower case while strerror's begin with a capital: "File too large"
	// is expected as "file too large".
	big[0] = char(std::tolower(static_cast<unsigned char>(big[0])));
	EXPECT_EQ(status_text(kit_status_from_errno(EFBIG)), big);

	// A value the kit never defined still says what it is.
	EXPECT_STREQ(status_text(B_GENERAL_ERROR_BASE + 0x5555), "unknown error -2147461803");
	// The number is printed as a signed decimal. 0x5555 is 21845, and -2147483648 + 21845 gives
	// the -2147461803 above; positive values outside the table read the same way.
	EXPECT_STREQ(status_text(12345), "unknown error 12345");
}
