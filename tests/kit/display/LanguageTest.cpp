// The language of the kit's texts and of Qt's own, as the environment chooses it: LC_ALL over
// LC_MESSAGES over LANG, LANGUAGE's list unless the locale is C, the English source texts in the
// C locale; the catalogues come from the build tree.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Catalog.h"
#include "QtLanguage.h"

namespace
{

// The environment's locale variables, NULL for unset; what they choose.
struct Environment {
	const char* lcAll;
	const char* lcMessages;
	const char* lang;
	const char* language;
	const char* save;       // kit::Translate("Save")
	const char* qtLanguage; // the Qt translation loaded ("" for none)
	const char* qtCancel;   // Qt's own "Cancel" button
};

void Set(const char* name, const char* value)
{
	if (value != nullptr)
		setenv(name, value, 1);
	else
		unsetenv(name);
}

void Apply(const Environment& e)
{
	Set("LC_ALL", e.lcAll);
	Set("LC_MESSAGES", e.lcMessages);
	Set("LANG", e.lang);
	Set("LANGUAGE", e.language);
	kit::SetUpMessages();
}

// Whether the system has the locale installed (then it, not LANGUAGE, may choose).
bool Installed(const char* locale)
{
	const std::string before = std::setlocale(LC_MESSAGES, nullptr);
	const bool installed = std::setlocale(LC_MESSAGES, locale) != nullptr;
	std::setlocale(LC_MESSAGES, before.c_str());
	return installed;
}

struct RestoreEnvironment {
	~RestoreEnvironment()
	{
		for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
			unsetenv(name);
		kit::SetUpMessages();
	}
};

} // namespace

TEST(Language, TheEnvironmentChoosesTheCatalogueAndQtsTranslation)
{
	RestoreEnvironment restore;
	const bool french = Installed("fr_FR.UTF-8");
	const Environment cases[] = {
	    // A locale the system lacks still chooses the messages through LANGUAGE.
	    {nullptr, nullptr, "de_DE.UTF-8", "de", "Speichern", "de", "Abbrechen"},
	    // The C locale shows the source texts, whatever LANGUAGE says; LC_ALL is over LANG.
	    {"C", nullptr, "de_DE.UTF-8", "de", "Save", "", "Cancel"},
	    {nullptr, nullptr, nullptr, "de", "Save", "", "Cancel"},
	    // LC_MESSAGES is over LANG, LC_ALL over LC_MESSAGES.
	    {nullptr, "C", "C.UTF-8", "de", "Save", "", "Cancel"},
	    {"C.UTF-8", "C", nullptr, "fr", "Enregistrer", "fr", "Annuler"},
	    // The first language of the list that has a catalogue.
	    {nullptr, nullptr, "C.UTF-8", "xx:fr_CA:de", "Enregistrer", "fr", "Annuler"},
	    // LANG alone: its language where the system has that locale, else the C.UTF-8 locale.
	    {nullptr, nullptr, "fr_FR.UTF-8", nullptr, french ? "Enregistrer" : "Save",
	     french ? "fr" : "", french ? "Annuler" : "Cancel"},
	};
	static int argc = 1;
	static char name[] = "test";
	static char* argv[] = {name, nullptr};
	std::unique_ptr<QCoreApplication> own;
	if (QCoreApplication::instance() == nullptr)
		own = std::make_unique<QCoreApplication>(argc, argv);
	for (const Environment& e : cases) {
		SCOPED_TRACE(std::string("LC_ALL=") + (e.lcAll ? e.lcAll : "-") + " LC_MESSAGES=" +
		             (e.lcMessages ? e.lcMessages : "-") + " LANG=" + (e.lang ? e.lang : "-") +
		             " LANGUAGE=" + (e.language ? e.language : "-"));
		Apply(e);
		EXPECT_STREQ(kit::Translate("Save"), e.save);
		EXPECT_EQ(kit::InstallQtTranslations(), e.qtLanguage);
		EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(),
		          e.qtCancel);
	}
}

TEST(Language, EveryKitTextHasItsGermanAndFrenchTranslation)
{
	RestoreEnvironment restore;
	struct Text {
		const char* english;
		const char* german;
		const char* french;
	};
	// One of each place the kit shows text: panels, the page setup dialog, assistive names, the
	// file a dragged selection becomes.
	const Text texts[] = {
	    {"Open", "Öffnen", "Ouvrir"},
	    {"Save", "Speichern", "Enregistrer"},
	    {"Page Setup", "Seite einrichten", "Mise en page"},
	    {"Left margin (mm):", "Linker Rand (mm):", "Marge gauche (mm)\u00a0:"},
	    {"Horizontal scroll bar", "Horizontale Bildlaufleiste", "Barre de défilement horizontale"},
	    {"Clip", "Ausschnitt", "Extrait"},
	};
	const char* const languages[] = {"de", "fr", nullptr};
	for (const char* language : languages) {
		Apply({"C.UTF-8", nullptr, nullptr, language, nullptr, nullptr, nullptr});
		for (const Text& t : texts) {
			const char* expected = language == nullptr             ? t.english
			                       : std::string(language) == "de" ? t.german
			                                                       : t.french;
			EXPECT_STREQ(kit::Translate(t.english), expected) << (language ? language : "C");
		}
	}
	// Without a catalogue entry the English text comes back, plural forms and contexts too.
	Apply({"C.UTF-8", nullptr, nullptr, "de", nullptr, nullptr, nullptr});
	EXPECT_STREQ(kit::Translate("No such text"), "No such text");
	EXPECT_STREQ(kit::TranslatePlural("%d page", "%d pages", 1), "%d page");
	EXPECT_STREQ(kit::TranslatePlural("%d page", "%d pages", 3), "%d pages");
	EXPECT_STREQ(kit::TranslateInContext("menu", "No such text"), "No such text");
	EXPECT_STREQ(kit::Translate(""), "");
}

TEST(Language, TheBuildTreeHoldsTheCatalogues)
{
	const std::filesystem::path folder = kit::CatalogFolder();
	EXPECT_EQ(folder, std::filesystem::path(PICTRA_BINARY_DIR) / "share" / "locale");
	for (const char* language : {"de", "fr"})
		EXPECT_TRUE(
		    std::filesystem::is_regular_file(folder / language / "LC_MESSAGES" / "pictra.mo"))
		    << language;
}
