#include "stampwell/sealdata/SealRecord.h"

namespace stampwell {

std::optional<std::vector<std::uint8_t>> encodeBitmapRecord(std::span<const std::uint8_t>,
                                                            BgrColour, BgrColour, std::string_view,
                                                            const SealDates&) {
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> encodeCompressedRecord(std::span<const std::uint8_t>,
                                                                std::string_view,
                                                                const SealDates&) {
    return std::nullopt;
}

std::optional<DecodedRecord> decodeBitmapRecord(std::span<const std::uint8_t>) {
    return std::nullopt;
}

std::optional<DecodedRecord> decodeCompressedRecord(std::span<const std::uint8_t>) {
    return std::nullopt;
}

bool writeRecordDates(std::span<std::uint8_t>, const SealDates&) {
    return false;
}

}  // namespace stampwell
