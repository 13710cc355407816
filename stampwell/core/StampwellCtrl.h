#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/diag/Diagnostics.h"
#include "stampwell/core/KeyManager.h"
#include "stampwell/core/KeyRepair.h"
#include "stampwell/core/export/Notifier.h"
#include "stampwell/core/export/SealExporter.h"

namespace stampwell {

// The seal control: 27 automation methods over one KeyManager. Results are
// status codes, never exceptions; each control keeps its last result. Text
// arguments are UTF-8 and may be null; a text result is empty (no text) on
// failure, which stays distinct from an empty string.
class CStampwellCtrl {
public:
    // `routes` makes the route of each KeyKind: the real middleware's by
    // default, stand-ins in tests.
    explicit CStampwellCtrl(platform::Diagnostics diagnostics = {},
                            RouteFactory routes = makeRoute);
    ~CStampwellCtrl();
    CStampwellCtrl(const CStampwellCtrl&) = delete;
    CStampwellCtrl& operator=(const CStampwellCtrl&) = delete;

    void AboutBox() {}
    void open() {}
    std::optional<std::string> serialNumber();
    int setRegion(int nRegion);
    std::optional<std::string> model();
    int setDate(int startYear, int startMonth, int startDay, int endYear, int endMonth, int endDay);
    int setFileName(const char* fileName);
    int setLoginPassword(const char* loginPassword);
    int readDateOfUSB();
    int imageCount() const;
    int connectUSB();
    int setData();
    int setImgKind(const char* szKind);
    int deleteAllInUSB();
    std::optional<std::string> imageInfo(int number, int* startYear, int* startMonth, int* startDay,
                                         int* endYear, int* endMonth, int* endDay, int* icYear,
                                         int* icMonth, int* icDay, int* errorCode);
    int exportImg(int number, const char* fileName);
    int GetLastError() const { return lastResult_; }
    int deleteAtIndex(int index);
    int renewalDate(int index);
    int imageInfoOf(int number, int index);
    std::string imageKindInfo(int number);
    int setImgSize(int nWidth, int nHeight);
    int setUseOriginSize(int value);
    int setUseKMean(int value);
    int getFreeDataSize();
    int getDataBlockNumber();
    void setImgColorType(int aImgColorType);

    // Saves what the key stores under backupRoot and rewrites it as one clean
    // container of every seal that can be salvaged (not one of the automation
    // methods: a maintenance operation for the command line).
    Expected<RepairReport> repairKey(const std::filesystem::path& backupRoot, bool dryRun) {
        return stampwell::repairKey(*keyManager_, backupRoot, dryRun);
    }

    // Read-only view of the settings, the current kind and the seals last read.
    const KeyManager& keyManager() const { return *keyManager_; }
    void setDiagnostics(platform::Diagnostics diagnostics);
    // Where exportImg's upload failures are shown; the console by default.
    void setNotifier(Notifier notifier) { exporter_.setNotifier(std::move(notifier)); }
    // A PEM file of certificates that https uploads trust besides the system's.
    void setUploadCaFile(std::string caFile) { exporter_.setExtraCaFile(std::move(caFile)); }

private:
    int finish(int result) { return lastResult_ = result; }
    int finish(Status result) { return finish(result.code()); }
    // After a login: nothing when the seals read before are still all there
    // is, else the answer to give (1201 or the read's failure, which may be 0).
    std::optional<int> refuseChangedAfterLogin();
    // Says why the key is write-protected and answers 1201.
    int refuseDamagedKey();
    // Stores `seals` plus newRecord and reads the key again.
    int writeBack(ImageList seals, std::span<const std::uint8_t> newRecord);
    // Model detection's KeyKind switch.
    void switchKeyKind(int keyKind);
    const imageStruct* seal(int number) const;

    std::unique_ptr<KeyManager> keyManager_;
    SealExporter exporter_;
    int lastResult_ = 0;
};

}  // namespace stampwell
