/*
 * Tests drive the Lockvane tool's main form through its buttons and menu, checking the message
 * boxes it shows, the fields it fills and the files it writes. Each fixture builds, in member
 * order, a private registry with COM, a folder of virtual keys with the lock PIN, and a program
 * folder. SetUp then loads the Lockvane server library and calls its DllRegisterServer into that
 * registry. Message boxes are answered by a ModalDialogDriver inside shownBy, which returns their
 * texts. To reach other branches, tests point the class id at the fake library, steered by
 * STAMPWELL_FAKE_LOCKVANE_* variables, or at a name that does not load.
 */
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

#include "platform/com/Com.h"
#include "tests/lockvane/support/CryptServerRegistry.h"
#include "tests/lockvane/support/VirtualLock.h"
#include "tests/tools/support/ModalDialogDriver.h"
#include "tools/cryptservers/Lockvane_TLB.h"
#include "tools/lockvanetool/MainFrm.h"

namespace tools {
namespace {

using namespace stampwell::testing;
using ::testing::ElementsAre;
using testing::ModalDialogDriver;

// The form over the stand-in server registered as regsvr32 does it, with a
// program folder and a lock of the test's own.
class LockvaneTool : public ::testing::Test {
protected:
    // Clears the fake server's steering variables so none set earlier in the process reaches this
    // test.
    void SetUp() override {
        unsetenv("STAMPWELL_FAKE_LOCKVANE");
        unsetenv("STAMPWELL_FAKE_LOCKVANE_MESSAGE");
        unsetenv("STAMPWELL_FAKE_LOCKVANE_CERT_TYPE");
        // The handle is never closed, so the library stays loaded. Its DllRegisterServer writes to
        // the registry folder that registry_ put in STAMPWELL_REGISTRY_DIR, which already exists
        // because members are built before SetUp runs.
        void* library = dlopen(kLockvaneServerFile.c_str(), RTLD_NOW);
        ASSERT_NE(library, nullptr);
        ASSERT_EQ(reinterpret_cast<platform::com::DllRegisterServerFunction>(
                      dlsym(library, "DllRegisterServer"))(),
                  platform::com::S_OK);
    }

    // The form is built with the program folder and shown at once. Tests that read the file field
    // rely on what the form finds in that folder when it is constructed.
    std::unique_ptr<TMainForm> makeForm() {
        auto form = std::make_unique<TMainForm>(appDir());
        form->show();
        return form;
    }
    // The trailing slash matters: the registration menu test expects the program folder and
    // "Lockvane.dll" joined directly.
    QString appDir() const { return QString::fromStdString(programDir_.path().string() + "/"); }
    // Writes, or rewrites, a file in the program folder and returns its full path as the file
    // field holds it. The tamper test calls it a second time to change a signed file.
    QString file(const std::string& name, const std::string& content) const {
        writeText(programDir_.path() / name, content);
        return QString::fromStdString((programDir_.path() / name).string());
    }
    // The texts of the boxes the call showed, each answered with OK.
    std::vector<QString> shownBy(const std::function<void()>& action, int boxes = 1) {
        // One OK answer is queued per expected box before the action runs, since each box is modal
        // and action() returns only after it closes.
        ModalDialogDriver driver;
        for (int i = 0; i < boxes; ++i)
            driver.click(QMessageBox::Ok);
        action();
        // A non-zero count means fewer boxes appeared than were expected.
        EXPECT_EQ(driver.unanswered(), 0u);
        std::vector<QString> texts;
        for (const auto& seen : driver.seen())
            texts.push_back(seen.text);
        return texts;
    }

    // Declared first, so its environment and COM are in place before the lock and the form, and it
    // is torn down last.
    CryptServerRegistry registry_;
    VirtualLock lock_;
    TempFolder programDir_{"lockvanetool"};
};

TEST_F(LockvaneTool, SignThenVerifyAndATamperedFileShowsTheServersText) {
    // Kind 4 is the kind the form names as Beijing CA SM2 below.
    lock_.create(4);
    const QString path = file("证书.txt", "投标单位承诺书");
    auto form = makeForm();
    // The form preselects 证书.txt when that file exists in its program folder.
    EXPECT_EQ(form->edtFile->text(), path);

    EXPECT_THAT(shownBy([&] { form->btnSign->click(); }), ElementsAre("签名成功！"));
    EXPECT_EQ(form->edtCAType->text(), "北京CA SM2证书【4】");
    EXPECT_EQ(form->edtCertName->text(), "测试单位");
    EXPECT_FALSE(form->mmPubKey->toPlainText().isEmpty());
    EXPECT_FALSE(form->mmData->toPlainText().isEmpty());
    // Under Xvfb, what a person sees after signing.
    if (const QString folder = qEnvironmentVariable("STAMPWELL_SCREENSHOT_DIR");
        !folder.isEmpty()) {
        form->grab().save(folder + QStringLiteral("/lockvanetool.png"));
    }

    // Verifying uses the certificate and the signature now in the two memos.
    EXPECT_THAT(shownBy([&] { form->btnCheckSign->click(); }), ElementsAre("校验签名成功！"));

    // Rewrites the signed file so the signature kept in the memo no longer matches it.
    file("证书.txt", "投标单位承诺书（改）");
    const QString signature = form->mmData->toPlainText();
    EXPECT_THAT(shownBy([&] { form->btnCheckSign->click(); }),
                ElementsAre("签名验证失败：文件或签名已被改动"));
    EXPECT_EQ(form->mmData->toPlainText(), signature) << "verifying clears nothing";
}

TEST_F(LockvaneTool, EncryptThenDecryptGivesBackTheFileReplacingOldOutputs) {
    // Kind 2 is the kind named as the RSA certificate after encrypting.
    lock_.create(2);
    const std::string content(3000, 'z');
    const QString path = file("标书.doc", content);
    // Old files sit at the names encrypting and decrypting write, path + ".enc" and path + ".txt",
    // so the test can show both are replaced.
    file("标书.doc.enc", "old encrypted file");
    file("标书.doc.txt", "old decrypted file");
    auto form = makeForm();
    form->edtFile->setText(path);

    EXPECT_THAT(shownBy([&] { form->btnEncrypt->click(); }), ElementsAre("加密成功！"));
    EXPECT_EQ(form->edtCAType->text(), "颐信RSA证书【2】");
    EXPECT_NE(readText((path + ".enc").toStdString()), "old encrypted file");

    EXPECT_THAT(shownBy([&] { form->btnDecrypt->click(); }), ElementsAre("解密成功！"));
    // The decrypted output must equal all 3000 bytes of the original.
    EXPECT_EQ(readText((path + ".txt").toStdString()), content);
    EXPECT_EQ(form->edtCertName->text(), "测试单位");
}

TEST_F(LockvaneTool, DecryptionDeletesTheOldOutputEvenWhenTheEnvelopeDoesNotOpen) {
    lock_.create(4);
    const QString path = file("a.txt", "data");
    file("a.txt.txt", "old");
    auto form = makeForm();
    form->edtFile->setText(path);
    // The memo text is not an envelope for this lock's certificate, so opening it fails.
    form->mmPubKey->setPlainText("pasted certificate");
    form->mmData->setPlainText("bm90IGFuIGVudmVsb3Bl");
    EXPECT_THAT(shownBy([&] { form->btnDecrypt->click(); }),
                ElementsAre("解开数字信封失败：信封不是为本证书制作的"));
    // The old a.txt.txt is gone even though decrypting failed, so the output is removed before the
    // envelope is opened.
    EXPECT_FALSE(QFileInfo::exists(path + ".txt"));
}

TEST_F(LockvaneTool, WithoutALockEveryActionAnswersNoValidCertificate) {
    // No lock_.create here, so the virtual key folder holds no lock.
    const QString path = file("a.txt", "data");
    auto form = makeForm();
    form->edtFile->setText(path);
    form->mmPubKey->setPlainText("cert");
    form->mmData->setPlainText("data");
    // Verifying and decrypting first: signing and encrypting clear the memos.
    for (QPushButton* button :
         {form->btnCheckSign, form->btnDecrypt, form->btnSign, form->btnEncrypt}) {
        EXPECT_THAT(shownBy([&] { button->click(); }), ElementsAre("未找到有效的证书！"))
            << button->objectName().toStdString();
    }
    EXPECT_TRUE(form->mmPubKey->toPlainText().isEmpty()) << "signing cleared it first";
}

// description becomes the test name and button is a widget objectName. message is the single box
// text expected.
struct InputCase {
    const char* description;
    bool fileChosen;
    const char* certificateMemo;
    const char* button;
    const char* message;
};

class LockvaneToolInput : public LockvaneTool, public ::testing::WithParamInterface<InputCase> {};

TEST_P(LockvaneToolInput, MissingInputIsAnsweredBeforeTheServerIsAsked) {
    const InputCase& c = GetParam();
    // The server name does not load, so any case that reached the server would show a different
    // text.
    registry_.registerServer(CLSID_LockvaneFileCrypt, "NoSuchServer.dll");  // never reached
    auto form = makeForm();
    EXPECT_TRUE(form->edtFile->text().isEmpty()) << "no 证书.txt in the program's folder";
    if (c.fileChosen) form->edtFile->setText(file("a.txt", "data"));
    // The last case's memo holds only spaces, tabs and line breaks, and it must count as empty.
    form->mmPubKey->setPlainText(QString::fromUtf8(c.certificateMemo));
    form->mmData->setPlainText(QStringLiteral("filled"));
    auto* button = form->findChild<QPushButton*>(QString::fromLatin1(c.button));
    ASSERT_NE(button, nullptr);
    EXPECT_THAT(shownBy([&] { button->click(); }), ElementsAre(QString::fromUtf8(c.message)));
}

// The four no-file cases have a certificate present, which shows that the file is asked for first.
// The last two show that an empty or whitespace-only certificate memo is refused before the server
// is called.
INSTANTIATE_TEST_SUITE_P(
    Cases, LockvaneToolInput,
    ::testing::Values(
        InputCase{"no file sign", false, "cert", "btnSign", "请选择要签名或加密的文件！"},
        InputCase{"no file verify", false, "cert", "btnCheckSign", "请选择要签名或加密的文件！"},
        InputCase{"no file encrypt", false, "cert", "btnEncrypt", "请选择要签名或加密的文件！"},
        InputCase{"no file decrypt", false, "cert", "btnDecrypt", "请选择要签名或加密的文件！"},
        InputCase{"empty certificate verify", true, "", "btnCheckSign",
                  "首先执行签名或者加密功能！"},
        InputCase{"blank certificate decrypt", true, " \r\n\t\n ", "btnDecrypt",
                  "首先执行签名或者加密功能！"}),
    [](const auto& info) {
        // Test names cannot contain spaces, so "no file sign" becomes "no_file_sign".
        std::string name;
        for (const char* p = info.param.description; *p != '\0'; ++p)
            name += *p == ' ' ? '_' : *p;
        return name;
    });

TEST(LockvaneToolCertTypeName, NamesTheKindsAndNothingElse) {
    const std::vector<std::pair<int, QString>> table{
        {1, "旧颐信SM2证书【1】"},  {2, "颐信RSA证书【2】"}, {3, "新颐信SM2证书【3】"},
        {4, "北京CA SM2证书【4】"}, {7, "未知类型证书"},     {0, "未知类型证书"},
        {-2, "未知类型证书"}};
    // Kinds 1 to 4 have names; 7, 0 and -2 all give the unknown-type text.
    for (const auto& [kind, text] : table)
        EXPECT_EQ(TMainForm::CertTypeName(kind), text) << kind;
}

// The fake server echoes; STAMPWELL_FAKE_LOCKVANE_* steer it.
class LockvaneToolOverFake : public LockvaneTool {
protected:
    void SetUp() override {
        LockvaneTool::SetUp();
        // Runs after the base SetUp, so this registration replaces the one the Lockvane library
        // wrote for the same class id.
        registry_.registerServer(CLSID_LockvaneFileCrypt, kFakeCryptServersFile);
    }
    // Variables set inside a test outlive the fixture, so they are cleared here.
    void TearDown() override {
        unsetenv("STAMPWELL_FAKE_LOCKVANE");
        unsetenv("STAMPWELL_FAKE_LOCKVANE_MESSAGE");
        unsetenv("STAMPWELL_FAKE_LOCKVANE_CERT_TYPE");
    }
};

TEST_F(LockvaneToolOverFake, AServerWithOnlyTheFirstTenOperationsServesEveryAction) {
    setenv("STAMPWELL_FAKE_LOCKVANE", "first-ten", 1);
    setenv("STAMPWELL_FAKE_LOCKVANE_CERT_TYPE", "-2", 1);  // only -1 stops an action
    setenv("STAMPWELL_FAKE_LOCKVANE_MESSAGE", "", 1);      // empty: success
    const QString path = file("a.txt", "data");
    auto form = makeForm();
    form->edtFile->setText(path);
    EXPECT_THAT(shownBy([&] { form->btnSign->click(); }), ElementsAre("签名成功！"));
    EXPECT_EQ(form->edtCAType->text(), "未知类型证书");
    // The fake answers each call with the operation's name and argument, which shows which call
    // filled which field.
    EXPECT_EQ(form->mmPubKey->toPlainText(), "GetSignCert:sign-cert");
    EXPECT_EQ(form->mmData->toPlainText(), "SignFile:" + path);
    EXPECT_EQ(form->edtCertName->text(), "fake-cert-name");
    EXPECT_THAT(shownBy([&] { form->btnCheckSign->click(); }), ElementsAre("校验签名成功！"));
    EXPECT_THAT(shownBy([&] { form->btnEncrypt->click(); }), ElementsAre("加密成功！"));
    // The encrypted output is named after the input with ".enc" appended.
    EXPECT_EQ(form->mmData->toPlainText(), "EncryptFile:" + path + ">" + path + ".enc");
    EXPECT_THAT(shownBy([&] { form->btnDecrypt->click(); }), ElementsAre("解密成功！"));
}

TEST_F(LockvaneToolOverFake, MessagesWithSuccessAnywhereCountAsSuccessOthersAreShownUnchanged) {
    const QString path = file("a.txt", "data");
    auto form = makeForm();
    form->edtFile->setText(path);
    // Set after the form exists and changed between clicks, so the fake reads it at each call.
    setenv("STAMPWELL_FAKE_LOCKVANE_MESSAGE", "文件已加密成功了", 1);
    EXPECT_THAT(shownBy([&] { form->btnEncrypt->click(); }), ElementsAre("加密成功！"));

    setenv("STAMPWELL_FAKE_LOCKVANE_MESSAGE", "操作失败 (code 7)", 1);
    EXPECT_THAT(shownBy([&] { form->btnSign->click(); }), ElementsAre("操作失败 (code 7)"));
    // A failed sign clears the memos and the type field before calling and fills nothing
    // afterwards.
    EXPECT_TRUE(form->mmData->toPlainText().isEmpty()) << "cleared and not filled";
    EXPECT_TRUE(form->edtCAType->text().isEmpty());
}

TEST_F(LockvaneTool, ServerErrorsGoToTheApplicationsErrorDisplay) {
    registry_.registerServer(CLSID_LockvaneFileCrypt, "NoSuchServer.dll");
    const QString path = file("a.txt", "data");
    auto form = makeForm();
    form->edtFile->setText(path);
    // The live count of LockvaneServerData is taken before the failing call, so an equal count
    // afterwards shows the wrapper was not left alive on the error path.
    const int wrappers = LockvaneServerData().InstanceCount;
    const auto shown = shownBy([&] { form->btnSign->click(); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].endsWith(", ClassID: {52ABDB41-87E2-42F1-B67F-3122B9A3D0CB}"))
        << shown[0].toStdString();
    EXPECT_EQ(LockvaneServerData().InstanceCount, wrappers) << "the wrapper was released";
}

TEST_F(LockvaneTool, TheFileDialogSetsTheFileAndCancellingKeepsIt) {
    const QString chosen = file("chosen.bin", "x");
    auto form = makeForm();
    form->edtFile->setText(QStringLiteral("/previous/file"));
    // The first file dialog that shows is answered again on every tick while
    // it stays open: accepting a file the dialog has not listed yet only
    // opens its folder.
    const auto answerDialog = [](std::function<void(QFileDialog&)> answer) {
        // Parented to qApp, the timer keeps polling while the form's dialog blocks inside click().
        // It deletes itself once the adopted dialog closes.
        auto* timer = new QTimer(qApp);
        // The QPointer turns null if the dialog is destroyed, so a late tick never touches a freed
        // dialog.
        auto seen = std::make_shared<QPointer<QFileDialog>>();
        // Only the first file dialog seen is adopted. A later modal widget, such as a message box,
        // is never answered by this timer.
        auto adopted = std::make_shared<bool>(false);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, seen, adopted] {
            if (!*adopted) {
                *seen = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                *adopted = !seen->isNull();
            }
            if (!*adopted) return;
            if (seen->isNull() || !(*seen)->isVisible()) {
                timer->deleteLater();
                return;
            }
            answer(**seen);
        });
        timer->start(10);
    };
    // A rejected dialog must leave "/previous/file" in place.
    answerDialog([](QFileDialog& dialog) { dialog.reject(); });
    form->btnSelectFile->click();
    EXPECT_EQ(form->edtFile->text(), "/previous/file");

    answerDialog([&](QFileDialog& dialog) {
        EXPECT_THAT(dialog.nameFilters(), ElementsAre("所有文件(*)"));
        // Typed, as a user would: selectFile() finds nothing until the
        // dialog's model has listed the folder, which it does in its own time.
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // Rejecting here lets click() return, so the test reports a failure instead of hanging.
        if (name == nullptr) {
            ADD_FAILURE() << "the file dialog has no file name field";
            dialog.reject();
            return;
        }
        dialog.setDirectory(QFileInfo(chosen).absolutePath());
        name->setText(QFileInfo(chosen).fileName());
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    form->btnSelectFile->click();
    EXPECT_EQ(form->edtFile->text(), chosen);
}

TEST_F(LockvaneTool, RegistrationMenuStartsRegsvr32Detached) {
    auto form = makeForm();
    std::vector<QStringList> started;
    // The launcher replaces starting a process, so nothing is run. Returning true reports a
    // successful start.
    form->setLauncher([&](const QString& program, const QStringList& arguments) {
        started.push_back(QStringList{program} + arguments);
        return true;
    });
    // The three actions are two registration entries with the separator N1 between them.
    ASSERT_EQ(form->pmMain->actions().size(), 3);
    EXPECT_EQ(form->Lockvanedll1->text(), "注册：Lockvane.dll");
    EXPECT_TRUE(form->N1->isSeparator());
    EXPECT_EQ(form->Capicomdll1->text(), "注册：capicom.dll");
    form->Lockvanedll1->trigger();
    form->Capicomdll1->trigger();
    // Lockvane.dll gets the program folder in front of it; capicom.dll is passed by name only.
    EXPECT_THAT(started, ElementsAre(QStringList{"regsvr32.exe", appDir() + "Lockvane.dll"},
                                     QStringList{"regsvr32.exe", "capicom.dll"}));
}

struct PlaceCase {
    const char* name;
    QRect designed;
    QRect grown;  // after the window grew by 100 x 50
};

TEST_F(LockvaneTool, ControlsKeepTheirCaptionsPlacesAndAnchors) {
    auto form = makeForm();
    EXPECT_EQ(form->windowTitle(), "北京CA锁加密解密演示（兼容新旧两种颐信CA锁）");
    EXPECT_EQ(form->size(), QSize(608, 370));
    // The growth shows each anchor. Right-anchored controls move 100 right (btnSelectFile x 481 to
    // 581). Stretched ones widen by 100 (edtFile 347 to 447). Bottom-anchored buttons move 50 down
    // (y 320 to 370). mmData and GroupBox1 also grow 50 taller. edtCAType stays where it was.
    const std::vector<PlaceCase> places{
        {"GroupBox1", {29, 19, 554, 284}, {29, 19, 654, 334}},
        {"edtFile", {128, 38, 347, 21}, {128, 38, 447, 21}},
        {"btnSelectFile", {481, 36, 42, 25}, {581, 36, 42, 25}},
        {"edtCAType", {129, 73, 134, 21}, {129, 73, 134, 21}},
        {"edtCertName", {330, 74, 192, 21}, {330, 74, 292, 21}},
        {"mmPubKey", {128, 109, 396, 72}, {128, 109, 496, 72}},
        {"mmData", {128, 195, 396, 75}, {128, 195, 496, 125}},
        {"btnRegOcx", {17, 320, 76, 36}, {17, 370, 76, 36}},
        {"btnSign", {141, 320, 103, 36}, {241, 370, 103, 36}},
        {"btnCheckSign", {247, 320, 103, 36}, {347, 370, 103, 36}},
        {"btnEncrypt", {372, 320, 103, 36}, {472, 370, 103, 36}},
        {"btnDecrypt", {481, 320, 103, 36}, {581, 370, 103, 36}},
    };
    for (const PlaceCase& c : places) {
        const auto* widget = form->findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(widget, nullptr) << c.name;
        EXPECT_EQ(widget->geometry(), c.designed) << c.name;
    }
    // 608 + 100 by 370 + 50, the growth the grown rectangles assume.
    form->resize(708, 420);
    for (const PlaceCase& c : places) {
        EXPECT_EQ(form->findChild<QWidget*>(QString::fromLatin1(c.name))->geometry(), c.grown)
            << c.name;
    }
    const std::vector<std::pair<QWidget*, QString>> captions{
        {form->Label2, "文件名称："},       {form->btnSelectFile, "选择"},
        {form->Label5, "CA锁类型："},       {form->Label1, "证书名称："},
        {form->Label3, "签名(加密)证书："}, {form->Label4, "签名(加密)信息："},
        {form->btnRegOcx, "注册插件"},      {form->btnSign, "签名"},
        {form->btnCheckSign, "校验签名"},   {form->btnEncrypt, "加密"},
        {form->btnDecrypt, "解密"}};
    for (const auto& [widget, caption] : captions) {
        // Each entry is either a label or a push button; the caption is read from whichever cast
        // succeeds.
        const auto* label = qobject_cast<QLabel*>(widget);
        const auto* button = qobject_cast<QPushButton*>(widget);
        EXPECT_EQ(label != nullptr ? label->text() : button->text(), caption);
    }
    EXPECT_EQ(form->GroupBox1->title(), "签名/加密");
    EXPECT_TRUE(form->edtFile->isReadOnly() && form->edtCAType->isReadOnly() &&
                form->edtCertName->isReadOnly());
    EXPECT_FALSE(form->mmPubKey->isReadOnly() || form->mmData->isReadOnly());
}

}  // namespace
}  // namespace tools
