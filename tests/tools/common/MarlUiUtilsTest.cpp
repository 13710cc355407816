#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "tests/tools/common/RecordingDialogSystem.h"
#include "tools/common/DialogCodes.h"
#include "tools/common/MarlUiUtils.h"

namespace tools {
namespace {

using testing::RecordingDialogSystem;
using LineBreaks = MarlUiUtils::TaskDialogLineBreaks;

constexpr SystemVersion kXp{5, 1};

// A MarlUiUtils over a recording system it shares with the test.
struct RecordingUi {
    explicit RecordingUi(SystemVersion version, bool taskDialog = true,
                         LineBreaks lineBreaks = LineBreaks::Keep) {
        auto owned = std::make_unique<RecordingDialogSystem>();
        owned->systemVersion = version;
        owned->taskDialogAvailable = taskDialog;
        system = owned.get();
        ui = std::make_unique<MarlUiUtils>(std::move(owned), lineBreaks);
    }
    RecordingDialogSystem* system;
    std::unique_ptr<MarlUiUtils> ui;
};

TEST(MarlUiUtils, OlderSystemsShowMessageBoxesWithoutLookingForTheTaskDialog) {
    RecordingUi older(kXp);
    older.system->answer = dialog_result::kYes;
    older.ui->InfoDlg(QStringLiteral("签名成功！"));
    EXPECT_EQ(older.ui->ConfirmDlg(QStringLiteral("保存成功，是否打开文件？"), false, 1),
              dialog_result::kYes);
    older.system->answer = dialog_result::kNo;
    EXPECT_EQ(older.ui->ConfirmDlg(QStringLiteral("覆盖？"), false, 1), dialog_result::kNo);

    EXPECT_EQ(older.system->taskDialogLookups, 0);
    EXPECT_TRUE(older.system->taskDialogs.empty());
    ASSERT_EQ(older.system->messageBoxes.size(), 3u);
    EXPECT_EQ(older.system->messageBoxes[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(older.system->messageBoxes[0].flags, 0x40u);
    EXPECT_EQ(older.system->messageBoxes[1].caption, QStringLiteral("确认"));
    EXPECT_EQ(older.system->messageBoxes[1].flags, 36u);
}

TEST(MarlUiUtils, WithoutATaskDialogTheMessageBoxIsUsedSilently) {
    RecordingUi noTaskDialog(kTaskDialogSystemVersion, false);
    noTaskDialog.ui->TaskMessageDlg(QStringLiteral("text"), QStringLiteral("caption"), 104, 56);
    noTaskDialog.ui->TaskMessageDlg(QStringLiteral("text"), QStringLiteral("caption"), 78, 7);
    EXPECT_EQ(noTaskDialog.system->taskDialogLookups, 2) << "looked for at every call";
    ASSERT_EQ(noTaskDialog.system->messageBoxes.size(), 2u);
    EXPECT_EQ(noTaskDialog.system->messageBoxes[0].flags, 0x20u | 0x2u);
    EXPECT_EQ(noTaskDialog.system->messageBoxes[1].flags, 0u);
}

TEST(MarlUiUtils, TaskDialogGetsTheCodesUnchanged) {
    RecordingUi vista(SystemVersion{6, 1});
    vista.ui->InfoDlg(QStringLiteral("解密成功！"));
    vista.ui->ConfirmDlg(QStringLiteral("继续？"), true, 1);
    vista.ui->ConfirmDlg(QStringLiteral("继续？"), false, 1);
    vista.ui->TaskMessageDlg(QStringLiteral("t"), QStringLiteral("c"), 78, 7);

    ASSERT_EQ(vista.system->taskDialogs.size(), 4u);
    EXPECT_TRUE(vista.system->messageBoxes.empty());
    const auto& info = vista.system->taskDialogs[0];
    EXPECT_EQ(info.windowTitle, QStringLiteral("提示"));
    EXPECT_EQ(info.content, QStringLiteral("解密成功！"));
    EXPECT_EQ(info.icon, 81);
    EXPECT_EQ(info.commonButtons, 1);
    EXPECT_EQ(vista.system->taskDialogs[1].windowTitle, QStringLiteral("确认"));
    EXPECT_EQ(vista.system->taskDialogs[1].icon, 99);
    EXPECT_EQ(vista.system->taskDialogs[1].commonButtons, 14);
    EXPECT_EQ(vista.system->taskDialogs[2].commonButtons, 6);
    EXPECT_EQ(vista.system->taskDialogs[3].icon, 78);
    EXPECT_EQ(vista.system->taskDialogs[3].commonButtons, 7);
}

TEST(MarlUiUtils, ConfirmStylesOtherThanOneAlwaysUseTheMessageBox) {
    RecordingUi vista(kTaskDialogSystemVersion);
    vista.system->answer = dialog_result::kCancel;
    EXPECT_EQ(vista.ui->ConfirmDlg(QStringLiteral("q"), true, 2), dialog_result::kCancel);
    vista.ui->ConfirmDlg(QStringLiteral("q"), false, 0);
    EXPECT_TRUE(vista.system->taskDialogs.empty());
    ASSERT_EQ(vista.system->messageBoxes.size(), 2u);
    EXPECT_EQ(vista.system->messageBoxes[0].flags, 35u + 0x100u);
    EXPECT_EQ(vista.system->messageBoxes[0].caption, QStringLiteral("确认"));
    EXPECT_EQ(vista.system->messageBoxes[1].flags, 36u);
}

TEST(MarlUiUtils, ConfirmStylesAndCancelOnEachPath) {
    // Style 1 is the task dialog with icon 99 and Yes/No(/Cancel); without a
    // task dialog it becomes the message box with the same flags as style 0.
    const struct {
        int style;
        bool withCancel;
        int taskDialogButtons;  // 0: no task dialog even where there is one
        std::uint32_t messageBoxFlags;
    } cases[] = {
        {0, false, 0, 36},         {0, true, 0, 35},          {1, false, 6, 36},
        {1, true, 14, 35},         {2, false, 0, 36 + 0x100}, {2, true, 0, 35 + 0x100},
        {3, false, 0, 36 + 0x200}, {3, true, 0, 35 + 0x200},  {4, false, 0, 36 + 0x300},
        {4, true, 0, 35 + 0x300},
    };
    for (const auto& c : cases) {
        for (bool taskDialog : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "style " << c.style << " withCancel "
                                              << c.withCancel << " task dialog " << taskDialog);
            RecordingUi ui(kTaskDialogSystemVersion, taskDialog);
            ui.ui->ConfirmDlg(QStringLiteral("继续？"), c.withCancel, c.style);
            if (taskDialog && c.taskDialogButtons != 0) {
                ASSERT_EQ(ui.system->taskDialogs.size(), 1u);
                EXPECT_TRUE(ui.system->messageBoxes.empty());
                EXPECT_EQ(ui.system->taskDialogs[0].commonButtons, c.taskDialogButtons);
                EXPECT_EQ(ui.system->taskDialogs[0].icon, 99);
                EXPECT_EQ(ui.system->taskDialogs[0].windowTitle, QStringLiteral("确认"));
            } else {
                ASSERT_EQ(ui.system->messageBoxes.size(), 1u);
                EXPECT_TRUE(ui.system->taskDialogs.empty());
                EXPECT_EQ(ui.system->messageBoxes[0].flags, c.messageBoxFlags);
                EXPECT_EQ(ui.system->messageBoxes[0].caption, QStringLiteral("确认"));
            }
        }
    }
}

TEST(MarlUiUtils, ATaskDialogThatFailsToShowAnswersZero) {
    RecordingUi vista(kTaskDialogSystemVersion);
    vista.system->answer = dialog_result::kNone;
    EXPECT_EQ(vista.ui->ConfirmDlg(QStringLiteral("q"), false, 1), 0);
    EXPECT_NE(vista.ui->ConfirmDlg(QStringLiteral("q"), false, 1), dialog_result::kYes);
}

TEST(MarlUiUtils, OnlyTheRemovingToolsTaskDialogLosesLineBreaks) {
    const QString twoLines = QStringLiteral("第一行\r\n第二行");
    const struct {
        SystemVersion version;
        LineBreaks lineBreaks;
        QString shown;
    } cases[] = {
        {kTaskDialogSystemVersion, LineBreaks::Remove, QStringLiteral("第一行第二行")},
        {kTaskDialogSystemVersion, LineBreaks::Keep, twoLines},
        {kXp, LineBreaks::Remove, twoLines},
        {kXp, LineBreaks::Keep, twoLines},
    };
    for (const auto& c : cases) {
        RecordingUi tool(c.version, true, c.lineBreaks);
        tool.ui->InfoDlg(twoLines);
        const QString shown = tool.system->taskDialogs.empty()
                                  ? tool.system->messageBoxes.at(0).text
                                  : tool.system->taskDialogs.at(0).content;
        EXPECT_EQ(shown, c.shown) << "version " << c.version.major << " remove "
                                  << (c.lineBreaks == LineBreaks::Remove);
    }
}

TEST(MarlUiUtils, LongTextsAreCutOnlyInTheTaskDialog) {
    const QString longText(3000, u'长');
    const QString longCaption(1500, u'题');
    RecordingUi vista(kTaskDialogSystemVersion);
    vista.ui->TaskMessageDlg(longText, longCaption, 81, 1);
    ASSERT_EQ(vista.system->taskDialogs.size(), 1u);
    EXPECT_EQ(vista.system->taskDialogs[0].content, QString(1024, u'长'));
    EXPECT_EQ(vista.system->taskDialogs[0].windowTitle, QString(1024, u'题'));

    RecordingUi older(kXp);
    older.ui->TaskMessageDlg(longText, longCaption, 81, 1);
    EXPECT_EQ(older.system->messageBoxes.at(0).text, longText);
    EXPECT_EQ(older.system->messageBoxes.at(0).caption, longCaption);
}

}  // namespace
}  // namespace tools
