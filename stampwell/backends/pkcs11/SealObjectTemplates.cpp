/*
 * Builds the attribute templates for finding and creating the data objects that hold the seal
 * container. Each builder starts a fresh AttributeTemplate and chains the helpers. They add
 * CKA_TOKEN in the width the middleware takes, a false CKA_PRIVATE, and the label, application,
 * value and object identifier.
 */
#include "stampwell/backends/pkcs11/SealObjectTemplates.h"

namespace stampwell {
namespace {

constexpr CK_OBJECT_CLASS kDataClass = CKO_DATA;
constexpr CK_BBOOL kTrue = CK_TRUE;
constexpr CK_BBOOL kFalse = CK_FALSE;
// The 4-byte true given for CKA_TOKEN, only under TokenFlagSize::FourBytes.
constexpr std::uint32_t kFourByteTrue = 1;

AttributeTemplate& addTokenFlag(AttributeTemplate& t, TokenFlagSize size) {
    return size == TokenFlagSize::FourBytes ? t.addValue(CKA_TOKEN, kFourByteTrue)
                                            : t.addValue(CKA_TOKEN, kTrue);
}

// Reads run before any login, so a private seal would be invisible to them.
AttributeTemplate& addPublic(AttributeTemplate& t) {
    return t.addValue(CKA_PRIVATE, kFalse);
}

AttributeTemplate& addLabelApplicationValue(AttributeTemplate& t,
                                            const ContainerAttributes& content) {
    return t.addText(CKA_LABEL, kSealObjectLabel)
        .addText(CKA_APPLICATION, kSealObjectApplication)
        .add(CKA_VALUE, content.container)
        .add(CKA_OBJECT_ID, content.generationId);
}

}  // namespace

// Matches by class and token flag alone, so other applications' data objects are found too and
// must be told apart afterwards.
AttributeTemplate dataObjectSearch(TokenFlagSize tokenFlag) {
    AttributeTemplate t;
    t.addValue(CKA_CLASS, kDataClass);
    return addTokenFlag(t, tokenFlag);
}

// Always uses a one-byte CKA_TOKEN, and narrows the match to the fixed KeyKind 3 identifier.
AttributeTemplate kind3ObjectSearch() {
    AttributeTemplate t;
    t.addValue(CKA_TOKEN, kTrue).addValue(CKA_CLASS, kDataClass).add(CKA_OBJECT_ID, kKind3ObjectId);
    return t;
}

// No label, value or identifier yet; those come from twoStepAttributes, so a token refusing that
// step keeps an empty public object.
AttributeTemplate twoStepCreate() {
    AttributeTemplate t;
    t.addValue(CKA_CLASS, kDataClass).addValue(CKA_TOKEN, kTrue);
    return addPublic(t);
}

AttributeTemplate twoStepAttributes(const ContainerAttributes& content) {
    AttributeTemplate t;
    t.addValue(CKA_CLASS, kDataClass);
    return addLabelApplicationValue(t, content);
}

AttributeTemplate oneStepCreate(const ContainerAttributes& content) {
    AttributeTemplate t;
    t.addValue(CKA_CLASS, kDataClass).addValue(CKA_TOKEN, kTrue);
    addPublic(t);
    return addLabelApplicationValue(t, content);
}

AttributeTemplate fourByteFlagCreate(const ContainerAttributes& content) {
    AttributeTemplate t;
    t.addValue(CKA_CLASS, kDataClass);
    addLabelApplicationValue(t, content).addValue(CKA_CLASS, kDataClass);
    addTokenFlag(t, TokenFlagSize::FourBytes);
    return addPublic(t);
}

AttributeTemplate kind3Create(std::span<const std::uint8_t> container) {
    AttributeTemplate t;
    t.addValue(CKA_CLASS, kDataClass)
        .addValue(CKA_TOKEN, kTrue)
        .add(CKA_OBJECT_ID, kKind3ObjectId)
        .add(CKA_VALUE, container);
    return addPublic(t);
}

}  // namespace stampwell
