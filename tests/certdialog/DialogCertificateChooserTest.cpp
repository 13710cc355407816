// The dialog as the chooser of the SKF backend: what the user does becomes the
// choice the backend expects, up to the device it connects.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QtTest/QTest>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "stampwell/backends/RouteContext.h"
#include "stampwell/backends/skf/YiXinKey.h"
#include "stampwell/certdialog/DialogCertificateChooser.h"
#include "tests/skf/VirtualSkfKeys.h"
#include "tests/tools/support/ModalDialogDriver.h"

namespace stampwell {
namespace {

using tools::testing::ModalDialogDriver;

// Clicks the named button after selecting the row whose text holds
// `selecting`, or no row when it is empty.
std::function<void(QDialog&)> answer(const QString& selecting, const QString& button) {
    // Captures by value because the returned answer runs later, inside the modal run.
    return [selecting, button](QDialog& dialog) {
        auto* list = dialog.findChild<QListWidget*>();
        // A failed ASSERT inside the lambda returns from the lambda only, not from the test.
        ASSERT_NE(list, nullptr);
        if (!selecting.isEmpty()) {
            // MatchContains finds rows whose text holds the string anywhere; exactly one row must
            // match.
            const auto found = list->findItems(selecting, Qt::MatchContains);
            ASSERT_EQ(found.size(), 1) << selecting.toStdString();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(found.front()).center());
        }
        for (QPushButton* candidate : dialog.findChildren<QPushButton*>()) {
            if (candidate->text() == button) {
                candidate->click();
                return;
            }
        }
        // Reached only when no button's text matched.
        FAIL() << "no button " << button.toStdString();
    };
}

TEST(DialogCertificateChooser, OkGivesTheSelectedIndexOrNoneAndCancelChoosesNothing) {
    const std::vector<std::string> certificates = {"CN=张三", "CN=李四", "CN=王五"};
    const struct {
        const char* name;
        QString selecting;
        QString button;
        bool confirmed;
        int index;
    } cases[] = {
        {"third, OK", QStringLiteral("王五"), QStringLiteral("确定"), true, 2},
        {"none, OK", QString(), QStringLiteral("确定"), true, -1},
        {"second, Cancel", QStringLiteral("李四"), QStringLiteral("取消"), false, -1},
    };
    // One chooser serves every case, while each case gets a fresh driver and its own answer.
    const CertificateChooser chooser = dialogCertificateChooser();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModalDialogDriver driver;
        driver.answerDialog(answer(c.selecting, c.button));
        // Index −1 with confirmed true means OK with no row selected; Cancel gives confirmed false
        // and −1.
        const CertificateChoice choice = chooser(certificates);
        EXPECT_EQ(choice.confirmed, c.confirmed);
        EXPECT_EQ(choice.index, c.index);
        ASSERT_EQ(driver.seen().size(), 1u);
        EXPECT_EQ(driver.seen()[0].title, QStringLiteral("选择证书"));
    }
}

TEST(DialogCertificateChooser, OffTheApplicationsThreadNothingIsShownOrChosen) {
    const CertificateChooser chooser = dialogCertificateChooser();
    // choice starts as the choice of index 0, so the check sees what the chooser returned on the
    // other thread. No driver is set up because no dialog is expected.
    CertificateChoice choice = CertificateChoice::of(0);
    std::thread worker([&] { choice = chooser({"CN=张三", "CN=李四"}); });
    worker.join();
    EXPECT_FALSE(choice.confirmed);
}

// The SKF backend over two virtual keys whose certificates name their holders
// in Chinese; run under Xvfb with STAMPWELL_SCREENSHOT_DIR to see the dialog.
TEST(DialogCertificateChooser, TheBackendConnectsTheDeviceOfTheChosenCertificate) {
    testing::VirtualSkfKeys keys;
    // Each device's label names its holder, so the connected identity shows which certificate was
    // chosen.
    ASSERT_TRUE(testing::VirtualSkfKeys::createDevice("张三的签章钥匙", "135790"));
    ASSERT_TRUE(testing::VirtualSkfKeys::createDevice("李四的签章钥匙", "135790"));
    const struct {
        const char* name;
        QString selecting;
        QString button;
        int open;
        int lastError;
        std::string device;  // the one connected
    } cases[] = {
        {"second holder, OK", QStringLiteral("李四"), QStringLiteral("确定"), 1, 1,
         "李四的签章钥匙"},
        {"first holder, OK", QStringLiteral("张三"), QStringLiteral("确定"), 1, 1,
         "张三的签章钥匙"},
        {"none selected, OK: the first certificate", QString(), QStringLiteral("确定"), 1, 1, ""},
        {"Cancel", QStringLiteral("李四"), QStringLiteral("取消"), 0, 1152, ""},
    };
    // The answer fills this in, so the no-selection case can be checked without assuming the order
    // in which the keys are listed.
    std::string firstListed;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RouteContext context;
        YiXinKey key(context, dialogCertificateChooser());
        ModalDialogDriver driver;
        // Wraps this case's answer, which is built once here, and records the top row's text
        // before answering.
        driver.answerDialog([&, answerIt = answer(c.selecting, c.button)](QDialog& dialog) {
            auto* list = dialog.findChild<QListWidget*>();
            if (list != nullptr && list->count() > 0)
                firstListed = list->item(0)->text().toStdString();
            answerIt(dialog);
        });
        // open gives 1 on success. For Cancel the table holds the expected open code, and
        // getLastError is checked against its own expected value.
        EXPECT_EQ(key.open().code(), c.open);
        EXPECT_EQ(key.getLastError(), c.lastError);
        ASSERT_EQ(driver.seen().size(), 1u);
        if (c.open != 1) {
            // After Cancel no device is connected, so nothing follows the colon in the identity.
            EXPECT_EQ(key.identity(), "usk109b_gm.dll:");
            continue;
        }
        // With nothing selected, the device of the certificate listed first.
        std::string device = c.device;
        // With nothing selected, the device is the one whose certificate is in the first row.
        if (device.empty())
            device =
                firstListed.find("张三") != std::string::npos ? "张三的签章钥匙" : "李四的签章钥匙";
        EXPECT_EQ(key.identity(), "usk109b_gm.dll:" + device);
        // Each opened key is closed so the next case can connect again.
        EXPECT_EQ(key.close().code(), 1);
    }
}

}  // namespace
}  // namespace stampwell
