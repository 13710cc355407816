/*
 * Tests exportImg on a control backed by an in-memory key, where a seal chosen by number is
 * written to a local path or posted to an HTTP or HTTPS URL. Before each test the fixture encodes
 * one picture in both seal forms and stores the pair on the key. It also captures notifier
 * messages and diagnostics. The tests then compare result codes, GetLastError, the bytes written
 * or the requests a local server received, and the folder's entries.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "stampwell/common/ResultCode.h"
#include "stampwell/core/StampwellCtrl.h"
#include "tests/export/ExportFixtures.h"
#include "tests/export/LocalServer.h"
#include "tests/export/SelfSignedCertificate.h"
#include "tests/support/CapturedDiagnostics.h"
#include "tests/support/MemoryKey.h"
#include "tests/support/SealContainers.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WholeFile.h"

namespace stampwell {
namespace {

// A control on an in-memory key that holds two seals of the same picture:
// number 1 in the bitmap form, number 2 in the compressed form.
class ExportImg : public ::testing::Test {
protected:
    void SetUp() override {
        testing::clearProxySettings();
        ctrl.setRegion(12);
        // Every notifier message is kept so that tests can count them. Transfer failures add one
        // message, while the local-path failures below are expected to add none.
        ctrl.setNotifier(Notifier([this](std::string_view m) { messages.emplace_back(m); }));

        // The bitmap record carries the two colours that exporting it snaps each pixel to, as
        // BitmapSealComesOutInItsTwoColours checks.
        const auto bitmap = encodeBitmapRecord(picture, testing::kSealRed, testing::kPaperWhite,
                                               "公章", testing::kDates);
        const auto compressed = encodeCompressedRecord(picture, "合同专用章", testing::kDates);
        // An ASSERT in SetUp ends the test here, before the container is stored, if either
        // encoding failed.
        ASSERT_TRUE(bitmap && compressed);
        memoryKey->stored = testing::storedContainer({*bitmap, *compressed});
    }

    // One message, naming a transfer failure.
    void expectInternetFailureShown() {
        ASSERT_EQ(messages.size(), 1u);
        // rfind with position 0 only matches at the start, so this checks the prefix and lets the
        // failure text that follows vary.
        EXPECT_EQ(messages[0].rfind("InternetException occur!\r\n", 0), 0u) << messages[0];
    }

    const std::vector<std::uint8_t> picture = testing::sealPicture();
    testing::CapturedDiagnostics captured;
    // This is declared before ctrl, so it is already initialised to nullptr when ctrl's
    // initializer passes it to standInRoute.
    testing::MemoryKey* memoryKey = nullptr;
    CStampwellCtrl ctrl{captured.sink(), testing::standInRoute(12, memoryKey)};
    testing::TempFolder folder{"stampwell-export"};
    std::vector<std::string> messages;
};

TEST_F(ExportImg, BitmapSealComesOutInItsTwoColours) {
    const std::string path = folder.file("seal.bmp");
    EXPECT_EQ(ctrl.exportImg(1, path.c_str()), ResultCode::Success);
    EXPECT_EQ(ctrl.GetLastError(), ResultCode::Success);

    const auto file = testing::readWholeFile(path);
    ASSERT_TRUE(file);
    const std::vector<std::uint8_t>& exported = *file;
    // 54 bytes is the BMP file header (14) plus the info header (40), which must match exactly.
    // The picture is 8×4 pixels at 3 bytes each, so 150 bytes in all.
    ASSERT_EQ(exported.size(), picture.size());
    EXPECT_TRUE(std::equal(picture.begin(), picture.begin() + 54, exported.begin()));
    // Every pixel is snapped to the record colour it is nearest to.
    for (std::size_t at = 54; at + 3 <= exported.size(); at += 3) {
        SCOPED_TRACE(at);
        const BgrColour original{picture[at], picture[at + 1], picture[at + 2]};
        const BgrColour written{exported[at], exported[at + 1], exported[at + 2]};
        // Ink pixels have green 10 and paper pixels have green 250 minus a jitter of 0 to 2, which
        // is 248 to 250. A threshold of 128 tells them apart.
        const bool ink = original.green < 128;
        EXPECT_EQ(written, ink ? testing::kSealRed : testing::kPaperWhite);
    }
    // Only the exported file remains, so no temporary file was left beside it.
    EXPECT_EQ(folder.entries(), std::set<std::string>{"seal.bmp"});
}

TEST_F(ExportImg, CompressedSealComesOutAsTheOriginalFile) {
    const std::string path = folder.file("seal.bmp");
    // The longer existing content must be replaced as a whole, leaving no tail of the older
    // export.
    testing::writeWholeFile(path, "an older export");

    EXPECT_EQ(ctrl.exportImg(2, path.c_str()), ResultCode::Success);

    EXPECT_EQ(testing::readWholeFile(path), picture);
    EXPECT_EQ(folder.entries(), std::set<std::string>{"seal.bmp"});
}

TEST_F(ExportImg, MissingFileName) {
    // A null pointer and an empty string are both treated as a missing name.
    for (const char* fileName : {static_cast<const char*>(nullptr), ""}) {
        EXPECT_EQ(ctrl.exportImg(1, fileName), ResultCode::ExportNoFileName);
        EXPECT_EQ(ctrl.GetLastError(), ResultCode::ExportNoFileName);
    }
}

TEST_F(ExportImg, NumberOutOfRangeWritesNothing) {
    const std::string path = folder.file("seal.bmp");
    // Only numbers 1 and 2 exist, so 0, 3 and a negative number are all rejected.
    for (int number : {0, 3, -1}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(ctrl.exportImg(number, path.c_str()), ResultCode::ExportNumberOutOfRange);
        EXPECT_EQ(ctrl.GetLastError(), ResultCode::ExportNumberOutOfRange);
    }
    // With no container stored on the key, even number 1 is out of range.
    memoryKey->stored.reset();
    EXPECT_EQ(ctrl.exportImg(1, path.c_str()), ResultCode::ExportNumberOutOfRange);
    EXPECT_TRUE(folder.entries().empty());
}

// Whatever cannot be delivered fails and leaves the folder as it was: no
// partial file, no temporary file left behind.
TEST_F(ExportImg, UndeliverableLocalPathLeavesNothing) {
    std::filesystem::create_directory(folder.file("taken"));
    testing::writeWholeFile(folder.file("taken/inside"), "kept");
    // The cases are a missing parent folder, an existing folder with and without a trailing slash,
    // and a file name with a trailing slash.
    const std::string cases[] = {
        folder.file("missing/seal.bmp"),
        folder.file("taken"),
        folder.file("taken/"),
        folder.file("seal.bmp/"),
    };
    const auto before = folder.entries();
    for (const auto& path : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ctrl.exportImg(2, path.c_str()), ResultCode::ExportDeliveryFailed);
        EXPECT_EQ(ctrl.GetLastError(), ResultCode::ExportDeliveryFailed);
        // The folder must keep exactly its earlier entries, and taken must still hold its file, so
        // a failed export removed or added nothing.
        EXPECT_EQ(folder.entries(), before);
        EXPECT_EQ(std::filesystem::directory_iterator(folder.file("taken"))->path().filename(),
                  "inside");
    }
    // Failures to deliver locally are reported only by result code, never through the notifier.
    EXPECT_TRUE(messages.empty());
}

TEST_F(ExportImg, FolderThatRefusesFilesIsReported) {
    // New files cannot be created under /proc, so this shows the code and diagnostic line used
    // when the temporary file cannot be opened.
    EXPECT_EQ(ctrl.exportImg(1, "/proc/stampwell-seal.bmp"), ResultCode::ExportTempCreateFailed);
    EXPECT_EQ(*captured.output, "fopen failed!\n");
    EXPECT_FALSE(std::filesystem::exists("/proc/stampwell-seal.bmp"));
}

TEST_F(ExportImg, UploadSendsTheSealFile) {
    auto server = testing::LocalServer::http();
    ASSERT_TRUE(server->valid());

    // Seal 2, the compressed form, is posted unchanged, so the request body equals the original
    // picture bytes.
    EXPECT_EQ(ctrl.exportImg(2, server->url("http", "/seals").c_str()), ResultCode::Success);
    EXPECT_EQ(ctrl.GetLastError(), ResultCode::Success);

    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/seals");
    EXPECT_EQ(requests[0].body, std::string(picture.begin(), picture.end()));
    EXPECT_TRUE(messages.empty());
}

TEST_F(ExportImg, FailedUploadIsReported) {
    // One server answers every request with status 500. The other URL points at a server that was
    // stopped when its scope ended.
    auto refusing = testing::LocalServer::http(500);
    ASSERT_TRUE(refusing->valid());
    std::string gone;
    {
        auto stopped = testing::LocalServer::http();
        ASSERT_TRUE(stopped->valid());
        gone = stopped->url("http", "/seals");
    }
    for (const std::string& url : {refusing->url("http", "/seals"), gone}) {
        SCOPED_TRACE(url);
        // Messages are cleared for each URL so that expectInternetFailureShown counts only this
        // attempt's message.
        messages.clear();
        EXPECT_EQ(ctrl.exportImg(1, url.c_str()), ResultCode::ExportDeliveryFailed);
        EXPECT_EQ(ctrl.GetLastError(), ResultCode::ExportDeliveryFailed);
        expectInternetFailureShown();
    }
}

TEST_F(ExportImg, HttpsUploadTrustsTheConfiguredCaFile) {
    const auto certificate = testing::SelfSignedCertificate::create(folder.path().string());
    ASSERT_TRUE(certificate);
    auto server =
        testing::LocalServer::https(certificate->certificateFile, certificate->privateKeyFile);
    ASSERT_TRUE(server->valid());
    const std::string url = server->url("https", "/seals");

    // With no CA file configured, the self-signed certificate is not trusted. The upload fails
    // before any request reaches the server.
    EXPECT_EQ(ctrl.exportImg(2, url.c_str()), ResultCode::ExportDeliveryFailed);
    expectInternetFailureShown();
    EXPECT_TRUE(server->requests().empty());

    // After the certificate is set as the CA file, the same URL succeeds and the body arrives
    // intact.
    ctrl.setUploadCaFile(certificate->certificateFile);
    EXPECT_EQ(ctrl.exportImg(2, url.c_str()), ResultCode::Success);
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, std::string(picture.begin(), picture.end()));
}

}  // namespace
}  // namespace stampwell
