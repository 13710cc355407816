// KeyKind 7 through the control, over the virtual SKF keys and ECCrypt.
#include <gtest/gtest.h>

#include <fstream>

#include "stampwell/backends/skf/YiXinKey.h"
#include "stampwell/common/ResultCode.h"
#include "stampwell/core/StampwellCtrl.h"
#include "tests/skf/VirtualSkfKeys.h"
#include "tests/support/CapturedDiagnostics.h"
#include "tests/support/SampleSeal.h"
#include "tests/support/SealContainers.h"

namespace stampwell {
namespace {

using testing::VirtualSkfKeys;

// Every created device gets this PIN, and control and seed log in with it.
constexpr const char* kPin = "135790";
const SealDates kDates{2024, 1, 1, 2025, 1, 1, 2024, 1, 1};

// Asked when a key holds several certificates: answers as told and notes
// what it was shown.
struct ScriptedChooser {
    // hook() copies answer into the lambda, so changing answer affects only hooks made afterwards;
    // shown is shared, so every copy records into the same list.
    CertificateChoice answer = CertificateChoice::of(0);
    std::shared_ptr<std::vector<std::vector<std::string>>> shown =
        std::make_shared<std::vector<std::vector<std::string>>>();

    CertificateChooser hook() const {
        return [answer = answer, shown = shown](const std::vector<std::string>& certificates) {
            shown->push_back(certificates);
            return answer;
        };
    }
};

class YiXinControl : public ::testing::Test {
protected:
    void createDevices(std::initializer_list<const char*> names) {
        for (const char* name : names)
            ASSERT_TRUE(VirtualSkfKeys::createDevice(name, kPin)) << name;
    }
    // Each call builds a new control on region 7 with kPin, taking the chooser's answer as it
    // stands now.
    std::unique_ptr<CStampwellCtrl> control() {
        auto ctrl = std::make_unique<CStampwellCtrl>(
            captured.sink(), routesChoosingCertificatesWith(chooser.hook()));
        ctrl->setRegion(7);
        ctrl->setLoginPassword(kPin);
        return ctrl;
    }
    // Puts seals of these kinds on the key the chooser leads to.
    void seed(const std::vector<std::string>& kinds) {
        // Writes through a separate KeyManager and replaces the whole stored container, so a
        // control made earlier sees the new seals only after readDateOfUSB.
        KeyManager writer{captured.sink(), routesChoosingCertificatesWith(chooser.hook())};
        writer.setKeyKind(7);
        writer.setLoginPassword(kPin);
        ASSERT_EQ(writer.open().code(), 1);
        ASSERT_EQ(writer.login().code(), 1);
        std::vector<std::vector<std::uint8_t>> records;
        for (const auto& kind : kinds)
            records.push_back(testing::sampleSealRecord(kind, kDates));
        ASSERT_EQ(writer.writeData(testing::storedContainer(records)).code(), 1);
    }
    // Reads the control's in-memory list; seals without a kind show as "".
    static std::vector<std::string> kindsOf(const CStampwellCtrl& ctrl) {
        std::vector<std::string> kinds;
        for (const auto& seal : ctrl.keyManager().images())
            kinds.push_back(seal.kindName.value_or(""));
        return kinds;
    }
    // Parses the seal file straight from disk with sealsIn, without going through the SKF library;
    // no file means no seals.
    std::vector<std::string> sealsOn(const std::string& device) const {
        const auto stored = testing::readWholeFile(keys.sealFile(device));
        std::vector<std::string> kinds;
        if (!stored) return kinds;
        for (const auto& seal : testing::sealsIn(*stored))
            kinds.push_back(seal.kindName.value_or(""));
        return kinds;
    }

    VirtualSkfKeys keys;
    testing::CapturedDiagnostics captured;
    ScriptedChooser chooser;
};

TEST_F(YiXinControl, OneCertificateConnectsItsDeviceWithoutAsking) {
    createDevices({"KEY-A"});
    auto ctrl = control();
    ASSERT_EQ(ctrl->connectUSB(), 1);
    // A single certificate is used without calling the chooser.
    EXPECT_TRUE(chooser.shown->empty());
    seed({"only"});
    EXPECT_EQ(sealsOn("KEY-A"), std::vector<std::string>{"only"});
    // The re-read is needed because seed wrote through another manager.
    ASSERT_EQ(ctrl->readDateOfUSB(), 1);
    EXPECT_EQ(kindsOf(*ctrl), std::vector<std::string>{"only"});
}

TEST_F(YiXinControl, SeveralCertificatesGoToTheChooser) {
    createDevices({"KEY-A", "KEY-B", "KEY-C"});
    struct Case {
        const char* name;
        CertificateChoice answer;
        int open;
        int lastError;
        const char* device;  // where the seal lands; null when none
    };
    // Answers are 0-based: 2 picks the third device, -1 falls back to the first, and cancelling or
    // 3 (one past the three listed) refuses the open with NoCertificateChosen; success reports
    // lastVendorError 1.
    const Case cases[] = {
        {"third", CertificateChoice::of(2), 1, 1, "KEY-C"},
        {"none selected", CertificateChoice::of(-1), 1, 1, "KEY-A"},
        {"cancelled", CertificateChoice::cancelled(), 0, ResultCode::NoCertificateChosen, nullptr},
        {"outside the list", CertificateChoice::of(3), 0, ResultCode::NoCertificateChosen, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chooser.answer = c.answer;
        // Cleared per case so the size check counts only this case's call.
        chooser.shown->clear();
        auto ctrl = control();
        EXPECT_EQ(ctrl->connectUSB(), c.open);
        EXPECT_EQ(ctrl->keyManager().lastVendorError(), c.lastError);
        ASSERT_EQ(chooser.shown->size(), 1u);
        EXPECT_EQ(chooser.shown->front().size(), 3u);
        EXPECT_NE(chooser.shown->front()[2].find("KEY-C"), std::string::npos);
        // A refused open has no device to write to.
        if (c.device == nullptr) continue;
        ctrl->setFileName(STAMPWELL_SOURCE_DIR "/samples/black-square-seal.png");
        ctrl->setImgKind(c.name);
        ctrl->setImgSize(32, 32);
        EXPECT_EQ(ctrl->setData(), 1);
        EXPECT_EQ(sealsOn(c.device), std::vector<std::string>{c.name});
        // Empties the device again so later cases start with no seals.
        ASSERT_EQ(ctrl->deleteAllInUSB(), 1);
    }
}

TEST_F(YiXinControl, AddListRenewDeleteAndClear) {
    createDevices({"KEY-A"});
    auto ctrl = control();
    ASSERT_EQ(ctrl->connectUSB(), 1);
    ASSERT_EQ(ctrl->readDateOfUSB(), 1);
    EXPECT_EQ(ctrl->imageCount(), 0);
    ctrl->setFileName(STAMPWELL_SOURCE_DIR "/samples/black-square-seal.png");
    ctrl->setImgSize(32, 32);
    ctrl->setDate(2025, 1, 1, 2026, 1, 1);
    for (const char* kind : {"合同章", "公章"}) {
        ctrl->setImgKind(kind);
        ASSERT_EQ(ctrl->setData(), 1) << kind;
    }
    EXPECT_EQ(kindsOf(*ctrl), (std::vector<std::string>{"合同章", "公章"}));
    const auto stored = testing::readWholeFile(keys.sealFile("KEY-A"));
    ASSERT_TRUE(stored);
    // Free space is the 20480-byte limit minus the current seal file size.
    EXPECT_EQ(ctrl->getFreeDataSize(), 20480 - static_cast<int>(stored->size()));

    ctrl->setDate(2030, 3, 3, 2031, 3, 3);
    // Indices are 1-based: 2 is the second seal added, whose start year becomes 2030, and deleting
    // 1 removes the first, leaving only the second.
    ASSERT_EQ(ctrl->renewalDate(2), 1);
    EXPECT_EQ(ctrl->imageInfoOf(2, 1), 2030);
    ASSERT_EQ(ctrl->deleteAtIndex(1), 1);
    EXPECT_EQ(sealsOn("KEY-A"), std::vector<std::string>{"公章"});

    ASSERT_EQ(ctrl->deleteAllInUSB(), 1);
    // Clearing removes the seal file itself rather than leaving an empty container.
    EXPECT_FALSE(std::filesystem::exists(keys.sealFile("KEY-A")));
    ASSERT_EQ(ctrl->readDateOfUSB(), 1);
    EXPECT_EQ(ctrl->imageCount(), 0);
    EXPECT_EQ(ctrl->getFreeDataSize(), 20480);
}

TEST_F(YiXinControl, SealFileAboveTheLimitIsNeverRead) {
    createDevices({"KEY-A"});
    auto ctrl = control();
    ASSERT_EQ(ctrl->connectUSB(), 1);
    // One byte over the 20480-byte limit.
    testing::writeWholeFile(keys.sealFile("KEY-A"), std::vector<std::uint8_t>(20481, 0x35));
    EXPECT_EQ(ctrl->readDateOfUSB(), ResultCode::SkfReadFailed);
    EXPECT_EQ(ctrl->keyManager().lastVendorError(), YiXinKey::kSealFileTooLarge);
    EXPECT_EQ(ctrl->imageCount(), 0);
    ctrl->setFileName(STAMPWELL_SOURCE_DIR "/samples/black-square-seal.png");
    // An add fails with the same read error, and the oversized file keeps its 20481 bytes.
    EXPECT_EQ(ctrl->setData(), ResultCode::SkfReadFailed);
    EXPECT_EQ(testing::readWholeFile(keys.sealFile("KEY-A"))->size(), 20481u);
}

TEST_F(YiXinControl, OnlyTheExactApplicationNameServes) {
    // Different case, one character extra, one missing, a trailing space: none is the exact name
    // ECCARSA1.
    for (const char* application : {"eccarsa1", "ECCARSA12", "ECCARSA", "ECCARSA1 "}) {
        SCOPED_TRACE(application);
        // A new folder per case, so only this case's device exists; constructing own repoints
        // STAMPWELL_VKEY_DIR.
        VirtualSkfKeys own;
        ASSERT_TRUE(VirtualSkfKeys::createDevice("KEY-A", kPin, application));
        auto ctrl = control();
        // Connecting still works; the wrong application shows only when reading, deleting or
        // writing.
        ASSERT_EQ(ctrl->connectUSB(), 1);
        EXPECT_EQ(ctrl->readDateOfUSB(), ResultCode::SkfNoEccaApplication);
        EXPECT_EQ(ctrl->deleteAllInUSB(), ResultCode::SkfNoEccaApplication);
        KeyManager writer{captured.sink(), routesChoosingCertificatesWith(chooser.hook())};
        writer.setKeyKind(7);
        // This writer never logs in, yet it gets the application error rather than LoginRefused,
        // so the application is checked before any PIN.
        ASSERT_EQ(writer.open().code(), 1);
        EXPECT_EQ(
            writer.writeData(testing::storedContainer({testing::sampleSealRecord("x", kDates)}))
                .code(),
            ResultCode::SkfNoEccaApplication);
    }
}

TEST_F(YiXinControl, AWrongOrMissingPinNeverCostsTheSeals) {
    createDevices({"KEY-A"});
    seed({"one", "two"});
    const auto newContainer = testing::storedContainer({testing::sampleSealRecord("new", kDates)});
    {
        // No login: the write verifies the empty PIN, which the key refuses.
        KeyManager writer{captured.sink(), routesChoosingCertificatesWith(chooser.hook())};
        writer.setKeyKind(7);
        ASSERT_EQ(writer.open().code(), 1);
        EXPECT_EQ(writer.writeData(newContainer).code(), ResultCode::LoginRefused);
        EXPECT_EQ(writer.lastVendorError(), 0x0A000024);  // SAR_PIN_INCORRECT
    }
    EXPECT_EQ(sealsOn("KEY-A"), (std::vector<std::string>{"one", "two"}));

    auto ctrl = control();
    ctrl->setLoginPassword("000000");
    ASSERT_EQ(ctrl->connectUSB(), 1);
    // A wrong PIN does not stop the connection, but both deletions return 0 and the seals stay.
    EXPECT_EQ(ctrl->deleteAtIndex(1), 0);
    EXPECT_EQ(ctrl->deleteAllInUSB(), 0);
    EXPECT_EQ(sealsOn("KEY-A"), (std::vector<std::string>{"one", "two"}));
}

TEST_F(YiXinControl, AFailedRewriteWritesThePreviousSealsBack) {
    createDevices({"KEY-A"});
    struct Case {
        const char* fault;
        int answer;
    };
    // Each line makes one SKF call fail with the given code; create and write failures report
    // CreateObjectFailed, a delete failure SkfDeleteFailed, and in every case the old seals are
    // back on the key.
    for (const Case c :
         {Case{"SKF_CreateFile = 0x0A000030 times=1", ResultCode::CreateObjectFailed},
          Case{"SKF_WriteFile = 0x0A000008 times=1", ResultCode::CreateObjectFailed},
          Case{"SKF_DeleteFile = 0x0A000004 times=1", ResultCode::SkfDeleteFailed}}) {
        SCOPED_TRACE(c.fault);
        // Reseeded each round so every case starts from the same two seals.
        seed({"one", "two"});
        KeyManager writer{captured.sink(), routesChoosingCertificatesWith(chooser.hook())};
        writer.setKeyKind(7);
        writer.setLoginPassword(kPin);
        ASSERT_EQ(writer.open().code(), 1);
        ASSERT_EQ(writer.login().code(), 1);
        // Faults are set only after open and login so that only the rewrite meets them.
        keys.setFaults(std::string(c.fault) + "\n");
        EXPECT_EQ(
            writer.writeData(testing::storedContainer({testing::sampleSealRecord("new", kDates)}))
                .code(),
            c.answer);
        // Cleared before the next round's seed, which also goes through SKF calls.
        keys.setFaults("");
        EXPECT_EQ(sealsOn("KEY-A"), (std::vector<std::string>{"one", "two"}));
    }
}

TEST_F(YiXinControl, ALibraryWithoutDeviceListingFailsTheOpenWithItsMessage) {
    createDevices({"KEY-A"});
    const std::string libraries = STAMPWELL_TEST_LIBRARY_DIR;
    ::setenv("STAMPWELL_LIBRARY_PATH", (libraries + "/skf-without-enumdev:" + libraries).c_str(),
             1);
    auto ctrl = control();
    EXPECT_EQ(ctrl->connectUSB(), 0);
    EXPECT_EQ(ctrl->keyManager().lastVendorError(), ResultCode::FunctionListMissing);
    // The diagnostic is the SKF message for SAR_NOTSUPPORTYETERR, the same text checked in
    // SkfMessagesTest.
    EXPECT_EQ(*captured.output, "不支持的服务，错误码：0x0A000003。\n");
}

// Nothing loads the SKF library before the failed attempt: a library once
// loaded may stay resident (sanitizer builds), and a load by name finds it.
TEST(YiXinLibrary, ALibraryThatFailedToLoadIsTriedAgain) {
    VirtualSkfKeys keys;
    testing::CapturedDiagnostics captured;
    const std::string libraries = STAMPWELL_TEST_LIBRARY_DIR;
    ::setenv("STAMPWELL_LIBRARY_PATH", keys.skf().c_str(), 1);
    CStampwellCtrl ctrl{captured.sink()};
    ctrl.setRegion(7);
    EXPECT_EQ(ctrl.connectUSB(), 0);
    EXPECT_EQ(ctrl.keyManager().lastVendorError(), ResultCode::LibraryLoadFailed);
    ::setenv("STAMPWELL_LIBRARY_PATH", libraries.c_str(), 1);
    ASSERT_TRUE(VirtualSkfKeys::createDevice("KEY-A", kPin));
    // The second connect tries the load again instead of keeping the first failure, and now
    // succeeds.
    EXPECT_EQ(ctrl.connectUSB(), 1);
}

TEST_F(YiXinControl, MissingCertificateComponentOrCertificates) {
    {
        // No device: no certificate to choose.
        ASSERT_TRUE(VirtualSkfKeys::createDevice("KEY-A", kPin));
        // Appending present = 0 marks the device as absent, which shows up as FunctionListMissing.
        std::ofstream(keys.skf() / "KEY-A" / "key.conf", std::ios::app) << "present = 0\n";
        auto ctrl = control();
        EXPECT_EQ(ctrl->connectUSB(), 0);
        EXPECT_EQ(ctrl->keyManager().lastVendorError(), ResultCode::FunctionListMissing);
    }
    createDevices({"KEY-B"});
    ::setenv("STAMPWELL_ECCRYPT_FAULTS", "ListCertificates = 0x80004005", 1);
    auto ctrl = control();
    EXPECT_EQ(ctrl->connectUSB(), 0);
    EXPECT_EQ(ctrl->keyManager().lastVendorError(), YiXinKey::kNoDevice);
    ::unsetenv("STAMPWELL_ECCRYPT_FAULTS");
}

}  // namespace
}  // namespace stampwell
