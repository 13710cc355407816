#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "stampwell/backends/pkcs11/AttributeTemplate.h"
#include "stampwell/backends/pkcs11/TokenFlagSize.h"

namespace stampwell {

// The data objects this system keeps its seal container in.
inline constexpr std::string_view kSealObjectLabel = "REZIRA";
inline constexpr std::string_view kSealObjectApplication = "SEAL1";
inline constexpr std::array<std::uint8_t, 16> kKind3ObjectId{1, 2, 3, 4, 5, 1};

// Every token data object.
AttributeTemplate dataObjectSearch(TokenFlagSize tokenFlag);
// The KeyKind 3 container object, by its object identifier.
AttributeTemplate kind3ObjectSearch();

// A container and the object identifier that carries its generation
// (ContainerGeneration.h); the identifier goes with the value, so an object
// holds both or neither.
struct ContainerAttributes {
    std::span<const std::uint8_t> container;
    std::span<const std::uint8_t> generationId;
};

// KeyKinds 1, 4, 5: the empty object first, then its attributes.
AttributeTemplate twoStepCreate();
AttributeTemplate twoStepAttributes(const ContainerAttributes& content);
// The same object in one call, for tokens that refuse to set those attributes later.
AttributeTemplate oneStepCreate(const ContainerAttributes& content);
// The six-attribute object of the middleware that takes a 4-byte token flag.
AttributeTemplate fourByteFlagCreate(const ContainerAttributes& content);
AttributeTemplate kind3Create(std::span<const std::uint8_t> container);

}  // namespace stampwell
