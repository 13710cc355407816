/*
 * Checks that installing Qt's translations for a Chinese locale turns the captions and standard
 * buttons of MarlUiUtils' message boxes into Chinese, and that removing the translator brings back
 * the English texts. ConfirmDlg and InfoDlg block until they are answered, so each test queues its
 * answers on a ModalDialogDriver before it makes the dialog call. The translator is installed on
 * the one shared qApp, so each test removes it before asserting. That way a failed assertion
 * cannot leave later boxes or later tests translated.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <memory>

#include "tests/tools/support/ModalDialogDriver.h"
#include "tools/common/DialogCodes.h"
#include "tools/common/MarlUiUtils.h"
#include "tools/common/QtDialogSystem.h"
#include "tools/common/QtTranslations.h"

namespace tools {
namespace {

using testing::ModalDialogDriver;

// The texts of the Yes and No buttons of a ConfirmDlg.
QStringList confirmButtonTexts() {
    // Keep is passed as it stands. The same two constructor arguments are used in both tests here.
    MarlUiUtils ui(std::make_unique<QtDialogSystem>(), MarlUiUtils::TaskDialogLineBreaks::Keep);
    ModalDialogDriver driver;
    QStringList texts;
    // The answer reads the raw button texts, mnemonic ampersands included, unlike the driver's
    // seen() record.
    driver.answer([&](QMessageBox& box) {
        texts << box.button(QMessageBox::Yes)->text() << box.button(QMessageBox::No)->text();
        // Clicking No closes the box, which lets the blocking ConfirmDlg call return.
        box.button(QMessageBox::No)->click();
    });
    ui.ConfirmDlg(QStringLiteral("保存成功，是否打开文件？"), false, 1);
    return texts;
}

TEST(QtTranslations, ChineseUsersGetChineseButtons) {
    // A null result means Qt's translation files for this locale were not found, and the test
    // stops there.
    QTranslator* chinese = installQtTranslations(*qApp, QLocale(QLocale::Chinese, QLocale::China));
    ASSERT_NE(chinese, nullptr) << "Qt's translations are not installed";
    const QStringList texts = confirmButtonTexts();
    // The translator is removed and deleted before the assertions, so the second
    // confirmButtonTexts call below runs untranslated.
    QCoreApplication::removeTranslator(chinese);
    delete chinese;

    ASSERT_EQ(texts.size(), 2);
    // The check uses contains rather than equality because the translated text may carry mnemonic
    // decoration around the character.
    EXPECT_TRUE(texts[0].contains(QStringLiteral("是"))) << texts[0].toStdString();
    EXPECT_TRUE(texts[1].contains(QStringLiteral("否"))) << texts[1].toStdString();
    // Once the translator is gone, the same box shows Qt's English texts with their ampersands,
    // for example "&Yes".
    EXPECT_EQ(confirmButtonTexts(), (QStringList{QStringLiteral("&Yes"), QStringLiteral("&No")}));
}

// Run under Xvfb with STAMPWELL_SCREENSHOT_DIR to see the two dialogs as a
// Chinese user does: captions, text and buttons all in Chinese.
TEST(QtTranslations, InfoAndConfirmSpeakChineseThroughout) {
    // The unique_ptr deletes the translator however the test ends.
    std::unique_ptr<QTranslator> chinese(
        installQtTranslations(*qApp, QLocale(QLocale::Chinese, QLocale::China)));
    ASSERT_NE(chinese, nullptr) << "Qt's translations are not installed";
    MarlUiUtils ui(std::make_unique<QtDialogSystem>(), MarlUiUtils::TaskDialogLineBreaks::Keep);
    ModalDialogDriver driver;
    // Answers are used in queue order: Ok goes to InfoDlg, then Yes goes to ConfirmDlg.
    driver.click(QMessageBox::Ok);
    driver.click(QMessageBox::Yes);
    ui.InfoDlg(QStringLiteral("签名成功！"));
    const int answer = ui.ConfirmDlg(QStringLiteral("保存成功，是否打开文件？"), true, 1);
    // Removed before any ASSERT can return early, so a failure cannot leave the translator
    // installed.
    QCoreApplication::removeTranslator(chinese.get());

    EXPECT_EQ(answer, dialog_result::kYes);
    ASSERT_EQ(driver.seen().size(), 2u);
    EXPECT_EQ(driver.seen()[0].title, QStringLiteral("提示"));
    EXPECT_EQ(driver.seen()[0].buttonTexts, QStringList{QStringLiteral("确定")});
    EXPECT_EQ(driver.seen()[1].title, QStringLiteral("确认"));
    const QStringList confirmButtons = driver.seen()[1].buttonTexts;
    // With true as its second argument, ConfirmDlg's box here has three buttons rather than two.
    ASSERT_EQ(confirmButtons.size(), 3);
    // seen() strips mnemonic ampersands, so the expected text has no "&" before the letter.
    EXPECT_TRUE(confirmButtons.contains(QStringLiteral("是(Y)")))
        << confirmButtons.join(u' ').toStdString();
    EXPECT_TRUE(confirmButtons.contains(QStringLiteral("否(N)")))
        << confirmButtons.join(u' ').toStdString();
    EXPECT_TRUE(confirmButtons.contains(QStringLiteral("取消")))
        << confirmButtons.join(u' ').toStdString();
}

TEST(QtTranslations, ALanguageQtDoesNotSpeakInstallsNothing) {
    // The function returns null and installs nothing when Qt ships no translation for the
    // language.
    EXPECT_EQ(installQtTranslations(*qApp, QLocale(QLocale::Swahili, QLocale::Kenya)), nullptr);
}

}  // namespace
}  // namespace tools
