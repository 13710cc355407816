/*
 * Drives the Qt main form TMainForm by clicking its buttons and checking the lines of its log memo
 * mmInfo and the message boxes it shows. SetUp redirects QSettings into a temporary folder,
 * registers the Lockvane library through its DllRegisterServer, and writes 证书.txt into a temporary
 * program folder. makeForm can also place Bidvane.dll beside the program, and it builds the form
 * over the fixture's shared ComLoaderUnit. Lock state comes from VirtualLock and VirtualKeyStore
 * settings. The tests cover the order of steps the form requires, the four encrypt/decrypt round
 * trips, PIN handling, error display, the order in which servers are looked up, registration
 * commands and layout.
 */
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <functional>

#include "emulators/common/VirtualKeyStore.h"
#include "platform/com/Com.h"
#include "tests/bidvane/support/BidvaneLibraries.h"
#include "tests/lockvane/support/CryptServerRegistry.h"
#include "tests/lockvane/support/VirtualLock.h"
#include "tests/tools/support/ModalDialogDriver.h"
#include "tools/bidvanetool/MainFrm.h"
#include "tools/comloader/ComLoaderUnit.h"
#include "tools/cryptservers/Bidvane_TLB.h"
#include "tools/cryptservers/Lockvane_TLB.h"

// Log lines as a person reads them in failure messages.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace tools {
namespace {

using namespace stampwell::testing;
using bidvanetool::TMainForm;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::ModalDialogDriver;
using ::testing::Not;

// The separator the form writes as the first line of each action's log.
const QString S = QStringLiteral("***********************************");
const std::string kTenderText = "北京市某某工程投标文件\n第一章 投标函\n";

void setLockSetting(std::string_view name, std::string_view value) {
    emulators::VirtualKeyStore("lock", 0).writeSetting(name, value);
}

// The form in a program folder of the test's own holding 证书.txt and
// Bidvane.dll, the Lockvane stand-in registered as regsvr32 does it, and a
// lock of the test's own.
class BidvaneTool : public ::testing::Test {
protected:
    void SetUp() override {
        // Redirects user-scope INI settings so that the QualKey written by a test lands in the
        // temporary folder.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString(settings_.path().string()));
        // The handle is never closed, so the registered library stays mapped for the whole test.
        void* library = dlopen(kLockvaneServerFile.c_str(), RTLD_NOW);
        ASSERT_NE(library, nullptr);
        ASSERT_EQ(reinterpret_cast<platform::com::DllRegisterServerFunction>(
                      dlsym(library, "DllRegisterServer"))(),
                  platform::com::S_OK);
        writeText(programDir_.path() / "证书.txt", kTenderText);
    }

    std::unique_ptr<TMainForm> makeForm(bool bidvaneBesideProgram = true) {
        if (bidvaneBesideProgram) placeLibrary(kBidvaneServerFile, programDir_.path());
        // appDir ends in a slash because the form appends file names to it directly, as in
        // appDir() + "证书.txt".
        auto form = std::make_unique<TMainForm>(loaders_, appDir());
        form->show();
        return form;
    }
    QString appDir() const { return QString::fromStdString(programDir_.path().string() + "/"); }
    static QStringList lines(const TMainForm& form) {
        return form.mmInfo->toPlainText().split(QLatin1Char('\n'));
    }
    // The texts of the boxes the call showed, each answered with OK.
    std::vector<QString> shownBy(const std::function<void()>& action, int boxes = 1) {
        // Answers are queued before the action because each modal box blocks inside action();
        // unanswered() counts queued answers no box consumed.
        ModalDialogDriver driver;
        for (int i = 0; i < boxes; ++i)
            driver.click(QMessageBox::Ok);
        action();
        EXPECT_EQ(driver.unanswered(), 0u);
        std::vector<QString> texts;
        for (const auto& seen : driver.seen())
            texts.push_back(seen.text);
        return texts;
    }

    CryptServerRegistry registry_;
    VirtualLock lock_;
    TempFolder programDir_{"bidvanetool"};
    TempFolder settings_{"bidvanetool-settings"};
    ComLoaderUnit loaders_;
};

TEST_F(BidvaneTool, DecryptingOrVerifyingFirstAsksForTheFirstStepAndTouchesNoServer) {
    // Lockvane is registered to a module that does not exist and Bidvane is not placed, so a null
    // ComLoaderList at the end proves no button looked for a server.
    registry_.registerServer(CLSID_LockvaneFileCrypt, "NoSuchServer.dll");
    auto form = makeForm(false);
    // Button2 and Button4 use different wording from the other decrypt buttons; btnCheckSign asks
    // for signing instead.
    const std::vector<std::pair<QPushButton*, QString>> cases{
        {form->Button2, "请先加密操作！"},           {form->Button4, "请先加密操作！"},
        {form->btnDecrypt, "请先进行加密操作！"},    {form->Button6, "请先进行加密操作！"},
        {form->btnDecryptStr, "请先进行加密操作！"}, {form->btnCheckSign, "请先进行签名操作！"}};
    for (const auto& [button, message] : cases) {
        form->mmInfo->clear();
        EXPECT_TRUE(shownBy([&] { button->click(); }, 0).empty());
        EXPECT_THAT(lines(*form), ElementsAre(S, message)) << button->objectName().toStdString();
    }
    EXPECT_EQ(loaders_.ComLoaderList(), nullptr) << "no server was looked for";
}

TEST_F(BidvaneTool, SignsAndVerifiesThroughBidvane) {
    lock_.create(4);
    auto form = makeForm();
    // Signing uses TxtFilePath, which is 证书.txt in the program folder.
    form->btnSign->click();
    const QString txt = form->TxtFilePath();
    EXPECT_EQ(txt, appDir() + "证书.txt");
    ASSERT_FALSE(form->Signature().isEmpty());
    EXPECT_FALSE(form->SignCert().isEmpty());
    EXPECT_THAT(lines(*form),
                ElementsAre(S, "签名文件：" + txt, "签名结果：" + form->Signature(), "签名成功！"));
    form->mmInfo->clear();
    form->btnCheckSign->click();
    EXPECT_THAT(lines(*form), ElementsAre(S, "签名文件：" + txt, "校验签名成功！"));

    // Changing the file after signing makes verification log the server's reason after the form's
    // failure prefix.
    writeText(programDir_.path() / "证书.txt", "改过的文件");
    form->mmInfo->clear();
    form->btnCheckSign->click();
    EXPECT_THAT(lines(*form), ElementsAre(S, "校验签名失败：签名验证失败：文件或签名已被改动"));

    unsetenv("STAMPWELL_LOCK_PIN");
    form->mmInfo->clear();
    form->btnSign->click();
    EXPECT_THAT(lines(*form), ElementsAre(S, "签名失败：未输入CA锁口令"));
    EXPECT_TRUE(form->Signature().isEmpty()) << "overwritten by the failed signing";
}

// One encrypt/decrypt button pair given by object name, and whether that pair's cipher keeps its
// CRLF line breaks.
struct RoundTrip {
    const char* name;
    const char* encrypt;
    const char* decrypt;
    bool cipherKeepsLineBreaks;
};

class BidvaneToolRoundTrip : public BidvaneTool, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(BidvaneToolRoundTrip, TheMemoEndsWithTheDecryptedFile) {
    const RoundTrip& c = GetParam();
    lock_.create(4);
    // An existing output file with other content, which decryption must overwrite.
    writeText(programDir_.path() / "证书.txt.txt", "an old output");
    auto form = makeForm();
    auto* encrypt = form->findChild<QPushButton*>(QString::fromLatin1(c.encrypt));
    auto* decrypt = form->findChild<QPushButton*>(QString::fromLatin1(c.decrypt));

    encrypt->click();
    const QString cipher = form->CipherText();
    ASSERT_FALSE(cipher.isEmpty());
    EXPECT_EQ(cipher.contains(QStringLiteral("\r\n")), c.cipherKeepsLineBreaks);
    QStringList expected{S, "原始文件：" + form->TxtFilePath(), "加密文件：" + form->EncFilePath()};
    // The memo shows each line of the cipher as a separate line, so the expected log splits the
    // cipher on CRLF or LF.
    expected += ("加密密文：" + cipher).split(QRegularExpression(QStringLiteral("\r\n|\n")));
    expected += "加密结果：成功！";
    EXPECT_THAT(lines(*form), ElementsAreArray(expected));
    EXPECT_TRUE(QFileInfo::exists(form->EncFilePath()));

    decrypt->click();
    // After decryption the memo holds exactly the decrypted text, with the earlier log lines gone.
    EXPECT_EQ(form->mmInfo->toPlainText().toStdString(), kTenderText);
    EXPECT_EQ(readText(programDir_.path() / "证书.txt.txt"), kTenderText);
}

INSTANTIATE_TEST_SUITE_P(
    BothPlatforms, BidvaneToolRoundTrip,
    ::testing::Values(RoundTrip{"BeijiaoTender", "Button1", "Button2", false},
                      RoundTrip{"BeijiaoQualification", "Button3", "Button4", false},
                      RoundTrip{"BeifaTender", "btnEncrypt", "btnDecrypt", false},
                      RoundTrip{"BeifaQualification", "Button5", "Button6", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BidvaneTool, BeifaTenderCipherTextIsLoggedAndKeptOnOneLine) {
    lock_.create(2);  // an RSA envelope is several base64 lines long
    auto form = makeForm();
    form->btnEncrypt->click();
    const QStringList log = lines(*form);
    // Five lines: the separator, the source file, the target file, the cipher and the result; a
    // cipher line longer than 3 × 64 = 192 characters shows the base64 lines were joined, not cut.
    ASSERT_EQ(log.size(), 5);
    EXPECT_TRUE(log[3].startsWith("加密密文："));
    EXPECT_GT(log[3].size(), 3 * 64);
    EXPECT_FALSE(form->CipherText().contains(QLatin1Char('\r')) ||
                 form->CipherText().contains(QLatin1Char('\n')));
}

TEST_F(BidvaneTool, ThePinEditChoosesTheEnvelopeOperationAndIsNeverShown) {
    lock_.create(4);
    unsetenv("STAMPWELL_LOCK_PIN");  // the middleware would ask; here nobody answers
    auto form = makeForm();
    // The PIN field echoes as a password; the clicks below show an empty PIN fails like the
    // server's no-PIN case and a typed PIN is checked.
    EXPECT_EQ(form->lbledtPin->echoMode(), QLineEdit::Password);
    form->btnEncrypt->click();

    form->mmInfo->clear();
    form->btnDecrypt->click();
    EXPECT_THAT(lines(*form), ElementsAre(S, "解密密文失败：未输入CA锁口令"));

    form->lbledtPin->setText(QStringLiteral("wrong-pin"));
    form->mmInfo->clear();
    form->btnDecrypt->click();
    EXPECT_THAT(lines(*form), ElementsAre(S, "解密密文失败：CA锁口令错误"));

    form->lbledtPin->setText(QString::fromLatin1(kLockPin));
    // There is no clear before this click, yet the memo must equal the text exactly, because a
    // successful decryption replaces the memo.
    form->btnDecrypt->click();
    EXPECT_EQ(form->mmInfo->toPlainText().toStdString(), kTenderText);
}

TEST_F(BidvaneTool, StringsGoThereAndBackAndEveryDecryptionReadsTheLastCipherText) {
    lock_.create(3);
    auto form = makeForm();
    form->btnEncStr->click();
    const QString cipher = form->CipherText();
    EXPECT_THAT(lines(*form), ElementsAre(S, "原始字符串：干掉大熊猫，我就是国宝！",
                                          "加密字符串：" + cipher, "加密结果：成功！"));
    form->mmInfo->clear();
    form->btnDecryptStr->click();
    EXPECT_THAT(lines(*form),
                ElementsAre(S, "加密字符串：" + cipher, "解密字符串：干掉大熊猫，我就是国宝！",
                            "解密密文成功！"));

    // The string's cipher text is no tender envelope.
    form->mmInfo->clear();
    // Every decrypt button reads the last CipherText, even one made by string encryption, so the
    // tender decryptions fail on it.
    form->btnDecrypt->click();
    EXPECT_THAT(lines(*form),
                ElementsAre(S, "解密密文失败：解开数字信封失败：信封不是为本证书制作的"));
    form->mmInfo->clear();
    form->Button2->click();
    EXPECT_THAT(lines(*form),
                ElementsAre(S, "解密密文失败：解开数字信封失败：信封不是为本证书制作的"));
    form->mmInfo->clear();
    // Button4 also shows the server's reason in a box.
    EXPECT_THAT(shownBy([&] { form->Button4->click(); }), ElementsAre("资格密钥错误"));
    EXPECT_THAT(lines(*form), ElementsAre(S, "解密文件失败：资格密钥错误"));
}

TEST_F(BidvaneTool, WithoutALockTheLockTestsStopTheirActions) {
    auto form = makeForm();
    // This leaves a non-empty CipherText, so the decrypt buttons get past the "encrypt first"
    // check and reach the lock check.
    form->Button5->click();  // qualification encryption needs no lock
    ASSERT_FALSE(form->CipherText().isEmpty());
    const std::vector<std::pair<QPushButton*, QString>> cases{
        {form->Button1, "未找到加密锁，请确认加密锁正常运行！"},
        {form->Button2, "未找到加密锁，请确认加密锁正常运行！"},
        {form->Button3, "未找到加密锁，请确认加密锁正常运行！"},
        {form->Button4, "未检测到CA锁！"},
        {form->btnEncrypt, "未找到有效CA锁！"},
        {form->btnDecrypt, "未找到有效CA锁！"},
        {form->btnEncStr, "未找到有效CA锁！"},
        {form->btnDecryptStr, "未找到有效CA锁！"}};
    for (const auto& [button, message] : cases) {
        form->mmInfo->clear();
        button->click();
        EXPECT_THAT(lines(*form), ElementsAre(S, message)) << button->objectName().toStdString();
    }
}

TEST_F(BidvaneTool, EncryptionFailuresLogTheServersReasonAndLockvaneAlsoShowsIt) {
    lock_.create(4);
    // With the source file removed every encryption fails; the test expects a box only from
    // Button1 and Button3, and the same logged reason from all four.
    std::filesystem::remove(programDir_.path() / "证书.txt");
    auto form = makeForm();
    struct Case {
        QPushButton* button;
        std::vector<QString> boxes;
    };
    const std::vector<Case> cases{{form->Button1, {"读取文件失败"}},
                                  {form->Button3, {"读取文件失败"}},
                                  {form->btnEncrypt, {}},
                                  {form->Button5, {}}};
    for (const Case& c : cases) {
        form->mmInfo->clear();
        EXPECT_THAT(shownBy([&] { c.button->click(); }, static_cast<int>(c.boxes.size())),
                    ElementsAreArray(c.boxes))
            << c.button->objectName().toStdString();
        EXPECT_THAT(lines(*form), ElementsAre(S, "加密失败：读取文件失败"))
            << c.button->objectName().toStdString();
    }
}

TEST_F(BidvaneTool, QualificationDecryptionUsesTheQualKeySetting) {
    lock_.create(4);
    auto form = makeForm();
    // The form decrypts with the QualKey setting, which at first differs from the key the server
    // encrypted with; once the lock's qualification_key matches it, re-encrypting makes decryption
    // succeed.
    QSettings(QSettings::IniFormat, QSettings::UserScope, "Stampwell", "BidvaneTool")
        .setValue("QualKey", "000000000000000000000000000000000000000000000000000000000000");
    form->Button5->click();
    form->mmInfo->clear();
    form->Button6->click();
    EXPECT_THAT(lines(*form), ElementsAre(S, "解密文件失败：资格密钥错误"));

    setLockSetting("qualification_key",
                   "000000000000000000000000000000000000000000000000000000000000");
    form->Button5->click();
    form->Button6->click();
    EXPECT_EQ(form->mmInfo->toPlainText().toStdString(), kTenderText);
}

struct InfoCase {
    const char* name;
    const char* lockType;
    const char* lockCount;
    const char* holderType;
    std::vector<QString> prefixes;
};

class BidvaneToolInfo : public BidvaneTool, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(BidvaneToolInfo, CertificateInformationStopsWhereTheLockSays) {
    const InfoCase& c = GetParam();
    lock_.create(4, "某某公司");
    setLockSetting("lock_type", c.lockType);
    setLockSetting("lock_count", c.lockCount);
    setLockSetting("holder_type", c.holderType);
    setLockSetting("org_code", "MA01ABCD1");
    setLockSetting("credit_code", "91110000MA01ABCD1X");
    setLockSetting("id_card_no", "110101199003070011");
    auto form = makeForm();
    // The earlier line must not appear afterwards, since the line count must equal the number of
    // prefixes exactly.
    form->AddLog(QStringLiteral("an earlier line"));
    form->btnInfo->click();
    const QStringList log = lines(*form);
    ASSERT_EQ(log.size(), static_cast<qsizetype>(c.prefixes.size())) << log.join("|").toStdString();
    for (std::size_t i = 0; i < c.prefixes.size(); ++i) {
        EXPECT_TRUE(log[static_cast<qsizetype>(i)].startsWith(c.prefixes[i]))
            << log[static_cast<qsizetype>(i)].toStdString();
    }
    // The button must be enabled again once the action finishes.
    EXPECT_TRUE(form->btnInfo->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Locks, BidvaneToolInfo,
    ::testing::Values(
        InfoCase{
            "Enterprise",
            "1",
            "1",
            "1",
            {"锁类型：北京CA锁！", "当前锁数量：1", "证书类型：企业证书", "组织机构代码：MA01ABCD1",
             "社会统一信用代码：91110000MA01ABCD1X", "证书名称：某某公司", "证书ID：",
             "证书有效开始日期：20", "证书有效结束日期：20", "验证证书：有效", "证书唯一标志：",
             "硬件锁序列号：", "证书信息：C=CN, O=Stampwell virtual CA, CN=某某公司"}},
        InfoCase{"Personal",
                 "3",
                 "2",
                 "2",
                 {"锁类型：颐信CA锁！", "当前锁数量：2", "证书类型：个人证书",
                  "身份证号：110101199003070011", "证书名称：某某公司", "证书ID：",
                  "证书有效开始日期：", "证书有效结束日期：", "验证证书：有效", "证书唯一标志：",
                  "硬件锁序列号：", "证书信息："}},
        InfoCase{"NoLockCounted", "2", "0", "1", {"锁类型：龙脉CA锁！", "当前锁数量：0"}},
        InfoCase{"UnknownLockKind", "5", "1", "1", {"锁类型：未知锁类型！"}},
        InfoCase{"UnknownHolder",
                 "1",
                 "1",
                 "7",
                 {"锁类型：北京CA锁！", "当前锁数量：1", "未知的证书类型！"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The Bidvane class is registered to kFakeCryptServersFile, yet the form with Bidvane.dll beside
// it must use that copy and create a single loader.
TEST_F(BidvaneTool, TheServerBesideTheProgramComesBeforeTheRegisteredOne) {
    lock_.create(4);
    registry_.registerServer(CLSID_BidvaneFileCrypt, kFakeCryptServersFile);
    auto beside = makeForm(true);
    beside->btnInfo->click();
    EXPECT_EQ(lines(*beside).value(0), "锁类型：北京CA锁！");
    EXPECT_EQ(lines(*beside).value(2), "证书类型：企业证书");
    ASSERT_NE(loaders_.ComLoaderList(), nullptr);
    EXPECT_EQ(loaders_.ComLoaderList()->Count(), 1u);

    // The fake answers lock 1, count 2, holder 3.
    const std::filesystem::path elsewhere = programDir_.path() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    // This folder has no Bidvane.dll, so this form reaches the registered library through the same
    // loaders_.
    TMainForm registered(loaders_, QString::fromStdString(elsewhere.string() + "/"));
    registered.btnInfo->click();
    EXPECT_THAT(lines(registered),
                ElementsAre("锁类型：北京CA锁！", "当前锁数量：2", "未知的证书类型！"));
}

// Neither form of lookup can succeed, so both buttons show the error in a box and leave the log
// and the button state as they were.
TEST_F(BidvaneTool, ServerErrorsGoToTheApplicationsErrorDisplayAndTheLogStays) {
    auto form = makeForm(false);  // neither beside the program nor registered
    const QString notRegistered =
        QStringLiteral("Class not registered, ClassID: {D04E234F-65F7-4EE1-A66F-6690493F198E}");
    form->AddLog(QStringLiteral("kept"));
    EXPECT_THAT(shownBy([&] { form->btnSign->click(); }), ElementsAre(notRegistered));
    EXPECT_THAT(lines(*form), ElementsAre("kept"));

    EXPECT_THAT(shownBy([&] { form->btnInfo->click(); }), ElementsAre(notRegistered));
    EXPECT_TRUE(form->btnInfo->isEnabled());
}

TEST_F(BidvaneTool, RegisteringStartsRegsvr32ForBidvaneThenTokvane) {
    auto form = makeForm();
    std::vector<QStringList> started;
    // Replaces process launching with a recorder that reports success.
    form->setLauncher([&](const QString& program, const QStringList& arguments) {
        started.push_back(QStringList{program} + arguments);
        return true;
    });
    form->Button7->click();
    // The program is started first for Bidvane and then for Tokvane, each with its full path in
    // the program folder.
    EXPECT_THAT(started, ElementsAre(QStringList{"regsvr32.exe", appDir() + "Bidvane.dll"},
                                     QStringList{"regsvr32.exe", appDir() + "Tokvane.dll"}));
}

TEST_F(BidvaneTool, ScreenshotOfTheLogAfterATenderRoundTrip) {
    lock_.create(4, "北京某某建设有限公司");
    auto form = makeForm();
    form->btnEncrypt->click();
    form->btnDecrypt->click();
    form->btnEncStr->click();
    EXPECT_THAT(form->mmInfo->toPlainText().toStdString(), HasSubstr(kTenderText));
    // Under Xvfb, what a person sees.
    if (const QString folder = qEnvironmentVariable("STAMPWELL_SCREENSHOT_DIR");
        !folder.isEmpty()) {
        form->grab().save(folder + QStringLiteral("/bidvanetool.png"));
    }
}

struct PlaceCase {
    const char* name;
    QRect designed;
    QRect grown;  // after the window grew by 100 x 50
};

TEST_F(BidvaneTool, ControlsKeepTheirCaptionsPlacesAndAnchors) {
    auto form = makeForm();
    EXPECT_EQ(form->windowTitle(), "发改委接口测试程序");
    EXPECT_EQ(form->size(), QSize(560, 394));
    const std::vector<PlaceCase> places{
        {"mmInfo", {0, 0, 560, 264}, {0, 0, 660, 314}},
        {"Panel1", {0, 264, 560, 130}, {0, 314, 660, 130}},
        {"Button7", {16, 13, 97, 34}, {116, 13, 97, 34}},
        {"btnSign", {128, 13, 97, 33}, {228, 13, 97, 33}},
        {"btnCheckSign", {231, 13, 97, 33}, {331, 13, 97, 33}},
        {"btnEncStr", {343, 13, 97, 33}, {443, 13, 97, 33}},
        {"btnDecryptStr", {446, 13, 97, 33}, {546, 13, 97, 33}},
        {"btnInfo", {17, 52, 97, 29}, {117, 52, 97, 29}},
        {"Button1", {128, 52, 97, 33}, {228, 52, 97, 33}},
        {"Button2", {231, 52, 97, 33}, {331, 52, 97, 33}},
        {"btnEncrypt", {343, 52, 97, 33}, {443, 52, 97, 33}},
        {"btnDecrypt", {446, 52, 97, 33}, {546, 52, 97, 33}},
        {"lbledtPin", {18, 100, 92, 21}, {18, 100, 92, 21}},
        {"Button3", {128, 91, 97, 33}, {228, 91, 97, 33}},
        {"Button4", {231, 91, 97, 33}, {331, 91, 97, 33}},
        {"Button5", {343, 91, 97, 33}, {443, 91, 97, 33}},
        {"Button6", {446, 91, 97, 33}, {546, 91, 97, 33}},
    };
    for (const PlaceCase& c : places) {
        const auto* widget = form->findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(widget, nullptr) << c.name;
        EXPECT_EQ(widget->geometry(), c.designed) << c.name;
    }
    // The window grows by 100 × 50: mmInfo grows both ways, Panel1 moves down 50 and widens, the
    // buttons shift right by 100 (Button7 from 16 to 116), and lbledtPin stays put.
    form->resize(660, 444);
    for (const PlaceCase& c : places) {
        EXPECT_EQ(form->findChild<QWidget*>(QString::fromLatin1(c.name))->geometry(), c.grown)
            << c.name;
    }
    const std::vector<std::pair<QPushButton*, QString>> captions{
        {form->Button7, "注册新接口"},        {form->btnSign, "文件签名"},
        {form->btnCheckSign, "文件校验签名"}, {form->btnEncStr, "字符串加密"},
        {form->btnDecryptStr, "字符串解密"},  {form->btnInfo, "证书信息"},
        {form->Button1, "北交投标加密"},      {form->Button2, "北交投标解密"},
        {form->btnEncrypt, "北发投标加密"},   {form->btnDecrypt, "北发投标解密"},
        {form->Button3, "北交资审加密"},      {form->Button4, "北交资审解密"},
        {form->Button5, "北发资审加密"},      {form->Button6, "北发资审解密"}};
    for (const auto& [button, caption] : captions)
        EXPECT_EQ(button->text(), caption);
    EXPECT_EQ(form->lbledtPinLabel->text(), "解密Pin码：");
    EXPECT_TRUE(form->lbledtPin->text().isEmpty());
    EXPECT_TRUE(form->mmInfo->toPlainText().isEmpty());
}

}  // namespace
}  // namespace tools
