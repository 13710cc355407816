#include "stampwell/core/KeyManager.h"

#include "stampwell/backends/pkcs11/Pkcs11MainConnection.h"
#include "stampwell/common/ResultCode.h"
#include "stampwell/sealdata/SealContainer.h"
#include "stampwell/sealdata/pipeline/BuildSealRecord.h"

namespace stampwell {
namespace {

// Another application's token object without label, application or value is
// passed over; the seals may still follow it.
bool mayBeContainer(const StoredBlock& block) {
    if (!block.isTokenObject) return true;
    return !block.label.empty() && !block.application.empty() && !block.value.empty();
}

// What deleting the last seal stores: the count byte of a container without records.
bool isEmptyContainer(std::span<const std::uint8_t> stored) {
    return stored.size() == 1 && (stored[0] ^ kContainerMask) == 20;
}

}  // namespace

KeyManager::KeyManager(platform::Diagnostics diagnostics, RouteFactory routes)
    : context_(std::move(diagnostics)),
      mainConnection_(std::make_unique<Pkcs11MainConnection>(context_)) {
    const RouteParts parts{context_, *mainConnection_};
    for (const KeyKindInfo& kind : keyKinds())
        routes_[kind.number] = routes(kind, parts);
    routes_[keyKindInfo(0).number] = routes(keyKindInfo(0), parts);
    // A kind the factory has no route for fails like a kind without one.
    for (auto& [number, route] : routes_) {
        if (!route) route = makeRoute(keyKindInfo(0), parts);
    }
    const auto now = platform::OleDate::now;
    settings_.startDate = now();
    settings_.endDate = now();
    settings_.icDate = now();
}

KeyManager::~KeyManager() {
    images_.clear();
    route().close();
    mainConnection_->unloadLibrary();
}

void KeyManager::setKeyKind(int keyKind) {
    keyKind_ = keyKind;
    kind_ = &keyKindInfo(keyKind);
}

int KeyManager::setDates(int startYear, int startMonth, int startDay, int endYear, int endMonth,
                         int endDay) {
    settings_.startDate = platform::OleDate::fromParts(startYear, startMonth, startDay, 0, 0, 0);
    settings_.endDate = platform::OleDate::fromParts(endYear, endMonth, endDay, 23, 59, 59);
    return ResultCode::Success;
}

int KeyManager::setFileName(const char* fileName) {
    if (fileName == nullptr) return ResultCode::Failure;
    settings_.fileName = fileName;
    return ResultCode::Success;
}

int KeyManager::setLoginPassword(const char* password) {
    if (password == nullptr) return ResultCode::Failure;
    context_.setLoginPassword(password);
    return ResultCode::Success;
}

int KeyManager::setImgKind(const char* kind) {
    if (kind == nullptr) return ResultCode::Failure;
    settings_.kindName = kind;
    return ResultCode::Success;
}

void KeyManager::setImgSize(int width, int height) {
    settings_.width = width;
    settings_.height = height;
    settings_.useOriginSize = false;
}

Status KeyManager::open() {
    return route().open();
}

Status KeyManager::login() {
    return route().login(loginPassword());
}

Status KeyManager::close() {
    return route().close();
}

void KeyManager::parseBlocks(const KeyRead& read) {
    for (const StoredBlock& block : read.blocks) {
        if (!mayBeContainer(block)) continue;
        const int result = parseContainer(block.value, images_, diagnostics());
        // Only a parse that replaced the list says what the list now stands
        // for: a later block the reader refuses (a foreign data object, say)
        // leaves both the list and this flag as they were. After a partial
        // decode, even of no seal at all, the key holds seals that a
        // write-back would drop.
        if (result == ResultCode::Success) lastReadPartial_ = false;
        if (result == ResultCode::RecordUndecodable) lastReadPartial_ = true;
    }
}

Status KeyManager::readData() {
    images_.clear();
    lastReadPartial_ = false;
    const KeyRead read = route().readData();
    if (kind_->readAnswersReaderVerdict) {
        if (!read.status || read.blocks.empty()) return read.status;
        const auto& stored = read.blocks.front().value;
        if (isEmptyContainer(stored)) return {};
        const int result = parseContainer(stored, images_, diagnostics());
        if (result == ResultCode::RecordUndecodable) lastReadPartial_ = true;
        return Status::fromCode(result);
    }
    parseBlocks(read);
    // A route that could not hold every block read only part of the key.
    if (read.status.code() == ResultCode::RecordUndecodable) lastReadPartial_ = true;
    return read.status;
}

Status KeyManager::writeData(std::span<const std::uint8_t> container) {
    return route().writeData(container);
}

Status KeyManager::deleteData() {
    const Status result = route().deleteData();
    // The main route reads the key again by itself after deleting.
    if (kind_->route == RouteType::Pkcs11Main) readData();
    return result;
}

Expected<int> KeyManager::getFreeSize() {
    Expected<int> answer = route().getFreeSize();
    freeSize_ = answer ? *answer : answer.code();
    return answer;
}

namespace {
std::optional<std::string> tokenText(TextSource source, IKeyOperator& route,
                                     const std::function<std::optional<std::string>()>& token,
                                     std::optional<std::string> (IKeyOperator::*own)()) {
    switch (source) {
        case TextSource::MainRouteToken:
            return token();
        case TextSource::Route:
            return (route.*own)();
        case TextSource::Nothing:
            break;
    }
    return std::nullopt;
}
}  // namespace

std::optional<std::string> KeyManager::getSerialNumber() {
    return tokenText(
        kind_->serialNumber, route(), [this] { return mainConnection_->tokenSerialNumber(*kind_); },
        &IKeyOperator::getSerialNumber);
}

std::optional<std::string> KeyManager::getModel() {
    return tokenText(
        kind_->model, route(), [this] { return mainConnection_->tokenModel(*kind_); },
        &IKeyOperator::getModel);
}

std::optional<std::string> KeyManager::getSlotDescription() {
    return mainConnection_->slotDescription(*kind_);
}

Expected<int> KeyManager::countDataObjects() {
    return mainConnection_->countDataObjects(*kind_);
}

Status KeyManager::loadLibrary() {
    return mainConnection_->loadLibrary(*kind_);
}

Status KeyManager::unloadLibrary() {
    return mainConnection_->unloadLibrary();
}

Status KeyManager::checkFreeSize(int neededBytes) {
    const Expected<int> free = getFreeSize();
    // A query that failed says nothing about the room on the key.
    if (!free) return free.status();
    return neededBytes > *free ? Status(Failure(ResultCode::NotEnoughFreeSpace)) : Status();
}

Status KeyManager::writeBack(ImageList seals, std::span<const std::uint8_t> newRecord) {
    if (lastReadPartial_) return Failure(ResultCode::RecordUndecodable);
    images_ = std::move(seals);
    std::vector<std::uint8_t> container = buildContainer(images_, newRecord);
    scrambleContainer(container);
    if (const Status room = checkFreeSize(static_cast<int>(newRecord.size())); !room) return room;
    if (const Status written = writeData(container); !written) return written;
    return readData();
}

std::optional<std::vector<std::uint8_t>> KeyManager::buildSealRecord() {
    SealBuild build = stampwell::buildSealRecord(settings_, diagnostics());
    // An end date before the start date stays corrected for the seals that follow.
    if (build.endDateRaisedToStart) settings_.endDate = settings_.startDate;
    return std::move(build.record);
}

}  // namespace stampwell
