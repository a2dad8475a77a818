/*
 * Carries an image between a file and a BBitmap for the tool's commands. On the reading side, an
 * argument is split into path and page, the page is identified, and the pixels are decoded either
 * in this process or through a shared decoder client, as DecodingInProcess() decides; both routes
 * end in the same page check, so they refuse a missing page in the same words. On the writing
 * side, the output type is settled first, which lets a command reject a bad type before it decodes
 * anything, and the encoded image is then committed as a whole. Failures are printed where they
 * are found, and the exit status returned tells the caller to stop.
 */
#include "ImageFiles.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

#include "AtomicFile.h"
#include "BitmapDecode.h"
#include "BitmapStream.h"
#include "File.h"
#include "Message.h"
#include "MimeType.h"
#include "NodeAccess.h"
#include "PamWriter.h"
#include "RosterAccess.h"
#include "ToolSupport.h"
#include "TranslatorRoster.h"

namespace
{

// Compares the end of the last path component, ignoring case. The name must be longer than the
// extension, so "out/a.PAM" matches ".pam" but "out/.pam", a bare dot file, does not.
bool HasExtension(const std::string& path, const char* extension)
{
	const size_t slash = path.rfind('/');
	const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
	const size_t n = std::strlen(extension);
	return leaf.size() > n && strcasecmp(leaf.c_str() + leaf.size() - n, extension) == 0;
}

// Opens the source's file; prints why not.
bool OpenSource(const char* command, const ImageSource& source, BFile* file)
{
	if (file->SetTo(source.path.c_str(), B_READ_ONLY) == B_OK)
		return true;
	std::fprintf(stderr, "%s: %s: cannot open: %s\n", command, PrintableName(source.path).c_str(),
	             StatusMessage(file->InitCheck()));
	return false;
}

// What identifying the source's page found: in process, or through a decoder.
struct Identified {
	status_t status = B_ERROR;
	translator_info info{};
	image_description description{};
	int32 pages = 1;     // the page count the identification found
	bool capped = false; // the file has more pages than that
};

// The decoders the tool's commands use, made on first use; one spare is started ahead, so that
// each file of a command line finds one waiting.
decoder::DecoderClient& ToolDecoders()
{
	// Constructed on the first call and shared by all later ones. Identify() and
	// ReadThroughDecoder() come here only when decoding is not in process, so an in-process run
	// never makes a client.
	static decoder::DecoderClient client;
	return client;
}

// Describes the source's page without decoding it; multi-page translators give the page count,
// the others count one page.
Identified Identify(BFile* file, int32 page)
{
	Identified out;
	if (decoder::DecodingInProcess()) {
		BMessage extension;
		extension.AddInt32(B_TRANSLATOR_EXT_DOCUMENT_INDEX, page);
		out.status = kit::RosterAccess::Describe(BTranslatorRoster::Default(), file, &extension,
		                                         &out.info, &out.description);
		extension.FindInt32(B_TRANSLATOR_EXT_DOCUMENT_COUNT, &out.pages);
		out.capped = extension.GetBool(B_TRANSLATOR_EXT_DOCUMENT_COUNT_CAPPED, false);
		return out;
	}
	decoder::DecodeDescription described;
	out.status =
	    decoder::DescribeFile(ToolDecoders(), kit::NodeAccess::Descriptor(*file), page, &described);
	// The page count is still the default 1 here, which does no harm: CheckPage() looks at the
	// count only when the status is B_OK.
	if (out.status != B_OK)
		return out;
	out.info = described.info;
	out.description.width = described.width;
	out.description.height = described.height;
	out.description.space = described.space;
	out.description.pageCount = described.documentCount;
	out.pages = described.documentCount;
	out.capped = described.documentCountCapped;
	out.description.morePages = described.documentCountCapped;
	// The copy below takes its length from the source array, so a size difference would overrun
	// the destination or leave its tail unfilled; this stops the build instead.
	static_assert(sizeof(out.description.profile) == sizeof(described.profile));
	std::memcpy(out.description.profile, described.profile, sizeof(described.profile));
	return out;
}

void ReportNoSuchPage(const char* command, const ImageSource& source, int32 count, bool capped)
{
	// A capped count is only a lower bound, so the message must not give it as the total: page 150
	// with a capped count of 100 reads "the file has 100+ pages".
	if (capped) {
		std::fprintf(stderr,
		             "%s: %s: no such page: %d (the file has %d+ pages; those past %d are not "
		             "read)\n",
		             command, PrintableName(source.path).c_str(), int(source.page), int(count),
		             int(count));
		return;
	}
	std::fprintf(stderr, "%s: %s: no such page: %d (the file has %d page%s)\n", command,
	             PrintableName(source.path).c_str(), int(source.page), int(count),
	             count == 1 ? "" : "s");
}

// Checks what identifying (or decoding) the source's page gave: `status`, and a page within the
// count `pages` (`capped`: the file has more; a single-page translator reads page 1 whatever
// page is asked for). Prints why not; a page past the last one is named as such when page 1 can
// be read.
bool CheckPage(const char* command, const ImageSource& source, BFile* file, status_t status,
               int32 pages, bool capped)
{
	if (status == B_OK) {
		// Success alone is not enough. Page 3 of a single-page format identifies well with a count
		// of 1, and 3 <= 1 fails, so the user is not handed page 1 in its place.
		if (source.page <= pages)
			return true;
		ReportNoSuchPage(command, source, pages, capped);
		return false;
	}
	if (source.page > 1) {
		const Identified first = Identify(file, 1);
		if (first.status == B_OK) {
			ReportNoSuchPage(command, source, first.pages, first.capped);
			return false;
		}
	}
	// Reports the status of the page asked for, not that of the second try on page 1.
	std::fprintf(stderr, "%s: %s: %s\n", command, PrintableName(source.path).c_str(),
	             StatusMessage(status));
	return false;
}

// The source's page decoded in process: identified, checked, translated.
status_t ReadInProcess(const char* command, const ImageSource& source, BFile* file, BBitmap** out,
                       bool* reported)
{
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	// One message serves both calls: it carries the page index into Identify(), brings the page
	// count back, and then tells Translate() to decode that same page.
	BMessage extension;
	extension.AddInt32(B_TRANSLATOR_EXT_DOCUMENT_INDEX, source.page);
	translator_info info{};
	status_t status = roster->Identify(file, &extension, &info, 0, nullptr, B_TRANSLATOR_BITMAP);
	int32 pages = 1;
	extension.FindInt32(B_TRANSLATOR_EXT_DOCUMENT_COUNT, &pages);
	if (!CheckPage(command, source, file, status, pages,
	               extension.GetBool(B_TRANSLATOR_EXT_DOCUMENT_COUNT_CAPPED, false))) {
		*reported = true;
		// The caller tests `reported` before the status, so this value is never printed.
		return B_ERROR;
	}
	BBitmapStream decoded;
	status = roster->Translate(file, &info, &extension, &decoded, B_TRANSLATOR_BITMAP);
	// The stream owns the bitmap until it is detached; without this step its destructor would
	// delete the pixels on return.
	if (status == B_OK)
		status = decoded.DetachBitmap(out);
	return status;
}

// The source's page decoded by a decoder, which identifies it too: a failure before it described
// the page is an identification's, reported as such; a page past the last one is refused.
status_t ReadThroughDecoder(const char* command, const ImageSource& source, BFile* file,
                            BBitmap** out, bool* reported)
{
	decoder::DecodeRequest request;
	request.page = source.page;
	decoder::DecodeDescription described;
	described.documentCount = 0; // stays 0 when the decoder described nothing
	const status_t status = decoder::DecodeFile(ToolDecoders(), kit::NodeAccess::Descriptor(*file),
	                                            request, nullptr, out, &described);
	// A failure after the page was described, with the page within the count, does not enter here;
	// it is returned for ReadImageFile() to print as "cannot decode".
	if (described.documentCount == 0 || (status == B_OK && source.page > described.documentCount)) {
		// A bitmap may have arrived although the page is past the last one. It is freed and the
		// pointer cleared, because the caller puts whatever is left there into its unique_ptr.
		delete *out;
		*out = nullptr;
		// Once a count is known, B_OK is passed so that CheckPage() compares page and count: page
		// 4 of 2 is then refused as "no such page".
		CheckPage(command, source, file, described.documentCount == 0 ? status : B_OK,
		          described.documentCount, described.documentCountCapped);
		*reported = true;
		return B_ERROR;
	}
	return status;
}

} // namespace

int ParseImageSource(const char* command, const std::string& argument, ImageSource* source)
{
	source->path = argument;
	source->page = 1;
	// The last colon counts, so "a:b:2" is page 2 of "a:b". A suffix that is empty or not all
	// digits belongs to the name, and the page stays 1.
	const size_t colon = argument.rfind(':');
	if (colon == std::string::npos || colon + 1 >= argument.size())
		return kExitSuccess;
	const std::string digits = argument.substr(colon + 1);
	if (digits.find_first_not_of("0123456789") != std::string::npos)
		return kExitSuccess;
	struct stat st;
	// Must come before the number is judged: an existing file "scan:0" is taken whole, and only
	// without such a file is 0 a bad page.
	if (stat(argument.c_str(), &st) == 0)
		return kExitSuccess;
	int32 page = 0;
	// The limit is the largest nine-digit number, matching ParseCount(), which refuses longer text
	// before converting it.
	if (!ParseCount(digits, 999999999, &page)) {
		std::fprintf(stderr, "%s: bad page number in \"%s\" (pages count from 1)\n", command,
		             PrintableName(argument).c_str());
		return kExitUsage;
	}
	source->path = argument.substr(0, colon);
	source->page = page;
	return kExitSuccess;
}

int DescribeImageFile(const char* command, const ImageSource& source, translator_info* info,
                      image_description* description)
{
	BFile file;
	if (!OpenSource(command, source, &file))
		return kExitFailure;
	// Both results are stored before the page is checked, so they are meaningful only when
	// kExitSuccess is returned.
	const Identified identified = Identify(&file, source.page);
	*info = identified.info;
	*description = identified.description;
	return CheckPage(command, source, &file, identified.status, identified.pages, identified.capped)
	           ? kExitSuccess
	           : kExitFailure;
}

int ReadImageFile(const char* command, const ImageSource& source, std::unique_ptr<BBitmap>* bitmap)
{
	BFile file;
	if (!OpenSource(command, source, &file))
		return kExitFailure;
	BBitmap* raw = nullptr;
	bool reported = false;
	status_t status = decoder::DecodingInProcess()
	                      ? ReadInProcess(command, source, &file, &raw, &reported)
	                      : ReadThroughDecoder(command, source, &file, &raw, &reported);
	// Ownership is taken before any return below, so no path leaks the bitmap.
	bitmap->reset(raw);
	if (reported)
		return kExitFailure;
	// A decode that claims success without a usable bitmap is turned into an error here, so
	// callers may use the bitmap unchecked after kExitSuccess.
	if (status == B_OK && (raw == nullptr || !raw->IsValid()))
		status = B_NO_MEMORY;
	if (status != B_OK) {
		bitmap->reset();
		std::fprintf(stderr, "%s: %s: cannot decode: %s\n", command,
		             PrintableName(source.path).c_str(), StatusMessage(status));
		return kExitFailure;
	}
	return kExitSuccess;
}

int FindImageTarget(const char* command, const std::string& path, const std::string& type,
                    ImageTarget* target)
{
	target->path = path;
	target->pam = false;
	BMimeType wanted;
	// An explicit type wins over the name: "x.pam" with --type image/png is written as PNG.
	if (!type.empty()) {
		wanted.SetTo(type.c_str());
	} else if (HasExtension(path, ".pam")) {
		wanted.SetTo(PAM_MIME_TYPE);
	} else {
		BMimeType::GuessMimeType(path.c_str(), &wanted);
	}
	// B_FILE_MIME_TYPE is the generic type for any file, so it cannot select an encoder.
	if (wanted.InitCheck() != B_OK || wanted == B_FILE_MIME_TYPE) {
		std::fprintf(stderr,
		             "%s: the name %s does not tell the output type; give --type MIME (see "
		             "pictra-tool formats)\n",
		             command, PrintableName(path).c_str());
		return kExitUsage;
	}
	// Both this type and each translator's are made canonical before comparing, so an alias on
	// either side still matches.
	wanted.GetCanonicalType(&wanted);
	if (wanted == PAM_MIME_TYPE) {
		target->pam = true;
		return kExitSuccess;
	}
	std::vector<translation_item> items;
	BTranslationUtils::GetTranslationItems(&items, B_TRANSLATOR_BITMAP, nullptr);
	// The first match wins, so the order of the list decides between translators writing the same
	// type.
	for (const translation_item& item : items) {
		BMimeType written(item.MIME);
		written.GetCanonicalType(&written);
		if (written == wanted) {
			target->format = item;
			return kExitSuccess;
		}
	}
	if (!type.empty())
		std::fprintf(stderr, "%s: no translator writes \"%s\" (see pictra-tool formats)\n", command,
		             PrintableName(type).c_str());
	else
		std::fprintf(stderr,
		             "%s: no translator writes %s, the type of files named %s; give --type MIME "
		             "(see pictra-tool formats)\n",
		             command, wanted.Type(), PrintableName(path).c_str());
	return kExitUsage;
}

int WriteImageFile(const char* command, std::unique_ptr<BBitmap> bitmap, const ImageTarget& target)
{
	// The escaped name is for messages only; the file is opened with the raw path.
	const std::string path = PrintableName(target.path);
	AtomicFile file(target.path.c_str());
	if (file.InitCheck() != B_OK) {
		std::fprintf(stderr, "%s: cannot create %s: %s\n", command, path.c_str(),
		             StatusMessage(file.InitCheck()));
		return kExitFailure;
	}
	status_t status;
	if (target.pam) {
		status = WritePam(bitmap.get(), &file);
	} else {
		// The stream takes the bitmap over and deletes it, hence release(); the PAM branch only
		// borrows it.
		BBitmapStream source(bitmap.release());
		status = BTranslatorRoster::Default()->Translate(target.format.translator, &source, nullptr,
		                                                 &file, target.format.type);
	}
	// Commit() can fail too, so its result replaces the status and reaches the same message as an
	// encoding failure.
	if (status == B_OK)
		status = file.Commit();
	else
		file.Cancel();
	if (status != B_OK) {
		std::fprintf(stderr, "%s: cannot write %s: %s\n", command, path.c_str(),
		             StatusMessage(status));
		return kExitFailure;
	}
	return kExitSuccess;
}
