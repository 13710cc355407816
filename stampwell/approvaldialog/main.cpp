// stampwell-approve ORIGIN: asks the user whether the page of ORIGIN may use
// the seal control; the exit status is the answer.
#include <QApplication>
#include <cstdlib>

#include "stampwell/approvaldialog/OriginApprovalDialog.h"
#include "stampwell/bridge/DialogApproval.h"

using stampwell::bridge::DialogApproval;

int main(int argc, char** argv) {
    if (argc != 2) return DialogApproval::kNoDesktop;
    const bool desktop = std::getenv("DISPLAY") != nullptr ||
                         std::getenv("WAYLAND_DISPLAY") != nullptr ||
                         std::getenv("QT_QPA_PLATFORM") != nullptr;
    if (!desktop) return DialogApproval::kNoDesktop;
    QApplication application(argc, argv);
    stampwell::approvaldialog::OriginApprovalDialog dialog(QString::fromUtf8(argv[1]));
    return dialog.exec() == QDialog::Accepted ? DialogApproval::kAllowed : DialogApproval::kRefused;
}
