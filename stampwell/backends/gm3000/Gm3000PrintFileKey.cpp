#include "stampwell/backends/gm3000/Gm3000PrintFileKey.h"

#include <algorithm>
#include <new>
#include <vector>

#include "stampwell/common/ResultCode.h"

namespace stampwell {
namespace {
const Failure kFailed(ResultCode::Failure);
constexpr std::int32_t kVendorOk = 0;
// The library's answer for a key that has no print file yet.
constexpr std::int32_t kNoPrintFile = 0x0A000031;
}  // namespace

Gm3000PrintFileKey::~Gm3000PrintFileKey() {
    // Leave no session open on the key when the backend goes away.
    if (isConnected()) library_->disconnectKey(handle_);
}

Failure Gm3000PrintFileKey::recordFailure(std::int32_t code) {
    lastError_ = code;
    return Failure(code);
}

Status Gm3000PrintFileKey::loadLibrary() {
    if (!library_) library_ = PrintFileLibrary::load();
    return library_ ? Status() : kFailed;
}

Status Gm3000PrintFileKey::unloadLibrary() {
    // A handle is worthless without the library that issued it.
    if (isConnected() && !close()) return kFailed;
    library_.reset();
    return {};
}

Status Gm3000PrintFileKey::open() {
    if (!loadLibrary()) {
        handle_ = 0;
        return kFailed;
    }
    handle_ = library_->connectKey();
    if (handle_ == 0) return kFailed;
    if (flavour_.createsFileOnOpen)
        library_->createFile(handle_);  // an existing print file is fine
    return {};
}

Status Gm3000PrintFileKey::login(const char*) {
    // GM3000 print files are written without a password check.
    return {};
}

Status Gm3000PrintFileKey::close() {
    if (!isConnected()) return {};
    if (const auto code = library_->disconnectKey(handle_); code != kVendorOk) {
        recordFailure(code);
        return kFailed;
    }
    handle_ = 0;
    return {};
}

Status Gm3000PrintFileKey::deleteData() {
    if (!isConnected()) return {};
    if (const auto code = library_->deletePrintFile(handle_); code != kVendorOk) {
        recordFailure(code);
        return kFailed;
    }
    return {};
}

KeyRead Gm3000PrintFileKey::readData() {
    if (!isConnected()) return {};
    std::int32_t size = 0;
    // A key without a print file holds no seals; any other failure of the
    // size query says nothing about what the key holds.
    if (const auto code = library_->readPrintFile(handle_, nullptr, &size);
        code != kVendorOk && code != kNoPrintFile) {
        return {recordFailure(code), {}};
    }
    if (size == 0) return {};
    if (size < 0) return {kFailed, {}};
    try {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size) + 1, 0);
        std::int32_t filled = size;
        if (const auto code = library_->readPrintFile(handle_, buffer.data(), &filled);
            code != kVendorOk) {
            return {recordFailure(code), {}};
        }
        // Never trust a size beyond the buffer we handed out.
        buffer.resize(static_cast<std::size_t>(std::clamp(filled, 0, size)));
        KeyRead read;
        read.blocks.push_back(StoredBlock::wholeKey(std::move(buffer)));
        return read;
    } catch (const std::bad_alloc&) {
        return {kFailed, {}};
    }
}

Status Gm3000PrintFileKey::writeData(std::span<const std::uint8_t> container) {
    if (!isConnected()) return Status::fromCode(flavour_.writeAnswerWhenNotConnected);
    try {
        // The library takes a mutable buffer: hand it our own copy.
        std::vector<std::uint8_t> buffer(container.size() + 1, 0);
        std::copy(container.begin(), container.end(), buffer.begin());
        if (const auto code = library_->writePrintFile(handle_, buffer.data(),
                                                       static_cast<std::int32_t>(container.size()));
            code != kVendorOk) {
            return recordFailure(code);
        }
    } catch (const std::bad_alloc&) {
        return kFailed;
    }
    return {};
}

Expected<int> Gm3000PrintFileKey::getFreeSize() {
    std::int32_t size = 0;
    if (!isConnected()) return 0;
    if (const auto code = library_->getKeyFreeSize(handle_, &size); code != kVendorOk)
        recordFailure(code);
    return size;
}

}  // namespace stampwell
