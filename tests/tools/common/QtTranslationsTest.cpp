#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <memory>

#include "tests/tools/support/ModalDialogDriver.h"
#include "tools/common/MarlUiUtils.h"
#include "tools/common/QtDialogSystem.h"
#include "tools/common/QtTranslations.h"

namespace tools {
namespace {

using testing::ModalDialogDriver;

// The texts of the Yes and No buttons of a ConfirmDlg.
QStringList confirmButtonTexts() {
    MarlUiUtils ui(std::make_unique<QtDialogSystem>(), MarlUiUtils::TaskDialogLineBreaks::Keep);
    ModalDialogDriver driver;
    QStringList texts;
    driver.answer([&](QMessageBox& box) {
        texts << box.button(QMessageBox::Yes)->text() << box.button(QMessageBox::No)->text();
        box.button(QMessageBox::No)->click();
    });
    ui.ConfirmDlg(QStringLiteral("保存成功，是否打开文件？"), false, 1);
    return texts;
}

TEST(QtTranslations, ChineseUsersGetChineseButtons) {
    QTranslator* chinese = installQtTranslations(*qApp, QLocale(QLocale::Chinese, QLocale::China));
    ASSERT_NE(chinese, nullptr) << "Qt's translations are not installed";
    const QStringList texts = confirmButtonTexts();
    QCoreApplication::removeTranslator(chinese);
    delete chinese;

    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].contains(QStringLiteral("是"))) << texts[0].toStdString();
    EXPECT_TRUE(texts[1].contains(QStringLiteral("否"))) << texts[1].toStdString();
    EXPECT_EQ(confirmButtonTexts(), (QStringList{QStringLiteral("&Yes"), QStringLiteral("&No")}));
}

TEST(QtTranslations, ALanguageQtDoesNotSpeakInstallsNothing) {
    EXPECT_EQ(installQtTranslations(*qApp, QLocale(QLocale::Swahili, QLocale::Kenya)), nullptr);
}

}  // namespace
}  // namespace tools
