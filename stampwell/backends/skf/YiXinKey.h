#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stampwell/backends/CertificateChooser.h"
#include "stampwell/backends/IKeyOperator.h"
#include "stampwell/backends/RouteContext.h"
#include "stampwell/backends/skf/SkfLibrary.h"

namespace stampwell {

// KeyKind 7: smart keys behind an SKF library. The seals are the file
// "YiXinSignImage" of the application "ECCARSA1"; the device is the one that
// holds the certificate chosen at every open.
class YiXinKey final : public IKeyOperator {
public:
    static constexpr int kMaxContainerBytes = 20480;
    // Small codes of the backend's own, recorded as its last error.
    static constexpr int kNoDeviceSelected = 2;
    static constexpr int kNoDevice = 3;
    static constexpr int kSealFileTooLarge = 5;
    static constexpr int kFileListFailed = 6;

    YiXinKey(const RouteContext& context, CertificateChooser chooser);
    ~YiXinKey() override;
    YiXinKey(const YiXinKey&) = delete;
    YiXinKey& operator=(const YiXinKey&) = delete;

    Status open() override;
    Status login(const char* password) override;
    Status close() override;
    Status deleteData() override;
    KeyRead readData() override;
    Status writeData(std::span<const std::uint8_t> container) override;
    Expected<int> getFreeSize() override;
    std::optional<std::string> getSerialNumber() override { return std::string(); }
    std::optional<std::string> getModel() override { return std::string(); }
    Status loadLibrary() override;
    Status unloadLibrary() override;
    int getLastError() const override { return lastError_; }
    std::string identity() const override;

private:
    class Application;

    // Finds "ECCARSA1" among the device's applications.
    Status selectApplication();
    // The seal file's size in an open application; nothing when it is absent.
    Expected<std::optional<skf::ULONG>> findSealFile(Application& application);
    // The same, opening and closing the application around it.
    Expected<std::optional<skf::ULONG>> sealFileSize();
    Expected<std::vector<std::uint8_t>> readSealFile(Application& application, skf::ULONG size);
    // Replaces the seal file; nothing is deleted before the PIN is verified.
    Status replaceSealFile(Application& application, std::span<const std::uint8_t> container);
    Status createAndWrite(Application& application, std::span<const std::uint8_t> bytes);
    // Chooses the device through the certificate component.
    Status chooseDevice();
    const std::string* applicationName() const;
    int record(std::uint32_t code);
    void printMessage(std::uint32_t code) const;

    const RouteContext& context_;
    CertificateChooser chooser_;
    skf::SkfLibrary library_;
    skf::DEVHANDLE device_ = nullptr;
    int lastError_ = 1;
    int selectedDevice_ = -1;
    std::vector<std::string> devices_;
    int selectedApplication_ = -1;
    std::vector<std::string> applications_;
    std::string pin_;
};

}  // namespace stampwell
