/*
 * Checks that an exception thrown out of an event handler is caught by the running application,
 * shown in a critical message box titled Inkwright, and that events are then still processed.
 * ThrowingObject throws only on QEvent::User, first a std::runtime_error and then a plain int, and
 * the driver answers both boxes with Ok.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <stdexcept>

#include "tests/tools/support/ModalDialogDriver.h"
#include "tools/common/ApplicationErrors.h"

namespace inkwright::testing {
namespace {

class ThrowingObject : public QObject {
public:
    bool standardError = true;
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        if (standardError) throw std::runtime_error("文件已损坏");
        throw 7;
    }
};

TEST(InkwrightApplication, ShowsAnErrorThatEscapesAnEventAndGoesOn) {
    ThrowingObject object;
    tools::testing::ModalDialogDriver driver;
    driver.click(QMessageBox::Ok);
    driver.click(QMessageBox::Ok);
    QEvent first(QEvent::User);
    QCoreApplication::sendEvent(&object, &first);
    object.standardError = false;
    QEvent second(QEvent::User);
    QCoreApplication::sendEvent(&object, &second);

    ASSERT_EQ(driver.seen().size(), 2u);
    EXPECT_EQ(driver.seen()[0].title, QStringLiteral("Inkwright"));
    EXPECT_EQ(driver.seen()[0].text, QStringLiteral("文件已损坏"));
    EXPECT_EQ(driver.seen()[0].icon, QMessageBox::Critical);
    // An int carries no message, so the generic unknown-error text is shown in its place.
    EXPECT_EQ(driver.seen()[1].text, tools::unknownErrorText());
}

}  // namespace
}  // namespace inkwright::testing
