/*
 * Routes every Qt event delivery through the error reporter of a dialog system that the
 * application owns, so that dialog system lives as long as the application object.
 */
#include "tools/inkwright/InkwrightApplication.h"

#include "tools/common/ApplicationErrors.h"
#include "tools/common/QtDialogSystem.h"

namespace inkwright {

InkwrightApplication::InkwrightApplication(int& argc, char** argv)
    : QApplication(argc, argv), dialogs_(std::make_unique<tools::QtDialogSystem>()) {}

InkwrightApplication::~InkwrightApplication() = default;

bool InkwrightApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    // handled stays false when delivery throws, since the assignment is then skipped.
    tools::reportErrorsOf(*dialogs_, [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

}  // namespace inkwright
