/*
 * Loads Qt's base translations for the locale from Qt's translations folder and installs them,
 * returning the translator or null.
 */
#include "tools/common/QtTranslations.h"

#include <QLibraryInfo>

namespace tools {

QTranslator* installQtTranslations(QCoreApplication& application, const QLocale& locale) {
    // Parented to the application, so the translator lives and dies with it.
    auto* translator = new QTranslator(&application);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        // Deleted on failure so that nothing stays owned or installed.
        delete translator;
        return nullptr;
    }
    return translator;
}

}  // namespace tools
