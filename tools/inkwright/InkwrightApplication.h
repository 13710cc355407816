#pragma once

#include <QApplication>
#include <memory>

#include "tools/common/DialogSystem.h"

namespace inkwright {

// The application with its default error display: an error that escapes an
// event's handler is shown in a message box and the application goes on.
class InkwrightApplication : public QApplication {
    Q_OBJECT
public:
    InkwrightApplication(int& argc, char** argv);
    ~InkwrightApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    tools::DialogSystem& dialogs() { return *dialogs_; }

private:
    std::unique_ptr<tools::DialogSystem> dialogs_;
};

}  // namespace inkwright
