// Qt's own texts in the user's language: the buttons of its message boxes and dialogs, the file
// dialog, the print dialogs. They come from Qt's installed translations (qtbase_LL.qm in Qt's
// translations folder; Debian's qt6-translations-l10n), for the first of the languages the kit's
// messages follow (kit::MessageLanguages) that Qt has; English (the C locale) loads none.
#pragma once

#include <string>

namespace kit
{
// Installs that translation into the application (main thread, once the QApplication exists),
// in place of one this installed before; returns the language loaded, "" for none.
std::string InstallQtTranslations();
} // namespace kit
