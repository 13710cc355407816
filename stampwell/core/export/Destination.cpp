#include "stampwell/core/export/Destination.h"

#include <algorithm>

namespace stampwell {
namespace {

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSchemeCharacter(char c) {
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The scheme of a "scheme://" name in the URL syntax (a letter, then letters,
// digits, '+', '-' or '.'), or empty when the name does not start so.
std::string_view schemeOf(std::string_view fileName) {
    const auto end = fileName.find("://");
    if (end == std::string_view::npos || end == 0) return {};
    const std::string_view scheme = fileName.substr(0, end);
    if (!isAsciiLetter(scheme.front()) ||
        !std::all_of(scheme.begin(), scheme.end(), isSchemeCharacter))
        return {};
    return scheme;
}

// ASCII only: a scheme is ASCII, and the locale must not change what matches.
bool equalsIgnoringCase(std::string_view text, std::string_view lowerCase) {
    return text.size() == lowerCase.size() &&
           std::equal(text.begin(), text.end(), lowerCase.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
}

}  // namespace

Destination destinationOf(std::string_view fileName) {
    const std::string_view scheme = schemeOf(fileName);
    if (scheme.empty()) return Destination::LocalPath;
    if (equalsIgnoringCase(scheme, "https")) return Destination::HttpsUrl;
    if (equalsIgnoringCase(scheme, "http")) return Destination::HttpUrl;
    return Destination::UnsupportedUrl;
}

}  // namespace stampwell
