#include "QtLanguage.h"

#include <QCoreApplication>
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
		auto* translator = new QTranslator();
		if (translator->load(QStringLiteral("qtbase_") + QString::fromStdString(language),
		                     folder)) {
			QCoreApplication::installTranslator(translator);
			installed = translator;
			return language;
		}
		delete translator;
	}
	return std::string();
}

} // namespace kit
