#include "stampwell/core/KeyManager.h"

#include <algorithm>

#include "stampwell/backends/KeyOperatorFactory.h"
#include "stampwell/common/ResultCode.h"
#include "stampwell/sealdata/SealContainer.h"
#include "stampwell/sealdata/pipeline/BuildSealRecord.h"

namespace stampwell {
KeyManager::KeyManager(int keyKind, platform::Diagnostics diagnostics)
    : diagnostics_(std::move(diagnostics)),
      keyKind_(keyKind),
      startDate_(platform::OleDate::now()),
      endDate_(platform::OleDate::now()),
      icDate_(platform::OleDate::now()),
      mainRoute_(*this),
      kind3Route_(*this) {
    for (std::size_t i = 0; i < kBackendKinds.size(); ++i) {
        backends_[i] = makeKeyOperator(kBackendKinds[i]);
        if (backends_[i]) backends_[i]->setOwner(this);
    }
    setKeyKind(keyKind);
}

KeyManager::~KeyManager() {
    images_.clear();
    switch (route()) {
        case Route::Pkcs11Main:
        case Route::Pkcs11Kind6:
            mainRoute_.close();
            break;
        case Route::Pkcs11Kind3:
            kind3Route_.close();
            break;
        case Route::Backend:
            if (auto* b = currentBackend()) b->close();
            break;
        default:
            break;
    }
    mainRoute_.unloadLibrary();
}

void KeyManager::setKeyKind(int keyKind) {
    keyKind_ = keyKind;
    const auto it = std::find(kBackendKinds.begin(), kBackendKinds.end(), keyKind);
    if (it != kBackendKinds.end()) {
        backend_ = backends_[static_cast<std::size_t>(it - kBackendKinds.begin())].get();
    }
}

bool KeyManager::replaceBackend(int keyKind, std::unique_ptr<IKeyOperator> backend) {
    const auto it = std::find(kBackendKinds.begin(), kBackendKinds.end(), keyKind);
    if (it == kBackendKinds.end()) return false;
    auto& slot = backends_[static_cast<std::size_t>(it - kBackendKinds.begin())];
    if (backend_ == slot.get()) backend_ = backend.get();
    slot = std::move(backend);
    if (slot) slot->setOwner(this);
    return true;
}

KeyManager::Route KeyManager::route() const {
    switch (keyKind_) {
        case 1:
        case 4:
        case 5:
            return Route::Pkcs11Main;
        case 6:
            return Route::Pkcs11Kind6;
        case 3:
            return Route::Pkcs11Kind3;
        case 2:
            return Route::NoDevice;
        case 7:
        case 8:
        case 11:
        case 12:
        case 13:
            return Route::Backend;
        default:
            return Route::None;
    }
}

IKeyOperator* KeyManager::currentBackend() const {
    return route() == Route::Backend ? backend_ : nullptr;
}

int KeyManager::setDates(int startYear, int startMonth, int startDay, int endYear, int endMonth,
                         int endDay) {
    startDate_ = platform::OleDate::fromParts(startYear, startMonth, startDay, 0, 0, 0);
    endDate_ = platform::OleDate::fromParts(endYear, endMonth, endDay, 23, 59, 59);
    return ResultCode::Success;
}

namespace {
int storeText(std::optional<std::string>& field, const char* text) {
    if (text == nullptr) return ResultCode::Failure;
    field = text;
    return ResultCode::Success;
}
}  // namespace

int KeyManager::setFileName(const char* fileName) {
    return storeText(fileName_, fileName);
}
int KeyManager::setLoginPassword(const char* password) {
    return storeText(loginPassword_, password);
}
int KeyManager::setImgKind(const char* kind) {
    return storeText(imgKind_, kind);
}

void KeyManager::setImgSize(int width, int height) {
    imgWidth_ = width;
    imgHeight_ = height;
    useOriginSize_ = false;
}

const char* KeyManager::loginPassword() const {
    return loginPassword_ ? loginPassword_->c_str() : nullptr;
}

int KeyManager::parseContainer(std::span<const std::uint8_t> stored) {
    const int result = stampwell::parseContainer(stored, images_, diagnostics_);
    // Only a parse that replaced the list says what the list now stands for: a
    // later block the reader refuses (a foreign data object, say) leaves both
    // the list and this flag as they were. After a partial decode, even of no
    // seal at all, the key holds seals that a write-back would drop.
    if (result == ResultCode::Success) lastReadPartial_ = false;
    if (result == ResultCode::RecordUndecodable) lastReadPartial_ = true;
    return result;
}

int KeyManager::open() {
    switch (route()) {
        case Route::Pkcs11Main:
        case Route::Pkcs11Kind6:
            return mainRoute_.open(keyKind_);
        case Route::Pkcs11Kind3:
            return kind3Route_.open();
        case Route::NoDevice:
            return ResultCode::Success;
        case Route::Backend:
            return backend_ ? backend_->open() : ResultCode::Failure;
        case Route::None:
            break;
    }
    return ResultCode::Failure;
}

int KeyManager::login() {
    switch (route()) {
        case Route::Pkcs11Main:
        case Route::Pkcs11Kind6:
            return mainRoute_.login(loginPassword());
        case Route::Pkcs11Kind3:
            return kind3Route_.login(loginPassword());
        case Route::NoDevice:
            return ResultCode::Success;
        case Route::Backend:
            return backend_ ? backend_->login(loginPassword()) : ResultCode::Failure;
        case Route::None:
            break;
    }
    return ResultCode::Failure;
}

int KeyManager::close() {
    switch (route()) {
        case Route::Pkcs11Main:
        case Route::Pkcs11Kind6:
            return mainRoute_.close();
        case Route::Pkcs11Kind3:
            return kind3Route_.close();
        case Route::NoDevice:
            return ResultCode::Success;
        case Route::Backend:
            return backend_ ? backend_->close() : ResultCode::Failure;
        case Route::None:
            break;
    }
    return ResultCode::Failure;
}

int KeyManager::readData() {
    images_.clear();
    lastReadPartial_ = false;
    switch (route()) {
        case Route::Pkcs11Main:
        case Route::Pkcs11Kind6:
            return mainRoute_.readData(keyKind_);
        case Route::Pkcs11Kind3:
            return kind3Route_.readData();
        case Route::Backend:
            return backend_ ? backend_->readData() : ResultCode::Failure;
        case Route::NoDevice:
        case Route::None:
            break;
    }
    return ResultCode::Failure;
}

int KeyManager::writeData(std::span<const std::uint8_t> container) {
    switch (route()) {
        case Route::Pkcs11Main:
        case Route::Pkcs11Kind6:
            return mainRoute_.writeData(keyKind_, container);
        case Route::Pkcs11Kind3:
            return kind3Route_.writeData(container);
        case Route::Backend:
            return backend_
                       ? backend_->writeData(static_cast<int>(container.size()), container.data())
                       : ResultCode::Failure;
        case Route::NoDevice:
        case Route::None:
            break;
    }
    return ResultCode::Failure;
}

int KeyManager::deleteData() {
    switch (route()) {
        case Route::Pkcs11Main:
        case Route::Pkcs11Kind6: {
            const int result = mainRoute_.deleteAll();
            readData();  // the main route's delete re-reads the key by itself
            return result;
        }
        case Route::Pkcs11Kind3:
            return kind3Route_.deleteAll();
        case Route::NoDevice:
            return ResultCode::Success;
        case Route::Backend:
            return backend_ ? backend_->deleteData() : ResultCode::Failure;
        case Route::None:
            break;
    }
    return ResultCode::Failure;
}

int KeyManager::getFreeSize() {
    int answer = ResultCode::Failure;
    switch (route()) {
        case Route::Pkcs11Main:
        case Route::Pkcs11Kind6:
            answer = mainRoute_.getFreeSize();
            break;
        case Route::Pkcs11Kind3:
            answer = kind3Route_.getFreeSize();
            break;
        case Route::NoDevice:
            return -1;
        case Route::Backend:
            if (backend_) answer = backend_->getFreeSize();
            break;
        case Route::None:
            break;
    }
    freeSize_ = answer;
    return answer;
}

std::optional<std::string> KeyManager::getSerialNumber() {
    if (keyKind_ >= 1 && keyKind_ <= 8) return mainRoute_.tokenSerialNumber(keyKind_);
    if (keyKind_ == 11 || keyKind_ == 12 || keyKind_ == 13) {
        const char* text = backend_ ? backend_->getSerialNumber() : nullptr;
        if (text != nullptr) return std::string(text);
    }
    return std::nullopt;
}

std::optional<std::string> KeyManager::getModel() {
    if (keyKind_ >= 1 && keyKind_ <= 6) return mainRoute_.tokenModel(keyKind_);
    if (keyKind_ == 7 || keyKind_ == 8) {
        const char* text = backend_ ? backend_->getModel() : nullptr;
        if (text != nullptr) return std::string(text);
    }
    return std::nullopt;
}

std::optional<std::string> KeyManager::getSlotDescription() {
    return mainRoute_.slotDescription(keyKind_);
}

int KeyManager::countDataObjects() {
    return mainRoute_.countDataObjects(keyKind_);
}
int KeyManager::loadLibrary() {
    return mainRoute_.loadLibrary(keyKind_);
}
int KeyManager::unloadLibrary() {
    return mainRoute_.unloadLibrary();
}

int KeyManager::checkFreeSize(int neededBytes) {
    return neededBytes > getFreeSize() ? ResultCode::NotEnoughFreeSpace : ResultCode::Success;
}

std::optional<std::vector<std::uint8_t>> KeyManager::buildSealRecord() {
    SealImageSettings settings;
    settings.fileName = fileName_.value_or(std::string());
    settings.kindName = imgKind_.value_or(std::string());
    settings.useOriginSize = useOriginSize_;
    settings.width = imgWidth_;
    settings.height = imgHeight_;
    settings.useKMean = useKMean_;
    settings.colourType = imgColorType_;
    settings.startDate = startDate_;
    settings.endDate = endDate_;
    settings.icDate = icDate_;
    SealBuild build = stampwell::buildSealRecord(settings, diagnostics_);
    // An end date before the start date stays corrected for the seals that follow.
    if (build.endDateRaisedToStart) endDate_ = startDate_;
    return std::move(build.record);
}

}  // namespace stampwell
