/*
 * A Qt window for trying out two encryption components by hand. It has a log text area above a
 * panel of buttons, and each button runs one sign, verify, encrypt or decrypt step and writes the
 * outcome to the log. Bidvane steps use a COM object that CreateBidvaneCrypt makes anew for each
 * click, taken first from Bidvane.dll beside the program and otherwise from the registered server.
 * Lockvane steps use a TLockvaneFileCrypt made inside the handler. State passes between clicks in
 * FSignature and FSignCert (sign, then verify) and in FCipherText (encrypt, then the matching
 * decrypt), so a verify or decrypt button does nothing useful until its partner has run. Each
 * handler body runs inside reportErrorsOf with ui_'s dialogs, so exceptions from OleCheck,
 * CreateBidvaneCrypt or ReloadFromOutFile end the handler there.
 */
#include "tools/bidvanetool/MainFrm.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/com/Bstr.h"
#include "tools/bidvanetool/QualificationKey.h"
#include "tools/comloader/ComLoaderUnit.h"
#include "tools/common/ApplicationErrors.h"
#include "tools/common/ShellLaunch.h"
#include "tools/cryptservers/Lockvane_TLB.h"
#include "tools/cryptservers/OleErrors.h"

namespace tools::bidvanetool {

namespace {

using platform::com::BSTR;
using platform::com::Bstr;
using platform::com::ComPtr;
using platform::com::HRESULT;
using platform::com::IUnknown;
using platform::com::LONG;
using A = AnchoredLayout;

// The design-time client size. The child rectangles below are given for it, and layout_
// repositions them whenever the window's size differs from it.
constexpr QSize kClientSize{560, 394};
// The height of the bottom button panel. The log gets the rest of the window: 394 - 130 = 264
// pixels at the design size.
constexpr int kPanelHeight = 130;
// The pause in btnDecryptClick between dropping the first Bidvane object and creating the second
// one.
constexpr int kPauseBeforeFileStepMs = 300;
const QString kSeparator = QStringLiteral("***********************************");
const QString kSampleText = QStringLiteral("干掉大熊猫，我就是国宝！");
const QString kNoValidLock = QStringLiteral("未找到有效CA锁！");
const QString kNoLockvaneLock = QStringLiteral("未找到加密锁，请确认加密锁正常运行！");

// Lockvane takes and gives 8-bit text in the system code page (UTF-8 here).
std::string local(const QString& text) {
    // toStdString always encodes as UTF-8, the code page named in the comment above.
    return text.toStdString();
}

QString fromLocal(const std::string& text) {
    return QString::fromStdString(text);
}

Bstr toBstr(const QString& text) {
    // The Bstr is built from the QString's UTF-16 code units, and the length counts code units, so
    // no re-encoding takes place in either direction.
    return Bstr(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                    static_cast<std::size_t>(text.size())));
}

QString fromBstr(const Bstr& text) {
    const std::u16string_view view = text.view();
    return QString(reinterpret_cast<const QChar*>(view.data()),
                   static_cast<qsizetype>(view.size()));
}

// Bidvane's operations without arguments; a failing HRESULT raises.
LONG number(IBidvaneFileCrypt& server, HRESULT (IBidvaneFileCrypt::*operation)(LONG*)) {
    LONG value = 0;
    // OleCheck raises on a failing HRESULT, so a value is returned only after a successful call.
    OleCheck((server.*operation)(&value));
    return value;
}

QString text(IBidvaneFileCrypt& server, HRESULT (IBidvaneFileCrypt::*operation)(BSTR*)) {
    Bstr value;
    // put() hands the server the BSTR slot to fill. fromBstr then copies it into a QString.
    OleCheck((server.*operation)(value.put()));
    return fromBstr(value);
}

// What Bidvane says went wrong last.
QString errorOf(IBidvaneFileCrypt& server) {
    return text(server, &IBidvaneFileCrypt::GetErrorMsg);
}

// Re-enables a button however the handler ends.
class DisabledWhileRunning {
public:
    explicit DisabledWhileRunning(QPushButton* button) : button_(button) {
        button_->setEnabled(false);
    }
    ~DisabledWhileRunning() { button_->setEnabled(true); }
    DisabledWhileRunning(const DisabledWhileRunning&) = delete;
    DisabledWhileRunning& operator=(const DisabledWhileRunning&) = delete;

private:
    // The guard does not own the button. The button must outlive the guard, which holds here
    // because the guard lives in a handler of the window that owns the button.
    QPushButton* button_;
};

// The lock and holder kinds of a Bidvane object whose lock passed the test.
struct LockKinds {
    // GetLockType's value. testBidvaneLock only builds a LockKinds when this value is above 0.
    LONG lock;
    // GetHolderType's value, passed on to DecryptTenderFile.
    LONG holder;
};

}  // namespace

TMainForm::TMainForm(ComLoaderUnit& loaders, const QString& appDir, QWidget* parent)
    : QWidget(parent),
      loaders_(loaders),
      layout_(kClientSize),
      appDir_(appDir),
      launch_(&runDetached) {
    buildControls();
    // FormCreate clears mmInfo, so it must run after buildControls has created that widget.
    FormCreate();
}

void TMainForm::buildControls() {
    setWindowTitle(QStringLiteral("发改委接口测试程序"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(kClientSize);
    // primaryScreen can be null when there is no screen. In that case the window keeps its default
    // position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Moving by the screen's centre minus the widget's own centre places the window's centre
        // on the centre of the available area.
        move(screen->availableGeometry().center() - rect().center());
    }

    mmInfo = new QPlainTextEdit(this);
    mmInfo->setObjectName(QStringLiteral("mmInfo"));
    mmInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Anchored on all four sides, the log at (0, 0, 560, 264) grows in both width and height with
    // the window.
    layout_.add(mmInfo, {0, 0, kClientSize.width(), kClientSize.height() - kPanelHeight},
                A::Left | A::Top | A::Right | A::Bottom);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Anchored left, right and bottom, the panel at y = 264 widens and stays at the bottom, but
    // keeps its 130-pixel height.
    layout_.add(Panel1, {0, kClientSize.height() - kPanelHeight, kClientSize.width(), kPanelHeight},
                A::Left | A::Right | A::Bottom);

    // The panel grows with the window, so its children shift by the window's growth.
    const auto button = [&](const char* name, const QString& caption, QRect place) {
        auto* widget = new QPushButton(caption, Panel1);
        widget->setObjectName(QString::fromLatin1(name));
        layout_.add(widget, place, A::Top | A::Right);
        return widget;
    };
    // Gives the common 97×33 button rectangle. Button7 and btnInfo are given their own sizes
    // instead.
    const auto at = [](int x, int y) { return QRect(x, y, 97, 33); };

    Button7 = button("Button7", QStringLiteral("注册新接口"), {16, 13, 97, 34});
    btnSign = button("btnSign", QStringLiteral("文件签名"), at(128, 13));
    btnCheckSign = button("btnCheckSign", QStringLiteral("文件校验签名"), at(231, 13));
    btnEncStr = button("btnEncStr", QStringLiteral("字符串加密"), at(343, 13));
    btnDecryptStr = button("btnDecryptStr", QStringLiteral("字符串解密"), at(446, 13));

    btnInfo = button("btnInfo", QStringLiteral("证书信息"), {17, 52, 97, 29});
    Button1 = button("Button1", QStringLiteral("北交投标加密"), at(128, 52));
    Button2 = button("Button2", QStringLiteral("北交投标解密"), at(231, 52));
    btnEncrypt = button("btnEncrypt", QStringLiteral("北发投标加密"), at(343, 52));
    btnDecrypt = button("btnDecrypt", QStringLiteral("北发投标解密"), at(446, 52));

    lbledtPinLabel = new QLabel(QStringLiteral("解密Pin码："), Panel1);
    lbledtPinLabel->setObjectName(QStringLiteral("lbledtPinLabel"));
    layout_.add(lbledtPinLabel, {18, 84, 92, 15}, A::Left | A::Top);
    lbledtPin = new QLineEdit(Panel1);
    lbledtPin->setObjectName(QStringLiteral("lbledtPin"));
    // Password echo hides the PIN as it is typed.
    lbledtPin->setEchoMode(QLineEdit::Password);
    lbledtPinLabel->setBuddy(lbledtPin);
    layout_.add(lbledtPin, {18, 100, 92, 21}, A::Left | A::Top);
    Button3 = button("Button3", QStringLiteral("北交资审加密"), at(128, 91));
    Button4 = button("Button4", QStringLiteral("北交资审解密"), at(231, 91));
    Button5 = button("Button5", QStringLiteral("北发资审加密"), at(343, 91));
    Button6 = button("Button6", QStringLiteral("北发资审解密"), at(446, 91));

    connect(btnInfo, &QPushButton::clicked, this, &TMainForm::btnInfoClick);
    connect(btnSign, &QPushButton::clicked, this, &TMainForm::btnSignClick);
    connect(btnCheckSign, &QPushButton::clicked, this, &TMainForm::btnCheckSignClick);
    connect(btnEncrypt, &QPushButton::clicked, this, &TMainForm::btnEncryptClick);
    connect(btnDecrypt, &QPushButton::clicked, this, &TMainForm::btnDecryptClick);
    connect(btnEncStr, &QPushButton::clicked, this, &TMainForm::btnEncStrClick);
    connect(btnDecryptStr, &QPushButton::clicked, this, &TMainForm::btnDecryptStrClick);
    connect(Button1, &QPushButton::clicked, this, &TMainForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TMainForm::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TMainForm::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TMainForm::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TMainForm::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TMainForm::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &TMainForm::Button7Click);
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The base handler runs first, then every control is repositioned for the new size.
    layout_.apply(size());
}

void TMainForm::FormCreate() {
    mmInfo->clear();
}

void TMainForm::AddLog(const QString& text) {
    mmInfo->appendPlainText(text);
}

void TMainForm::LogSection(const QString& text) {
    AddLog(kSeparator);
    AddLog(text);
}

bool TMainForm::IsSuccess(const QString& message) {
    // An empty message counts as success, and so does one containing "成功" (success). For any other
    // message, such as "加密失败", the text is shown in an info dialog and false is returned.
    if (message.isEmpty() || message.contains(QStringLiteral("成功"))) return true;
    ui_.InfoDlg(message);
    return false;
}

ComPtr<IBidvaneFileCrypt> TMainForm::CreateBidvaneCrypt() {
    ComPtr<IBidvaneFileCrypt> server;
    // "Bidvane.dll" is appended directly to appDir_, so appDir_ must end with a path separator.
    const std::string path = local(appDir_ + QStringLiteral("Bidvane.dll"));
    try {
        ComPtr<IUnknown> object;
        loaders_.CreateObjectFromDll(path, CLSID_BidvaneFileCrypt, object);
        // The loader may leave object null without throwing. In that case server stays empty and
        // the registered server is tried too.
        if (object) server = QueryInterfaceOrRaise<IBidvaneFileCrypt>(object);
    } catch (...) {
        // Not usable from the library: the registered server is asked next.
        server.reset();
    }
    // Reached whenever the library produced no usable object, whether it threw or returned
    // nothing.
    if (!server) server = CoBidvaneFileCrypt::Create();
    // A registered server that claims the interface but hands out nothing.
    if (!server) throw EIntfCastError();
    return server;
}

namespace {

// Bidvane's lock test: GetLockType, then GetLockCount and GetHolderType
// whatever their use. Empty when there is no usable lock.
std::optional<LockKinds> testBidvaneLock(IBidvaneFileCrypt& server) {
    // A lock type of 0 or below means there is no usable lock. The other two queries are skipped
    // in that case.
    const LONG lock = number(server, &IBidvaneFileCrypt::GetLockType);
    if (lock <= 0) return std::nullopt;
    number(server, &IBidvaneFileCrypt::GetLockCount);
    const LONG holder = number(server, &IBidvaneFileCrypt::GetHolderType);
    return LockKinds{lock, holder};
}

}  // namespace

void TMainForm::btnInfoClick() {
    reportErrorsOf(ui_.dialogs(), [&] {
        // The guard lives inside the lambda, so the button is re-enabled as the lambda exits, by
        // return or by throw, before reportErrorsOf sees any exception.
        const DisabledWhileRunning disabled(btnInfo);
        // The log is cleared so the report stands on its own.
        mmInfo->clear();
        const ComPtr<IBidvaneFileCrypt> server = CreateBidvaneCrypt();
        IBidvaneFileCrypt& s = *server.get();
        // Lock types 1, 2 and 3 each get their own line. Any other value logs "unknown" and ends
        // the report.
        switch (number(s, &IBidvaneFileCrypt::GetLockType)) {
            case 1:
                AddLog(QStringLiteral("锁类型：北京CA锁！"));
                break;
            case 2:
                AddLog(QStringLiteral("锁类型：龙脉CA锁！"));
                break;
            case 3:
                AddLog(QStringLiteral("锁类型：颐信CA锁！"));
                break;
            default:
                AddLog(QStringLiteral("锁类型：未知锁类型！"));
                return;
        }
        const LONG count = number(s, &IBidvaneFileCrypt::GetLockCount);
        AddLog(QStringLiteral("当前锁数量：") + QString::number(count));
        // With zero locks, the holder and certificate queries are skipped.
        if (count == 0) return;
        // Holder type 1 logs the organisation and credit codes, and 2 logs the ID card number. Any
        // other value ends the report after one line.
        switch (number(s, &IBidvaneFileCrypt::GetHolderType)) {
            case 1:
                AddLog(QStringLiteral("证书类型：企业证书"));
                AddLog(QStringLiteral("组织机构代码：") + text(s, &IBidvaneFileCrypt::GetOrgCode));
                AddLog(QStringLiteral("社会统一信用代码：") +
                       text(s, &IBidvaneFileCrypt::GetCreditCode));
                break;
            case 2:
                AddLog(QStringLiteral("证书类型：个人证书"));
                AddLog(QStringLiteral("身份证号：") + text(s, &IBidvaneFileCrypt::GetIdCardNo));
                break;
            default:
                AddLog(QStringLiteral("未知的证书类型！"));
                return;
        }
        AddLog(QStringLiteral("证书名称：") + text(s, &IBidvaneFileCrypt::GetCertName));
        AddLog(QStringLiteral("证书ID：") + text(s, &IBidvaneFileCrypt::GetCertId));
        AddLog(QStringLiteral("证书有效开始日期：") +
               text(s, &IBidvaneFileCrypt::GetCertStartDate));
        AddLog(QStringLiteral("证书有效结束日期：") + text(s, &IBidvaneFileCrypt::GetCertEndDate));
        // The certificate is logged as valid only when VerifyCert returns exactly 1.
        AddLog(number(s, &IBidvaneFileCrypt::VerifyCert) == 1 ? QStringLiteral("验证证书：有效")
                                                              : QStringLiteral("验证证书：无效"));
        AddLog(QStringLiteral("证书唯一标志：") + text(s, &IBidvaneFileCrypt::GetCertUniqueId));
        AddLog(QStringLiteral("硬件锁序列号：") + text(s, &IBidvaneFileCrypt::GetLockSerial));
        AddLog(QStringLiteral("证书信息：") + text(s, &IBidvaneFileCrypt::GetCertInfo));
    });
}

void TMainForm::btnSignClick() {
    reportErrorsOf(ui_.dialogs(), [&] {
        const ComPtr<IBidvaneFileCrypt> server = CreateBidvaneCrypt();
        // Both fields are cleared before signing. Afterwards they hold whatever the server wrote,
        // even when the call failed, so the previous signature never survives a new sign.
        FSignature.clear();
        FSignCert.clear();
        Bstr cert;
        Bstr signature;
        LONG result = 0;
        const HRESULT hr =
            server->SignFile(toBstr(TxtFilePath()).get(), cert.put(), signature.put(), &result);
        FSignCert = fromBstr(cert);
        FSignature = fromBstr(signature);
        OleCheck(hr);
        AddLog(kSeparator);
        // A result of 1 means the file was signed. Anything else logs the server's last error
        // text.
        if (result == 1) {
            AddLog(QStringLiteral("签名文件：") + TxtFilePath());
            AddLog(QStringLiteral("签名结果：") + FSignature);
            AddLog(QStringLiteral("签名成功！"));
        } else {
            AddLog(QStringLiteral("签名失败：") + errorOf(*server.get()));
        }
    });
}

void TMainForm::btnCheckSignClick() {
    // Checked outside reportErrorsOf because no server is needed to see that btnSignClick has not
    // produced a signature yet.
    if (FSignature.isEmpty()) {
        LogSection(QStringLiteral("请先进行签名操作！"));
        return;
    }
    reportErrorsOf(ui_.dialogs(), [&] {
        const ComPtr<IBidvaneFileCrypt> server = CreateBidvaneCrypt();
        LONG result = 0;
        // Verifies the current text file against the certificate and signature kept from the last
        // successful btnSignClick.
        OleCheck(server->VerifySign(toBstr(TxtFilePath()).get(), toBstr(FSignCert).get(),
                                    toBstr(FSignature).get(), &result));
        AddLog(kSeparator);
        if (result == 1) {
            AddLog(QStringLiteral("签名文件：") + TxtFilePath());
            AddLog(QStringLiteral("校验签名成功！"));
        } else {
            AddLog(QStringLiteral("校验签名失败：") + errorOf(*server.get()));
        }
    });
}

void TMainForm::LogEncrypted() {
    AddLog(kSeparator);
    AddLog(QStringLiteral("原始文件：") + TxtFilePath());
    AddLog(QStringLiteral("加密文件：") + EncFilePath());
    AddLog(QStringLiteral("加密密文：") + FCipherText);
    AddLog(QStringLiteral("加密结果：成功！"));
}

void TMainForm::LogDecryptedAndReload(BeforeReload beforeReload) {
    AddLog(QStringLiteral("解密文件：") + EncFilePath());
    AddLog(QStringLiteral("保存文件：") + OutFilePath());
    AddLog(QStringLiteral("解密文件成功！"));
    if (beforeReload == BeforeReload::ClearLog) mmInfo->clear();
    ReloadFromOutFile();
}

void TMainForm::LogBidvaneDecryption(bool succeeded, IBidvaneFileCrypt& server) {
    AddLog(kSeparator);
    if (succeeded) {
        LogDecryptedAndReload(BeforeReload::ClearLog);
    } else {
        AddLog(QStringLiteral("解密文件失败：") + errorOf(server));
    }
}

void TMainForm::ReloadFromOutFile() {
    QFile file(OutFilePath());
    // A file that cannot be opened raises runtime_error carrying the path and Qt's error text. The
    // file's contents are read as UTF-8.
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(local(
            QStringLiteral("Cannot open file \"%1\". %2").arg(OutFilePath(), file.errorString())));
    }
    mmInfo->setPlainText(QString::fromUtf8(file.readAll()));
}

// qualification picks EncryptQualFile over EncryptFile, and this is the only difference between
// Button1 and Button3.
void TMainForm::LockvaneEncrypt(bool qualification) {
    reportErrorsOf(ui_.dialogs(), [&] {
        TLockvaneFileCrypt server;
        // A certificate type of -1 means no Lockvane lock was found, and nothing is encrypted.
        if (server.GetCertType() == -1) {
            LogSection(kNoLockvaneLock);
            return;
        }
        // Deleting the old file first means that if encryption fails to write one, no older file
        // is left at EncFilePath.
        if (QFileInfo::exists(EncFilePath())) QFile::remove(EncFilePath());
        // GetEncCert is called before encrypting, and its result is not used.
        server.GetEncCert();
        FCipherText = fromLocal(
            qualification ? server.EncryptQualFile(local(TxtFilePath()), local(EncFilePath()))
                          : server.EncryptFile(local(TxtFilePath()), local(EncFilePath())));
        // Success is judged from GetLastMsg through IsSuccess, which also shows a failing message
        // in a dialog before the failure is logged.
        if (IsSuccess(fromLocal(server.GetLastMsg()))) {
            LogEncrypted();
        } else {
            LogSection(QStringLiteral("加密失败：") + fromLocal(server.GetLastMsg()));
        }
    });
}

void TMainForm::Button1Click() {
    LockvaneEncrypt(false);
}

void TMainForm::Button3Click() {
    LockvaneEncrypt(true);
}

void TMainForm::btnEncryptClick() {
    reportErrorsOf(ui_.dialogs(), [&] {
        const ComPtr<IBidvaneFileCrypt> server = CreateBidvaneCrypt();
        // Only the presence of a usable lock matters here. The lock and holder kinds are not used.
        if (!testBidvaneLock(*server.get())) {
            LogSection(kNoValidLock);
            return;
        }
        FCipherText.clear();
        Bstr cipher;
        LONG result = 0;
        const HRESULT hr = server->EncryptTenderFile(
            toBstr(TxtFilePath()).get(), toBstr(EncFilePath()).get(), cipher.put(), &result);
        FCipherText = fromBstr(cipher);
        OleCheck(hr);
        if (result == 1) {
            // The platform takes the tender cipher text as one line.
            FCipherText.remove(QStringLiteral("\r\n"));
            LogEncrypted();
        } else {
            LogSection(QStringLiteral("加密失败：") + errorOf(*server.get()));
        }
    });
}

// Unlike btnEncryptClick, this handler runs no lock test and keeps any line breaks in the cipher
// text.
void TMainForm::Button5Click() {
    reportErrorsOf(ui_.dialogs(), [&] {
        const ComPtr<IBidvaneFileCrypt> server = CreateBidvaneCrypt();
        FCipherText.clear();
        Bstr cipher;
        LONG result = 0;
        const HRESULT hr = server->EncryptQualFile(
            toBstr(TxtFilePath()).get(), toBstr(EncFilePath()).get(), cipher.put(), &result);
        FCipherText = fromBstr(cipher);
        OleCheck(hr);
        if (result == 1) {
            LogEncrypted();
        } else {
            LogSection(QStringLiteral("加密失败：") + errorOf(*server.get()));
        }
    });
}

void TMainForm::Button2Click() {
    // Every decrypt button needs FCipherText left by an earlier encrypt click.
    if (FCipherText.isEmpty()) {
        LogSection(QStringLiteral("请先加密操作！"));
        return;
    }
    reportErrorsOf(ui_.dialogs(), [&] {
        TLockvaneFileCrypt server;
        if (server.GetCertType() == -1) {
            LogSection(kNoLockvaneLock);
            return;
        }
        if (QFileInfo::exists(OutFilePath())) QFile::remove(OutFilePath());
        // Opening the envelope yields the file key, and an empty key means failure. The output
        // file was already removed above.
        const std::string key = server.DecryptEnvelope(local(FCipherText));
        if (key.empty()) {
            LogSection(QStringLiteral("解密密文失败：") + fromLocal(server.GetLastMsg()));
            return;
        }
        AddLog(kSeparator);
        AddLog(QStringLiteral("解密密文成功！"));
        // The output path comes before the encrypted path in this call, the reverse of
        // DecryptQualFile below.
        server.DecryptFile(local(OutFilePath()), local(EncFilePath()), key);
        const bool ok = IsSuccess(fromLocal(server.GetLastMsg()));
        AddLog(kSeparator);
        if (ok) {
            LogDecryptedAndReload(BeforeReload::KeepLog);
        } else {
            AddLog(QStringLiteral("解密文件失败：") + fromLocal(server.GetLastMsg()));
        }
    });
}

void TMainForm::Button4Click() {
    if (FCipherText.isEmpty()) {
        LogSection(QStringLiteral("请先加密操作！"));
        return;
    }
    reportErrorsOf(ui_.dialogs(), [&] {
        TLockvaneFileCrypt server;
        if (server.GetCertType() == -1) {
            // This handler logs its own message rather than kNoLockvaneLock when the certificate
            // type is -1.
            LogSection(QStringLiteral("未检测到CA锁！"));
            return;
        }
        if (QFileInfo::exists(OutFilePath())) QFile::remove(OutFilePath());
        server.DecryptQualFile(local(EncFilePath()), local(OutFilePath()), local(FCipherText),
                               local(QualKey()));
        AddLog(kSeparator);
        if (IsSuccess(fromLocal(server.GetLastMsg()))) {
            LogDecryptedAndReload(BeforeReload::KeepLog);
        } else {
            AddLog(QStringLiteral("解密文件失败：") + fromLocal(server.GetLastMsg()));
        }
    });
}

void TMainForm::btnDecryptClick() {
    if (FCipherText.isEmpty()) {
        LogSection(QStringLiteral("请先进行加密操作！"));
        return;
    }
    reportErrorsOf(ui_.dialogs(), [&] {
        ComPtr<IBidvaneFileCrypt> server = CreateBidvaneCrypt();
        const auto kinds = testBidvaneLock(*server.get());
        if (!kinds) {
            LogSection(kNoValidLock);
            return;
        }
        Bstr fileKey;
        // An empty PIN field selects the envelope call without a PIN. Otherwise the typed PIN is
        // passed along.
        if (lbledtPin->text().isEmpty()) {
            OleCheck(server->DecryptTenderEnvelope(kinds->lock, toBstr(FCipherText).get(),
                                                   fileKey.put()));
        } else {
            OleCheck(server->DecryptTenderEnvelopePin(kinds->lock, toBstr(FCipherText).get(),
                                                      toBstr(lbledtPin->text()).get(),
                                                      fileKey.put()));
        }
        // An empty file key means the envelope could not be opened, and the server's error text is
        // logged.
        if (fileKey.length() == 0) {
            LogSection(QStringLiteral("解密密文失败：") + errorOf(*server.get()));
            return;
        }
        AddLog(kSeparator);
        AddLog(QStringLiteral("解密密文成功！"));
        // The key is copied out as a std::string before the server object that produced it is
        // released.
        const std::string key = local(fromBstr(fileKey));

        // The file step runs on a new object, after the first one is gone.
        server.reset();
        // Blocks the GUI thread for 300 ms, then lets pending events run before the new object is
        // created.
        QThread::msleep(kPauseBeforeFileStepMs);
        QCoreApplication::processEvents();
        server = CreateBidvaneCrypt();
        LONG result = 0;
        // The lock and holder kinds come from the lock test on the first object and are reused for
        // the second.
        OleCheck(server->DecryptTenderFile(kinds->lock, kinds->holder, toBstr(EncFilePath()).get(),
                                           toBstr(fromLocal(key)).get(),
                                           toBstr(OutFilePath()).get(), &result));
        LogBidvaneDecryption(result == 1, *server.get());
    });
}

void TMainForm::Button6Click() {
    if (FCipherText.isEmpty()) {
        LogSection(QStringLiteral("请先进行加密操作！"));
        return;
    }
    reportErrorsOf(ui_.dialogs(), [&] {
        const ComPtr<IBidvaneFileCrypt> server = CreateBidvaneCrypt();
        LONG result = 0;
        // There is no lock test here. The qualification cipher text and QualKey() go straight to
        // the server.
        OleCheck(server->DecryptQualFile(toBstr(EncFilePath()).get(), toBstr(FCipherText).get(),
                                         toBstr(QualKey()).get(), toBstr(OutFilePath()).get(),
                                         &result));
        LogBidvaneDecryption(result == 1, *server.get());
    });
}

void TMainForm::btnEncStrClick() {
    reportErrorsOf(ui_.dialogs(), [&] {
        const ComPtr<IBidvaneFileCrypt> server = CreateBidvaneCrypt();
        if (!testBidvaneLock(*server.get())) {
            LogSection(kNoValidLock);
            return;
        }
        Bstr cipher;
        // The sample text is fixed. The HRESULT is saved so FCipherText takes the cipher before
        // OleCheck can raise.
        const HRESULT hr = server->EncryptString(toBstr(kSampleText).get(), cipher.put());
        FCipherText = fromBstr(cipher);
        OleCheck(hr);
        AddLog(kSeparator);
        AddLog(QStringLiteral("原始字符串：") + kSampleText);
        AddLog(QStringLiteral("加密字符串：") + FCipherText);
        // Success is judged by a non-empty cipher text, since EncryptString reports no result
        // flag.
        if (!FCipherText.isEmpty()) {
            AddLog(QStringLiteral("加密结果：成功！"));
        } else {
            AddLog(QStringLiteral("加密失败：") + errorOf(*server.get()));
        }
    });
}

void TMainForm::btnDecryptStrClick() {
    if (FCipherText.isEmpty()) {
        LogSection(QStringLiteral("请先进行加密操作！"));
        return;
    }
    reportErrorsOf(ui_.dialogs(), [&] {
        const ComPtr<IBidvaneFileCrypt> server = CreateBidvaneCrypt();
        const auto kinds = testBidvaneLock(*server.get());
        if (!kinds) {
            LogSection(kNoValidLock);
            return;
        }
        Bstr plain;
        // The lock type from the lock test selects how the string is decrypted. An empty result
        // means failure.
        OleCheck(server->DecryptString(kinds->lock, toBstr(FCipherText).get(), plain.put()));
        AddLog(kSeparator);
        if (plain.length() != 0) {
            AddLog(QStringLiteral("加密字符串：") + FCipherText);
            AddLog(QStringLiteral("解密字符串：") + fromBstr(plain));
            AddLog(QStringLiteral("解密密文成功！"));
        } else {
            AddLog(QStringLiteral("解密密文失败：") + errorOf(*server.get()));
        }
    });
}

void TMainForm::Button7Click() {
    // Not waited for: regsvr32 reports each outcome itself.
    launch_(QStringLiteral("regsvr32.exe"), {appDir_ + QStringLiteral("Bidvane.dll")});
    launch_(QStringLiteral("regsvr32.exe"), {appDir_ + QStringLiteral("Tokvane.dll")});
}

}  // namespace tools::bidvanetool
