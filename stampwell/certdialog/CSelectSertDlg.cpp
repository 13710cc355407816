#include "stampwell/certdialog/CSelectSertDlg.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>

#include "stampwell/certdialog/DialogBaseUnits.h"

namespace stampwell {
namespace {

// The dialog's template, in dialog units of its 9-point font.
constexpr int kFontPointSize = 9;
constexpr QSize kClientSize{155, 83};
constexpr QRect kListRect{7, 7, 141, 53};
constexpr QRect kOkRect{14, 62, 50, 14};
constexpr QRect kCancelRect{87, 62, 50, 14};

}  // namespace

CSelectSertDlg::CSelectSertDlg()
    : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("选择证书"));
    setWindowModality(Qt::ApplicationModal);
    QFont dialogFont = QApplication::font(this);
    dialogFont.setPointSize(kFontPointSize);
    setFont(dialogFont);
    const DialogBaseUnits units = DialogBaseUnits::of(dialogFont);

    // Created in tab order: the list first, so it starts with the focus.
    certificateList_ = new QListWidget(this);
    certificateList_->setGeometry(units.toPixels(kListRect));
    // A list in columns, top to bottom, scrolled sideways, as a list view in
    // list mode shows it.
    certificateList_->setViewMode(QListView::ListMode);
    certificateList_->setFlow(QListView::TopToBottom);
    certificateList_->setWrapping(true);
    certificateList_->setResizeMode(QListView::Adjust);
    certificateList_->setSelectionMode(QAbstractItemView::SingleSelection);
    certificateList_->setFocusPolicy(Qt::StrongFocus);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setGeometry(units.toPixels(kOkRect));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setGeometry(units.toPixels(kCancelRect));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    setFixedSize(units.toPixels(kClientSize));
    certificateList_->setFocus(Qt::OtherFocusReason);
}

void CSelectSertDlg::setCertificates(const std::vector<std::string>& certificates) {
    certificateList_->clear();
    for (const std::string& certificate : certificates) {
        const QString text =
            QString::fromUtf8(certificate.data(), static_cast<qsizetype>(certificate.size()));
        auto* item = new QListWidgetItem(text, certificateList_);
        // Certificate texts run wider than the list: the whole text on hover.
        item->setToolTip(text);
    }
}

int CSelectSertDlg::DoModal() {
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CSelectSertDlg::accept() {
    // The first selected item, walking from the top; none leaves -1.
    selectedIndex_ = -1;
    for (int row = 0; row < certificateList_->count(); ++row) {
        if (certificateList_->item(row)->isSelected()) {
            selectedIndex_ = row;
            break;
        }
    }
    QDialog::accept();
}

}  // namespace stampwell
