#include "tests/tools/support/ModalDialogDriver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QPushButton>
#include <QtTest/QTest>

namespace tools::testing {

ModalDialogDriver::ModalDialogDriver() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
}

ModalDialogDriver::~ModalDialogDriver() = default;

void ModalDialogDriver::answer(Answer answer) {
    answers_.push_back(std::move(answer));
    timer_.start();
}

void ModalDialogDriver::click(QMessageBox::StandardButton button) {
    answer([button](QMessageBox& box) {
        QAbstractButton* wanted = box.button(button);
        ASSERT_NE(wanted, nullptr) << "the box has no such button";
        wanted->click();
    });
}

void ModalDialogDriver::press(Qt::Key key) {
    answer([key](QMessageBox& box) {
        QTest::keyClick(&box, key);
        if (!box.isVisible()) return;
        for (auto button : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok}) {
            if (QAbstractButton* closer = box.button(button)) {
                closer->click();
                return;
            }
        }
    });
}

void ModalDialogDriver::look() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || box == current_ || !box->isVisible()) return;
    // A person answers once the box has come to the front; a windowing system
    // that never activates windows gets the answer a little later anyway.
    if (!box->isActiveWindow() && ++ticksBeforeActive_ < kTicksBeforeActiveAtMost) return;
    ticksBeforeActive_ = 0;
    current_ = box;
    SeenDialog seen;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    seen.buttons = box->standardButtons();
    seen.defaultButton =
        box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
    seen.modality = box->windowModality();
    seen.owner = box->parentWidget();
    seen.focus = QApplication::focusWidget();
    seen_.push_back(seen);
    screenshot(*box);
    if (answers_.empty()) return;
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    if (answers_.empty()) timer_.stop();
    answer(*box);
    if (current_ && current_->isVisible()) {
        // Close it anyway, so a wrong answer fails its test instead of hanging it.
        ++leftOpen_;
        current_->done(0);
    }
}

void ModalDialogDriver::screenshot(QMessageBox& box) {
    const QString folder = qEnvironmentVariable("STAMPWELL_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QString name =
        test ? QString::fromUtf8(test->test_suite_name()) + u'.' + QString::fromUtf8(test->name())
             : QStringLiteral("dialog");
    name.replace(u'/', u'_');
    QDir().mkpath(folder);
    // Numbered on from the test's earlier boxes, whichever driver saw them.
    QString file;
    for (int number = 1; file.isEmpty() || QFileInfo::exists(file); ++number) {
        file = QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(name).arg(number));
    }
    box.grab().save(file);
}

}  // namespace tools::testing
