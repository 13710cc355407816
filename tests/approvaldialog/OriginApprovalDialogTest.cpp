/*
 * Tests the origin approval dialog: the origin is shown escaped rather than as markup, Return and
 * Escape refuse, and only a click on Allow accepts. It also checks that the approval program exits
 * with its no-desktop code when no display is set.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "stampwell/approvaldialog/OriginApprovalDialog.h"
#include "stampwell/bridge/DialogApproval.h"

namespace stampwell::approvaldialog {
namespace {

TEST(OriginApprovalDialog, NamesTheOriginAsTextAndAllowsOnlyOnTheAllowButton) {
    // The origin carries an img tag, so an unescaped label would differ from the escaped text.
    const QString origin = QStringLiteral("https://bid.example.com<img src=x>");
    {
        OriginApprovalDialog dialog(origin);
        const auto* question = dialog.findChild<QLabel*>(QStringLiteral("question"));
        ASSERT_NE(question, nullptr);
        EXPECT_TRUE(question->text().contains(origin.toHtmlEscaped()));
        EXPECT_FALSE(question->text().contains(origin)) << "markup of a page is not rendered";
        EXPECT_TRUE(dialog.refuseButton()->isDefault());

        dialog.show();
        // A screenshot is saved only when this variable names a folder; it uses a plain origin,
        // and the wait lets the dialog paint first.
        if (const QString shots = qEnvironmentVariable("STAMPWELL_SCREENSHOT_DIR");
            !shots.isEmpty()) {
            OriginApprovalDialog plain(QStringLiteral("https://bid.example.com"));
            plain.show();
            QTest::qWait(200);
            plain.grab().save(shots + QStringLiteral("/approval-dialog.png"));
        }
        QTest::keyClick(&dialog, Qt::Key_Return);  // Enter by habit refuses
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    {
        OriginApprovalDialog dialog(origin);
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    {
        OriginApprovalDialog dialog(origin);
        dialog.show();
        QTest::mouseClick(dialog.allowButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

TEST(OriginApprovalDialog, ProgramWithoutADesktopSaysSoInsteadOfRefusing) {
    // env -u clears every display variable, so the program finds no desktop; its exit code must be
    // kNoDesktop rather than a refusal.
    const int status =
        std::system("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " APPROVAL_PROGRAM
                    " https://bid.example.com");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), bridge::DialogApproval::kNoDesktop);
}

}  // namespace
}  // namespace stampwell::approvaldialog
