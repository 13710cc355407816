/*
 * Helpers that drive the control as a caller would and split the token's data objects into this
 * system's containers and the rest.
 */
#include "tests/pkcs11/Pkcs11ControlFixture.h"

#include <algorithm>

#include "stampwell/common/ResultCode.h"

namespace stampwell::testing {
namespace {

// A container is known by its label or a non-empty object id; anything else belongs to another
// application.
bool isSealObject(const DataObject& object) {
    return object.label == "REZIRA" || !object.objectId.empty();
}

}  // namespace

void Pkcs11ControlFixture::connect(int keyKind) {
    ctrl->setRegion(keyKind);
    ASSERT_EQ(ctrl->connectUSB(), ResultCode::Success) << printed();
    // Set only after connectUSB, so later calls use the PIN; connecting does not.
    ctrl->setLoginPassword(SoftHsmToken::kUserPin);
}

int Pkcs11ControlFixture::addSeal(const std::string& kindText, int endYear) {
    ctrl->setFileName(STAMPWELL_SOURCE_DIR "/samples/red-round-seal.png");
    ctrl->setImgKind(kindText.c_str());
    // The start date is fixed; only the end year varies.
    ctrl->setDate(2024, 5, 6, endYear, 12, 31);
    ctrl->setImgSize(40, 40);
    return ctrl->setData();
}

std::vector<std::string> Pkcs11ControlFixture::listedKinds() {
    // EXPECT, not ASSERT: a failed read is recorded and whatever imageCount answers is still
    // listed, numbered from 1.
    EXPECT_EQ(ctrl->readDateOfUSB(), ResultCode::Success) << printed();
    std::vector<std::string> kinds;
    for (int number = 1; number <= ctrl->imageCount(); ++number)
        kinds.push_back(ctrl->imageKindInfo(number));
    return kinds;
}

std::vector<DataObject> Pkcs11ControlFixture::sealObjects() {
    auto objects = token.dataObjects();
    std::erase_if(objects, [](const DataObject& o) { return !isSealObject(o); });
    return objects;
}

std::vector<DataObject> Pkcs11ControlFixture::otherObjects() {
    auto objects = token.dataObjects();
    std::erase_if(objects, isSealObject);
    return objects;
}

}  // namespace stampwell::testing
