/*
 * Drives one key through a route object chosen by KeyKind and keeps, between calls, the last seals
 * read (images_), the raw blocks, the seal settings and a damage note. Reads go through the route,
 * and the blocks are then assessed into seals. Writes go through writeBack: it refuses after a
 * damaged read, then builds and scrambles the container, checks free space, writes, and reads
 * back. A writer calls lockKey first, and while that hold lives, readData skips the shared flock
 * that would otherwise wait on this process's own writer.
 */
#include "stampwell/core/KeyManager.h"

#include <algorithm>

#include "stampwell/backends/pkcs11/Pkcs11MainConnection.h"
#include "stampwell/backends/pkcs11/SealObjectTemplates.h"
#include "stampwell/common/ResultCode.h"
#include "stampwell/sealdata/ContainerAssessment.h"
#include "stampwell/sealdata/SealContainer.h"
#include "stampwell/sealdata/pipeline/BuildSealRecord.h"

namespace stampwell {
namespace {

// Only objects labelled as ours hold our seals; other applications' data
// objects are never parsed, whatever they contain.
bool isSealContainer(const StoredBlock& block) {
    // Blocks that are not token objects are always taken as containers; token objects must carry
    // both the seal label and the seal application.
    if (!block.isTokenObject) return true;
    return block.label == kSealObjectLabel && block.application == kSealObjectApplication;
}

}  // namespace

KeyManager::KeyManager(platform::Diagnostics diagnostics, RouteFactory routes)
    : context_(std::move(diagnostics)),
      mainConnection_(std::make_unique<Pkcs11MainConnection>(context_)) {
    const RouteParts parts{context_, *mainConnection_};
    // Builds one route per known kind plus kind 0, each made by the injected factory over the
    // shared context and main connection.
    for (const KeyKindInfo& kind : keyKinds())
        routes_[kind.number] = routes(kind, parts);
    routes_[keyKindInfo(0).number] = routes(keyKindInfo(0), parts);
    // A kind the factory has no route for fails like a kind without one.
    for (auto& [number, route] : routes_) {
        // A null answer from the factory is replaced by kind 0's route, so no entry in routes_ is
        // null afterwards.
        if (!route) route = makeRoute(keyKindInfo(0), parts);
    }
    const auto now = platform::OleDate::now;
    settings_.startDate = now();
    settings_.endDate = now();
    settings_.icDate = now();
}

// The route is closed before the main connection's library is unloaded.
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
    // The start is the first second of its day and the end is the last second, so a seal ends
    // after its whole final day.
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

// Only blocks that pass isSealContainer are assessed. Empty-key containers are skipped, and each
// other container replaces images_, so with two readable containers the second one's seals are
// listed. Two or more non-empty containers mark the read damaged even when each reads clean, and
// writeBack then refuses.
void KeyManager::parseBlocks(const std::vector<StoredBlock>& blocks) {
    std::vector<const StoredBlock*> containers;
    for (const StoredBlock& block : blocks) {
        if (isSealContainer(block)) containers.push_back(&block);
    }
    for (const StoredBlock* block : containers) {
        ContainerAssessment assessment = assessContainer(block->value, diagnostics());
        if (assessment.isEmptyKey) continue;
        if (!assessment.isClean)
            readDamage_ = "a seal container that the reader does not take whole";
        // The last container read decides what is listed, as a token's order would.
        images_ = std::move(assessment.salvaged);
    }
    const auto holdingSeals = std::count_if(containers.begin(), containers.end(),
                                            [](const StoredBlock* b) { return !b->value.empty(); });
    if (holdingSeals > 1) readDamage_ = "several seal containers";
}

Status KeyManager::readData() {
    images_.clear();
    readDamage_.reset();
    // A writer's own reads run under its hold; any other read waits for writers.
    Expected<KeyLock> readerHold = KeyLock();
    // A default KeyLock is unheld. The shared hold is taken only when no writer hold from lockKey
    // is alive, because a second flock by this process would wait on its own writer. If the hold
    // cannot be had, readData answers 1200 with images_ left empty.
    if (writerHold_.expired())
        readerHold = KeyLock::acquireShared(route().identity(), KeyLock::defaultPatience());
    if (!readerHold) return readerHold.status();
    KeyRead read = route().readData();
    lastBlocks_ = std::move(read.blocks);
    // For these kinds, only the first block is judged, and the status becomes its readerResult. A
    // salvaged but unclean container is therefore both listed and reported through that code.
    if (kind_->readAnswersReaderVerdict) {
        if (!read.status || lastBlocks_.empty()) return read.status;
        ContainerAssessment assessment = assessContainer(lastBlocks_.front().value, diagnostics());
        images_ = std::move(assessment.salvaged);
        if (assessment.isEmptyKey) return {};
        if (!assessment.isClean)
            readDamage_ = "a seal container that the reader does not take whole";
        return Status::fromCode(assessment.readerResult);
    }
    parseBlocks(lastBlocks_);
    // A route that could not hold every block read only part of the key.
    if (read.status.code() == ResultCode::RecordUndecodable) readDamage_ = "an unreadable object";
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
    // freeSize_ keeps either the byte count or the failure code.
    freeSize_ = answer ? *answer : answer.code();
    return answer;
}

namespace {
// The kind's TextSource picks the origin of the text: the main connection's token, the route's own
// member function through `own`, or nothing.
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
    // 300 bytes needed with 200 free gives 1100, while 200 needed with 200 free passes.
    return neededBytes > *free ? Status(Failure(ResultCode::NotEnoughFreeSpace)) : Status();
}

Expected<bool> KeyManager::rereadAfterLogin() {
    // Only the two PKCS#11 routes re-read; other kinds answer true without touching the key.
    if (kind_->route != RouteType::Pkcs11Main && kind_->route != RouteType::Pkcs11Kind3)
        return true;
    const ImageList before = images_;
    if (const Status read = readData(); !read) return Failure(read.code());
    if (readDamage_) return Failure(ResultCode::KeyDamaged);
    // True only when login left the same seal records, in the same order and number. Any change
    // answers false.
    return std::equal(
        before.begin(), before.end(), images_.begin(), images_.end(),
        [](const imageStruct& a, const imageStruct& b) { return a.recordData == b.recordData; });
}

Expected<KeyLock> KeyManager::lockKey() {
    Expected<KeyLock> lock = KeyLock::acquire(route().identity(), KeyLock::defaultPatience());
    // writerHold_ only watches the hold. It expires when the returned KeyLock and its copies are
    // gone, and readData then goes back to taking shared holds.
    if (lock) writerHold_ = lock->watch();
    return lock;
}

Status KeyManager::overwriteSeals(ImageList seals) {
    // Clearing the damage note lets a full rewrite go ahead after a damaged read, which writeBack
    // would otherwise refuse with 1201.
    readDamage_.reset();
    return writeBack(std::move(seals), {});
}

Status KeyManager::writeBack(ImageList seals, std::span<const std::uint8_t> newRecord) {
    // This check must come first, because images_ is replaced next, and the read-back at the end
    // makes images_ reflect what the key now holds.
    if (readDamage_) return Failure(ResultCode::KeyDamaged);
    images_ = std::move(seals);
    std::vector<std::uint8_t> container = buildContainer(images_, newRecord);
    scrambleContainer(container);
    // Only newRecord's size is compared with the free space. For overwriteSeals it is 0, so the
    // check passes whenever the free-size query succeeds.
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
