// A program that never made a QApplication: the dialogs must refuse, not
// abort it.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tools/common/DialogCodes.h"
#include "tools/common/MarlUiUtils.h"
#include "tools/common/QtDialogSystem.h"

namespace tools {
namespace {

TEST(WithoutApplication, DialogsAnswerZero) {
    // This check only holds while no QCoreApplication exists at this point in the program.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    QtDialogSystem dialogs;
    // With no application at all, both the task dialog and the message box return kNone instead of
    // showing anything.
    EXPECT_EQ(dialogs.showTaskDialog({QStringLiteral("c"), QStringLiteral("t"), 6, 99}),
              dialog_result::kNone);
    EXPECT_EQ(dialogs.showMessageBox(QStringLiteral("t"), QStringLiteral("c"), 36),
              dialog_result::kNone);
    MarlUiUtils ui;
    EXPECT_EQ(ui.ConfirmDlg(QStringLiteral("q"), true, 1), dialog_result::kNone);
    // InfoDlg returns nothing, so the test passes as long as the call returns instead of aborting.
    ui.InfoDlg(QStringLiteral("i"));
}

TEST(WithoutApplication, AConsoleApplicationIsNotEnough) {
    int argc = 1;
    char name[] = "console";
    char* argv[] = {name, nullptr};
    // A console QCoreApplication exists now, yet ConfirmDlg still answers kNone: the dialogs need
    // a widget application.
    QCoreApplication console(argc, argv);
    MarlUiUtils ui;
    EXPECT_EQ(ui.ConfirmDlg(QStringLiteral("q"), false, 3), dialog_result::kNone);
}

}  // namespace
}  // namespace tools
