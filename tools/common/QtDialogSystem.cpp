/*
 * Shows both kinds of dialog as one QMessageBox built from a BoxLayout. The two entry points turn
 * their request into a layout: the buttons in Windows' order, a default index, and an escape
 * button only where one may dismiss the box. runBox then checks for a widget application, opens
 * the box modally over the active window and maps the clicked standard button back to a
 * dialog_result code. ModalScope restores the active window and focus when runBox returns, and
 * ToolMessageBox blocks Escape and closing exactly when the layout has no escape button.
 */
#include "tools/common/QtDialogSystem.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

#include "tools/common/DialogCodes.h"
#include "tools/common/DialogText.h"
#include "tools/common/MessageBoxFlags.h"

namespace tools {
namespace {

using Button = QMessageBox::StandardButton;

// A box as Windows would lay it out: buttons in Windows' order.
struct BoxLayout {
    QString title;
    QString text;
    DialogIcon icon = DialogIcon::None;
    // These are in display order; an empty list makes runBox show nothing.
    std::vector<Button> buttons;
    // When out of range, this index is replaced by the first button.
    int defaultIndex = 0;
    // When set, the box may also be closed with Escape or the title-bar button.
    std::optional<Button> escape;
};

// A message box that refuses Escape and the close button when Windows would.
class ToolMessageBox final : public QMessageBox {
public:
    ToolMessageBox(QWidget* owner, bool dismissible)
        : QMessageBox(owner), dismissible_(dismissible) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Accepting the key swallows Escape, so QMessageBox never turns it into a button press.
        if (!dismissible_ && event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        if (!dismissible_) {
            // Ignoring the close event keeps the box open when its close button is pressed.
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }

private:
    bool dismissible_;
};

// Remembers the active window and the focus, and gives them back when the
// dialog is over, however it ends.
class ModalScope {
public:
    // The window and focus are captured before the box exists, since the box takes both while it
    // is shown.
    ModalScope() : owner_(QApplication::activeWindow()), focus_(QApplication::focusWidget()) {}
    ~ModalScope() {
        // QPointer clears itself if the widget was destroyed meanwhile, so a vanished window or
        // focus widget is skipped.
        if (owner_) owner_->activateWindow();
        if (focus_) focus_->setFocus(Qt::OtherFocusReason);
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

    QWidget* owner() const { return owner_; }

private:
    QPointer<QWidget> owner_;
    QPointer<QWidget> focus_;
};

QMessageBox::Icon qtIcon(DialogIcon icon) {
    switch (icon) {
        case DialogIcon::Information:
            return QMessageBox::Information;
        case DialogIcon::Warning:
            return QMessageBox::Warning;
        case DialogIcon::Error:
            return QMessageBox::Critical;
        case DialogIcon::Question:
            return QMessageBox::Question;
        case DialogIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// A button outside the tools' set, or NoButton, maps to kNone.
int resultOf(Button button) {
    switch (button) {
        case QMessageBox::Ok:
            return dialog_result::kOk;
        case QMessageBox::Cancel:
            return dialog_result::kCancel;
        case QMessageBox::Abort:
            return dialog_result::kAbort;
        case QMessageBox::Retry:
            return dialog_result::kRetry;
        case QMessageBox::Ignore:
            return dialog_result::kIgnore;
        case QMessageBox::Yes:
            return dialog_result::kYes;
        case QMessageBox::No:
            return dialog_result::kNo;
        case QMessageBox::Close:
            return dialog_result::kClose;
        default:
            return dialog_result::kNone;
    }
}

bool haveWidgetApplication() {
    // The cast gives null under a plain QCoreApplication or no application, where no widget can be
    // made.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

int runBox(const BoxLayout& layout) {
    // This returns before any widget or ModalScope is created.
    if (!haveWidgetApplication() || layout.buttons.empty()) return dialog_result::kNone;
    ModalScope scope;
    // The box is dismissible exactly when the layout names an escape button.
    ToolMessageBox box(scope.owner(), layout.escape.has_value());
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(layout.title);
    // Plain text makes any markup in a message show literally.
    box.setTextFormat(Qt::PlainText);
    box.setText(withUnixLineBreaks(layout.text));
    box.setIcon(qtIcon(layout.icon));
    for (Button button : layout.buttons)
        box.addButton(button);
    const auto defaultIndex = static_cast<std::size_t>(layout.defaultIndex);
    // A negative index, cast to a huge size, also falls back to the first button.
    box.setDefaultButton(layout.buttons[defaultIndex < layout.buttons.size() ? defaultIndex : 0]);
    if (layout.escape) box.setEscapeButton(*layout.escape);
    // Blocks in a nested event loop until the box closes.
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // A box closed without a recorded button answers kNone.
    return clicked == nullptr ? dialog_result::kNone : resultOf(box.standardButton(clicked));
}

// Windows' order of the task dialog's common buttons.
std::vector<Button> taskDialogButtons(int commonButtons) {
    std::vector<Button> buttons;
    // The checks run in Windows' order, not flag order: Cancel (8) comes after Retry (16).
    if (commonButtons & task_buttons::kOk) buttons.push_back(QMessageBox::Ok);
    if (commonButtons & task_buttons::kYes) buttons.push_back(QMessageBox::Yes);
    if (commonButtons & task_buttons::kNo) buttons.push_back(QMessageBox::No);
    if (commonButtons & task_buttons::kRetry) buttons.push_back(QMessageBox::Retry);
    if (commonButtons & task_buttons::kCancel) buttons.push_back(QMessageBox::Cancel);
    if (commonButtons & task_buttons::kClose) buttons.push_back(QMessageBox::Close);
    // A code with no known flags, 0 included, still gets an OK so the box can be answered.
    if (buttons.empty()) buttons.push_back(QMessageBox::Ok);
    return buttons;
}

std::vector<Button> messageBoxButtons(std::uint32_t flags) {
    // Only the low nibble is read; icon and default bits are ignored here.
    switch (flags & message_box::kButtonsMask) {
        case message_box::kOkCancel:
            return {QMessageBox::Ok, QMessageBox::Cancel};
        case message_box::kAbortRetryIgnore:
            return {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore};
        case message_box::kYesNoCancel:
            return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
        case message_box::kYesNo:
            return {QMessageBox::Yes, QMessageBox::No};
        case message_box::kRetryCancel:
            return {QMessageBox::Retry, QMessageBox::Cancel};
        default:
            return {QMessageBox::Ok};
    }
}

bool contains(const std::vector<Button>& buttons, Button wanted) {
    for (Button button : buttons) {
        if (button == wanted) return true;
    }
    return false;
}

}  // namespace

QtDialogSystem::TaskDialog QtDialogSystem::taskDialogFromEnvironment() {
    const QByteArray setting = qgetenv("STAMPWELL_WITHOUT_TASK_DIALOG");
    // Any value besides empty or "0", for example "1" or "no", withholds the task dialog.
    return setting.isEmpty() || setting == "0" ? TaskDialog::Offered : TaskDialog::Withheld;
}

int QtDialogSystem::showTaskDialog(const TaskDialogRequest& request) {
    BoxLayout layout;
    layout.title = request.windowTitle;
    layout.text = request.content;
    layout.icon = iconOfTaskDialogCode(request.icon);
    layout.buttons = taskDialogButtons(request.commonButtons);
    // In the task dialog only a Cancel button allows dismissal; a lone OK does not.
    if (contains(layout.buttons, QMessageBox::Cancel)) layout.escape = QMessageBox::Cancel;
    return runBox(layout);
}

int QtDialogSystem::showMessageBox(const QString& text, const QString& caption,
                                   std::uint32_t flags) {
    BoxLayout layout;
    layout.title = caption;
    layout.text = text;
    layout.icon = iconOfMessageBoxFlags(flags);
    layout.buttons = messageBoxButtons(flags);
    layout.defaultIndex = defaultButtonIndexOfMessageBoxFlags(flags);
    if (contains(layout.buttons, QMessageBox::Cancel)) {
        layout.escape = QMessageBox::Cancel;
    } else if (layout.buttons.size() == 1) {
        layout.escape = QMessageBox::Ok;
    }
    return runBox(layout);
}

}  // namespace tools
