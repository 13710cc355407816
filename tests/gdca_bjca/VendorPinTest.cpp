// PINs as the GDCA and BJCA middleware get them: in the key code page, and
// said to be wrong when the middleware rejects them.
#include <gtest/gtest.h>

#include <string>

#include "platform/dynlib/DynamicLibrary.h"
#include "platform/text/TextCodec.h"
#include "stampwell/common/ResultCode.h"
#include "stampwell/core/StampwellCtrl.h"
#include "tests/gdca_bjca/VirtualKeyFolder.h"
#include "tests/support/CapturedDiagnostics.h"

namespace stampwell {
namespace {

using testing::VirtualKeyFolder;

// A PIN typed with characters outside ASCII, as UTF-8.
constexpr const char* kPin = "印章密码-2024";

struct VendorKey {
    const char* name;
    int keyKind;
    const char* module;
    // Calls the middleware itself with the PIN's bytes as given; true when
    // the PIN opens the key.
    bool (*opens)(const platform::DynamicLibrary& library, const std::string& pin);
};

std::ostream& operator<<(std::ostream& out, const VendorKey& key) {
    return out << key.name;
}

bool gdcaOpens(const platform::DynamicLibrary& api, const std::string& pin) {
    const auto setType = api.function<int (*)(int)>("GDCA_SetDeviceType");
    const auto initialize = api.function<int (*)()>("GDCA_Initialize");
    const auto finalize = api.function<int (*)()>("GDCA_Finalize");
    const auto login = api.function<int (*)(int, const char*, int)>("GDCA_Login");
    if (setType(12) != 0 || initialize() != 0) return false;
    const bool opened = login(0x2602, pin.c_str(), 6) == 0;
    finalize();
    return opened;
}

bool bjcaOpens(const platform::DynamicLibrary& library, const std::string& pin) {
    const auto readFile = library.function<int (*)(const char*, unsigned char**, int*)>("ReadFile");
    unsigned char* data = nullptr;
    int length = 0;
    return readFile(pin.c_str(), &data, &length) == 1;
}

class VendorPin : public ::testing::TestWithParam<VendorKey> {
protected:
    void SetUp() override {
        ASSERT_TRUE(VirtualKeyFolder::setPin(GetParam().module, kPin));
        ctrl.setRegion(GetParam().keyKind);
    }

    int addSeal() {
        ctrl.setFileName(STAMPWELL_SOURCE_DIR "/samples/black-square-seal.png");
        ctrl.setImgKind("公章");
        ctrl.setImgSize(32, 32);
        ctrl.setDate(2025, 1, 1, 2026, 1, 1);
        return ctrl.setData();
    }

    VirtualKeyFolder folder;
    testing::CapturedDiagnostics captured;
    CStampwellCtrl ctrl{captured.sink()};
};

TEST_P(VendorPin, NonAsciiPinReachesTheMiddlewareInTheKeyCodePage) {
    ctrl.setLoginPassword(kPin);
    ASSERT_EQ(ctrl.connectUSB(), ResultCode::Success);
    ASSERT_EQ(addSeal(), ResultCode::Success) << *captured.output;
    ASSERT_EQ(ctrl.readDateOfUSB(), ResultCode::Success);
    EXPECT_EQ(ctrl.imageCount(), 1);

    // What the key compares are the PIN's GBK bytes, as a Windows host sends them.
    const auto library = platform::DynamicLibrary::load(GetParam().module);
    ASSERT_TRUE(library);
    const auto gbk = platform::text::utf8ToCodePage(kPin, "GBK");
    ASSERT_TRUE(gbk);
    EXPECT_TRUE(GetParam().opens(*library, *gbk));
    EXPECT_FALSE(GetParam().opens(*library, kPin));
}

TEST_P(VendorPin, RejectedPinIsSaidToBeWrongWithTheVendorCode) {
    ctrl.setLoginPassword("印章密码-2025");
    ASSERT_EQ(ctrl.connectUSB(), ResultCode::Success);
    captured.output->clear();
    EXPECT_NE(ctrl.deleteAllInUSB(), ResultCode::Success);
    EXPECT_NE(captured.output->find("PIN码错误...rv = 25344\n"), std::string::npos)
        << *captured.output;
}

// A PIN the key code page cannot carry never reaches the middleware as some
// other PIN.
TEST_P(VendorPin, PinOutsideTheKeyCodePageIsRefused) {
    ctrl.setLoginPassword("\xF0\x9F\x94\x91");  // a key emoji: no GBK form
    ASSERT_EQ(ctrl.connectUSB(), ResultCode::Success);
    EXPECT_NE(addSeal(), ResultCode::Success);
    EXPECT_EQ(ctrl.imageCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, VendorPin,
                         ::testing::Values(VendorKey{"Gdca", 8, "gdca_api.dll", gdcaOpens},
                                           VendorKey{"Bjca", 13, "BeiJingCAControlDll.dll",
                                                     bjcaOpens}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stampwell
