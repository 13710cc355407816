// The certificate dialog on real widgets, answered the way a person answers it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QtTest/QTest>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "stampwell/certdialog/CSelectSertDlg.h"
#include "stampwell/certdialog/DialogBaseUnits.h"
#include "tests/tools/support/ModalDialogDriver.h"

namespace stampwell {
namespace {

using tools::testing::ModalDialogDriver;

// The rows must show in this order.
const std::vector<std::string> kCertificates = {"CN=张三, O=北京数字认证",
                                                "CN=李四, O=广东数字证书认证中心"};

// Throws instead of returning null, so a missing list fails the test with a message.
QListWidget& listOf(QDialog& dialog) {
    auto* list = dialog.findChild<QListWidget*>();
    if (list == nullptr) throw std::logic_error("the dialog has no list");
    return *list;
}

void select(QDialog& dialog, int row) {
    QListWidget& list = listOf(dialog);
    // Clicks the centre of the row inside the viewport, so the selection goes through the list's
    // own mouse handling.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(list.item(row)).center());
}

QPushButton* buttonNamed(QDialog& dialog, const QString& text) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == text) return button;
    }
    // Returns null when no button has that text; callers click the result without checking.
    return nullptr;
}

TEST(CSelectSertDlg, ShowsTheTemplateWithTheCertificatesInOrder) {
    CSelectSertDlg dialog;
    dialog.setCertificates(kCertificates);
    ModalDialogDriver driver;
    QStringList items;
    bool listMode = false;
    bool singleSelection = false;
    bool nothingSelected = false;
    bool listHasFocus = false;
    QSize size;
    QRect listGeometry;
    QRect okGeometry;
    QRect cancelGeometry;
    // The dialog exists only while DoModal runs. Its state is copied out here and checked after
    // DoModal returns, and reject() ends the run.
    driver.answerDialog([&](QDialog& shown) {
        QListWidget& list = listOf(shown);
        for (int row = 0; row < list.count(); ++row)
            items << list.item(row)->text();
        listMode = list.viewMode() == QListView::ListMode && list.flow() == QListView::TopToBottom;
        singleSelection = list.selectionMode() == QAbstractItemView::SingleSelection;
        nothingSelected = list.selectedItems().isEmpty();
        // Read while the dialog is shown.
        listHasFocus = QApplication::focusWidget() == &list;
        size = shown.size();
        listGeometry = list.geometry();
        okGeometry = buttonNamed(shown, QStringLiteral("确定"))->geometry();
        cancelGeometry = buttonNamed(shown, QStringLiteral("取消"))->geometry();
        shown.reject();
    });
    // reject() maps to IDCANCEL.
    EXPECT_EQ(dialog.DoModal(), CSelectSertDlg::IDCANCEL);

    ASSERT_EQ(driver.seen().size(), 1u);
    const auto& seen = driver.seen()[0];
    EXPECT_EQ(seen.title, QStringLiteral("选择证书"));
    EXPECT_EQ(seen.buttonTexts, (QStringList{QStringLiteral("确定"), QStringLiteral("取消")}));
    EXPECT_EQ(seen.defaultButtonText, QStringLiteral("确定"));
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    // A null owner means the dialog has no parent window.
    EXPECT_EQ(seen.owner.data(), nullptr);
    EXPECT_EQ(items, (QStringList{QStringLiteral("CN=张三, O=北京数字认证"),
                                  QStringLiteral("CN=李四, O=广东数字证书认证中心")}));
    EXPECT_TRUE(listMode);
    EXPECT_TRUE(singleSelection);
    EXPECT_TRUE(nothingSelected);
    EXPECT_TRUE(listHasFocus);

    // 155 x 83 dialog units of the dialog's font; the controls where the
    // template puts them.
    const DialogBaseUnits units = DialogBaseUnits::of(dialog.font());
    EXPECT_EQ(dialog.font().pointSize(), 9);
    EXPECT_EQ(size, units.toPixels(QSize(155, 83)));
    EXPECT_EQ(listGeometry, units.toPixels(QRect(7, 7, 141, 53)));
    EXPECT_EQ(okGeometry, units.toPixels(QRect(14, 62, 50, 14)));
    EXPECT_EQ(cancelGeometry, units.toPixels(QRect(87, 62, 50, 14)));
    // Also checks layout facts that hold whatever the units: the Cancel button lies inside the
    // dialog, and the list ends above the OK button.
    EXPECT_TRUE(QRect(QPoint(), size).contains(cancelGeometry));
    EXPECT_LT(listGeometry.bottom(), okGeometry.top());
}

TEST(CSelectSertDlg, AnswersWithTheButtonAndTheSelectedItem) {
    using Answer = std::function<void(QDialog&)>;
    // Shared by three cases; two lambdas capture it by reference and one case uses it directly.
    const auto clickOk = [](QDialog& d) { buttonNamed(d, QStringLiteral("确定"))->click(); };
    const struct {
        const char* name;
        Answer answer;
        int result;
        int index;
    } cases[] = {
        {"second selected, OK",
         [&](QDialog& d) {
             select(d, 1);
             clickOk(d);
         },
         CSelectSertDlg::IDOK, 1},
        {"first selected, Return in the list",
         [](QDialog& d) {
             select(d, 0);
             // Return in the list with a row selected accepts the dialog, giving IDOK and that
             // row.
             QTest::keyClick(&listOf(d), Qt::Key_Return);
         },
         CSelectSertDlg::IDOK, 0},
        {"none selected, OK", clickOk, CSelectSertDlg::IDOK, -1},
        {"selected then unselected, OK",
         [&](QDialog& d) {
             select(d, 1);
             // The index is read when OK is pressed, so clearing the selection first gives −1.
             listOf(d).clearSelection();
             clickOk(d);
         },
         CSelectSertDlg::IDOK, -1},
        {"selected, Cancel",
         [](QDialog& d) {
             select(d, 1);
             // Cancel, Escape and closing the dialog all give −1, even with a row selected.
             buttonNamed(d, QStringLiteral("取消"))->click();
         },
         CSelectSertDlg::IDCANCEL, -1},
        {"selected, Escape",
         [](QDialog& d) {
             select(d, 1);
             QTest::keyClick(&listOf(d), Qt::Key_Escape);
         },
         CSelectSertDlg::IDCANCEL, -1},
        {"close button", [](QDialog& d) { d.close(); }, CSelectSertDlg::IDCANCEL, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own dialog and driver, so no selection carries over from one case to
        // the next.
        CSelectSertDlg dialog;
        dialog.setCertificates(kCertificates);
        ModalDialogDriver driver;
        driver.answerDialog(c.answer);
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(dialog.selectedIndex(), c.index);
        EXPECT_EQ(driver.seen().size(), 1u);
        // No dialog may remain open after the answer.
        EXPECT_EQ(driver.leftOpen(), 0);
    }
}

// One dialog object is run twice. The second run's −1 shows that the first run's selection is not
// kept.
TEST(CSelectSertDlg, ASecondRunForgetsTheFirstSelection) {
    CSelectSertDlg dialog;
    dialog.setCertificates(kCertificates);
    ModalDialogDriver driver;
    driver.answerDialog([](QDialog& d) {
        select(d, 1);
        buttonNamed(d, QStringLiteral("确定"))->click();
    });
    // This answer is registered up front; the test expects the second DoModal to use it.
    driver.answerDialog([](QDialog& d) {
        listOf(d).clearSelection();
        buttonNamed(d, QStringLiteral("确定"))->click();
    });
    ASSERT_EQ(dialog.DoModal(), CSelectSertDlg::IDOK);
    EXPECT_EQ(dialog.selectedIndex(), 1);
    ASSERT_EQ(dialog.DoModal(), CSelectSertDlg::IDOK);
    EXPECT_EQ(dialog.selectedIndex(), -1);
}

}  // namespace
}  // namespace stampwell
