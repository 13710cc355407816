/*
 * Shows an error message in a box with an OK button and an error icon, titled with the
 * application's name, and gives a translatable text for unknown errors.
 */
#include "tools/common/ApplicationErrors.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "tools/common/DialogCodes.h"

namespace tools {

void showApplicationError(DialogSystem& dialogs, const QString& message) {
    // Only a QGuiApplication has a display name, so a core-only application uses its plain
    // application name as the caption.
    const QString caption = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::applicationDisplayName()
                                : QCoreApplication::applicationName();
    dialogs.showMessageBox(message, caption, message_box::kOk | message_box::kIconError);
}

QString unknownErrorText() {
    return QCoreApplication::translate("ApplicationErrors", "An unknown error occurred.");
}

}  // namespace tools
