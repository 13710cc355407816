// The real service on 127.0.0.1 over the software key, driven by a WebSocket
// client as a browser page would drive it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "stampwell/bridge/Base64.h"
#include "tests/bridge/support/BridgeClient.h"
#include "tests/bridge/support/ServiceProcess.h"
#include "tests/support/TempFolder.h"

namespace stampwell::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// kPage is listed in bridge.conf and approved in SetUp, so its handshakes never wait. kNewPage is
// only listed, so it makes the service ask at the console.
constexpr const char* kPage = "http://localhost:8000";       // allowed and approved
constexpr const char* kNewPage = "https://bid.example.com";  // allowed, not approved
constexpr const char* kPin = "5731902468";                   // the key's user PIN

// The file is read in binary mode, so BMP and PNG bytes come back unchanged.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string sampleBase64(const char* name) {
    // Sample images are located through STAMPWELL_SOURCE_DIR, so the test does not depend on its
    // working folder.
    return bridge::encodeBase64(readAll(fs::path(STAMPWELL_SOURCE_DIR) / "samples" / name));
}

class BridgeService : public ::testing::Test {
protected:
    // Order matters here. The key is initialized first, then bridge.conf and the approval are
    // written, and the service is launched last so it reads both. Each runOnce is a separate run
    // against the same home folder.
    void SetUp() override {
        const auto [code, output] = ServiceProcess::runOnce(home(), {"key", "init"});
        ASSERT_EQ(code, 0) << output;
        fs::create_directory(exports());
        std::ofstream(home() / "bridge.conf") << "allow = " << kPage << "\nallow = " << kNewPage
                                              << "\nexport-folder = " << exports().string() << "\n";
        const auto [approved, why] = ServiceProcess::runOnce(home(), {"serve", "--approve", kPage});
        ASSERT_EQ(approved, 0) << why;
        service_ = std::make_unique<ServiceProcess>(home());
    }

    const fs::path& home() const { return folder_.path(); }
    fs::path exports() const { return home() / "exports"; }
    // The handshake names only the origin; its other fields keep their defaults.
    BridgeClient::Handshake page(const char* origin = kPage) const { return {origin}; }

    // A seal on the key, made the way the demo page makes one.
    void addSeal(BridgeClient& client, const char* kind) {
        // The steps must run in this order: log in with the PIN, open the key, upload the image,
        // set its kind and dates, then setData stores the seal. Each step returns 1 on success.
        ASSERT_EQ(client.call("setLoginPassword", {kPin})["result"], 1);
        ASSERT_EQ(client.call("connectUSB")["result"], 1);
        ASSERT_EQ(
            client.call("uploadImage", {"seal.PNG", sampleBase64("red-round-seal.png")})["result"],
            1);
        ASSERT_EQ(client.call("setImgKind", {kind})["result"], 1);
        // The validity runs from 2025-01-01 to 2027-12-31, and these values reappear in
        // imageInfo's out fields.
        ASSERT_EQ(client.call("setDate", {2025, 1, 1, 2027, 12, 31})["result"], 1);
        ASSERT_EQ(client.call("setData")["result"], 1);
    }

    TempFolder folder_{"stampwell-bridge"};
    std::unique_ptr<ServiceProcess> service_;
};

TEST_F(BridgeService, APageAddsListsExportsAndDeletesASeal) {
    BridgeClient client(service_->port(), page());
    ASSERT_TRUE(client.connected()) << client.status() << service_->log();
    // ASSERT_NO_FATAL_FAILURE stops the test if addSeal failed, because the helper's own ASSERTs
    // can only end the helper.
    ASSERT_NO_FATAL_FAILURE(addSeal(client, "合同专用章"));

    EXPECT_EQ(client.call("imageCount")["result"], 1);
    const json info = client.call("imageInfo", {1});
    // imageInfo returns the kind as its result and the dates plus an error code under "out". Seal
    // indexes start at 1.
    EXPECT_EQ(info["result"], "合同专用章");
    EXPECT_EQ(info["out"]["startYear"], 2025);
    EXPECT_EQ(info["out"]["endMonth"], 12);
    EXPECT_EQ(info["out"]["errorCode"], 1);
    // Field 4 of the first seal reads 2027, the end year passed to setDate.
    EXPECT_EQ(client.call("imageInfoOf", {1, 4})["result"], 2027);

    EXPECT_EQ(client.call("exportImg", {1, "first.bmp"})["result"], 1);
    // A named export lands in the configured export folder, and a BMP file starts with the bytes
    // "BM".
    EXPECT_EQ(readAll(exports() / "first.bmp").substr(0, 2), "BM");
    const json data = client.call("exportImgData", {1});
    EXPECT_EQ(data["result"], 1);
    EXPECT_EQ(bridge::decodeBase64(data["out"]["bmp"].get<std::string>()).value_or("").substr(0, 2),
              "BM");

    EXPECT_EQ(client.call("deleteAtIndex", {1})["result"], 1);
    EXPECT_EQ(client.call("imageCount")["result"], 0);

    // One line per call, with origin, method and result; the PIN nowhere.
    ASSERT_TRUE(service_->waitForLog("method=imageCount result=0"));
    const std::string log = service_->log();
    EXPECT_NE(log.find("origin=http://localhost:8000 method=setLoginPassword result=1"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("method=imageInfo result=1"), std::string::npos) << log;
    EXPECT_NE(log.find("method=uploadImage result=1"), std::string::npos) << log;
    // The PIN given to setLoginPassword must appear nowhere in the log.
    EXPECT_EQ(log.find(kPin), std::string::npos) << log;
}

// Status 101 means the WebSocket upgrade was accepted. 403 refuses the origin or the Host header,
// and 404 refuses a wrong path. The second and third Handshake fields carry Host and path, so the
// rebound case sends an allowed origin with a foreign Host.
TEST_F(BridgeService, HandshakesFromElsewhereAreRefused) {
    const std::string port = std::to_string(service_->port());
    struct Case {
        const char* why;
        BridgeClient::Handshake handshake;
        int status;
    } cases[] = {
        {"origin not allowed", {"https://evil.example.com"}, 403},
        {"no origin", {""}, 403},
        {"allowed host, other scheme", {"https://localhost:8000"}, 403},
        {"other port of an allowed host", {"http://localhost:8001"}, 403},
        {"rebound DNS name", {kPage, "evil.example.com:" + port}, 403},
        {"no Host of ours", {kPage, "bid.example.com"}, 403},
        {"another path", {kPage, "", "/other"}, 404},
        {"the right place", {kPage, "localhost:" + port}, 101},
        {"IPv6 loopback name", {kPage, "[::1]:" + port}, 101},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BridgeClient::handshakeStatus(service_->port(), c.handshake), c.status) << c.why;
    }
    // Both kinds of refusal must be logged with their reason.
    EXPECT_TRUE(service_->waitForLog("refused=host"));
    EXPECT_TRUE(service_->waitForLog("refused=origin"));
}

TEST_F(BridgeService, ANewOriginIsApprovedOnceAtTheConsoleAndCanBeForgotten) {
    // The handshake waits for the user's answer, so the answer is typed ahead.
    service_->answer("n");
    // The typed "n" refuses, so the handshake ends with 403 and a not-approved line in the log.
    EXPECT_EQ(BridgeClient::handshakeStatus(service_->port(), page(kNewPage)), 403);
    EXPECT_TRUE(service_->waitForLog("refused=not-approved"));
    // "y" answers the second question. The approval is stored, so the third connection below gets
    // in without being asked.
    service_->answer("y");
    {
        BridgeClient approved(service_->port(), page(kNewPage));
        ASSERT_TRUE(approved.connected());
        // A reply carrying id 1 shows that the approved connection serves calls.
        EXPECT_EQ(approved.call("getDataBlockNumber")["id"], 1);
    }
    // Approved for good: the next page of that origin is not asked about.
    EXPECT_TRUE(BridgeClient(service_->port(), page(kNewPage)).connected());
    const std::string question = "the page https://bid.example.com asks";
    const std::string log = service_->log();
    // The question must appear exactly twice, once per typed answer: at first, again after it, and
    // never a third time.
    const auto first = log.find(question);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(question, first + 1), std::string::npos) << log;
    EXPECT_EQ(log.find(question, log.find(question, first + 1) + 1), std::string::npos) << log;

    // --forget runs as a separate process on the same home. The running service then asks again,
    // and the typed "n" refuses.
    const auto [forgot, why] = ServiceProcess::runOnce(home(), {"serve", "--forget", kNewPage});
    ASSERT_EQ(forgot, 0) << why;
    service_->answer("n");
    EXPECT_EQ(BridgeClient::handshakeStatus(service_->port(), page(kNewPage)), 403);
}

// Each bad message must get an error reply with a code rather than a dropped connection.
TEST_F(BridgeService, BadMessagesAreAnsweredAndTheServiceKeepsServing) {
    BridgeClient client(service_->port(), page());
    ASSERT_TRUE(client.connected());
    struct Case {
        std::string message;
        const char* code;
    } cases[] = {
        {"not json", "malformed"},
        {R"({"id": 1})", "malformed"},
        {R"({"id": 2, "method": "formatDisk"})", "unknown-method"},
        {R"({"id": 3, "method": "setRegion"})", "arguments"},
        {R"({"id": 4, "method": "setRegion", "args": [1, 2]})", "arguments"},
        {R"({"id": 5, "method": "setRegion", "args": ["1"]})", "arguments"},
        {R"({"id": 6, "method": "setRegion", "args": [4294967296]})", "arguments"},
        {R"({"id": 7, "method": "setImgKind", "args": [7]})", "arguments"},
        {R"({"id": 8, "method": "setFileName", "args": ["/etc/passwd"]})", "refused"},
        {R"({"id": 9, "method": "exportImg", "args": [1, "/tmp/seal.bmp"]})", "refused"},
        {R"({"id": 10, "method": "exportImg", "args": [1, "../seal.bmp"]})", "refused"},
        {R"({"id": 11, "method": "uploadImage", "args": ["a.png", "not base64"]})", "arguments"},
        {R"({"id": 12, "method": "imageCount", "pad": ")" + std::string(1024 * 1024, 'x') + "\"}",
         "too-large"},
    };
    // The codes are: "malformed" for unparsable or method-less text; "unknown-method"; "arguments"
    // for a wrong count or type, or for 4294967296 (2^32, one past the unsigned 32-bit range);
    // "refused" for paths outside the export folder; and "too-large" for the message padded with 1
    // MiB.
    for (const auto& c : cases) {
        client.send(c.message);
        const json answer = client.receive();
        ASSERT_TRUE(answer.is_object()) << c.code;
        EXPECT_EQ(answer["error"]["code"], c.code) << c.message.substr(0, 80) << answer.dump();
    }
    // The same connection, and another one, still work.
    EXPECT_EQ(client.call("setRegion", {1})["result"], 1);
    BridgeClient other(service_->port(), page());
    EXPECT_EQ(other.call("imageCount")["result"], 0);
    EXPECT_TRUE(service_->waitForLog("error=too-large"));
}

// All 50 calls are sent before any reply is read, alternating two methods, so the replies must
// come back in sending order with ids 1 to 50.
TEST_F(BridgeService, CallsOnOneConnectionAreAnsweredInOrder) {
    BridgeClient client(service_->port(), page());
    ASSERT_TRUE(client.connected());
    for (int id = 1; id <= 50; ++id) {
        const char* method = id % 2 == 0 ? "imageCount" : "getDataBlockNumber";
        client.send(json{{"id", id}, {"method", method}}.dump());
    }
    for (int id = 1; id <= 50; ++id)
        EXPECT_EQ(client.receive()["id"], id);
}

// Three connections each add a seal concurrently. A count below three would mean one write
// overwrote another.
TEST_F(BridgeService, WritersOnSeveralConnectionsLoseNoSeal) {
    constexpr int kWriters = 3;
    std::vector<std::jthread> writers;
    for (int i = 0; i < kWriters; ++i) {
        writers.emplace_back([this, i] {
            BridgeClient client(service_->port(), page());
            // A failed ASSERT in addSeal ends only this writer's lambda; the count check below
            // still reveals a lost seal.
            addSeal(client, ("writer " + std::to_string(i)).c_str());
        });
    }
    // Destroying the jthreads joins them, so every writer has finished before the reader counts.
    writers.clear();
    BridgeClient reader(service_->port(), page());
    ASSERT_EQ(reader.call("setLoginPassword", {kPin})["result"], 1);
    ASSERT_EQ(reader.call("connectUSB")["result"], 1);
    // The reader logs in and opens the key afresh, and readDateOfUSB must succeed before
    // imageCount is trusted.
    ASSERT_EQ(reader.call("readDateOfUSB")["result"], 1);
    EXPECT_EQ(reader.call("imageCount")["result"], kWriters);
}

TEST_F(BridgeService, StopsCleanlyWithConnectionsOpen) {
    BridgeClient client(service_->port(), page());
    ASSERT_TRUE(client.connected());
    // stop must succeed while a client is still connected. That client then gets a null from
    // receive once its connection is closed.
    EXPECT_TRUE(service_->stop());
    EXPECT_TRUE(client.receive().is_null());
}

}  // namespace
}  // namespace stampwell::testing
