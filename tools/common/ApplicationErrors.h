#pragma once

#include <QString>
#include <exception>

#include "tools/common/DialogSystem.h"

namespace tools {

// The application's default error display: a message box captioned with the
// program's display name, with the error icon and one OK button.
void showApplicationError(DialogSystem& dialogs, const QString& message);

// Text shown for an error that carries none of its own.
QString unknownErrorText();

// Runs an action's handler; an error it lets pass goes to the application's
// default error display instead of into Qt's event loop, which cannot carry
// it. True when the handler finished without an error.
template <typename Handler>
bool reportErrorsOf(DialogSystem& dialogs, Handler&& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& error) {
        showApplicationError(dialogs, QString::fromUtf8(error.what()));
    } catch (...) {
        showApplicationError(dialogs, unknownErrorText());
    }
    return false;
}

}  // namespace tools
