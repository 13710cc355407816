#include "stampwell/backends/gm3000/Gm3000PrintFileKey.h"

#include <algorithm>
#include <new>
#include <span>
#include <vector>

namespace stampwell {
namespace {
constexpr int kSuccess = 1;
constexpr int kFailure = 0;
constexpr std::int32_t kVendorOk = 0;
}  // namespace

Gm3000PrintFileKey::~Gm3000PrintFileKey() {
    // Leave no session open on the key when the backend goes away.
    if (isConnected()) library_->disconnectKey(handle_);
}

int Gm3000PrintFileKey::recordFailure(std::int32_t code) {
    lastError_ = code;
    return code;
}

int Gm3000PrintFileKey::loadLibrary() {
    if (!library_) library_ = PrintFileLibrary::load();
    return library_ ? kSuccess : kFailure;
}

int Gm3000PrintFileKey::unloadLibrary() {
    // A handle is worthless without the library that issued it.
    if (isConnected() && close() != kSuccess) return kFailure;
    library_.reset();
    return kSuccess;
}

int Gm3000PrintFileKey::open() {
    if (loadLibrary() != kSuccess) {
        handle_ = 0;
        return kFailure;
    }
    handle_ = library_->connectKey();
    if (handle_ == 0) return kFailure;
    if (flavour_.createsFileOnOpen)
        library_->createFile(handle_);  // an existing print file is fine
    return kSuccess;
}

int Gm3000PrintFileKey::login(const char*) {
    // GM3000 print files are written without a password check.
    return kSuccess;
}

int Gm3000PrintFileKey::close() {
    if (!isConnected()) return kSuccess;
    if (const auto code = library_->disconnectKey(handle_); code != kVendorOk) {
        recordFailure(code);
        return kFailure;
    }
    handle_ = 0;
    return kSuccess;
}

int Gm3000PrintFileKey::deleteData() {
    if (!isConnected()) return kSuccess;
    if (const auto code = library_->deletePrintFile(handle_); code != kVendorOk) {
        recordFailure(code);
        return kFailure;
    }
    return kSuccess;
}

int Gm3000PrintFileKey::readData() {
    if (!isConnected()) return kSuccess;
    std::int32_t size = 0;
    library_->readPrintFile(handle_, nullptr, &size);  // no file reads as size 0
    if (size == 0) return kSuccess;
    if (size < 0) return kFailure;
    try {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size) + 1, 0);
        std::int32_t filled = size;
        if (const auto code = library_->readPrintFile(handle_, buffer.data(), &filled);
            code != kVendorOk) {
            return recordFailure(code);
        }
        // Never trust a size beyond the buffer we handed out.
        const auto length = static_cast<std::size_t>(std::clamp(filled, 0, size));
        // The reader gets our own copy, never the library's memory; its verdict
        // is its own business, the read itself succeeded.
        if (owner_ != nullptr)
            owner_->parseContainer(std::span<const std::uint8_t>(buffer.data(), length));
    } catch (const std::bad_alloc&) {
        return kFailure;
    }
    return kSuccess;
}

int Gm3000PrintFileKey::writeData(int length, const std::uint8_t* data) {
    if (!isConnected()) return flavour_.writeAnswerWhenNotConnected;
    if (length < 0 || (data == nullptr && length > 0)) return kFailure;
    try {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(length) + 1, 0);
        std::copy_n(data, length, buffer.begin());
        if (const auto code = library_->writePrintFile(handle_, buffer.data(), length);
            code != kVendorOk) {
            return recordFailure(code);
        }
    } catch (const std::bad_alloc&) {
        return kFailure;
    }
    return kSuccess;
}

int Gm3000PrintFileKey::getFreeSize() {
    std::int32_t size = 0;
    if (!isConnected()) return 0;
    if (const auto code = library_->getKeyFreeSize(handle_, &size); code != kVendorOk)
        recordFailure(code);
    return size;
}

}  // namespace stampwell
