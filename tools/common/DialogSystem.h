#pragma once

#include <QString>
#include <cstdint>

namespace tools {

// Version of the windowing system, as Windows numbers it; the task dialog
// came with 6.0.
struct SystemVersion {
    int major = 0;
    int minor = 0;
};

bool isVistaOrLater(SystemVersion version);

// The first version that offers the task dialog.
inline constexpr SystemVersion kTaskDialogSystemVersion{6, 0};

// One call of the task dialog: no main instruction, no module for the icon.
struct TaskDialogRequest {
    QString windowTitle;
    QString content;
    int commonButtons = 0;
    int icon = 0;
};

// What the tools' dialogs need from the windowing system. Every dialog is
// modal over the application's active window and answers with the identifier
// of the button that closed it (tools::dialog_result).
class DialogSystem {
public:
    virtual ~DialogSystem() = default;

    virtual SystemVersion version() const = 0;
    // Whether the task dialog can be had; asked anew before every task dialog.
    virtual bool findTaskDialog() = 0;
    // 0 when the dialog could not be shown.
    virtual int showTaskDialog(const TaskDialogRequest& request) = 0;
    // The message box, with raw message-box flags (tools::message_box).
    virtual int showMessageBox(const QString& text, const QString& caption,
                               std::uint32_t flags) = 0;
};

}  // namespace tools
