#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace stampwell::testing {

// A parameterised test's name from its case's description, stable from build
// to build: letters and digits kept, every other run of characters one '_'.
inline std::string caseName(std::string_view description) {
    std::string name;
    for (const char ch : description) {
        if (std::isalnum(static_cast<unsigned char>(ch)))
            name += ch;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    if (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

}  // namespace stampwell::testing
