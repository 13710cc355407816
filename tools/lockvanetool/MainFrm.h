#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "tools/common/MarlFileUtils.h"
#include "tools/common/MarlUiUtils.h"
#include "tools/common/AnchoredLayout.h"

namespace tools {

// LockvaneTool's window: signs and verifies the chosen file, encrypts and
// decrypts it, all through the Lockvane server, and registers the servers.
class TMainForm : public QWidget {
    Q_OBJECT

public:
    // appDir: the program's folder, where "证书.txt" is looked for.
    explicit TMainForm(const QString& appDir = GetAppDir(), QWidget* parent = nullptr);

    bool CheckInput(bool needResult);
    void ClearResults();
    bool IsSuccess(const QString& message);
    static QString CertTypeName(int kind);
    QString ChooseFile();

    // How programs are started through the shell; tests watch it.
    using Launcher = std::function<bool(const QString&, const QStringList&)>;
    void setLauncher(Launcher launcher) { launch_ = std::move(launcher); }
    MarlUiUtils& ui() { return ui_; }

    QGroupBox* GroupBox1;
    QLabel* Label2;
    QLineEdit* edtFile;
    QPushButton* btnSelectFile;
    QLabel* Label5;
    QLineEdit* edtCAType;
    QLabel* Label1;
    QLineEdit* edtCertName;
    QLabel* Label3;
    QPlainTextEdit* mmPubKey;
    QLabel* Label4;
    QPlainTextEdit* mmData;
    QPushButton* btnRegOcx;
    QPushButton* btnSign;
    QPushButton* btnCheckSign;
    QPushButton* btnEncrypt;
    QPushButton* btnDecrypt;
    QMenu* pmMain;
    QAction* Lockvanedll1;
    QAction* N1;
    QAction* Capicomdll1;

public slots:
    void btnSelectFileClick();
    void btnSignClick();
    void btnCheckSignClick();
    void btnEncryptClick();
    void btnDecryptClick();
    void btnRegOcxClick();
    void Lockvanedll1Click();
    void Capicomdll1Click();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate(const QString& appDir);
    void buildControls();
    QString fileText() const { return edtFile->text(); }

    MarlUiUtils ui_;
    AnchoredLayout layout_;
    QString appDir_;
    Launcher launch_;
};

}  // namespace tools
