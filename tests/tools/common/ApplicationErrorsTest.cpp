#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <stdexcept>

#include "tests/tools/support/ModalDialogDriver.h"
#include "tools/common/ApplicationErrors.h"
#include "tools/common/QtDialogSystem.h"

namespace tools {
namespace {

using testing::ModalDialogDriver;

TEST(ApplicationErrors, AnErrorAHandlerLetsPassIsShownAndStopsThere) {
    QGuiApplication::setApplicationDisplayName(QStringLiteral("LockvaneTool"));
    QtDialogSystem dialogs;
    ModalDialogDriver driver;
    driver.click(QMessageBox::Ok);
    driver.click(QMessageBox::Ok);
    bool afterThrow = false;

    EXPECT_FALSE(reportErrorsOf(dialogs, [&] {
        throw std::runtime_error("未找到有效的证书");
        afterThrow = true;
    }));
    EXPECT_FALSE(reportErrorsOf(dialogs, [] { throw 42; }));
    EXPECT_FALSE(afterThrow);

    ASSERT_EQ(driver.seen().size(), 2u);
    EXPECT_EQ(driver.seen()[0].title, QStringLiteral("LockvaneTool"));
    EXPECT_EQ(driver.seen()[0].text, QStringLiteral("未找到有效的证书"));
    EXPECT_EQ(driver.seen()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(driver.seen()[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(driver.seen()[1].text, unknownErrorText());
}

TEST(ApplicationErrors, AHandlerThatFinishesShowsNothing) {
    QtDialogSystem dialogs;
    ModalDialogDriver driver;
    int runs = 0;
    EXPECT_TRUE(reportErrorsOf(dialogs, [&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(driver.seen().empty());
}

}  // namespace
}  // namespace tools
