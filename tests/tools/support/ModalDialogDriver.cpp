#include "tests/tools/support/ModalDialogDriver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QtTest/QTest>
#include <algorithm>

namespace tools::testing {
namespace {

QString withoutMnemonic(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

SeenDialog seenOf(QDialog& dialog) {
    SeenDialog seen;
    seen.title = dialog.windowTitle();
    seen.modality = dialog.windowModality();
    seen.owner = dialog.parentWidget();
    seen.focus = QApplication::focusWidget();
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.defaultButton = box->defaultButton() ? box->standardButton(box->defaultButton())
                                                  : QMessageBox::NoButton;
    }
    QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
    // Reading order: top to bottom, then left to right.
    std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) {
        const QPoint pa = a->mapTo(a->window(), QPoint());
        const QPoint pb = b->mapTo(b->window(), QPoint());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    for (QPushButton* button : buttons) {
        if (!button->isVisible()) continue;
        seen.buttonTexts.push_back(withoutMnemonic(button->text()));
        if (button->isDefault()) seen.defaultButtonText = seen.buttonTexts.back();
    }
    return seen;
}

// The dialog's content under a strip showing its caption: Xvfb has no window
// manager to draw title bars, and the caption is text that must render too.
QImage withTitleBar(QWidget& dialog) {
    const QPixmap content = dialog.grab();
    const qreal ratio = content.devicePixelRatio();
    const QFontMetrics metrics(dialog.font());
    const int barHeight = metrics.height() + 8;
    const int width = qRound(content.width() / ratio);
    const int height = qRound(content.height() / ratio);
    QImage shot(QSize(width, height + barHeight) * ratio, QImage::Format_ARGB32);
    shot.setDevicePixelRatio(ratio);
    QPainter painter(&shot);
    const QPalette& palette = dialog.palette();
    painter.fillRect(QRect(0, 0, width, barHeight), palette.color(QPalette::Highlight));
    painter.setPen(palette.color(QPalette::HighlightedText));
    painter.setFont(dialog.font());
    painter.drawText(QRect(6, 0, width - 12, barHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(dialog.windowTitle(), Qt::ElideRight, width - 12));
    painter.drawPixmap(0, barHeight, content);
    return shot;
}

}  // namespace

ModalDialogDriver::ModalDialogDriver() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
}

ModalDialogDriver::~ModalDialogDriver() = default;

void ModalDialogDriver::answer(Answer answer) {
    answerDialog([answer = std::move(answer)](QDialog& dialog) {
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        ASSERT_NE(box, nullptr) << "the dialog is not a message box";
        answer(*box);
    });
}

void ModalDialogDriver::answerDialog(DialogAnswer answer) {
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

void ModalDialogDriver::clickButton(const QString& text) {
    answerDialog([text](QDialog& dialog) {
        for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
            if (button->isVisible() && withoutMnemonic(button->text()) == text) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "the dialog has no button " << text.toStdString();
    });
}

void ModalDialogDriver::press(Qt::Key key) {
    answerDialog([key](QDialog& dialog) {
        QTest::keyClick(&dialog, key);
        if (!dialog.isVisible()) return;
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            for (auto button : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok}) {
                if (QAbstractButton* closer = box->button(button)) {
                    closer->click();
                    return;
                }
            }
        }
        dialog.reject();
    });
}

void ModalDialogDriver::look() {
    // A dialog that closed may be shown again, and is then a new one to answer.
    if (current_ && !current_->isVisible()) current_ = nullptr;
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || dialog == current_ || !dialog->isVisible()) return;
    // A person answers once the dialog has come to the front; a windowing
    // system that never activates windows gets the answer a little later anyway.
    if (!dialog->isActiveWindow() && ++ticksBeforeActive_ < kTicksBeforeActiveAtMost) return;
    ticksBeforeActive_ = 0;
    current_ = dialog;
    seen_.push_back(seenOf(*dialog));
    screenshot(*dialog);
    if (answers_.empty()) return;
    DialogAnswer answer = std::move(answers_.front());
    answers_.pop_front();
    if (answers_.empty()) timer_.stop();
    answer(*dialog);
    if (current_ && current_->isVisible()) {
        // Close it anyway, so a wrong answer fails its test instead of hanging it.
        ++leftOpen_;
        current_->done(0);
    }
    // Answered and closed: if the same dialog comes up again, it is new.
    current_ = nullptr;
}

void ModalDialogDriver::screenshot(QWidget& dialog) {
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
    withTitleBar(dialog).save(file);
}

}  // namespace tools::testing
