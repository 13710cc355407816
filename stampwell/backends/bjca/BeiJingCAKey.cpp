#include "stampwell/backends/bjca/BeiJingCAKey.h"

#include <vector>

#include "stampwell/backends/VendorPin.h"
#include "stampwell/common/ResultCode.h"

namespace stampwell {
namespace {

using ReadFileFn = int (*)(const char* password, std::uint8_t** data, int* length);
using WriteFileFn = int (*)(const char* password, const std::uint8_t* data, int length);
using GetFreeSizeFn = int (*)(const char* password);

const Failure kFailed(ResultCode::Failure);

}  // namespace

// A missing library is noticed by the operations that need it.
Status BeiJingCAKey::loadLibrary() {
    if (!library_) library_ = platform::DynamicLibrary::load("BeiJingCAControlDll.dll");
    return {};
}

Status BeiJingCAKey::unloadLibrary() {
    library_.reset();
    return {};
}

// The password travels in the key code page; one it cannot carry is sent as
// none, which the library refuses.
Status BeiJingCAKey::open() {
    loadLibrary();
    password_ = pinInKeyCodePage(context_.loginPassword());
    return {};
}

bool BeiJingCAKey::succeeded(int answer) const {
    if (answer == 1) return true;
    if (isWrongPinStatus(answer)) context_.diagnostics().printf(kWrongPinMessage, answer);
    return false;
}

Status BeiJingCAKey::close() {
    return unloadLibrary();
}

KeyRead BeiJingCAKey::readData() {
    const auto readFile = exported<ReadFileFn>("ReadFile");
    if (readFile == nullptr) return {kFailed, {}};
    std::uint8_t* data = nullptr;
    int length = 0;
    if (!succeeded(readFile(password(), &data, &length))) return {kFailed, {}};
    if (length < 0 || (length > 0 && data == nullptr)) return {kFailed, {}};
    // The block stays the library's; the reader gets a copy of its own.
    KeyRead read;
    read.blocks.push_back(StoredBlock::wholeKey(std::vector<std::uint8_t>(data, data + length)));
    return read;
}

Status BeiJingCAKey::writeData(std::span<const std::uint8_t> container) {
    const auto writeFile = exported<WriteFileFn>("WriteFile");
    if (writeFile == nullptr) return kFailed;
    return succeeded(writeFile(password(), container.data(), static_cast<int>(container.size())))
               ? Status()
               : kFailed;
}

// A one-byte block that no reader takes for a container.
Status BeiJingCAKey::deleteData() {
    static constexpr std::uint8_t kBlank[] = {'-'};
    return writeData(kBlank);
}

Expected<int> BeiJingCAKey::getFreeSize() {
    const auto getFreeSize = exported<GetFreeSizeFn>("GetFreeSize");
    if (getFreeSize == nullptr) return kFailed;
    return getFreeSize(password());
}

}  // namespace stampwell
