// Fuzz target: a recently-used.xbel file as any other program, or an attacker, may leave it.
// Whatever the bytes, parsing either refuses or yields a document whose records can be listed;
// a rewritable one takes a new record and a trim, and what it writes parses again, lists the
// new record and writes back byte for byte the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "XbelDocument.h"

namespace
{

constexpr char kApplication[] = "Pictra";
constexpr char kPath[] = "/tmp/fuzzed file #1.png";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	XbelDocument document;
	if (document.SetTo(reinterpret_cast<const char*>(data), size) != B_OK)
		return 0;
	document.RecentFiles(nullptr);
	document.RecentFiles(kApplication);
	if (!document.IsRewritable())
		return 0;
	document.Record(kPath, "image/png", kApplication, "'pictra %u'", 1714558830000000);
	document.Trim(kApplication, 3);
	std::string written;
	if (document.Flatten(&written) != B_OK)
		std::abort();
	XbelDocument again;
	if (again.SetTo(written.data(), written.size()) != B_OK || !again.IsRewritable())
		std::abort();
	std::vector<XbelDocument::RecentFile> files = again.RecentFiles(kApplication);
	if (files.empty() || files[0].path != kPath)
		std::abort();
	std::string rewritten;
	if (again.Flatten(&rewritten) != B_OK || rewritten != written)
		std::abort();
	return 0;
}
