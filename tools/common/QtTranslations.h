#pragma once

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace tools {

// Puts Qt's own texts (the standard buttons' "Yes", "No", ...) into the
// language of the locale, as the system's dialogs speak the user's language.
// The translator belongs to the application; null when Qt has no translation
// for that language.
QTranslator* installQtTranslations(QCoreApplication& application,
                                   const QLocale& locale = QLocale::system());

}  // namespace tools
