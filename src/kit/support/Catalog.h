// The message catalogue: every text a person reads goes through one of the functions below, in
// the kit and in the program alike. The English text in the source is the message's id and what
// the C locale shows; po/ holds the catalogues (one per language, text domain "pictra"), which
// the build compiles (gettext's msgfmt) into the build tree's share/locale and `cmake --install`
// puts into the installed locale folder.
//
// Marking a text: write kit::Translate("Save") where the text is shown. A text in a static table
// is marked with kit::TranslateLater("…") and translated with kit::Translate where it is shown;
// a text whose words depend on a number uses kit::TranslatePlural("%d page", "%d pages", n); the
// same English words in two roles take a context, kit::TranslateInContext("menu", "Open"). A
// comment starting "TRANSLATORS:" right above the call goes to the translators. The file then
// goes into po/POTFILES, `cmake --build BUILD --target pictra-pot` extracts the template
// (po/pictra.pot) and `--target pictra-po` merges it into every catalogue; a new language is a
// po/LL.po made from the template (msginit) and a line in po/LINGUAS.
//
// The language follows the environment as in every gettext program: LC_ALL, else LC_MESSAGES,
// else LANG name the locale; unless that is C (or POSIX), LANGUAGE may list languages to try in
// order ("fr:de"). A locale the system has not installed still chooses the messages through
// LANGUAGE (the rest of the process keeps the C.UTF-8 locale then), as Qt's own translations,
// which read the environment, do. The translations are read from the installed locale folder,
// or the build tree's when the program runs from there (see SetUpMessages).
//
// Threads: every function may be called from any thread; the results stay valid for the life of
// the process.
#pragma once

#include <string>
#include <vector>

namespace kit
{

// `text` in the user's language: its translation from the catalogue, else `text` itself. NULL
// and "" are given back as they are.
const char* Translate(const char* text);
// The form of `singular` / `plural` that `count` takes in the user's language (English: the
// singular for 1, else the plural).
const char* TranslatePlural(const char* singular, const char* plural, unsigned long count);
// `text` in the role `context` names (a short English note the translator sees).
const char* TranslateInContext(const char* context, const char* text);
// Marks `text` for the catalogue without translating it: for tables built before the language
// is known; pass it to Translate where it is shown.
constexpr const char* TranslateLater(const char* text)
{
	return text;
}

// Reads the language from the environment and opens the catalogues: the process's message
// locale (LC_MESSAGES) becomes the environment's, C.UTF-8 when the system lacks it. Done by the
// first Translate and by BApplication's constructor (on the main thread, before other threads
// read messages); tests that change the environment call it again.
void SetUpMessages();
// The languages asked for, most wanted first, as the catalogues are searched for them ("fr_FR",
// "fr", "de"): empty in the C locale. LANGUAGE's list counts only outside the C locale.
std::vector<std::string> MessageLanguages();
// The folder the catalogues are read from (LL/LC_MESSAGES/pictra.mo below it): beside the
// program (its folder's ../share/locale, as installed and as in the build tree), else the build
// tree's, else the installed one.
std::string CatalogFolder();

} // namespace kit
