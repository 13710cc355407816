/*
 * Reads and writes a registry hive, held as a tree of HiveKey, in the regedit text format. Writing
 * walks the tree depth-first from the root, writes one section per key and each value as a quoted
 * string, a dword or hex bytes, and then converts the text to UTF-16LE with a byte order mark.
 * Reading decodes the file to UTF-8, splits it into lines and rebuilds the tree section by section
 * through HiveKey::subkey and setValue. Lookups depend on each subkeys vector staying sorted by
 * lessName, which subkey() keeps when it inserts.
 */
#include "platform/registry/HiveFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

#include "platform/text/TextCodec.h"

namespace platform::registry {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
// regedit keeps hex lines within 80 columns; so do we, so files diff well.
constexpr std::size_t kHexLineWidth = 76;

// Compares names character by character after folding them to lower case. This is the order
// subkeys are kept in, and findIn, subkey and removeSubkey all search it with lower_bound.
bool lessName(const HiveKey& key, std::string_view name) {
    const auto folded = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    return std::lexicographical_compare(key.name.begin(), key.name.end(), name.begin(), name.end(),
                                        [&](char a, char b) { return folded(a) < folded(b); });
}

template <typename Key>
Key* findIn(std::vector<Key>& keys, std::string_view name) {
    const auto it = std::lower_bound(keys.begin(), keys.end(), name, lessName);
    // lower_bound only finds the position; whether the key there matches is decided by
    // sameRegistryName.
    return it != keys.end() && sameRegistryName(it->name, name) ? &*it : nullptr;
}

// ---- writing ----

std::string escaped(std::string_view text) {
    // Only the backslash and the double quote are escaped, the same two that unquote accepts after
    // a backslash.
    std::string out;
    out.reserve(text.size() + 2);
    for (const char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

std::string quotedName(std::string_view name) {
    // An empty name is written as @; parseHive reads @ back as the empty name.
    return name.empty() ? std::string("@") : '"' + escaped(name) + '"';
}

std::u16string utf16FromBytes(const std::vector<std::uint8_t>& data) {
    // Takes two bytes per unit, low byte first; an odd last byte is dropped.
    std::u16string units(data.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    return units;
}

// The "..." form of a REG_SZ, when the data fits it: one terminator at the end
// and no line breaks, which a quoted string cannot carry.
std::optional<std::string> quotableString(const RegistryValue& value) {
    if (value.type != ValueType::String || value.data.size() < 2 || value.data.size() % 2 != 0) {
        return std::nullopt;
    }
    std::u16string units = utf16FromBytes(value.data);
    if (units.back() != u'\0') return std::nullopt;
    units.pop_back();
    // The count of 3 includes the literal's terminating null, so an embedded null unit also sends
    // the value to the hex form. Data the conversion rejects gets no value here and is written as
    // hex too.
    if (units.find_first_of(u"\r\n", 0, 3) != std::u16string::npos) return std::nullopt;
    return text::utf16ToUtf8(units);
}

std::string hex2(std::uint8_t byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    return {kDigits[byte >> 4], kDigits[byte & 0xF]};
}

std::string hexNumber(std::uint32_t value, int width) {
    char buffer[16];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    std::string digits(buffer, end);
    // Example: 0x1a with width 8 gives "0000001a"; width 0 adds no zeros.
    if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

void appendValue(std::string& out, const RegistryValue& value) {
    std::string line = quotedName(value.name) + '=';
    if (auto text = quotableString(value)) {
        out += line + '"' + escaped(*text) + "\"\r\n";
        return;
    }
    // Reached only when the data cannot be written as a quoted string; asDword decides whether the
    // dword form applies.
    if (auto number = value.asDword()) {
        out += line + "dword:" + hexNumber(*number, 8) + "\r\n";
        return;
    }
    // Types other than Binary keep their number in the prefix, so type 7 is written as hex(7):.
    line += value.type == ValueType::Binary
                ? std::string("hex:")
                : "hex(" + hexNumber(static_cast<std::uint32_t>(value.type), 0) + "):";
    for (std::size_t i = 0; i < value.data.size(); ++i) {
        std::string piece = hex2(value.data[i]);
        if (i + 1 < value.data.size()) piece += ',';
        // A break only comes after a comma, so a byte is never split and the prefix is never left
        // alone on its line. The broken line ends in a backslash and the next starts with two
        // spaces; parseHive joins them again.
        if (line.size() + piece.size() > kHexLineWidth && line.back() == ',') {
            out += line + "\\\r\n";
            line = "  ";
        }
        line += piece;
    }
    out += line + "\r\n";
}

void appendKey(std::string& out, const HiveKey& key, const std::string& fullName, bool isRoot) {
    // Root keys always exist; their section only carries values.
    if (!isRoot || !key.values.empty()) {
        out += '[' + fullName + "]\r\n";
        for (const auto& value : key.values)
            appendValue(out, value);
        out += "\r\n";
    }
    for (const auto& subkey : key.subkeys) {
        // Subkeys are written in their sorted order, so the same tree always produces the same
        // text.
        appendKey(out, subkey, fullName + '\\' + subkey.name, false);
    }
}

// ---- reading ----

std::string_view trimmed(std::string_view text) {
    // A carriage return counts as blank, which removes the CR of CRLF lines that were split on
    // '\n'.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && sameRegistryName(text.substr(0, prefix.size()), prefix);
}

// The file as UTF-8 text, whatever it was stored in.
std::string decodeFile(std::string_view bytes) {
    // A big-endian byte order mark is rejected. Text without the UTF-16LE mark is read as UTF-8: a
    // UTF-8 mark is stripped and the text is checked by a test conversion.
    if (bytes.starts_with("\xFE\xFF")) {
        throw HiveFormatError(1, "UTF-16 big-endian text is not supported; save as UTF-16LE");
    }
    if (!bytes.starts_with("\xFF\xFE")) {
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
        if (!text::utf8ToUtf16(bytes)) throw HiveFormatError(0, "the file is not valid UTF-8 text");
        return std::string(bytes);
    }
    bytes.remove_prefix(2);
    std::u16string units(bytes.size() / 2, u'\0');
    std::size_t line = 1;
    // Newlines are counted as the units are decoded, so an error names the line of the bad unit.
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                         (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
        const char16_t unit = units[i];
        if (unit == u'\n') ++line;
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        // A low surrogate must come right after a high one.
        if (low && (i == 0 || !(units[i - 1] >= 0xD800 && units[i - 1] <= 0xDBFF))) {
            throw HiveFormatError(line, "a broken UTF-16 character");
        }
        // A high surrogate cannot be the last unit.
        if (high && i + 1 == units.size()) throw HiveFormatError(line, "a broken UTF-16 character");
        // A high surrogate must be followed by a low one.
        if (i > 0 && units[i - 1] >= 0xD800 && units[i - 1] <= 0xDBFF && !low) {
            throw HiveFormatError(line, "a broken UTF-16 character");
        }
    }
    // This is checked after the loop, so a broken surrogate earlier in the file is reported before
    // an odd length.
    if (bytes.size() % 2 != 0) throw HiveFormatError(line, "the file ends in half a character");
    auto utf8 = text::utf16ToUtf8(units);
    if (!utf8) throw HiveFormatError(0, "the file is not valid UTF-16LE text");
    return *utf8;
}

// A quoted name or string starting at text[0] == '"'; advances text past the
// closing quote.
std::string unquote(std::string_view& text, std::size_t line) {
    std::string out;
    // Starts at 1 to skip the opening quote. text is a reference, and on success it is left just
    // after the closing quote so the caller can read what follows.
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            text.remove_prefix(i + 1);
            return out;
        }
        if (c == '\\') {
            if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != '"')) {
                throw HiveFormatError(line, "a backslash must be written \\\\ inside quotes");
            }
            ++i;
        }
        out += text[i];
    }
    throw HiveFormatError(line, "a quoted text has no closing quote");
}

std::optional<std::uint32_t> parseHex(std::string_view digits, std::size_t maxDigits) {
    // maxDigits limits the value: 8 digits for a 32-bit number, 2 for a byte.
    if (digits.empty() || digits.size() > maxDigits) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // All of the text must be digits; "0x10" stops at the x and is rejected.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::vector<std::uint8_t> utf16Bytes(std::u16string_view units) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(units.size() * 2);
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

RegistryValue parseData(std::string name, std::string_view data, std::size_t line) {
    RegistryValue value;
    value.name = std::move(name);
    // A quoted string is stored as UTF-16LE with a terminator added, the form quotableString needs
    // to write it back quoted.
    if (data.starts_with('"')) {
        const std::string text = unquote(data, line);
        if (!trimmed(data).empty()) throw HiveFormatError(line, "text after the closing quote");
        auto units = text::utf8ToUtf16(text);
        if (!units) throw HiveFormatError(line, "a string that is not valid text");
        units->push_back(u'\0');
        value.type = ValueType::String;
        value.data = utf16Bytes(*units);
        return value;
    }
    if (startsWithNoCase(data, "dword:")) {
        // "dword:" is six characters long; dword:1A gives 26.
        const auto number = parseHex(trimmed(data.substr(6)), 8);
        if (!number) throw HiveFormatError(line, "a dword needs one to eight hex digits");
        return RegistryValue::dword(std::move(value.name), *number);
    }
    if (startsWithNoCase(data, "hex")) {
        data.remove_prefix(3);
        value.type = ValueType::Binary;
        // An optional (N) gives the type number, which is used without a range check; a plain hex:
        // means Binary.
        if (data.starts_with('(')) {
            const auto close = data.find(')');
            const auto type = close == std::string_view::npos
                                  ? std::nullopt
                                  : parseHex(trimmed(data.substr(1, close - 1)), 8);
            if (!type) throw HiveFormatError(line, "hex(N) needs a hex type number");
            value.type = static_cast<ValueType>(*type);
            data.remove_prefix(close + 1);
        }
        if (!data.starts_with(':')) throw HiveFormatError(line, "hex data must follow a colon");
        data.remove_prefix(1);
        // The loop stops once only blanks remain, so a trailing comma is accepted and "hex:" alone
        // gives empty data.
        while (!trimmed(data).empty()) {
            const auto comma = data.find(',');
            const auto byte = parseHex(trimmed(data.substr(0, comma)), 2);
            if (!byte)
                throw HiveFormatError(line, "hex data must be two-digit bytes between commas");
            value.data.push_back(static_cast<std::uint8_t>(*byte));
            if (comma == std::string_view::npos) break;
            data.remove_prefix(comma + 1);
        }
        return value;
    }
    if (trimmed(data) == "-") {
        throw HiveFormatError(line, "a deletion entry (=-) does not belong in a stored hive");
    }
    throw HiveFormatError(line, "unknown value type; expected \"text\", dword: or hex:");
}

}  // namespace

HiveKey* HiveKey::findSubkey(std::string_view subkeyName) {
    return findIn(subkeys, subkeyName);
}

const HiveKey* HiveKey::findSubkey(std::string_view subkeyName) const {
    // Each const overload calls the mutable one, which does not change the key.
    return const_cast<HiveKey*>(this)->findSubkey(subkeyName);
}

HiveKey& HiveKey::subkey(std::string_view subkeyName) {
    const auto it = std::lower_bound(subkeys.begin(), subkeys.end(), subkeyName, lessName);
    if (it != subkeys.end() && sameRegistryName(it->name, subkeyName)) return *it;
    // Inserting at the lower_bound position keeps the vector sorted. The insert can move sibling
    // keys, so pointers into subkeys taken before the call may no longer be valid.
    return *subkeys.insert(it, HiveKey{std::string(subkeyName), {}, {}});
}

bool HiveKey::removeSubkey(std::string_view subkeyName) {
    const auto it = std::lower_bound(subkeys.begin(), subkeys.end(), subkeyName, lessName);
    if (it == subkeys.end() || !sameRegistryName(it->name, subkeyName)) return false;
    // Erasing a subkey also drops its whole subtree.
    subkeys.erase(it);
    return true;
}

RegistryValue* HiveKey::findValue(std::string_view valueName) {
    // Values are searched one by one, because they stay in stored order rather than sorted order.
    const auto it = std::find_if(values.begin(), values.end(), [&](const RegistryValue& v) {
        return sameRegistryName(v.name, valueName);
    });
    return it == values.end() ? nullptr : &*it;
}

const RegistryValue* HiveKey::findValue(std::string_view valueName) const {
    return const_cast<HiveKey*>(this)->findValue(valueName);
}

void HiveKey::setValue(RegistryValue value) {
    if (auto* existing = findValue(value.name)) {
        // The stored spelling of the name stays, as on Windows.
        existing->type = value.type;
        existing->data = std::move(value.data);
    } else {
        values.push_back(std::move(value));
    }
}

bool HiveKey::removeValue(std::string_view valueName) {
    const auto it = std::find_if(values.begin(), values.end(), [&](const RegistryValue& v) {
        return sameRegistryName(v.name, valueName);
    });
    if (it == values.end()) return false;
    values.erase(it);
    return true;
}

HiveKey* HiveKey::find(const std::vector<std::string>& path) {
    // An empty path gives this key itself.
    HiveKey* key = this;
    for (const auto& part : path) {
        key = key->findSubkey(part);
        if (key == nullptr) return nullptr;
    }
    return key;
}

const HiveKey* HiveKey::find(const std::vector<std::string>& path) const {
    return const_cast<HiveKey*>(this)->find(path);
}

std::string formatHive(const HiveKey& root, RootKey rootKey) {
    std::string text = std::string(kHeader) + "\r\n\r\n";
    appendKey(text, root, std::string(rootKeyName(rootKey)), true);
    // Everything we store came in as valid UTF-8 or UTF-16.
    const auto units = text::utf8ToUtf16(text).value_or(std::u16string());
    std::string bytes = "\xFF\xFE";
    bytes.reserve(2 + units.size() * 2);
    for (const char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

HiveKey parseHive(std::string_view bytes, RootKey rootKey) {
    const std::string text = decodeFile(bytes);
    const std::string_view rootName = rootKeyName(rootKey);
    HiveKey root{std::string(rootName), {}, {}};

    std::vector<std::string_view> lines;
    // Splits on '\n' only; the '\r' of a CRLF line is removed when each line is trimmed.
    for (std::string_view rest = text; !rest.empty();) {
        const auto end = rest.find('\n');
        lines.push_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }

    bool sawHeader = false;
    HiveKey* current = nullptr;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t lineNumber = i + 1;
        std::string_view line = trimmed(lines[i]);
        // Blank lines and ; comments are skipped anywhere, even before the header.
        if (line.empty() || line.starts_with(';')) continue;
        if (!sawHeader) {
            // After trimming, the header must match exactly, including case.
            if (line != kHeader) {
                throw HiveFormatError(lineNumber,
                                      "the first line must be \"" + std::string(kHeader) + "\"");
            }
            sawHeader = true;
            continue;
        }
        if (line.starts_with('[')) {
            if (!line.ends_with(']')) throw HiveFormatError(lineNumber, "a key line must end in ]");
            std::string_view path = line.substr(1, line.size() - 2);
            if (path.starts_with('-')) {
                throw HiveFormatError(lineNumber,
                                      "a key deletion ([-...]) does not belong in a stored hive");
            }
            const auto slash = path.find('\\');
            // With root name R, [R\A\B] walks to A and then B, creating them when missing, and [R]
            // selects the root itself.
            if (!sameRegistryName(path.substr(0, slash), rootName)) {
                throw HiveFormatError(lineNumber, "the key is not below " + std::string(rootName));
            }
            // The path is walked again from the root for every section, because an insert into a
            // subkeys vector can move keys that an older pointer addressed.
            current = &root;
            if (slash != std::string_view::npos) {
                std::string_view rest = path.substr(slash + 1);
                for (;;) {
                    const auto next = rest.find('\\');
                    const std::string_view part = rest.substr(0, next);
                    // A doubled or trailing backslash gives an empty part, which is rejected.
                    if (part.empty()) throw HiveFormatError(lineNumber, "an empty key name");
                    current = &current->subkey(part);
                    if (next == std::string_view::npos) break;
                    rest.remove_prefix(next + 1);
                }
            }
            continue;
        }
        if (line.starts_with('"') || line.starts_with('@')) {
            if (current == nullptr) throw HiveFormatError(lineNumber, "a value before any key");
            std::string name;
            if (line.starts_with('@')) {
                line.remove_prefix(1);
            } else {
                name = unquote(line, lineNumber);
            }
            line = trimmed(line);
            if (!line.starts_with('='))
                throw HiveFormatError(lineNumber, "expected = after the name");
            line = trimmed(line.substr(1));
            std::string data(line);
            // hex data may go on over lines that end in a backslash.
            while (startsWithNoCase(data, "hex") && data.ends_with('\\')) {
                data.pop_back();
                if (++i >= lines.size()) {
                    throw HiveFormatError(lineNumber,
                                          "hex data continues past the end of the file");
                }
                data += trimmed(lines[i]);
            }
            // A name that appears again, in the same section or in a repeated one, replaces the
            // earlier data in place.
            current->setValue(parseData(std::move(name), data, lineNumber));
            continue;
        }
        throw HiveFormatError(lineNumber, "expected a [key] line, a value or a ; comment");
    }
    // Reached by an empty file or one that holds only blank lines and comments.
    if (!sawHeader)
        throw HiveFormatError(1, "the file is empty; expected \"" + std::string(kHeader) + "\"");
    return root;
}

}  // namespace platform::registry
