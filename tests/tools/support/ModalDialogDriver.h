#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

namespace tools::testing {

// What a person sees of a modal dialog. Icon, standard buttons and default
// button are filled in for message boxes only.
struct SeenDialog {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // The push buttons' texts as shown, mnemonics removed, in layout order.
    QStringList buttonTexts;
    QString defaultButtonText;
    Qt::WindowModality modality = Qt::NonModal;
    QPointer<QWidget> owner;
    // The widget that had the focus while the dialog was up.
    QPointer<QWidget> focus;
};

// Answers the modal dialogs a call opens, as a person would: each answer gets
// the dialog once it is up and must close it. Dialogs are recorded as seen.
// With STAMPWELL_SCREENSHOT_DIR set, each dialog is saved there as a PNG named
// after the test.
class ModalDialogDriver {
public:
    using Answer = std::function<void(QMessageBox&)>;
    using DialogAnswer = std::function<void(QDialog&)>;

    ModalDialogDriver();
    ~ModalDialogDriver();
    ModalDialogDriver(const ModalDialogDriver&) = delete;
    ModalDialogDriver& operator=(const ModalDialogDriver&) = delete;

    // Queues an answer for the next box; the test fails when the next modal
    // dialog is not a message box.
    void answer(Answer answer);
    // Queues an answer for the next modal dialog of any kind.
    void answerDialog(DialogAnswer answer);
    // Queues a click on one of the next box's buttons.
    void click(QMessageBox::StandardButton button);
    // Queues a click on the next dialog's button with this text (mnemonic
    // ampersands ignored).
    void clickButton(const QString& text);
    // Queues a key press on the next dialog (Return for its default button,
    // Escape); when the key leaves it up, Cancel, No or OK closes a box and
    // any other dialog is rejected.
    void press(Qt::Key key);

    const std::vector<SeenDialog>& seen() const { return seen_; }
    // Answers queued but never used: a dialog that did not come.
    std::size_t unanswered() const { return answers_.size(); }
    // Dialogs still up after their answer ran.
    int leftOpen() const { return leftOpen_; }

private:
    void look();
    void screenshot(QWidget& dialog);

    QTimer timer_;
    std::deque<DialogAnswer> answers_;
    std::vector<SeenDialog> seen_;
    QPointer<QDialog> current_;
    int leftOpen_ = 0;
    static constexpr int kTicksBeforeActiveAtMost = 200;
    int ticksBeforeActive_ = 0;
};

}  // namespace tools::testing
