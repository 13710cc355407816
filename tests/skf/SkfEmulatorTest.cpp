// The virtual SKF key's own rules: the PIN's retry counter and file rights.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "platform/dynlib/DynamicLibrary.h"
#include "stampwell/backends/skf/SkfTypes.h"
#include "tests/skf/VirtualSkfKeys.h"

namespace stampwell::skf {
namespace {

using testing::VirtualSkfKeys;

// Every test starts connected to a fresh KEY-A with PIN 112233 and its ECCARSA1 application open;
// keys is built before SetUp runs, so its STAMPWELL_VKEY_DIR is already set when the device is
// created.
class SkfEmulator : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(VirtualSkfKeys::createDevice("KEY-A", "112233"));
        library = platform::DynamicLibrary::load("usk109b_gm.dll");
        ASSERT_TRUE(library);
        char name[] = "KEY-A";
        char application[] = "ECCARSA1";
        ASSERT_EQ(fn<SKF_ConnectDev_t>("SKF_ConnectDev")(name, &device), SAR_OK);
        ASSERT_EQ(fn<SKF_OpenApplication_t>("SKF_OpenApplication")(device, application, &app),
                  SAR_OK);
    }
    // Looks an export up by name in the loaded library, so it is only usable once SetUp's load has
    // succeeded.
    template <typename F>
    F fn(const char* name) const {
        return library->function<F>(name);
    }
    // Copies the PIN into a std::string because the call takes a writable char pointer.
    ULONG verify(const char* pin, ULONG* retries) const {
        std::string text = pin;
        return fn<SKF_VerifyPIN_t>("SKF_VerifyPIN")(app, USER_TYPE, text.data(), retries);
    }

    VirtualSkfKeys keys;
    std::optional<platform::DynamicLibrary> library;
    DEVHANDLE device = nullptr;
    HAPPLICATION app = nullptr;
};

TEST_F(SkfEmulator, WrongPinsLockTheKeyAtZero) {
    ULONG retries = 0;
    EXPECT_EQ(verify("000000", &retries), SAR_PIN_INCORRECT);
    // One wrong PIN leaves 5 tries.
    EXPECT_EQ(retries, 5u);
    EXPECT_EQ(verify("112233", &retries), SAR_OK);  // a right PIN restores the retries
    EXPECT_EQ(retries, 6u);
    // After the right PIN restores 6 tries, five wrong ones leave 1, the sixth locks the PIN with
    // 0 left, and from then on even the right PIN is refused.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(verify("000000", &retries), SAR_PIN_INCORRECT);
    EXPECT_EQ(verify("000000", &retries), SAR_PIN_LOCKED);
    EXPECT_EQ(verify("112233", &retries), SAR_PIN_LOCKED);
    EXPECT_EQ(retries, 0u);
}

TEST_F(SkfEmulator, WritingNeedsTheUserPinAndStaysInsideTheFile) {
    char file[] = "YiXinSignImage";
    BYTE data[4] = {1, 2, 3, 4};
    // A 3-byte file that anyone may read and only the logged-in user may write.
    ASSERT_EQ(fn<SKF_CreateFile_t>("SKF_CreateFile")(app, file, 3, SECURE_ANYONE_ACCOUNT,
                                                     SECURE_USER_ACCOUNT),
              SAR_OK);
    const auto write = fn<SKF_WriteFile_t>("SKF_WriteFile");
    EXPECT_EQ(write(app, file, 0, data, 3), SAR_USER_NOT_LOGGED_IN);
    ULONG retries = 0;
    ASSERT_EQ(verify("112233", &retries), SAR_OK);
    // Even logged in, 4 bytes do not fit into the 3-byte file and the write is refused whole.
    EXPECT_EQ(write(app, file, 0, data, 4), SAR_INDATALENERR);
    EXPECT_EQ(write(app, file, 0, data, 3), SAR_OK);

    FILEATTRIBUTE info{};
    ASSERT_EQ(fn<SKF_GetFileInfo_t>("SKF_GetFileInfo")(app, file, &info), SAR_OK);
    EXPECT_STREQ(info.FileName, "YiXinSignImage");
    EXPECT_EQ(info.FileSize, 3u);
    EXPECT_EQ(info.WriteRights, SECURE_USER_ACCOUNT);

    // The PIN is kept only as a salted hash; the key's files are private.
    const auto conf = testing::readWholeFile(keys.skf() / "KEY-A/ECCARSA1/key.conf");
    ASSERT_TRUE(conf);
    // The PIN's plain text must appear nowhere in key.conf.
    EXPECT_EQ(std::string(conf->begin(), conf->end()).find("112233"), std::string::npos);
    struct stat status {};
    ASSERT_EQ(::stat(keys.sealFile("KEY-A").c_str(), &status), 0);
    // The seal file is readable and writable by its owner only, and the device folder below checks
    // for 0700.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((keys.skf() / "KEY-A").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace stampwell::skf
