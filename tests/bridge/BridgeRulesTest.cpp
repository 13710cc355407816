// The bridge's rules on their own: origins, hosts, settings, approvals,
// export confinement, base64 and the call protocol.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <variant>

#include "stampwell/bridge/ApprovalStore.h"
#include "stampwell/bridge/Base64.h"
#include "stampwell/bridge/BridgeSettings.h"
#include "stampwell/bridge/CallProtocol.h"
#include "stampwell/bridge/ExportConfinement.h"
#include "stampwell/bridge/OriginRules.h"
#include "tests/support/TempFolder.h"

namespace stampwell::bridge {
namespace {

namespace fs = std::filesystem;

TEST(OriginRules, AcceptsHttpsOriginsAndLocalHttpOnly) {
    struct Case {
        const char* text;
        const char* expected;  // null: refused
    } cases[] = {
        {"https://bid.example.com", "https://bid.example.com"},
        {"HTTPS://Bid.Example.COM:8443", "https://bid.example.com:8443"},
        {"http://localhost:8000", "http://localhost:8000"},
        {"http://127.0.0.1", "http://127.0.0.1"},
        {"http://bid.example.com", nullptr},         // plain http off this machine
        {"http://localhost.evil.com", nullptr},      // not the loopback name
        {"https://bid.example.com/", nullptr},       // a path is not an origin
        {"https://bid.example.com:0", nullptr},      // no such port
        {"https://bid.example.com:99999", nullptr},  // no such port
        {"https://bid.example.com:", nullptr},
        {"https://user@bid.example.com", nullptr},
        {"https://", nullptr},
        {"https://bad..name", nullptr},
        {"file://", nullptr},
        {"null", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto got = acceptableOrigin(c.text);
        if (c.expected == nullptr) {
            EXPECT_FALSE(got) << c.text;
        } else {
            // value_or supplies a readable placeholder, so a wrong refusal shows up as a mismatch
            // message instead of dereferencing an empty optional.
            EXPECT_EQ(got.value_or("(refused)"), c.expected) << c.text;
        }
    }
}

TEST(OriginRules, HostMustNameTheLoopbackService) {
    for (const char* host :
         {"127.0.0.1:47811", "localhost:47811", "LOCALHOST", "[::1]:47811", "127.0.0.1"}) {
        EXPECT_TRUE(isLoopbackHost(host)) << host;
    }
    for (const char* host : {"evil.example.com:47811", "127.0.0.1.evil.com", "127.0.0.2:47811",
                             "localhost:port", "[::1", "", "localhost:47811/x"}) {
        EXPECT_FALSE(isLoopbackHost(host)) << host;
    }
}

// Each test gets a fresh temporary folder. write replaces any file of the same name, which lets
// one test reuse bridge.conf across its cases.
class BridgeFiles : public ::testing::Test {
protected:
    fs::path write(const std::string& name, const std::string& text) {
        const fs::path file = folder_.path() / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is returned and read.
        std::ofstream(file) << text;
        return file;
    }
    stampwell::testing::TempFolder folder_{"stampwell-bridge-rules"};
};

// The file mixes a comment line, a blank line and spaces around keys and values, all of which the
// reader must ignore. The export folder is given as seals/../seals and must come back canonical.
TEST_F(BridgeFiles, SettingsListOriginsAndTheExportFolder) {
    fs::create_directory(folder_.path() / "seals");
    const auto read =
        readBridgeSettings(write("bridge.conf",
                                 "# pages that may use the key\n"
                                 "allow = https://bid.example.com\n"
                                 "\n"
                                 "  allow=http://localhost:8000  \n"
                                 "export-folder = " +
                                     (folder_.path() / "seals").string() + "/../seals\n"));
    ASSERT_EQ(read.problem, "");
    EXPECT_EQ(read.settings.allowedOrigins,
              (std::vector<std::string>{"https://bid.example.com", "http://localhost:8000"}));
    EXPECT_TRUE(read.settings.allows("http://localhost:8000"));
    EXPECT_FALSE(read.settings.allows("http://localhost:8001"));
    EXPECT_EQ(read.settings.exportFolder, fs::canonical(folder_.path() / "seals"));

    // A missing settings file yields an empty origin list; its problem text is not checked here.
    EXPECT_TRUE(
        readBridgeSettings(folder_.path() / "missing.conf").settings.allowedOrigins.empty());
}

TEST_F(BridgeFiles, SettingsThatCannotBeUnderstoodAreProblems) {
    for (const char* text :
         {"allow = http://bid.example.com\n", "allow = *\n", "allowed = x\n",
          "export-folder = relative/seals\n", "export-folder = /no/such/folder\n"}) {
        const auto read = readBridgeSettings(write("bridge.conf", text));
        EXPECT_NE(read.problem.find("bridge.conf:1:"), std::string::npos) << text << read.problem;
        // Any problem leaves no origins at all, so a half-read file grants nothing.
        EXPECT_TRUE(read.settings.allowedOrigins.empty()) << text;
    }
}

// The approvals file sits in a bridge subfolder that does not exist yet, so approve must create
// it.
TEST_F(BridgeFiles, ApprovalsAreKeptPrivateAndCanBeRevoked) {
    const fs::path file = folder_.path() / "bridge" / "approvals";
    ApprovalStore store(file);
    EXPECT_FALSE(store.isApproved("https://bid.example.com"));
    ASSERT_TRUE(store.approve("https://bid.example.com"));
    ASSERT_TRUE(store.approve("http://localhost:8000"));
    // Another store over the same file (another process) sees the same list.
    ApprovalStore other(file);
    EXPECT_TRUE(other.isApproved("https://bid.example.com"));
    ASSERT_TRUE(other.forget("https://bid.example.com"));
    // The first store sees the removal made through other, so its queries must reflect the file as
    // it now is, not as it was when the store was built.
    EXPECT_FALSE(store.isApproved("https://bid.example.com"));
    EXPECT_EQ(store.approved(), (std::set<std::string>{"http://localhost:8000"}));

    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // Only the owner may read or write the list (0600) or enter its folder (0700). The 0777 mask
    // drops the file-type bits of st_mode.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Only the list itself remains: no temporary files left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1);
}

// seals/2026 is a real subfolder, while seals/out and seals/link.bmp are symlinks into the sibling
// folder elsewhere. This lets escapes through links be tested alongside escapes through "..".
TEST_F(BridgeFiles, ExportsStayBelowTheExportFolder) {
    const fs::path seals = folder_.path() / "seals";
    fs::create_directories(seals / "2026");
    fs::create_directory(folder_.path() / "elsewhere");
    fs::create_directory_symlink(folder_.path() / "elsewhere", seals / "out");
    fs::create_symlink(folder_.path() / "elsewhere" / "x.bmp", seals / "link.bmp");
    // Expected paths are built from the canonical folder because accepted results are compared as
    // fully resolved paths.
    const fs::path folder = fs::canonical(seals);

    // An empty expected means refusal. Relative names resolve under the folder, and ".." is
    // accepted only while the path stays inside. An absolute path passes only when it points
    // inside. The parent folder must already exist, and a request that names a folder rather than
    // a file is refused.
    struct Case {
        std::string requested;
        std::optional<fs::path> expected;
    } cases[] = {
        {"seal.bmp", folder / "seal.bmp"},
        {"2026/seal.bmp", folder / "2026" / "seal.bmp"},
        {"2026/../seal.bmp", folder / "seal.bmp"},
        {(seals / "seal.bmp").string(), folder / "seal.bmp"},
        {"../seal.bmp", std::nullopt},
        {"2026/../../seal.bmp", std::nullopt},
        {"out/seal.bmp", std::nullopt},  // a link to a folder outside
        {"link.bmp", std::nullopt},      // a link to a file outside
        {"/tmp/seal.bmp", std::nullopt},
        {"missing/seal.bmp", std::nullopt},
        {"2026", std::nullopt},
        {"..", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(confinedExportPath(folder, c.requested), c.expected) << c.requested;
    }
    // A folder whose name merely starts like the export folder's is outside it.
    fs::create_directory(folder_.path() / "seals-other");
    // Containment must be checked on whole path components, since a plain string-prefix test on
    // .../seals would accept .../seals-other.
    EXPECT_FALSE(confinedExportPath(folder, "../seals-other/seal.bmp"));
}

// Lengths 0 to 7 cover every remainder modulo 3, so every padding form is round-tripped. The bytes
// start at 0xF0, above 0x7F, where a signed char is negative.
TEST(Base64, RoundTripsEveryLengthAndRefusesWhatIsNotBase64) {
    std::string bytes;
    for (int length = 0; length < 8; ++length) {
        const std::string text = encodeBase64(bytes);
        EXPECT_EQ(decodeBase64(text), bytes) << text;
        bytes += static_cast<char>(0xF0 + length);
    }
    // Worked example: "BM6" is 0x42 0x4D 0x36, whose 24 bits split into the 6-bit values 16, 36,
    // 52 and 54, written Q, k, 0 and 2.
    EXPECT_EQ(encodeBase64("BM6"), "Qk02");
    EXPECT_EQ(decodeBase64("aGk="), "hi");
    // These are refused: a length that is not a multiple of four, padding before the end of a quad
    // or before the end of the text, and padding alone.
    for (const char* text : {"aGk", "a=Gk", "aG=k", "aGk*", "====", "aGk=aGk="}) {
        EXPECT_FALSE(decodeBase64(text)) << text;
    }
}

// A failed parse still reports the request's id when it is an integer or a string, so the page can
// match the error to its call. With no usable id, as for 1.5, the id is null.
TEST(CallProtocol, MessagesThatAreNotCallsAreNamed) {
    struct Case {
        const char* text;
        const char* code;
        nlohmann::json id;
    } cases[] = {
        {"{", "malformed", nullptr},
        {"[1, 2]", "malformed", nullptr},
        {R"({"method": "imageCount"})", "malformed", nullptr},
        {R"({"id": 1.5, "method": "imageCount"})", "malformed", nullptr},
        {R"({"id": 7})", "malformed", 7},
        {R"({"id": "a", "method": 3})", "malformed", "a"},
        {R"({"id": 8, "method": "setRegion", "args": 1})", "malformed", 8},
    };
    for (const auto& c : cases) {
        const auto parsed = parseCallRequest(c.text);
        const auto* error = std::get_if<CallError>(&parsed);
        ASSERT_NE(error, nullptr) << c.text;
        EXPECT_EQ(error->code, c.code) << c.text;
        EXPECT_EQ(error->id, c.id) << c.text;
    }
    const auto call =
        std::get<CallRequest>(parseCallRequest(R"({"id": 2, "method": "imageCount"})"));
    EXPECT_EQ(call.method, "imageCount");
    // A call without args gets an empty array, whereas args that are not an array make the message
    // malformed.
    EXPECT_EQ(call.args, nlohmann::json::array());
}

}  // namespace
}  // namespace stampwell::bridge
