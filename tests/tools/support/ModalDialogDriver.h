#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

namespace tools::testing {

// What a person sees of a message box.
struct SeenDialog {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    Qt::WindowModality modality = Qt::NonModal;
    QPointer<QWidget> owner;
    // The widget that had the focus while the dialog was up.
    QPointer<QWidget> focus;
};

// Answers the modal message boxes a call opens, as a person would: each answer
// gets the box once it is up and must close it. Boxes are recorded as seen.
// With STAMPWELL_SCREENSHOT_DIR set, each box is saved there as a PNG named
// after the test.
class ModalDialogDriver {
public:
    using Answer = std::function<void(QMessageBox&)>;

    ModalDialogDriver();
    ~ModalDialogDriver();
    ModalDialogDriver(const ModalDialogDriver&) = delete;
    ModalDialogDriver& operator=(const ModalDialogDriver&) = delete;

    // Queues an answer for the next box.
    void answer(Answer answer);
    // Queues a click on one of the next box's buttons.
    void click(QMessageBox::StandardButton button);
    // Queues a key press on the next box (Return for its default button,
    // Escape); when the key leaves the box up, Cancel, No or OK closes it.
    void press(Qt::Key key);

    const std::vector<SeenDialog>& seen() const { return seen_; }
    // Answers queued but never used: a box that did not come.
    std::size_t unanswered() const { return answers_.size(); }
    // Boxes still up after their answer ran.
    int leftOpen() const { return leftOpen_; }

private:
    void look();
    void screenshot(QMessageBox& box);

    QTimer timer_;
    std::deque<Answer> answers_;
    std::vector<SeenDialog> seen_;
    QPointer<QMessageBox> current_;
    int leftOpen_ = 0;
    static constexpr int kTicksBeforeActiveAtMost = 200;
    int ticksBeforeActive_ = 0;
};

}  // namespace tools::testing
