/*
 * Lowers the text and splits the scheme from the authority at "://", then checks host and port. It
 * accepts https from any valid host, and http only from localhost and 127.0.0.1. isLoopbackHost
 * splits a Host header the same way and compares its host with three fixed names.
 */
#include "stampwell/bridge/OriginRules.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace stampwell::bridge {
namespace {

bool isPort(std::string_view text) {
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // front() is read only after from_chars has parsed at least one digit. "080" and "0" are
    // refused, while "8080" passes.
    return ec == std::errc() && end == text.data() + text.size() && port > 0 && port <= 65535 &&
           text.front() != '0';
}

// A DNS name or IPv4 address: letters, digits, '-' and '.', no empty label.
bool isHostName(std::string_view host) {
    if (host.empty() || host.front() == '.' || host.back() == '.') return false;
    if (host.find("..") != std::string_view::npos) return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        // Upper case never passes, so callers lower the text first; bracketed IPv6 hosts fail here
        // too.
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
}

std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    return result;
}

// Splits "host[:port]" where host may be a bracketed IPv6 address.
bool splitHostPort(std::string_view text, std::string_view& host, std::string_view& port) {
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos) return false;
        // The brackets stay in host: "[::1]:8080" gives "[::1]" and "8080".
        host = text.substr(0, close + 1);
        const auto rest = text.substr(close + 1);
        if (rest.empty()) return true;
        if (!rest.starts_with(':')) return false;
        port = rest.substr(1);
        return isPort(port);
    }
    const auto colon = text.find(':');
    host = text.substr(0, colon);
    // Without a colon the host is the whole text and port stays empty.
    if (colon == std::string_view::npos) return true;
    port = text.substr(colon + 1);
    return isPort(port);
}

}  // namespace

std::optional<std::string> acceptableOrigin(std::string_view text) {
    const std::string origin = lowered(text);
    const auto separator = origin.find("://");
    if (separator == std::string::npos) return std::nullopt;
    const std::string_view scheme = std::string_view(origin).substr(0, separator);
    const std::string_view authority = std::string_view(origin).substr(separator + 3);
    std::string_view host, port;
    if (!splitHostPort(authority, host, port) || !isHostName(host)) return std::nullopt;
    if (scheme == "https") return origin;
    // The port is not compared, so any port passes.
    if (scheme == "http" && (host == "localhost" || host == "127.0.0.1")) return origin;
    return std::nullopt;
}

bool isLoopbackHost(std::string_view hostHeader) {
    std::string_view host, port;
    const std::string text = lowered(hostHeader);
    if (!splitHostPort(text, host, port)) return false;
    constexpr std::array<std::string_view, 3> kLoopback{"localhost", "127.0.0.1", "[::1]"};
    // The whole host is compared, so "localhost.example" does not match.
    return std::find(kLoopback.begin(), kLoopback.end(), host) != kLoopback.end();
}

}  // namespace stampwell::bridge
