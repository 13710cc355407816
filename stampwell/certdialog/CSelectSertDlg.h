#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QListWidget;

namespace stampwell {

// The modal dialog in which the user picks one of a key's certificates when
// it holds several; the chosen certificate decides the device. Made without
// a parent; the caller gives it the certificates' texts (UTF-8, in the
// component's order), calls DoModal and, after IDOK, reads selectedIndex().
class CSelectSertDlg final : public QDialog {
    Q_OBJECT

public:
    enum Result { IDOK = 1, IDCANCEL = 2 };

    CSelectSertDlg();

    // One list item per certificate, in the given order.
    void setCertificates(const std::vector<std::string>& certificates);

    // IDOK or IDCANCEL (Cancel, Escape, the close button).
    int DoModal();

    // The item selected when OK was pressed; -1 when none was.
    int selectedIndex() const { return selectedIndex_; }

protected:
    void accept() override;

private:
    QListWidget* certificateList_;
    int selectedIndex_ = -1;
};

}  // namespace stampwell
