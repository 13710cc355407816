#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulators/common/VirtualKeyStore.h"
#include "emulators/skf/SkfCodes.h"

namespace emulators::skf {

// The virtual SKF keys in $STAMPWELL_VKEY_DIR/skf: one folder per device
// (key.conf: present, capacity), one subfolder per application (key.conf:
// the user PIN's salted hash, the retries left, each file's access rights),
// one file per SKF file holding its whole content.
class SkfVirtualKeys {
public:
    static constexpr ULONG kMaxRetries = 6;
    static constexpr std::uint32_t kDefaultCapacity = 32768;

    SkfVirtualKeys() : root_("skf", 0) {}

    // One call of an export with its injected faults (VirtualKeyStore::serve).
    template <typename Call>
    ULONG serve(std::string_view function, Call call) const {
        return root_.serve(function, std::nullopt, call);
    }
    FileLock lockKeys() const { return root_.lockKey(); }

    // Devices (present ones only when asked), in name order.
    std::vector<std::string> devices(bool presentOnly) const;
    bool isPresent(const std::string& device) const;
    std::vector<std::string> applications(const std::string& device) const;
    bool hasApplication(const std::string& device, const std::string& application) const;

    bool createDevice(const std::string& device, const std::string& application,
                      std::string_view pin) const;

    // PIN check with the retry counter; SAR_OK, or why not, and the retries left.
    ULONG verifyPin(const std::string& device, const std::string& application, std::string_view pin,
                    ULONG& retriesLeft) const;

    struct FileInfo {
        ULONG size = 0;
        ULONG readRights = kSecureAnyone;
        ULONG writeRights = kSecureUser;
    };
    std::vector<std::string> files(const std::string& device, const std::string& application) const;
    std::optional<FileInfo> fileInfo(const std::string& device, const std::string& application,
                                     const std::string& file) const;
    std::optional<std::vector<std::uint8_t>> fileContent(const std::string& device,
                                                         const std::string& application,
                                                         const std::string& file) const;
    ULONG createFile(const std::string& device, const std::string& application,
                     const std::string& file, ULONG size, ULONG readRights,
                     ULONG writeRights) const;
    ULONG writeFile(const std::string& device, const std::string& application,
                    const std::string& file, ULONG offset, const std::uint8_t* data,
                    ULONG size) const;
    ULONG deleteFile(const std::string& device, const std::string& application,
                     const std::string& file) const;

private:
    VirtualKeyStore deviceStore(const std::string& device) const;
    VirtualKeyStore applicationStore(const std::string& device,
                                     const std::string& application) const;
    std::filesystem::path deviceFolder(const std::string& device) const;

    VirtualKeyStore root_;
};

}  // namespace emulators::skf
