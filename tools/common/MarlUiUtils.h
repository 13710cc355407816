#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "tools/common/DialogSystem.h"

namespace tools {

// Messages and yes/no questions of the tools: the task dialog where the
// system offers one, otherwise a message box with the task dialog's icon and
// button codes turned into message-box flags. Results are the identifiers of
// tools::dialog_result. Each tool owns one, made with its line-break choice.
class MarlUiUtils {
public:
    // Inkwright's task dialog deletes the message's line breaks; the other
    // tools keep them. Message boxes always keep them.
    enum class TaskDialogLineBreaks { Keep, Remove };

    // The tool's dialogs on Qt; STAMPWELL_WITHOUT_TASK_DIALOG=1 sends them all
    // down the message-box path (QtDialogSystem::TaskDialog).
    explicit MarlUiUtils(TaskDialogLineBreaks lineBreaks = TaskDialogLineBreaks::Keep);
    MarlUiUtils(std::unique_ptr<DialogSystem> dialogs, TaskDialogLineBreaks lineBreaks);
    ~MarlUiUtils();
    MarlUiUtils(const MarlUiUtils&) = delete;
    MarlUiUtils& operator=(const MarlUiUtils&) = delete;

    bool IsVistaOrLater() const;

    // 0 when the task dialog could not be shown; a caller waiting for a Yes
    // takes that as a No. A caption or message over 1024 UTF-16 units is cut
    // in the task dialog.
    int TaskMessageDlg(const QString& text, const QString& caption, int icon, int buttons);

    // The message box with raw message-box flags (tools::message_box).
    int PlainMessageBox(const QString& text, const QString& caption, std::uint32_t flags);

    // A question with the caption "确认": style 1 through the task dialog
    // (Yes, No and, with cancel, Cancel); any other style through the message
    // box, where 2, 3 and 4 make that button the default.
    int ConfirmDlg(const QString& text, bool withCancel, int style);

    // An information message with the caption "提示" and one OK button.
    void InfoDlg(const QString& text);

    static QString confirmCaption();
    static QString infoCaption();

    DialogSystem& dialogs() { return *dialogs_; }

private:
    std::unique_ptr<DialogSystem> dialogs_;
    TaskDialogLineBreaks lineBreaks_;
};

// Message-box flags of a ConfirmDlg that does not go through the task dialog.
std::uint32_t confirmMessageBoxFlags(bool withCancel, int style);

}  // namespace tools
