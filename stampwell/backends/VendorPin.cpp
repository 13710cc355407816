/*
 * Prepares PINs for vendor middleware and recognises the middleware's wrong-PIN answers.
 */
#include "stampwell/backends/VendorPin.h"

#include "platform/text/TextCodec.h"

namespace stampwell {

std::optional<std::string> pinInKeyCodePage(const char* pin) {
    if (pin == nullptr) return std::nullopt;
    return platform::text::utf8ToCodePage(pin, platform::text::kKeyCodePage);
}

bool isWrongPinStatus(int status) {
    // For example, 0x63C2 counts as a wrong PIN; 0x6301 and 0x63D0 do not.
    return status == 0x6300 || (status >= 0x63C0 && status <= 0x63CF);
}

}  // namespace stampwell
