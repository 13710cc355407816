/*
 * Emulates a part of the Win32 registry API on top of RegistryKey. Opened handles are
 * heap-allocated HKEY__ objects that pair a key with the access mask asked for at open, while four
 * fixed handle values map to the root keys of the store named by the environment. A call resolves
 * its handle, in most cases checks the access bits it needs, calls into RegistryKey and maps
 * RegistryErrc to a Win32 status code. Text crosses the boundary as UTF-8 on the caller's side and
 * UTF-16LE in storage, converted by storedText and callerData, and handles from RegOpenKeyEx or
 * RegCreateKeyEx are freed by RegCloseKey.
 */
#include "platform/registry/WinRegistry.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/text/TextCodec.h"

namespace platform::registry {

// The object an opened HKEY points at: the key and the access mask that later calls check.
struct HKEY__ {
    RegistryKey key;
    REGSAM access;
};

namespace {

// Only these four values are roots; every other non-null handle is treated as a pointer to an
// HKEY__.
std::optional<RootKey> predefinedRoot(HKEY key) {
    const auto value = reinterpret_cast<std::uintptr_t>(key);
    switch (value) {
        case 0x80000000:
            return RootKey::ClassesRoot;
        case 0x80000001:
            return RootKey::CurrentUser;
        case 0x80000002:
            return RootKey::LocalMachine;
        case 0x80000003:
            return RootKey::Users;
        default:
            return std::nullopt;
    }
}

// The key behind a handle, with the rights it was opened with.
std::optional<HKEY__> resolve(HKEY key) {
    // A root handle gets a new root key with full access on each call, reading the folder from the
    // environment every time; any other handle is copied out of the caller's object, which must
    // still be open.
    if (key == nullptr) return std::nullopt;
    if (auto root = predefinedRoot(key)) {
        return HKEY__{Registry::fromEnvironment().rootKey(*root), KEY_ALL_ACCESS};
    }
    return *key;
}

// Every bit in needed must be set in the handle's mask, not just one of them.
bool allows(const HKEY__& handle, REGSAM needed) {
    return (handle.access & needed) == needed;
}

// InvalidArgument and WrongType both become ERROR_INVALID_PARAMETER; the last return covers values
// outside the enumeration.
LONG statusCode(const RegistryError& error) {
    switch (error.code) {
        case RegistryErrc::NotFound:
            return ERROR_FILE_NOT_FOUND;
        case RegistryErrc::KeyDeleted:
            return ERROR_KEY_DELETED;
        case RegistryErrc::InvalidArgument:
        case RegistryErrc::WrongType:
            return ERROR_INVALID_PARAMETER;
        case RegistryErrc::AccessDenied:
            return ERROR_ACCESS_DENIED;
        case RegistryErrc::MalformedHive:
            return ERROR_BADDB;
        case RegistryErrc::Io:
            return ERROR_REGISTRY_IO_FAILED;
    }
    return ERROR_REGISTRY_IO_FAILED;
}

template <typename T>
LONG statusCode(const RegistryResult<T>& result) {
    return result ? ERROR_SUCCESS : statusCode(result.error());
}

LONG handOut(RegistryKey key, REGSAM access, PHKEY result) {
    // The caller owns the handle until RegCloseKey, as with Win32.
    *result = std::make_unique<HKEY__>(HKEY__{std::move(key), access}).release();
    return ERROR_SUCCESS;
}

bool isText(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// UTF-8 bytes from the caller as stored UTF-16LE bytes.
std::optional<std::vector<BYTE>> storedText(DWORD type, const BYTE* data, DWORD size) {
    // The size counts bytes, and a terminator the caller includes is kept. REG_SZ and
    // REG_EXPAND_SZ get one added only if it is missing, while REG_MULTI_SZ is stored exactly as
    // given; "ab" with size 2 as REG_SZ becomes 61 00 62 00 00 00.
    auto units = text::utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!units) return std::nullopt;
    if (type != REG_MULTI_SZ && (units->empty() || units->back() != u'\0')) units->push_back(u'\0');
    std::vector<BYTE> bytes;
    for (const char16_t unit : *units) {
        bytes.push_back(static_cast<BYTE>(unit & 0xFF));
        bytes.push_back(static_cast<BYTE>(unit >> 8));
    }
    return bytes;
}

// Stored bytes as the caller sees them: text kinds in UTF-8.
std::vector<BYTE> callerData(const RegistryValue& value) {
    // Non-text types pass through unchanged. Text is decoded without stopping at zero units, so
    // every string of a REG_MULTI_SZ survives, and single strings gain a terminator when stored
    // without one.
    const auto type = static_cast<DWORD>(value.type);
    if (!isText(type)) return value.data;
    std::u16string units;
    for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
        units.push_back(static_cast<char16_t>(value.data[i] | (value.data[i + 1] << 8)));
    }
    if (type != REG_MULTI_SZ && (units.empty() || units.back() != u'\0')) units.push_back(u'\0');
    // Units that do not convert come back as one zero byte, an empty string.
    const std::string utf8 = text::utf16ToUtf8(units).value_or(std::string(1, '\0'));
    return std::vector<BYTE>(utf8.begin(), utf8.end());
}

// Follows the Win32 size protocol: a null buffer asks only for the size, and a buffer too small
// gets ERROR_MORE_DATA with nothing copied. For example, room for 4 bytes when 6 are needed leaves
// *dataSize at 6.
LONG copyOut(const std::vector<BYTE>& bytes, BYTE* data, LPDWORD dataSize) {
    // Without a size pointer, only a query with no data buffer succeeds.
    if (dataSize == nullptr) return data == nullptr ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
    const auto needed = static_cast<DWORD>(bytes.size());
    if (data == nullptr) {
        *dataSize = needed;
        return ERROR_SUCCESS;
    }
    const DWORD room = *dataSize;
    *dataSize = needed;
    if (room < needed) return ERROR_MORE_DATA;
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    return ERROR_SUCCESS;
}

// A name into a caller's buffer of *length characters (terminator included);
// *length becomes the name's length without the terminator.
LONG copyName(const std::string& source, char* name, LPDWORD length) {
    // A name of 5 characters needs *length of at least 6; with 5, *length stays 5 and
    // ERROR_MORE_DATA is returned.
    if (name == nullptr || length == nullptr) return ERROR_INVALID_PARAMETER;
    if (source.size() + 1 > *length) {
        *length = static_cast<DWORD>(source.size());
        return ERROR_MORE_DATA;
    }
    std::memcpy(name, source.c_str(), source.size() + 1);
    *length = static_cast<DWORD>(source.size());
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD, REGSAM desired, PHKEY result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    // *result is cleared first, so every failure leaves it null. desired is stored but not checked
    // here, so rights are tested only when the handle is used, and a null subKey opens a second
    // handle to the same key.
    const auto parent = resolve(key);
    if (!parent) return ERROR_INVALID_HANDLE;
    auto opened = parent->key.openSubkey(subKey == nullptr ? "" : subKey);
    if (!opened) return statusCode(opened);
    return handOut(std::move(opened).value(), desired, result);
}

LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD, char*, DWORD, REGSAM desired, const void*,
                    PHKEY result, LPDWORD disposition) {
    if (result == nullptr || subKey == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    const auto parent = resolve(key);
    if (!parent) return ERROR_INVALID_HANDLE;
    bool created = false;
    auto opened = parent->key.createSubkey(subKey, &created);
    if (!opened) return statusCode(opened);
    // disposition is written only when the key was opened or created.
    if (disposition != nullptr) {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return handOut(std::move(opened).value(), desired, result);
}

LONG RegCloseKey(HKEY key) {
    if (key == nullptr) return ERROR_INVALID_HANDLE;
    // Root handles are not heap objects, so closing one does nothing; any other handle is deleted
    // and must not be used again.
    if (predefinedRoot(key)) return ERROR_SUCCESS;
    std::unique_ptr<HKEY__> owned(key);
    return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, const char* valueName, DWORD, DWORD type, const BYTE* data,
                   DWORD dataSize) {
    const auto handle = resolve(key);
    if (!handle) return ERROR_INVALID_HANDLE;
    if (!allows(*handle, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (data == nullptr && dataSize != 0) return ERROR_INVALID_PARAMETER;
    // A null name sets the default value. Text types are converted from UTF-8, other types are
    // copied as raw bytes, and null data with size 0 gives an empty value.
    RegistryValue value{valueName == nullptr ? "" : valueName, static_cast<ValueType>(type), {}};
    if (isText(type)) {
        auto stored = storedText(type, data, dataSize);
        if (!stored) return ERROR_INVALID_PARAMETER;
        value.data = std::move(*stored);
    } else if (dataSize > 0) {
        value.data.assign(data, data + dataSize);
    }
    return statusCode(handle->key.setValue(value));
}

LONG RegQueryValueEx(HKEY key, const char* valueName, LPDWORD, LPDWORD type, BYTE* data,
                     LPDWORD dataSize) {
    const auto handle = resolve(key);
    if (!handle) return ERROR_INVALID_HANDLE;
    if (!allows(*handle, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    const auto value = handle->key.value(valueName == nullptr ? "" : valueName);
    if (!value) return statusCode(value);
    // The type is written before copyOut, so the caller learns it even when the buffer is too
    // small.
    if (type != nullptr) *type = static_cast<DWORD>(value->type);
    return copyOut(callerData(*value), data, dataSize);
}

LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, LPDWORD nameLength, LPDWORD, char* keyClass,
                  LPDWORD classLength, FILETIME* lastWriteTime) {
    const auto handle = resolve(key);
    if (!handle) return ERROR_INVALID_HANDLE;
    if (!allows(*handle, KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    // Each call reloads the whole subkey list and takes the entry at index, so keys added or
    // removed between calls can shift the names that later indexes return.
    const auto names = handle->key.subkeyNames();
    if (!names) return statusCode(names);
    if (index >= names->size()) return ERROR_NO_MORE_ITEMS;
    if (const LONG status = copyName((*names)[index], name, nameLength); status != ERROR_SUCCESS) {
        return status;
    }
    // Keys carry no class name and no write time here.
    if (keyClass != nullptr && classLength != nullptr && *classLength > 0) *keyClass = '\0';
    if (classLength != nullptr) *classLength = 0;
    if (lastWriteTime != nullptr) *lastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LONG RegEnumValue(HKEY key, DWORD index, char* valueName, LPDWORD valueNameLength, LPDWORD,
                  LPDWORD type, BYTE* data, LPDWORD dataSize) {
    const auto handle = resolve(key);
    if (!handle) return ERROR_INVALID_HANDLE;
    if (!allows(*handle, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    // Like RegEnumKeyEx, this reloads the values on each call and picks one by index.
    const auto values = handle->key.values();
    if (!values) return statusCode(values);
    if (index >= values->size()) return ERROR_NO_MORE_ITEMS;
    const RegistryValue& value = (*values)[index];
    if (const LONG status = copyName(value.name, valueName, valueNameLength);
        status != ERROR_SUCCESS) {
        return status;
    }
    if (type != nullptr) *type = static_cast<DWORD>(value.type);
    return copyOut(callerData(value), data, dataSize);
}

LONG RegDeleteValue(HKEY key, const char* valueName) {
    const auto handle = resolve(key);
    if (!handle) return ERROR_INVALID_HANDLE;
    if (!allows(*handle, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    // A null name deletes the default value.
    return statusCode(handle->key.deleteValue(valueName == nullptr ? "" : valueName));
}

LONG RegDeleteKey(HKEY key, const char* subKey) {
    const auto handle = resolve(key);
    if (!handle) return ERROR_INVALID_HANDLE;
    // A null or empty subKey is refused before reaching deleteSubkey.
    if (subKey == nullptr || *subKey == '\0') return ERROR_INVALID_PARAMETER;
    return statusCode(handle->key.deleteSubkey(subKey));
}

LONG RegDeleteTree(HKEY key, const char* subKey) {
    const auto handle = resolve(key);
    if (!handle) return ERROR_INVALID_HANDLE;
    // Needs DELETE, enumerate and query rights together; a null or empty subKey empties the
    // handle's key but keeps the key itself.
    if (!allows(*handle, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE)) {
        return ERROR_ACCESS_DENIED;
    }
    return statusCode(handle->key.deleteTree(subKey == nullptr ? "" : subKey));
}

}  // namespace platform::registry
