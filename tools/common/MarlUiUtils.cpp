/*
 * Routes the tools' messages and questions through the owned DialogSystem. TaskMessageDlg is the
 * hub: it checks the system version, then asks findTaskDialog anew each time, and only then builds
 * a request whose texts are bounded. Otherwise it turns the task dialog's icon and button codes
 * into message-box flags. ConfirmDlg and InfoDlg supply the translated captions and fixed codes.
 * confirmMessageBoxFlags builds the plain-box flags for confirmations that skip the task dialog.
 */
#include "tools/common/MarlUiUtils.h"

#include <QCoreApplication>
#include <utility>

#include "tools/common/DialogCodes.h"
#include "tools/common/DialogText.h"
#include "tools/common/MessageBoxFlags.h"
#include "tools/common/QtDialogSystem.h"

namespace tools {

// Delegates with a Qt-backed system, which reads its environment switch at this point.
MarlUiUtils::MarlUiUtils(TaskDialogLineBreaks lineBreaks)
    : MarlUiUtils(std::make_unique<QtDialogSystem>(), lineBreaks) {}

MarlUiUtils::MarlUiUtils(std::unique_ptr<DialogSystem> dialogs, TaskDialogLineBreaks lineBreaks)
    : dialogs_(std::move(dialogs)), lineBreaks_(lineBreaks) {}

MarlUiUtils::~MarlUiUtils() = default;

QString MarlUiUtils::confirmCaption() {
    // The caption is translated at each call, so a translator installed later still applies.
    return QCoreApplication::translate("MarlUiUtils", "确认");
}

QString MarlUiUtils::infoCaption() {
    return QCoreApplication::translate("MarlUiUtils", "提示");
}

bool MarlUiUtils::IsVistaOrLater() const {
    return isVistaOrLater(dialogs_->version());
}

int MarlUiUtils::TaskMessageDlg(const QString& text, const QString& caption, int icon,
                                int buttons) {
    // Older systems never look for the task dialog.
    if (IsVistaOrLater() && dialogs_->findTaskDialog()) {
        TaskDialogRequest request;
        request.windowTitle = boundedTaskDialogText(caption);
        // Line breaks go before bounding, so the 1024-unit cut counts the text without them.
        request.content = boundedTaskDialogText(
            lineBreaks_ == TaskDialogLineBreaks::Remove ? withoutLineBreaks(text) : text);
        request.commonButtons = buttons;
        request.icon = icon;
        return dialogs_->showTaskDialog(request);
    }
    // A question icon with Yes and No becomes kYesNo | kIconQuestion, which is 0x24.
    return PlainMessageBox(text, caption, messageBoxFlagsForTaskDialog(icon, buttons));
}

int MarlUiUtils::PlainMessageBox(const QString& text, const QString& caption, std::uint32_t flags) {
    return dialogs_->showMessageBox(text, caption, flags);
}

int MarlUiUtils::ConfirmDlg(const QString& text, bool withCancel, int style) {
    // Even style 1 can end in a message box when TaskMessageDlg finds no task dialog.
    if (style == 1) {
        using namespace task_buttons;
        return TaskMessageDlg(text, confirmCaption(), task_icon::kQuestion,
                              withCancel ? kYes | kNo | kCancel : kYes | kNo);
    }
    return PlainMessageBox(text, confirmCaption(), confirmMessageBoxFlags(withCancel, style));
}

void MarlUiUtils::InfoDlg(const QString& text) {
    // The result is dropped because a lone OK carries no answer.
    TaskMessageDlg(text, infoCaption(), task_icon::kInformation, task_buttons::kOk);
}

std::uint32_t confirmMessageBoxFlags(bool withCancel, int style) {
    std::uint32_t flags =
        message_box::kIconQuestion | (withCancel ? message_box::kYesNoCancel : message_box::kYesNo);
    // Styles 0, 1 and above 4 keep the first button as default. With cancel and style 3 the flags
    // are 0x3 | 0x20 | 0x200 = 0x223, which makes Cancel the default.
    switch (style) {
        case 2:
            flags |= message_box::kDefaultButton2;
            break;
        case 3:
            flags |= message_box::kDefaultButton3;
            break;
        case 4:
            flags |= message_box::kDefaultButton4;
            break;
        default:
            break;
    }
    return flags;
}

}  // namespace tools
