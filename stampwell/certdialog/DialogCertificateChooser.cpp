/*
 * Builds the certificate chooser for GUI hosts. Each call checks that widgets may be used on this
 * thread, shows a fresh CSelectSertDlg modally with the certificate texts, and turns its answer
 * into a CertificateChoice.
 */
#include "stampwell/certdialog/DialogCertificateChooser.h"

#include <QApplication>
#include <QThread>

#include "stampwell/certdialog/CSelectSertDlg.h"

namespace stampwell {
namespace {

// Widgets exist only in a QApplication, and only on its thread.
bool canShowDialogs() {
    const auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    return application != nullptr && QThread::currentThread() == application->thread();
}

}  // namespace

CertificateChooser dialogCertificateChooser() {
    return [](const std::vector<std::string>& certificates) {
        if (!canShowDialogs()) return CertificateChoice::cancelled();
        CSelectSertDlg dialog;
        dialog.setCertificates(certificates);
        if (dialog.DoModal() != CSelectSertDlg::IDOK) return CertificateChoice::cancelled();
        // selectedIndex() is passed on unchanged, including -1.
        return CertificateChoice::of(dialog.selectedIndex());
    };
}

}  // namespace stampwell
