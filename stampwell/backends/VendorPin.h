#pragma once

#include <optional>
#include <string>

namespace stampwell {

// A PIN as the GDCA and BJCA middleware take it: in the key code page (GBK),
// like every text they are handed, so a PIN set on Windows opens the key here
// too. Nothing for no PIN, or one with a character the code page lacks.
std::optional<std::string> pinInKeyCodePage(const char* pin);

// The middleware's answers when it rejects a PIN: the ISO 7816-4 status words
// "verification failed" (0x6300) and "verification failed, N tries left"
// (0x63C0 to 0x63CF).
bool isWrongPinStatus(int status);

// Printed when the middleware rejects the PIN, with its code.
inline constexpr const char* kWrongPinMessage = "PIN码错误...rv = %d\n";

}  // namespace stampwell
