/*
 * Exercises uploadFile, which posts a binary body to a URL and reports failures through a
 * Notifier, against local HTTP and HTTPS servers that record each request. The UploadFile fixture
 * clears proxy settings, fills a 512-byte body and collects every notified message. Tests compare
 * the returned ResultCode, what the server received and the messages. RefusedUpload runs once per
 * non-success status. HttpsUpload adds a fresh self-signed certificate in a temporary folder, so
 * trust is granted or withheld through settings.extraCaFile.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "stampwell/common/ResultCode.h"
#include "stampwell/core/export/SealUploader.h"
#include "tests/export/ExportFixtures.h"
#include "tests/export/LocalServer.h"
#include "tests/export/SelfSignedCertificate.h"
#include "tests/support/TempFolder.h"

namespace stampwell {
namespace {

// Every failure message starts with this prefix. Tests match it exactly and check only the shape
// of the reason that follows it.
constexpr std::string_view kInternetFailure = "InternetException occur!\r\n";

class UploadFile : public ::testing::Test {
protected:
    // Proxy settings are cleared first, so a proxy variable left over from the environment or an
    // earlier test cannot route requests away from the local server.
    void SetUp() override {
        testing::clearProxySettings();
        // Every byte value, zeros included: the body is binary, not text.
        for (int i = 0; i < 512; ++i)
            body.push_back(static_cast<std::uint8_t>(i * 7));
    }

    // Every test calls through here, so the fixture's body, settings and notifier are what
    // uploadFile receives.
    int upload(const std::string& url) { return uploadFile(url, body, settings, notifier); }

    // One message, naming a transfer failure with a short reason.
    void expectInternetFailureShown() {
        // A failure must produce exactly one notification.
        ASSERT_EQ(messages.size(), 1u);
        const std::string& message = messages.front();
        ASSERT_EQ(message.substr(0, kInternetFailure.size()), kInternetFailure);
        const std::string reason = message.substr(kInternetFailure.size());
        EXPECT_FALSE(reason.empty());
        // The reason after the prefix must be non-empty and at most 24 characters, so a long error
        // text passed through unshortened fails here.
        EXPECT_LE(reason.size(), 24u) << reason;
    }

    // SetUp fills it with (i * 7) mod 256 for i below 512. For example, i = 37 gives 259, which is
    // stored as 3. Because 7 and 256 share no factor, each run of 256 values covers every byte.
    std::vector<std::uint8_t> body;
    UploadSettings settings;
    std::vector<std::string> messages;
    // The lambda captures this, so messages fill up in the fixture object that owns the notifier.
    Notifier notifier{[this](std::string_view message) { messages.emplace_back(message); }};
};

TEST_F(UploadFile, PostsTheBytesToTheUrlsPath) {
    auto server = testing::LocalServer::http();
    ASSERT_TRUE(server->valid());

    // The URL carries ?id=7. The server's record keeps the path in target apart from the query,
    // whose recorded value must be 7.
    EXPECT_EQ(upload(server->url("http", "/seals/in?id=7")), ResultCode::Success);

    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/seals/in");
    EXPECT_EQ(requests[0].query, "7");
    EXPECT_EQ(requests[0].body, std::string(body.begin(), body.end()));
    EXPECT_EQ(requests[0].userAgent, "Stampwell");
    // Not announced as a form, which a server would try to decode.
    EXPECT_EQ(requests[0].contentType, "");
    EXPECT_TRUE(messages.empty());
}

TEST_F(UploadFile, SchemeIsMatchedInAnyCase) {
    auto server = testing::LocalServer::http();
    ASSERT_TRUE(server->valid());
    EXPECT_EQ(upload(server->url("HTTP", "/in")), ResultCode::Success);
    EXPECT_EQ(server->requests().size(), 1u);
}

// Each instance builds its server from one status code given as the test parameter.
class RefusedUpload : public UploadFile, public ::testing::WithParamInterface<int> {};

// A redirect is not followed either: the seal did not arrive anywhere.
TEST_P(RefusedUpload, StatusIsReportedAsFailure) {
    auto server = testing::LocalServer::http(GetParam());
    ASSERT_TRUE(server->valid());

    // Any non-success status, a redirect included, maps to ExportDeliveryFailed. The message names
    // the number: 404 gives the prefix followed by "HTTP status 404".
    EXPECT_EQ(upload(server->url("http", "/in")), ResultCode::ExportDeliveryFailed);

    EXPECT_EQ(server->requests().size(), 1u);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              std::string(kInternetFailure) + "HTTP status " + std::to_string(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Statuses, RefusedUpload, ::testing::Values(500, 404, 403, 302));

TEST_F(UploadFile, PortWithoutServerIsReported) {
    // A bound socket that does not listen: connections to it are refused.
    const int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(socketFd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // sin_port was left 0, so bind picked a free port; getsockname reads it back in network order
    // and ntohs converts it. The socket stays open until the end, so no other listener can take
    // the port in the meantime.
    ASSERT_EQ(::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);

    EXPECT_EQ(upload("http://127.0.0.1:" + std::to_string(port) + "/in"),
              ResultCode::ExportDeliveryFailed);
    expectInternetFailureShown();
    ::close(socketFd);
}

TEST_F(UploadFile, MalformedUrlIsReported) {
    // A URL with a scheme but no host still yields the failure code and exactly one short message.
    EXPECT_EQ(upload("http://"), ResultCode::ExportDeliveryFailed);
    expectInternetFailureShown();
}

// A .invalid host cannot resolve, so success shows the request went to the proxy named in
// http_proxy, which sees the original host. The variable is left set; the next test's SetUp clears
// proxy settings.
TEST_F(UploadFile, ProxyIsTakenFromTheEnvironment) {
    auto proxy = testing::LocalServer::http();
    ASSERT_TRUE(proxy->valid());
    ::setenv("http_proxy", proxy->url("http", "").c_str(), 1);

    EXPECT_EQ(upload("http://seal-receiver.invalid/in"), ResultCode::Success);

    const auto requests = proxy->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].host, "seal-receiver.invalid");
    EXPECT_EQ(requests[0].body, std::string(body.begin(), body.end()));
}

// Each test gets a new certificate and HTTPS server. Members are destroyed in reverse order, so
// the server goes first and the folder holding its files goes last.
class HttpsUpload : public UploadFile {
protected:
    void SetUp() override {
        UploadFile::SetUp();
        auto created = testing::SelfSignedCertificate::create(folder.path().string());
        ASSERT_TRUE(created);
        certificate = *created;
        server =
            testing::LocalServer::https(certificate.certificateFile, certificate.privateKeyFile);
        ASSERT_TRUE(server->valid());
    }

    testing::TempFolder folder{"stampwell-export"};
    testing::SelfSignedCertificate certificate;
    std::unique_ptr<testing::LocalServer> server;
};

// Without extraCaFile the self-signed certificate is not trusted. The handshake fails before any
// request reaches the server.
TEST_F(HttpsUpload, UnknownCertificateIsRefused) {
    EXPECT_EQ(upload(server->url("https", "/in")), ResultCode::ExportDeliveryFailed);
    EXPECT_TRUE(server->requests().empty());
    expectInternetFailureShown();
}

TEST_F(HttpsUpload, ExtraCaFileMakesItTrusted) {
    settings.extraCaFile = certificate.certificateFile;
    EXPECT_EQ(upload(server->url("https", "/in")), ResultCode::Success);
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, std::string(body.begin(), body.end()));
    EXPECT_TRUE(messages.empty());
}

TEST_F(HttpsUpload, UnreadableCaFileIsReported) {
    // The path names a file that was never written. An unreadable CA file is reported as a failure
    // rather than ignored.
    settings.extraCaFile = folder.file("missing.pem");
    EXPECT_EQ(upload(server->url("https", "/in")), ResultCode::ExportDeliveryFailed);
    EXPECT_TRUE(server->requests().empty());
    expectInternetFailureShown();
}

TEST_F(HttpsUpload, NeverFallsBackToPlainHttp) {
    auto plain = testing::LocalServer::http();
    ASSERT_TRUE(plain->valid());
    settings.extraCaFile = certificate.certificateFile;

    // An https URL aimed at a plain HTTP server must fail the handshake and never retry as http,
    // so the server records no request.
    EXPECT_EQ(upload(plain->url("https", "/in")), ResultCode::ExportDeliveryFailed);

    EXPECT_TRUE(plain->requests().empty());
    expectInternetFailureShown();
}

}  // namespace
}  // namespace stampwell
