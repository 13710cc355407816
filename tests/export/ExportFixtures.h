#pragma once

#include <stdlib.h>

#include <cstdint>
#include <vector>

#include "stampwell/sealdata/ImageStruct.h"
#include "stampwell/sealdata/SealRecord.h"
#include "tests/support/HandMadeBmp.h"

namespace stampwell::testing {

// The machine's proxy settings must not reach the local servers.
inline void clearProxySettings() {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"})
        ::unsetenv(name);
}

inline constexpr BgrColour kSealRed{20, 10, 200};
inline constexpr BgrColour kPaperWhite{250, 250, 250};

// A small seal picture: a red ring on white, with pixels that are near either
// colour but equal to neither, as a scanned image has.
inline std::vector<std::uint8_t> sealPicture() {
    return makeBmp(8, 4, [](int x, int y) {
        const bool ink = x == 0 || x == 7 || y == 0 || y == 3;
        const std::uint8_t jitter = static_cast<std::uint8_t>((x + y) % 3);
        return ink ? BgrColour{static_cast<std::uint8_t>(kSealRed.blue + jitter), kSealRed.green,
                               kSealRed.red}
                   : BgrColour{kPaperWhite.blue,
                               static_cast<std::uint8_t>(kPaperWhite.green - jitter),
                               kPaperWhite.red};
    });
}

inline const SealDates kDates{2024, 3, 1, 2027, 2, 28, 2024, 2, 20};

}  // namespace stampwell::testing
