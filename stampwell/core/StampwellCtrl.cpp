/*
 * Implements the automation methods by forwarding to one owned KeyManager and recording results
 * through finish, so GetLastError answers the latest recorded code. Methods that change the key
 * take its lock first. Those that edit the seal list read the key, refuse one whose read was not
 * clean, and log in. They then check that the login revealed no other seals before writing the
 * whole list back. Query methods number seals from 1 against the list of the last read. Model
 * detection may switch the KeyKind to match the token's slot description, reloading the library
 * each time.
 */
#include "stampwell/core/StampwellCtrl.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/text/AsciiCase.h"
#include "stampwell/common/ResultCode.h"
#include "stampwell/sealdata/SealContainer.h"
#include "stampwell/sealdata/SealRecord.h"
#include "stampwell/sealdata/StorableDates.h"

namespace stampwell {
namespace {

// Token texts are fixed-size fields: keep at most 16 bytes, up to a zero byte.
std::string firstSixteenBytes(const std::string& text) {
    // For example, a 20-character text keeps its first 16, and "AB\0CD" becomes "AB"; when no zero
    // byte is found, find gives npos and the whole cut stays.
    const std::string cut = text.substr(0, 16);
    return cut.substr(0, cut.find('\0'));
}

// Gathers the start, end and IC dates held by the manager, in the order SealDates takes them.
SealDates datesOf(const KeyManager& km) {
    return SealDates{km.startDate().year(), km.startDate().month(), km.startDate().day(),
                     km.endDate().year(),   km.endDate().month(),   km.endDate().day(),
                     km.icDate().year(),    km.icDate().month(),    km.icDate().day()};
}

}  // namespace

CStampwellCtrl::CStampwellCtrl(platform::Diagnostics diagnostics, RouteFactory routes)
    : keyManager_(std::make_unique<KeyManager>(std::move(diagnostics), std::move(routes))) {}

CStampwellCtrl::~CStampwellCtrl() = default;

void CStampwellCtrl::setDiagnostics(platform::Diagnostics diagnostics) {
    keyManager_->setDiagnostics(std::move(diagnostics));
}

// Numbers are 1-based: 1 names images[0], while 0, negatives and numbers above the count give
// null.
const imageStruct* CStampwellCtrl::seal(int number) const {
    const auto& images = keyManager_->images();
    if (number < 1 || number > static_cast<int>(images.size())) return nullptr;
    return &images[static_cast<std::size_t>(number - 1)];
}

// A route that yields no serial leaves SerialOrModelUnavailable as the last result and answers no
// text.
std::optional<std::string> CStampwellCtrl::serialNumber() {
    const auto serial = keyManager_->getSerialNumber();
    if (!serial) {
        finish(ResultCode::SerialOrModelUnavailable);
        return std::nullopt;
    }
    finish(ResultCode::Success);
    return firstSixteenBytes(*serial);
}

// Reports success whatever the number; the manager's setKeyKind takes it as it is.
int CStampwellCtrl::setRegion(int nRegion) {
    lastResult_ = ResultCode::Success;
    keyManager_->setKeyKind(nRegion);
    return ResultCode::Success;
}

// Reloads the middleware for the new kind. The unload's status is ignored, and only the load's
// result is recorded.
void CStampwellCtrl::switchKeyKind(int keyKind) {
    setRegion(keyKind);
    keyManager_->unloadLibrary();
    finish(keyManager_->loadLibrary());
}

std::optional<std::string> CStampwellCtrl::model() {
    std::optional<std::string> answer;
    // Kinds whose model detection does not read the slot ask the route directly, without any kind
    // switching.
    if (!keyManager_->kindInfo().modelDetectionReadsSlot) {
        answer = keyManager_->getModel();
    } else {
        const auto description = keyManager_->getSlotDescription();
        if (!description) {
            finish(ResultCode::SerialOrModelUnavailable);
            return std::nullopt;
        }
        // The first slot description may name the middleware better than the kind chosen.
        const std::string head = description->substr(0, 13);
        // The first 13 characters match a kind only when that kind's prefix is also 13 long and
        // equal ignoring case; a match switches to that kind unless it is already current.
        for (const int candidate : {kDefaultKeyKind, kAlternateKeyKind}) {
            const std::string_view prefix = keyKindInfo(candidate).slotDescriptionPrefix;
            if (head.size() == prefix.size() && platform::text::equalsIgnoringCase(head, prefix)) {
                if (keyManager_->keyKind() != candidate) switchKeyKind(candidate);
                break;
            }
        }
        answer = keyManager_->getModel();
        // If the model query fails, the other kind is tried once: the alternate kind from the
        // default, and the default from any other kind.
        if (!answer) {
            switchKeyKind(keyManager_->keyKind() != kDefaultKeyKind ? kDefaultKeyKind
                                                                    : kAlternateKeyKind);
            answer = keyManager_->getModel();
        }
    }
    if (!answer) {
        finish(ResultCode::SerialOrModelUnavailable);
        return std::nullopt;
    }
    finish(ResultCode::Success);
    return firstSixteenBytes(*answer);
}

int CStampwellCtrl::setDate(int startYear, int startMonth, int startDay, int endYear, int endMonth,
                            int endDay) {
    // The last result is reset to success, but the manager's answer is returned without being
    // recorded.
    lastResult_ = ResultCode::Success;
    return keyManager_->setDates(startYear, startMonth, startDay, endYear, endMonth, endDay);
}

// A null text is refused (0) rather than reported as stored.
int CStampwellCtrl::setFileName(const char* fileName) {
    return finish(keyManager_->setFileName(fileName));
}

int CStampwellCtrl::setLoginPassword(const char* loginPassword) {
    return finish(keyManager_->setLoginPassword(loginPassword));
}

int CStampwellCtrl::setImgKind(const char* szKind) {
    return finish(keyManager_->setImgKind(szKind));
}

// Refreshes the image list that seal, imageInfoOf and imageKindInfo answer from.
int CStampwellCtrl::readDateOfUSB() {
    return finish(keyManager_->readData());
}

int CStampwellCtrl::imageCount() const {
    // Counts the list from the last read, without reading the key or touching the last result.
    return keyManager_->imageCount();
}

int CStampwellCtrl::connectUSB() {
    return finish(keyManager_->open());
}

// A seal number chosen from the list read before the login may name another
// seal once private objects show: nothing is changed then.
std::optional<int> CStampwellCtrl::refuseChangedAfterLogin() {
    // A failed reread gets the damage message when its code is KeyDamaged, else its own code. A
    // true answer means the list is unchanged and the caller goes on.
    const auto same = keyManager_->rereadAfterLogin();
    if (!same)
        return same.code() == ResultCode::KeyDamaged ? refuseDamagedKey() : finish(same.code());
    if (*same) return std::nullopt;
    keyManager_->diagnostics().printError(
        "the key shows other seals once logged in (private seal objects); nothing was written; "
        "list the seals again with the PIN\n");
    return finish(ResultCode::KeyDamaged);
}

int CStampwellCtrl::refuseDamagedKey() {
    // value_or keeps the message well-formed even when no damage text is held.
    keyManager_->diagnostics().printError("the key's seal data is damaged (" +
                                          keyManager_->readDamage().value_or("") +
                                          "); nothing was written; run `stampwell repair`\n");
    return finish(ResultCode::KeyDamaged);
}

// Every change of the seals holds the key from its read to its re-read, so no
// other writer's seals are lost in between.
int CStampwellCtrl::setData() {
    // The lock lives until return, spanning read, login, reread and write-back.
    const auto lock = keyManager_->lockKey();
    if (!lock) return finish(lock.status());
    if (const Status read = keyManager_->readData(); !read) return finish(read);
    if (!keyManager_->lastReadWasClean()) return refuseDamagedKey();
    // Checking the cap before login avoids a needless login; it is checked again after the reread,
    // since the login may reveal more seals.
    if (keyManager_->imageCount() >= 9) return finish(ResultCode::KeyFull);
    if (const Status login = keyManager_->login(); !login) return finish(login);
    // Logged in, a token may show seal objects it kept private before.
    if (const auto same = keyManager_->rereadAfterLogin(); !same) {
        return same.code() == ResultCode::KeyDamaged ? refuseDamagedKey() : finish(same.code());
    }
    if (keyManager_->imageCount() >= 9) return finish(ResultCode::KeyFull);
    // The record is built only after every check passes, from the current settings; an empty
    // record counts as none.
    const auto record = keyManager_->buildSealRecord();
    if (!record || record->empty()) return finish(ResultCode::NoSealRecord);
    // Writes the whole list as read after login, plus the new record; writeBack then reads the key
    // again.
    return writeBack(keyManager_->images(), *record);
}

int CStampwellCtrl::writeBack(ImageList seals, std::span<const std::uint8_t> newRecord) {
    return finish(keyManager_->writeBack(std::move(seals), newRecord));
}

// Possible on a damaged key too: clearing it is the user's explicit choice.
int CStampwellCtrl::deleteAllInUSB() {
    // Neither a read nor a cleanliness check comes first: the lock and a login are all that
    // precede deletion.
    const auto lock = keyManager_->lockKey();
    if (!lock) return finish(lock.status());
    if (const Status login = keyManager_->login(); !login) return finish(login);
    return finish(keyManager_->deleteData());
}

std::optional<std::string> CStampwellCtrl::imageInfo(int number, int* startYear, int* startMonth,
                                                     int* startDay, int* endYear, int* endMonth,
                                                     int* endDay, int* icYear, int* icMonth,
                                                     int* icDay, int* errorCode) {
    // The nine outputs follow the order of the SealDates fields. All of them and errorCode must be
    // non-null, or the key is not read at all.
    int* const fields[] = {startYear, startMonth, startDay, endYear, endMonth,
                           endDay,    icYear,     icMonth,  icDay};
    const bool fieldMissing =
        std::any_of(std::begin(fields), std::end(fields), [](int* p) { return p == nullptr; });
    if (fieldMissing || errorCode == nullptr) {
        // errorCode is still written when it is present but a field pointer is null.
        if (errorCode != nullptr) *errorCode = ResultCode::ImageInfoArgumentMissing;
        finish(ResultCode::ImageInfoArgumentMissing);
        return std::nullopt;
    }
    // A failed read leaves no list to answer from.
    if (const Status read = keyManager_->readData(); !read) {
        *errorCode = finish(read);
        return std::nullopt;
    }
    // The number is checked against the list just read.
    const imageStruct* image = seal(number);
    if (image == nullptr) {
        *errorCode = finish(ResultCode::ImageInfoNumberOutOfRange);
        return std::nullopt;
    }
    const SealDates& d = image->dates;
    const int values[] = {d.startYear, d.startMonth, d.startDay, d.endYear, d.endMonth,
                          d.endDay,    d.icYear,     d.icMonth,  d.icDay};
    // Fields are written only on success; on any failure they keep the caller's values.
    for (std::size_t i = 0; i < std::size(fields); ++i)
        *fields[i] = values[i];
    *errorCode = finish(ResultCode::Success);
    // A seal without kind text answers an empty string, which differs from the no-text answer on
    // failure.
    return image->kindName.value_or(std::string());
}

// An empty automation string is the same as none.
int CStampwellCtrl::exportImg(int number, const char* fileName) {
    // Checked before any read, so a missing name never touches the key.
    if (fileName == nullptr || *fileName == '\0') return finish(ResultCode::ExportNoFileName);
    if (const Status read = keyManager_->readData(); !read) return finish(read);
    const imageStruct* image = seal(number);
    if (image == nullptr) return finish(ResultCode::ExportNumberOutOfRange);
    // The exporter receives the seal's image bytes and the file name, and its status becomes the
    // result.
    return finish(exporter_.deliver(image->imageData(), fileName, keyManager_->diagnostics()));
}

int CStampwellCtrl::deleteAtIndex(int index) {
    const auto lock = keyManager_->lockKey();
    if (!lock) return finish(lock.status());
    // A failed or unclean read is no ground for a write-back.
    if (const Status read = keyManager_->readData(); !read) return finish(read);
    // Resets the last result before the checks that follow, each of which records its own code
    // when it refuses.
    finish(ResultCode::Success);
    if (!keyManager_->lastReadWasClean()) return refuseDamagedKey();
    // The index is checked against the pre-login list, and refuseChangedAfterLogin then confirms
    // that list still stands, so index - 1 stays in range for the erase.
    if (seal(index) == nullptr) return finish(ResultCode::DeleteIndexOutOfRange);
    if (const Status login = keyManager_->login(); !login) return finish(login);
    if (const auto refused = refuseChangedAfterLogin()) return *refused;
    ImageList seals = keyManager_->images();
    seals.erase(seals.begin() + (index - 1));
    // An empty newRecord means only the shortened list is stored.
    return writeBack(std::move(seals), {});
}

int CStampwellCtrl::renewalDate(int index) {
    const auto lock = keyManager_->lockKey();
    if (!lock) return finish(lock.status());
    if (const Status read = keyManager_->readData(); !read) return finish(read);
    finish(ResultCode::Success);
    if (!keyManager_->lastReadWasClean()) return refuseDamagedKey();
    if (seal(index) == nullptr) return finish(ResultCode::RenewalIndexOutOfRange);
    // A year the record cannot hold would read back as another one, and a
    // reversed period makes a seal that is never valid: refused before login.
    const SealDates dates = datesOf(*keyManager_);
    // Storability is judged with the dates currently set on the manager, against the record form
    // of the seal being re-dated.
    if (const auto why = whyDatesAreNotStorable(dates, recordFormOf(*seal(index)))) {
        keyManager_->diagnostics().printError(platform::formatText(
            "seal %d cannot be re-dated: %s; nothing was written\n", index, why->c_str()));
        return finish(ResultCode::DatesNotStorable);
    }
    if (const Status login = keyManager_->login(); !login) return finish(login);
    if (const auto refused = refuseChangedAfterLogin()) return *refused;
    ImageList seals = keyManager_->images();
    imageStruct& image = seals[static_cast<std::size_t>(index - 1)];
    image.dates = dates;
    // Both the decoded dates and the raw record bytes are updated, so the stored record carries
    // the new dates.
    writeRecordDates(image.recordData, image.dates);
    return writeBack(std::move(seals), {});
}

int CStampwellCtrl::imageInfoOf(int number, int index) {
    // Answers from the last read without reading the key. Index 1 to 9 picks start year through IC
    // day; for example, 5 gives the end month. A value answer leaves the last result unchanged.
    const imageStruct* image = seal(number);
    if (image == nullptr) return finish(ResultCode::NumberOutOfRange);
    const SealDates& d = image->dates;
    switch (index) {
        case 1:
            return d.startYear;
        case 2:
            return d.startMonth;
        case 3:
            return d.startDay;
        case 4:
            return d.endYear;
        case 5:
            return d.endMonth;
        case 6:
            return d.endDay;
        case 7:
            return d.icYear;
        case 8:
            return d.icMonth;
        case 9:
            return d.icDay;
        default:
            return finish(ResultCode::FieldIndexOutOfRange);
    }
}

std::string CStampwellCtrl::imageKindInfo(int number) {
    // Answers from the last read; a bad number records NumberOutOfRange and answers an empty
    // string.
    const imageStruct* image = seal(number);
    if (image == nullptr) {
        finish(ResultCode::NumberOutOfRange);
        return {};
    }
    finish(ResultCode::Success);
    return image->kindName.value_or(std::string());
}

int CStampwellCtrl::setImgSize(int nWidth, int nHeight) {
    lastResult_ = ResultCode::Success;
    keyManager_->setImgSize(nWidth, nHeight);
    return ResultCode::Success;
}

int CStampwellCtrl::setUseOriginSize(int value) {
    lastResult_ = ResultCode::Success;
    keyManager_->setUseOriginSize(value);
    return ResultCode::Success;
}

int CStampwellCtrl::setUseKMean(int value) {
    lastResult_ = ResultCode::Success;
    keyManager_->setUseKMean(value);
    return ResultCode::Success;
}

// Bytes, or the failure code of the query: one number, as callers expect.
int CStampwellCtrl::getFreeDataSize() {
    // For example, 4096 free bytes answer 4096, while a failed query answers its code instead; the
    // last result is not updated either way.
    const Expected<int> free = keyManager_->getFreeSize();
    return free ? *free : free.code();
}

int CStampwellCtrl::getDataBlockNumber() {
    // Answers the count of data objects, or the failure code of the query, without recording
    // either.
    const Expected<int> count = keyManager_->countDataObjects();
    return count ? *count : count.code();
}

void CStampwellCtrl::setImgColorType(int aImgColorType) {
    // Unlike the other setters, this leaves the last result unchanged.
    keyManager_->setImgColorType(aImgColorType);
}

}  // namespace stampwell
