#include "Catalog.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <libintl.h>
#include <limits.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

// Where the build puts the catalogues (set by src/CMakeLists.txt): the build tree's folder, the
// installed folder, and the installed folder relative to the installed programs' folder.
#ifndef PICTRA_CATALOG_BUILD_DIR
#define PICTRA_CATALOG_BUILD_DIR ""
#endif
#ifndef PICTRA_CATALOG_INSTALL_DIR
#define PICTRA_CATALOG_INSTALL_DIR "/usr/share/locale"
#endif
#ifndef PICTRA_CATALOG_RELATIVE_DIR
#define PICTRA_CATALOG_RELATIVE_DIR "../share/locale"
#endif

// gettext's count of catalogue changes: a change of LANGUAGE counts only once it is raised, since
// the translations found are kept by the locale's name (as the gettext manual says to do).
extern "C" int _nl_msg_cat_cntr;

namespace kit
{

namespace
{

constexpr const char* kDomain = "pictra";

std::mutex gSetUpLock;
std::atomic<bool> gSetUp{false};

bool IsFolder(const std::string& path)
{
	struct stat info;
	return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder of the running program, "" when it cannot be read.
std::string ProgramFolder()
{
	char path[PATH_MAX];
	ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (length <= 0)
		return std::string();
	std::string program(path, size_t(length));
	size_t slash = program.find_last_of('/');
	return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

void EnsureSetUp()
{
	if (!gSetUp.load(std::memory_order_acquire))
		SetUpMessages();
}

// "de_DE.UTF-8@euro" -> "de_DE"; "" for the C locale's names.
std::string LanguageOf(const std::string& name)
{
	std::string language = name.substr(0, name.find_first_of(".@"));
	if (language == "C" || language == "POSIX")
		return std::string();
	return language;
}

} // namespace

void SetUpMessages()
{
	std::lock_guard<std::mutex> lock(gSetUpLock);
	// Only the messages' category: numbers and text keep the locale the process has (the C
	// locale unless Qt or the program chooses another), which parsers and writers rely on.
	if (std::setlocale(LC_MESSAGES, "") == nullptr)
		std::setlocale(LC_MESSAGES, "C.UTF-8"); // not the C locale, where LANGUAGE is ignored
	const std::string folder = CatalogFolder();
	bindtextdomain(kDomain, folder.c_str());
	// The catalogues are UTF-8 and so is everything the kit shows, whatever LC_CTYPE says.
	bind_textdomain_codeset(kDomain, "UTF-8");
	++_nl_msg_cat_cntr;
	gSetUp.store(true, std::memory_order_release);
}

std::string CatalogFolder()
{
	const std::string beside = ProgramFolder();
	if (!beside.empty() && IsFolder(beside + "/" + PICTRA_CATALOG_RELATIVE_DIR))
		return std::filesystem::path(beside + "/" + PICTRA_CATALOG_RELATIVE_DIR)
		    .lexically_normal()
		    .string();
	if (IsFolder(PICTRA_CATALOG_BUILD_DIR))
		return PICTRA_CATALOG_BUILD_DIR;
	return PICTRA_CATALOG_INSTALL_DIR;
}

std::vector<std::string> MessageLanguages()
{
	EnsureSetUp();
	std::vector<std::string> languages;
	const char* current = std::setlocale(LC_MESSAGES, nullptr);
	const std::string locale = current != nullptr ? current : "C";
	// As gettext does: the C locale shows the source texts, whatever LANGUAGE says.
	if (locale == "C" || locale == "POSIX")
		return languages;
	std::vector<std::string> names;
	const char* list = std::getenv("LANGUAGE");
	if (list != nullptr && list[0] != '\0') {
		std::string all = list;
		size_t start = 0;
		while (start <= all.size()) {
			size_t colon = all.find(':', start);
			if (colon == std::string::npos)
				colon = all.size();
			if (colon > start)
				names.push_back(all.substr(start, colon - start));
			start = colon + 1;
		}
	} else {
		names.push_back(locale);
	}
	auto add = [&languages](const std::string& language) {
		if (!language.empty() &&
		    std::find(languages.begin(), languages.end(), language) == languages.end())
			languages.push_back(language);
	};
	for (const std::string& name : names) {
		const std::string language = LanguageOf(name);
		add(language);
		add(language.substr(0, language.find('_'))); // "fr_FR", then "fr"
	}
	return languages;
}

const char* Translate(const char* text)
{
	if (text == nullptr || text[0] == '\0')
		return text; // gettext gives the catalogue's header for ""
	EnsureSetUp();
	return dgettext(kDomain, text);
}

const char* TranslatePlural(const char* singular, const char* plural, unsigned long count)
{
	if (singular == nullptr || plural == nullptr)
		return count == 1 ? singular : plural;
	EnsureSetUp();
	return dngettext(kDomain, singular, plural, count);
}

const char* TranslateInContext(const char* context, const char* text)
{
	if (context == nullptr || text == nullptr || text[0] == '\0')
		return text;
	EnsureSetUp();
	// The catalogue keys a text with a context as "context\004text".
	std::string key = std::string(context) + '\004' + text;
	const char* found = dgettext(kDomain, key.c_str());
	// Untranslated, gettext hands back the key itself, which lives only as long as `key`.
	return found == key.c_str() ? text : found;
}

} // namespace kit
