#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/diag/Diagnostics.h"
#include "platform/oledate/OleDate.h"
#include "stampwell/backends/KeyRoutes.h"
#include "stampwell/core/KeyLock.h"
#include "stampwell/sealdata/ImageStruct.h"
#include "stampwell/sealdata/pipeline/SealImageSettings.h"

namespace stampwell {

// The control's device and settings object: keeps what the setters pass in,
// forwards every device operation to the route of the current KeyKind, and
// holds the seals last read.
class KeyManager final {
public:
    explicit KeyManager(platform::Diagnostics diagnostics = {}, RouteFactory routes = makeRoute);
    ~KeyManager();
    KeyManager(const KeyManager&) = delete;
    KeyManager& operator=(const KeyManager&) = delete;

    // Settings.
    void setKeyKind(int keyKind);
    int keyKind() const { return keyKind_; }
    const KeyKindInfo& kindInfo() const { return *kind_; }
    int setDates(int startYear, int startMonth, int startDay, int endYear, int endMonth,
                 int endDay);
    int setFileName(const char* fileName);
    int setLoginPassword(const char* password);
    int setImgKind(const char* kind);
    void setImgSize(int width, int height);
    void setUseOriginSize(int value) { settings_.useOriginSize = value == 1; }
    void setUseKMean(int value) { settings_.useKMean = value == 1; }
    void setImgColorType(int value) { settings_.colourType = value; }
    int imageCount() const { return static_cast<int>(images_.size()); }

    // What a seal build reads: file, kind text, size, colour options, dates.
    const SealImageSettings& settings() const { return settings_; }
    const platform::OleDate& startDate() const { return settings_.startDate; }
    const platform::OleDate& endDate() const { return settings_.endDate; }
    const platform::OleDate& icDate() const { return settings_.icDate; }
    const char* loginPassword() const { return context_.loginPassword(); }
    // The last vendor code the current route recorded.
    int lastVendorError() const { return route().getLastError(); }
    // The last free-size answer of a route (bytes or its failure code).
    int freeSize() const { return freeSize_; }

    // The seals last read from the key; after a read that was not clean, every
    // seal that could be salvaged from what the key holds.
    const ImageList& images() const { return images_; }
    // Why the last read was not clean, or nothing when it was. A key that was
    // not read cleanly must not be written: the list may lack seals it holds.
    const std::optional<std::string>& readDamage() const { return readDamage_; }
    bool lastReadWasClean() const { return !readDamage_; }
    // Every stored block of the last read, as the route found it (for repair).
    const std::vector<StoredBlock>& lastReadBlocks() const { return lastBlocks_; }

    // After a login: reads the key again where logging in can reveal more
    // (private token objects). Answers whether the seals stayed as read
    // before; a failed or unclean read is a failure.
    Expected<bool> rereadAfterLogin();

    // Holds the current key against every other writer and reader until the
    // lock goes. Reads of this manager meanwhile go on under that hold.
    Expected<KeyLock> lockKey();

    // Device operations of the current route.
    Status open();
    Status login();
    Status close();
    Status readData();
    Status writeData(std::span<const std::uint8_t> container);
    Status deleteData();
    Expected<int> getFreeSize();
    std::optional<std::string> getSerialNumber();
    std::optional<std::string> getModel();
    // The PKCS#11 main route's queries, for every kind.
    std::optional<std::string> getSlotDescription();
    Expected<int> countDataObjects();
    Status loadLibrary();
    Status unloadLibrary();
    // 1100 when the route's free size is below neededBytes; a failed query fails.
    Status checkFreeSize(int neededBytes);

    // Stores `seals` plus newRecord (if not empty) as the key's container and
    // reads the key again. The list becomes `seals` whatever the outcome.
    // Refused with 1201 while the last read was not clean.
    Status writeBack(ImageList seals, std::span<const std::uint8_t> newRecord);

    // For repair only: stores `seals` as the key's one container whatever the
    // last read found, then reads the key again.
    Status overwriteSeals(ImageList seals);

    // A new seal record from the current settings, or nothing.
    std::optional<std::vector<std::uint8_t>> buildSealRecord();

    const platform::Diagnostics& diagnostics() const { return context_.diagnostics(); }
    void setDiagnostics(platform::Diagnostics diagnostics) {
        context_.setDiagnostics(std::move(diagnostics));
    }

private:
    IKeyOperator& route() const { return *routes_.at(kind_->number); }
    // Fills the image list from what a read found; notes any damage.
    void parseBlocks(const std::vector<StoredBlock>& blocks);

    // The hold of the last lockKey(), while it lasts.
    std::weak_ptr<const void> writerHold_;
    RouteContext context_;
    std::unique_ptr<Pkcs11MainConnection> mainConnection_;
    // One route per kind in the table, made once.
    std::map<int, std::unique_ptr<IKeyOperator>> routes_;
    int keyKind_ = kDefaultKeyKind;
    const KeyKindInfo* kind_ = &keyKindInfo(kDefaultKeyKind);
    SealImageSettings settings_;
    int freeSize_ = 0;
    ImageList images_;
    std::optional<std::string> readDamage_;
    std::vector<StoredBlock> lastBlocks_;
};

}  // namespace stampwell
