#pragma once

#include "tools/common/DialogSystem.h"

namespace tools {

// The tools' dialogs as Qt message boxes. Qt's message box offers all the task
// dialog does, so this system counts as one that has it. Each box is
// application-modal over the active window (the other windows take no input
// while it is shown), shows its texts as plain text, and can be dismissed
// without a button only where Windows allows it: with Escape or the close
// button when it has a Cancel button, and a message box with a single OK
// button also with Escape. Afterwards the owner is made active again and the
// focus goes back where it was. Without a QApplication no box can be shown:
// the answer is 0.
class QtDialogSystem : public DialogSystem {
public:
    // Whether the task dialog is offered. Withheld, every dialog takes the
    // message-box path, as on a system whose comctl32 lacks the task dialog.
    enum class TaskDialog { Offered, Withheld };

    // Withheld when STAMPWELL_WITHOUT_TASK_DIALOG is set to anything but "" or
    // "0", so a whole test run or a user can have the classic message boxes.
    static TaskDialog taskDialogFromEnvironment();

    explicit QtDialogSystem(TaskDialog taskDialog = taskDialogFromEnvironment())
        : taskDialog_(taskDialog) {}

    SystemVersion version() const override { return kTaskDialogSystemVersion; }
    bool findTaskDialog() override { return taskDialog_ == TaskDialog::Offered; }
    int showTaskDialog(const TaskDialogRequest& request) override;
    int showMessageBox(const QString& text, const QString& caption, std::uint32_t flags) override;

private:
    TaskDialog taskDialog_;
};

}  // namespace tools
