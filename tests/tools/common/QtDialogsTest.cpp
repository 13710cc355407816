// The dialogs on real Qt widgets, answered the way a person answers them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest/QTest>
#include <cstdint>
#include <memory>

#include "tests/tools/support/ModalDialogDriver.h"
#include "tools/common/DialogCodes.h"
#include "tools/common/MarlUiUtils.h"
#include "tools/common/QtDialogSystem.h"

namespace tools {
namespace {

using testing::ModalDialogDriver;
using Buttons = QMessageBox::StandardButtons;
using LineBreaks = MarlUiUtils::TaskDialogLineBreaks;

// Qt's dialogs on a system from before the task dialog.
class OlderQtDialogSystem : public QtDialogSystem {
public:
    SystemVersion version() const override { return {5, 1}; }
};

MarlUiUtils qtUi(LineBreaks lineBreaks = LineBreaks::Keep) {
    return MarlUiUtils(std::make_unique<QtDialogSystem>(), lineBreaks);
}

MarlUiUtils olderQtUi(LineBreaks lineBreaks = LineBreaks::Keep) {
    return MarlUiUtils(std::make_unique<OlderQtDialogSystem>(), lineBreaks);
}

// Qt's dialogs with the task dialog withheld by the setting.
MarlUiUtils withheldQtUi(LineBreaks lineBreaks = LineBreaks::Keep) {
    return MarlUiUtils(std::make_unique<QtDialogSystem>(QtDialogSystem::TaskDialog::Withheld),
                       lineBreaks);
}

// The three ways the dialogs reach the screen.
enum class Path { TaskDialog, WithheldTaskDialog, OlderSystem };

MarlUiUtils uiOn(Path path, LineBreaks lineBreaks = LineBreaks::Keep) {
    switch (path) {
        case Path::WithheldTaskDialog:
            return withheldQtUi(lineBreaks);
        case Path::OlderSystem:
            return olderQtUi(lineBreaks);
        case Path::TaskDialog:
            break;
    }
    return qtUi(lineBreaks);
}

const char* nameOf(Path path) {
    switch (path) {
        case Path::WithheldTaskDialog:
            return "task dialog withheld";
        case Path::OlderSystem:
            return "older system";
        case Path::TaskDialog:
            break;
    }
    return "task dialog";
}

// Sets an environment variable for one scope; an empty value unsets it.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value.isEmpty()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    ~ScopedEnvironment() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

TEST(QtDialogs, InfoAndConfirmShowCaptionIconAndButtons) {
    for (Path path : {Path::TaskDialog, Path::WithheldTaskDialog, Path::OlderSystem}) {
        SCOPED_TRACE(nameOf(path));
        MarlUiUtils ui = uiOn(path);
        ModalDialogDriver driver;
        driver.click(QMessageBox::Ok);
        driver.click(QMessageBox::Yes);
        driver.click(QMessageBox::No);
        ui.InfoDlg(QStringLiteral("签名成功！"));
        EXPECT_EQ(ui.ConfirmDlg(QStringLiteral("保存成功，是否打开文件？"), false, 1),
                  dialog_result::kYes);
        EXPECT_EQ(ui.ConfirmDlg(QStringLiteral("保存成功，是否打开文件？"), false, 1),
                  dialog_result::kNo);

        ASSERT_EQ(driver.seen().size(), 3u);
        EXPECT_EQ(driver.unanswered(), 0u);
        const auto& info = driver.seen()[0];
        EXPECT_EQ(info.title, QStringLiteral("提示"));
        EXPECT_EQ(info.text, QStringLiteral("签名成功！"));
        EXPECT_EQ(info.icon, QMessageBox::Information);
        EXPECT_EQ(info.buttons, Buttons(QMessageBox::Ok));
        const auto& confirm = driver.seen()[1];
        EXPECT_EQ(confirm.title, QStringLiteral("确认"));
        EXPECT_EQ(confirm.icon, QMessageBox::Question);
        EXPECT_EQ(confirm.buttons, Buttons(QMessageBox::Yes | QMessageBox::No));
        EXPECT_EQ(confirm.defaultButton, QMessageBox::Yes);
    }
}

TEST(QtDialogs, MessageBoxFlagsChooseButtonsIconAndTheButtonReturnPresses) {
    const struct {
        std::uint32_t flags;
        Buttons buttons;
        QMessageBox::Icon icon;
        int onReturn;
    } cases[] = {
        {36, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question, dialog_result::kYes},
        {35 + 0x100, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         QMessageBox::Question, dialog_result::kNo},
        {35 + 0x200, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         QMessageBox::Question, dialog_result::kCancel},
        // A default beyond the last button falls back to the first.
        {36 + 0x300, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question,
         dialog_result::kYes},
        {0x40, QMessageBox::Ok, QMessageBox::Information, dialog_result::kOk},
        {0x1 + 0x100, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoIcon,
         dialog_result::kCancel},
        {0x2 + 0x30 + 0x200, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore,
         QMessageBox::Warning, dialog_result::kIgnore},
        {0x5 + 0x10, QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Critical,
         dialog_result::kRetry},
        {0x7, QMessageBox::Ok, QMessageBox::NoIcon, dialog_result::kOk},
    };
    MarlUiUtils ui = qtUi();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        ModalDialogDriver driver;
        driver.press(Qt::Key_Return);
        EXPECT_EQ(ui.PlainMessageBox(QStringLiteral("text"), QStringLiteral("caption"), c.flags),
                  c.onReturn);
        ASSERT_EQ(driver.seen().size(), 1u);
        EXPECT_EQ(driver.seen()[0].buttons, c.buttons);
        EXPECT_EQ(driver.seen()[0].icon, c.icon);
        EXPECT_EQ(driver.seen()[0].title, QStringLiteral("caption"));
    }
}

TEST(QtDialogs, TaskDialogButtonsAnswerWithTheirIdentifiers) {
    const struct {
        int buttons;
        QMessageBox::StandardButton clicked;
        int result;
    } cases[] = {
        {1, QMessageBox::Ok, dialog_result::kOk},
        {0, QMessageBox::Ok, dialog_result::kOk},
        {9, QMessageBox::Cancel, dialog_result::kCancel},
        {14, QMessageBox::Yes, dialog_result::kYes},
        {14, QMessageBox::No, dialog_result::kNo},
        {56, QMessageBox::Retry, dialog_result::kRetry},
        {56, QMessageBox::Close, dialog_result::kClose},
    };
    MarlUiUtils ui = qtUi();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttons);
        ModalDialogDriver driver;
        driver.click(c.clicked);
        EXPECT_EQ(ui.TaskMessageDlg(QStringLiteral("t"), QStringLiteral("c"), 78, c.buttons),
                  c.result);
        ASSERT_EQ(driver.seen().size(), 1u);
        EXPECT_EQ(driver.seen()[0].icon, QMessageBox::NoIcon);
    }
}

TEST(QtDialogs, EscapeAndTheCloseButtonWorkOnlyWhereWindowsAllowsThem) {
    const struct {
        const char* name;
        bool taskDialog;
        int code;      // button code of the task dialog, flags of the message box
        int onEscape;  // 0: the box stays up
    } cases[] = {
        {"message box OK", false, 0x40, dialog_result::kOk},
        {"message box Yes/No/Cancel", false, 35, dialog_result::kCancel},
        {"message box OK/Cancel", false, 1, dialog_result::kCancel},
        {"message box Yes/No", false, 36, 0},
        {"message box Abort/Retry/Ignore", false, 2, 0},
        {"task dialog OK", true, 1, 0},
        {"task dialog Yes/No", true, 6, 0},
        {"task dialog Yes/No/Cancel", true, 14, dialog_result::kCancel},
    };
    MarlUiUtils ui = qtUi();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool useCloseButton : {false, true}) {
            ModalDialogDriver driver;
            bool stayedUp = false;
            driver.answer([&](QMessageBox& box) {
                if (useCloseButton) {
                    box.close();
                } else {
                    QTest::keyClick(&box, Qt::Key_Escape);
                }
                stayedUp = box.isVisible();
                if (stayedUp) box.buttons().front()->click();
            });
            const int result =
                c.taskDialog
                    ? ui.TaskMessageDlg(QStringLiteral("t"), QStringLiteral("c"), 81, c.code)
                    : ui.PlainMessageBox(QStringLiteral("t"), QStringLiteral("c"),
                                         static_cast<std::uint32_t>(c.code));
            EXPECT_EQ(stayedUp, c.onEscape == 0) << (useCloseButton ? "close button" : "Escape");
            if (c.onEscape != 0) {
                EXPECT_EQ(result, c.onEscape);
            }
            EXPECT_EQ(driver.leftOpen(), 0);
        }
    }
}

TEST(QtDialogs, TextsAreShownAsPlainText) {
    MarlUiUtils ui = qtUi();
    ModalDialogDriver driver;
    driver.click(QMessageBox::Ok);
    driver.click(QMessageBox::Ok);
    const QString markup = QStringLiteral("<b>证书</b> & <i>签名</i> < 1");
    ui.InfoDlg(markup);
    ui.PlainMessageBox(markup, QStringLiteral("<u>c</u>"), 0);
    ASSERT_EQ(driver.seen().size(), 2u);
    for (const auto& seen : driver.seen())
        EXPECT_EQ(seen.text, markup);
    EXPECT_EQ(driver.seen()[1].title, QStringLiteral("<u>c</u>"));
}

TEST(QtDialogs, InkwrightsTaskDialogJoinsLinesWhereOtherDialogsKeepTheBreak) {
    const QString twoLines = QStringLiteral("第一行\r\n第二行");
    const struct {
        Path path;
        LineBreaks lineBreaks;
        QString shown;
    } cases[] = {
        {Path::TaskDialog, LineBreaks::Remove, QStringLiteral("第一行第二行")},
        {Path::TaskDialog, LineBreaks::Keep, QStringLiteral("第一行\n第二行")},
        {Path::WithheldTaskDialog, LineBreaks::Remove, QStringLiteral("第一行\n第二行")},
        {Path::OlderSystem, LineBreaks::Remove, QStringLiteral("第一行\n第二行")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(nameOf(c.path));
        MarlUiUtils ui = uiOn(c.path, c.lineBreaks);
        ModalDialogDriver driver;
        driver.click(QMessageBox::Ok);
        ui.InfoDlg(twoLines);
        ASSERT_EQ(driver.seen().size(), 1u);
        EXPECT_EQ(driver.seen()[0].text, c.shown);
    }
}

TEST(QtDialogs, TheSettingWithholdsTheTaskDialogButNotTheSystemVersion) {
    const struct {
        QByteArray setting;
        bool withheld;
    } cases[] = {{"", false}, {"0", false}, {"1", true}, {"yes", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.toStdString());
        const ScopedEnvironment environment("STAMPWELL_WITHOUT_TASK_DIALOG", c.setting);
        MarlUiUtils ui{LineBreaks::Remove};
        EXPECT_TRUE(ui.IsVistaOrLater());
        ModalDialogDriver driver;
        driver.answer([](QMessageBox& box) { box.buttons().front()->click(); });
        driver.click(QMessageBox::Ok);
        // Button code 56 tells the paths apart: the task dialog's Retry, Cancel
        // and Close, or the message box's Abort, Retry and Ignore.
        ui.TaskMessageDlg(QStringLiteral("t"), QStringLiteral("c"), 81, 56);
        ui.InfoDlg(QStringLiteral("第一行\r\n第二行"));
        ASSERT_EQ(driver.seen().size(), 2u);
        EXPECT_EQ(driver.seen()[0].buttons,
                  c.withheld
                      ? Buttons(QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore)
                      : Buttons(QMessageBox::Retry | QMessageBox::Cancel | QMessageBox::Close));
        EXPECT_EQ(driver.seen()[1].text,
                  c.withheld ? QStringLiteral("第一行\n第二行") : QStringLiteral("第一行第二行"));
    }
}

// A form with two edits, the second one focused, active.
class ActiveForm {
public:
    ActiveForm() {
        auto* layout = new QVBoxLayout(&form);
        first = new QLineEdit(&form);
        second = new QLineEdit(&form);
        layout->addWidget(first);
        layout->addWidget(second);
        form.show();
        form.activateWindow();
        activated = QTest::qWaitForWindowActive(&form);
        second->setFocus();
    }
    QWidget form;
    QLineEdit* first;
    QLineEdit* second;
    bool activated = false;
};

TEST(QtDialogs, DialogsAreModalOverTheActiveFormAndGiveTheFocusBack) {
    for (Path path : {Path::TaskDialog, Path::WithheldTaskDialog, Path::OlderSystem}) {
        SCOPED_TRACE(nameOf(path));
        ActiveForm window;
        ASSERT_TRUE(window.activated);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.second->hasFocus(); }));
        MarlUiUtils ui = uiOn(path);
        ModalDialogDriver driver;
        driver.click(QMessageBox::Yes);
        EXPECT_EQ(ui.ConfirmDlg(QStringLiteral("q"), false, 1), dialog_result::kYes);

        ASSERT_EQ(driver.seen().size(), 1u);
        const auto& seen = driver.seen()[0];
        EXPECT_EQ(seen.owner.data(), &window.form);
        EXPECT_EQ(seen.modality, Qt::ApplicationModal);
        EXPECT_NE(seen.focus.data(), window.second) << "the dialog holds the focus while up";
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window.form; }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.second->hasFocus(); }));
    }
}

TEST(QtDialogs, WithoutAnActiveFormTheDialogHasNoOwner) {
    MarlUiUtils ui = qtUi();
    ModalDialogDriver driver;
    driver.click(QMessageBox::Ok);
    ui.InfoDlg(QStringLiteral("x"));
    ASSERT_EQ(driver.seen().size(), 1u);
    EXPECT_EQ(driver.seen()[0].owner.data(), nullptr);
    EXPECT_EQ(driver.seen()[0].modality, Qt::ApplicationModal);
}

}  // namespace
}  // namespace tools
