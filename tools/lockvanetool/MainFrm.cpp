#include "tools/lockvanetool/MainFrm.h"

#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <string>

#include "tools/common/ApplicationErrors.h"
#include "tools/common/ShellLaunch.h"
#include "tools/cryptservers/Lockvane_TLB.h"

namespace tools {

namespace {

constexpr QSize kClientSize{608, 370};
using A = AnchoredLayout;

std::string local(const QString& text) {
    return text.toStdString();
}

QString fromServer(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

TMainForm::TMainForm(const QString& appDir, QWidget* parent)
    : QWidget(parent), layout_(kClientSize), appDir_(appDir), launch_(&runDetached) {
    buildControls();
    FormCreate(appDir);
}

void TMainForm::buildControls() {
    setWindowTitle(QStringLiteral("北京CA锁加密解密演示（兼容新旧两种颐信CA锁）"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(kClientSize);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }

    GroupBox1 = new QGroupBox(QStringLiteral("签名/加密"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    layout_.add(GroupBox1, {29, 19, 554, 284}, A::Left | A::Top | A::Right | A::Bottom);

    const auto label = [&](const char* name, const QString& caption, QRect place) {
        auto* widget = new QLabel(caption, GroupBox1);
        widget->setObjectName(QString::fromLatin1(name));
        widget->setAlignment(Qt::AlignRight | Qt::AlignTop);
        layout_.add(widget, place, A::Left | A::Top);
        return widget;
    };
    // Read-only and coloured like tooltips: set only through the file button.
    const auto readOnlyEdit = [&](const char* name, QRect place, int anchors) {
        auto* edit = new QLineEdit(GroupBox1);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(true);
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
        palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
        edit->setPalette(palette);
        layout_.add(edit, place, anchors);
        return edit;
    };
    const auto memo = [&](const char* name, QRect place, int anchors) {
        auto* edit = new QPlainTextEdit(GroupBox1);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        layout_.add(edit, place, anchors);
        return edit;
    };
    const auto button = [&](QWidget* parent, const char* name, const QString& caption, QRect place,
                            int anchors) {
        auto* widget = new QPushButton(caption, parent);
        widget->setObjectName(QString::fromLatin1(name));
        layout_.add(widget, place, anchors);
        return widget;
    };

    Label2 = label("Label2", QStringLiteral("文件名称："), {20, 41, 104, 17});
    edtFile = readOnlyEdit("edtFile", {128, 38, 347, 21}, A::Left | A::Top | A::Right);
    btnSelectFile = button(GroupBox1, "btnSelectFile", QStringLiteral("选择"), {481, 36, 42, 25},
                           A::Top | A::Right);
    Label5 = label("Label5", QStringLiteral("CA锁类型："), {20, 76, 104, 17});
    edtCAType = readOnlyEdit("edtCAType", {129, 73, 134, 21}, A::Left | A::Top);
    Label1 = label("Label1", QStringLiteral("证书名称："), {266, 77, 62, 17});
    edtCertName = readOnlyEdit("edtCertName", {330, 74, 192, 21}, A::Left | A::Top | A::Right);
    Label3 = label("Label3", QStringLiteral("签名(加密)证书："), {8, 112, 116, 17});
    mmPubKey = memo("mmPubKey", {128, 109, 396, 72}, A::Left | A::Top | A::Right);
    Label4 = label("Label4", QStringLiteral("签名(加密)信息："), {8, 198, 116, 17});
    mmData = memo("mmData", {128, 195, 396, 75}, A::Left | A::Top | A::Right | A::Bottom);

    btnRegOcx = button(this, "btnRegOcx", QStringLiteral("注册插件"), {17, 320, 76, 36},
                       A::Left | A::Bottom);
    btnSign =
        button(this, "btnSign", QStringLiteral("签名"), {141, 320, 103, 36}, A::Right | A::Bottom);
    btnCheckSign = button(this, "btnCheckSign", QStringLiteral("校验签名"), {247, 320, 103, 36},
                          A::Right | A::Bottom);
    btnEncrypt = button(this, "btnEncrypt", QStringLiteral("加密"), {372, 320, 103, 36},
                        A::Right | A::Bottom);
    btnDecrypt = button(this, "btnDecrypt", QStringLiteral("解密"), {481, 320, 103, 36},
                        A::Right | A::Bottom);

    pmMain = new QMenu(this);
    pmMain->setObjectName(QStringLiteral("pmMain"));
    Lockvanedll1 = pmMain->addAction(QStringLiteral("注册：Lockvane.dll"));
    Lockvanedll1->setObjectName(QStringLiteral("Lockvanedll1"));
    N1 = pmMain->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Capicomdll1 = pmMain->addAction(QStringLiteral("注册：capicom.dll"));
    Capicomdll1->setObjectName(QStringLiteral("Capicomdll1"));

    connect(btnSelectFile, &QPushButton::clicked, this, &TMainForm::btnSelectFileClick);
    connect(btnSign, &QPushButton::clicked, this, &TMainForm::btnSignClick);
    connect(btnCheckSign, &QPushButton::clicked, this, &TMainForm::btnCheckSignClick);
    connect(btnEncrypt, &QPushButton::clicked, this, &TMainForm::btnEncryptClick);
    connect(btnDecrypt, &QPushButton::clicked, this, &TMainForm::btnDecryptClick);
    connect(btnRegOcx, &QPushButton::clicked, this, &TMainForm::btnRegOcxClick);
    connect(Lockvanedll1, &QAction::triggered, this, &TMainForm::Lockvanedll1Click);
    connect(Capicomdll1, &QAction::triggered, this, &TMainForm::Capicomdll1Click);
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layout_.apply(size());
}

void TMainForm::FormCreate(const QString& appDir) {
    edtFile->clear();
    const QString certificateFile = appDir + QStringLiteral("证书.txt");
    if (QFileInfo::exists(certificateFile)) edtFile->setText(certificateFile);
    ClearResults();
}

bool TMainForm::CheckInput(bool needResult) {
    QString message;
    if (edtFile->text().isEmpty()) {
        message = QStringLiteral("请选择要签名或加密的文件！");
    } else if (needResult && mmPubKey->toPlainText().trimmed().isEmpty()) {
        message = QStringLiteral("首先执行签名或者加密功能！");
    }
    if (message.isEmpty()) return true;
    ui_.InfoDlg(message);
    return false;
}

void TMainForm::ClearResults() {
    mmPubKey->clear();
    mmData->clear();
    edtCAType->clear();
    edtCertName->clear();
}

bool TMainForm::IsSuccess(const QString& message) {
    if (message.isEmpty() || message.contains(QStringLiteral("成功"))) return true;
    ui_.InfoDlg(message);
    return false;
}

QString TMainForm::CertTypeName(int kind) {
    switch (kind) {
        case 1:
            return QStringLiteral("旧颐信SM2证书【%1】").arg(kind);
        case 2:
            return QStringLiteral("颐信RSA证书【%1】").arg(kind);
        case 3:
            return QStringLiteral("新颐信SM2证书【%1】").arg(kind);
        case 4:
            return QStringLiteral("北京CA SM2证书【%1】").arg(kind);
        default:
            return QStringLiteral("未知类型证书");
    }
}

QString TMainForm::ChooseFile() {
    // Qt's own dialog, the same on every desktop; released however it ends.
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("所有文件(*)"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

void TMainForm::btnSelectFileClick() {
    const QString file = ChooseFile();
    if (!file.isEmpty() && QFileInfo::exists(file)) edtFile->setText(file);
}

void TMainForm::btnSignClick() {
    if (!CheckInput(false)) return;
    ClearResults();
    reportErrorsOf(ui_.dialogs(), [&] {
        TLockvaneFileCrypt server;
        const int kind = server.GetCertType();
        if (kind == -1) {
            ui_.InfoDlg(QStringLiteral("未找到有效的证书！"));
            return;
        }
        const QString cert = fromServer(server.GetSignCert());
        const QString signature = fromServer(server.SignFile(local(fileText())));
        if (!IsSuccess(fromServer(server.GetLastMsg()))) return;
        edtCAType->setText(CertTypeName(kind));
        mmPubKey->setPlainText(cert);
        mmData->setPlainText(signature);
        edtCertName->setText(fromServer(server.GetCertName()));
        ui_.InfoDlg(QStringLiteral("签名成功！"));
    });
}

void TMainForm::btnCheckSignClick() {
    if (!CheckInput(true)) return;
    reportErrorsOf(ui_.dialogs(), [&] {
        TLockvaneFileCrypt server;
        if (server.GetCertType() == -1) {
            ui_.InfoDlg(QStringLiteral("未找到有效的证书！"));
            return;
        }
        server.VerifySign(local(fileText()), local(mmPubKey->toPlainText()),
                          local(mmData->toPlainText()));
        if (!IsSuccess(fromServer(server.GetLastMsg()))) return;
        edtCertName->setText(fromServer(server.GetCertName()));
        ui_.InfoDlg(QStringLiteral("校验签名成功！"));
    });
}

void TMainForm::btnEncryptClick() {
    if (!CheckInput(false)) return;
    ClearResults();
    reportErrorsOf(ui_.dialogs(), [&] {
        TLockvaneFileCrypt server;
        const int kind = server.GetCertType();
        if (kind == -1) {
            ui_.InfoDlg(QStringLiteral("未找到有效的证书！"));
            return;
        }
        const QString target = fileText() + QStringLiteral(".enc");
        if (QFileInfo::exists(target)) QFile::remove(target);
        const QString cert = fromServer(server.GetEncCert());
        const QString envelope = fromServer(server.EncryptFile(local(fileText()), local(target)));
        if (!IsSuccess(fromServer(server.GetLastMsg()))) return;
        edtCAType->setText(CertTypeName(kind));
        mmPubKey->setPlainText(cert);
        mmData->setPlainText(envelope);
        edtCertName->setText(fromServer(server.GetCertName()));
        ui_.InfoDlg(QStringLiteral("加密成功！"));
    });
}

void TMainForm::btnDecryptClick() {
    if (!CheckInput(true)) return;
    reportErrorsOf(ui_.dialogs(), [&] {
        TLockvaneFileCrypt server;
        if (server.GetCertType() == -1) {
            ui_.InfoDlg(QStringLiteral("未找到有效的证书！"));
            return;
        }
        const QString output = fileText() + QStringLiteral(".txt");
        if (QFileInfo::exists(output)) QFile::remove(output);
        const QString source = fileText() + QStringLiteral(".enc");
        const std::string key = server.DecryptEnvelope(local(mmData->toPlainText()));
        if (!IsSuccess(fromServer(server.GetLastMsg()))) return;
        server.DecryptFile(local(output), local(source), key);
        if (!IsSuccess(fromServer(server.GetLastMsg()))) return;
        edtCertName->setText(fromServer(server.GetCertName()));
        ui_.InfoDlg(QStringLiteral("解密成功！"));
    });
}

void TMainForm::btnRegOcxClick() {
    pmMain->popup(QCursor::pos());
}

void TMainForm::Lockvanedll1Click() {
    // regsvr32 reports the outcome in its own message box.
    launch_(QStringLiteral("regsvr32.exe"), {appDir_ + QStringLiteral("Lockvane.dll")});
}

void TMainForm::Capicomdll1Click() {
    launch_(QStringLiteral("regsvr32.exe"), {QStringLiteral("capicom.dll")});
}

}  // namespace tools
