#include "QtLanguage.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

#include "Catalog.h"

namespace kit
{

std::string InstallQtTranslations()
{
	static QTranslator* installed = nullptr;
	if (installed != nullptr) {
		QCoreApplication::removeTranslator(installed);
		delete installed;
		installed = nullptr;
	}
	const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
	for (const std::string& language : MessageLanguages()) {
		// That language's own file (QTranslator would also take a shorter name's, which comes
		// later in the list anyway).
		const QString file = folder + QStringLiteral("/qtbase_") +
		                     QString::fromStdString(language) + QStringLiteral(".qm");
		if (!QFile::exists(file))
			continue;
		auto* translator = new QTranslator();
		if (translator->load(file)) {
			QCoreApplication::installTranslator(translator);
			installed = translator;
			return language;
		}
		delete translator;
	}
	return std::string();
}

} // namespace kit
