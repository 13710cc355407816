#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

namespace stampwell::approvaldialog {

// Whether the page of one origin may use the seal control from now on. Refusal
// is the default button: an Enter pressed by habit allows nothing.
class OriginApprovalDialog : public QDialog {
    Q_OBJECT
public:
    explicit OriginApprovalDialog(const QString& origin, QWidget* parent = nullptr);

    QPushButton* allowButton() const { return allow_; }
    QPushButton* refuseButton() const { return refuse_; }

private:
    QPushButton* allow_;
    QPushButton* refuse_;
};

}  // namespace stampwell::approvaldialog
