#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/diag/Diagnostics.h"
#include "platform/oledate/OleDate.h"
#include "stampwell/backends/IKeyOperator.h"
#include "stampwell/backends/IKeyOwner.h"
#include "stampwell/backends/pkcs11/KeyKind3Route.h"
#include "stampwell/backends/pkcs11/Pkcs11MainRoute.h"
#include "stampwell/sealdata/ImageStruct.h"

namespace stampwell {

// The control's device and settings object: keeps what the setters pass in,
// routes every device operation by KeyKind, and holds the seals last read.
class KeyManager final : public IKeyOwner {
public:
    explicit KeyManager(int keyKind, platform::Diagnostics diagnostics = {});
    ~KeyManager() override;
    KeyManager(const KeyManager&) = delete;
    KeyManager& operator=(const KeyManager&) = delete;

    // Settings.
    void setKeyKind(int keyKind);
    int keyKind() const { return keyKind_; }
    int setDates(int startYear, int startMonth, int startDay, int endYear, int endMonth,
                 int endDay);
    int setFileName(const char* fileName);
    int setLoginPassword(const char* password);
    int setImgKind(const char* kind);
    void setImgSize(int width, int height);
    void setUseOriginSize(int value) { useOriginSize_ = value == 1; }
    void setUseKMean(int value) { useKMean_ = value == 1; }
    void setImgColorType(int value) { imgColorType_ = value; }
    int imageCount() const { return static_cast<int>(images_.size()); }

    const platform::OleDate& startDate() const { return startDate_; }
    const platform::OleDate& endDate() const { return endDate_; }
    const platform::OleDate& icDate() const { return icDate_; }
    const std::optional<std::string>& fileName() const { return fileName_; }
    const std::optional<std::string>& imgKind() const { return imgKind_; }
    int imgWidth() const { return imgWidth_; }
    int imgHeight() const { return imgHeight_; }
    bool useOriginSize() const { return useOriginSize_; }
    bool useKMean() const { return useKMean_; }
    int imgColorType() const { return imgColorType_; }
    int freeSize() const { return freeSize_; }
    IKeyOperator* backend() const { return backend_; }
    // Replaces the backend object of a backend kind (7, 8, 11, 12, 13), e.g. with
    // a stand-in key; the manager becomes its owner. False for other kinds.
    bool replaceBackend(int keyKind, std::unique_ptr<IKeyOperator> backend);

    // The seals last read from the key.
    ImageList& images() { return images_; }
    const ImageList& images() const { return images_; }
    // True when the last read decoded only the leading part of the container:
    // writing the list back would lose seals that are on the key.
    bool lastReadWasPartial() const { return lastReadPartial_; }

    // Device operations, routed by KeyKind.
    int open();
    int login();
    int close();
    int readData();
    int writeData(std::span<const std::uint8_t> container);
    int deleteData();
    int getFreeSize();
    std::optional<std::string> getSerialNumber();
    std::optional<std::string> getModel();
    std::optional<std::string> getSlotDescription();
    int countDataObjects();
    int loadLibrary();
    int unloadLibrary();
    int checkFreeSize(int neededBytes);

    // A new seal record from the current settings, or nothing.
    std::optional<std::vector<std::uint8_t>> buildSealRecord();

    // IKeyOwner
    int parseContainer(std::span<const std::uint8_t> stored) override;
    const char* loginPassword() const override;
    const platform::Diagnostics& diagnostics() const override { return diagnostics_; }
    void setDiagnostics(platform::Diagnostics diagnostics) {
        diagnostics_ = std::move(diagnostics);
    }

private:
    enum class Route { Pkcs11Main, Pkcs11Kind6, Pkcs11Kind3, NoDevice, Backend, None };
    Route route() const;
    IKeyOperator* currentBackend() const;

    static constexpr std::array<int, 5> kBackendKinds{7, 8, 11, 12, 13};

    platform::Diagnostics diagnostics_;
    int keyKind_;
    platform::OleDate startDate_;
    platform::OleDate endDate_;
    platform::OleDate icDate_;
    std::optional<std::string> fileName_;
    std::optional<std::string> loginPassword_;
    std::optional<std::string> imgKind_;
    Pkcs11MainRoute mainRoute_;
    KeyKind3Route kind3Route_;
    int freeSize_ = 0;
    int imgWidth_ = 0;
    int imgHeight_ = 0;
    bool useOriginSize_ = true;
    bool useKMean_ = true;
    IKeyOperator* backend_ = nullptr;
    int imgColorType_ = 0;

    // One backend object per backend kind, owned by this manager.
    std::array<std::unique_ptr<IKeyOperator>, kBackendKinds.size()> backends_;
    ImageList images_;
    bool lastReadPartial_ = false;
};

}  // namespace stampwell
