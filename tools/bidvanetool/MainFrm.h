#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "platform/com/ComPtr.h"
#include "tools/common/AnchoredLayout.h"
#include "tools/common/MarlFileUtils.h"
#include "tools/common/MarlUiUtils.h"
#include "tools/cryptservers/Bidvane_TLB.h"

namespace tools {
class ComLoaderUnit;
}

// Apart from LockvaneTool's form of the same name.
namespace tools::bidvanetool {

// BidvaneTool's window: every action works on the fixed files in the
// program's folder and writes what happened into the log memo. "北交"
// actions go to the Lockvane server, the others to the Bidvane server.
class TMainForm : public QWidget {
    Q_OBJECT

public:
    // loaders: where the Bidvane server is loaded from its library; appDir:
    // the program's folder, ending in a separator.
    explicit TMainForm(ComLoaderUnit& loaders, const QString& appDir = GetAppDir(),
                       QWidget* parent = nullptr);

    void AddLog(const QString& text);
    // A separator line, then `text`.
    void LogSection(const QString& text);
    QString TxtFilePath() const { return appDir_ + QStringLiteral("证书.txt"); }
    QString EncFilePath() const { return appDir_ + QStringLiteral("证书.enc"); }
    QString OutFilePath() const { return appDir_ + QStringLiteral("证书.txt.txt"); }
    bool IsSuccess(const QString& message);
    // From Bidvane.dll beside the program without registration, else through
    // the registry (whose errors reach the caller).
    platform::com::ComPtr<IBidvaneFileCrypt> CreateBidvaneCrypt();

    // How programs are started through the shell; tests watch it.
    using Launcher = std::function<bool(const QString&, const QStringList&)>;
    void setLauncher(Launcher launcher) { launch_ = std::move(launcher); }
    MarlUiUtils& ui() { return ui_; }

    const QString& SignCert() const { return FSignCert; }
    const QString& Signature() const { return FSignature; }
    const QString& CipherText() const { return FCipherText; }

    QPlainTextEdit* mmInfo;
    QWidget* Panel1;
    QPushButton* Button7;
    QPushButton* btnSign;
    QPushButton* btnCheckSign;
    QPushButton* btnEncStr;
    QPushButton* btnDecryptStr;
    QPushButton* btnInfo;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* btnEncrypt;
    QPushButton* btnDecrypt;
    QLabel* lbledtPinLabel;
    QLineEdit* lbledtPin;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button5;
    QPushButton* Button6;

public slots:
    void btnInfoClick();
    void btnSignClick();
    void btnCheckSignClick();
    void btnEncryptClick();
    void btnDecryptClick();
    void btnEncStrClick();
    void btnDecryptStrClick();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();
    void buildControls();
    void LockvaneEncrypt(bool qualification);
    void LogEncrypted();
    // The success lines of a decryption, then the memo holds the decrypted
    // file. Bidvane's decryptions empty the memo before reading the file, so
    // a file that cannot be read leaves it empty; Lockvane's keep the log then.
    enum class BeforeReload { KeepLog, ClearLog };
    void LogDecryptedAndReload(BeforeReload beforeReload);
    void ReloadFromOutFile();
    // The end of Bidvane's file decryptions: the decrypted file, or why not.
    void LogBidvaneDecryption(bool succeeded, IBidvaneFileCrypt& server);

    ComLoaderUnit& loaders_;
    MarlUiUtils ui_;
    AnchoredLayout layout_;
    QString appDir_;
    Launcher launch_;
    QString FSignCert;
    QString FSignature;
    QString FCipherText;
};

}  // namespace tools::bidvanetool
