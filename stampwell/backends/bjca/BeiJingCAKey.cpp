#include "stampwell/backends/bjca/BeiJingCAKey.h"

#include <vector>

#include "stampwell/common/ResultCode.h"

namespace stampwell {
namespace {

using ReadFileFn = int (*)(const char* password, std::uint8_t** data, int* length);
using WriteFileFn = int (*)(const char* password, const std::uint8_t* data, int length);
using GetFreeSizeFn = int (*)(const char* password);

}  // namespace

// A missing library is noticed by the operations that need it.
int BeiJingCAKey::loadLibrary() {
    if (!library_) library_ = platform::DynamicLibrary::load("BeiJingCAControlDll.dll");
    return ResultCode::Success;
}

int BeiJingCAKey::unloadLibrary() {
    library_.reset();
    return ResultCode::Success;
}

int BeiJingCAKey::open() {
    loadLibrary();
    const char* current = owner_ != nullptr ? owner_->loginPassword() : nullptr;
    password_ = current != nullptr ? std::optional<std::string>(current) : std::nullopt;
    return ResultCode::Success;
}

int BeiJingCAKey::close() {
    return unloadLibrary();
}

int BeiJingCAKey::readData() {
    const auto readFile = exported<ReadFileFn>("ReadFile");
    if (readFile == nullptr) return ResultCode::Failure;
    std::uint8_t* data = nullptr;
    int length = 0;
    if (readFile(password(), &data, &length) != 1) return ResultCode::Failure;
    if (length < 0 || (length > 0 && data == nullptr)) return ResultCode::Failure;
    // The block stays the library's; the reader gets a copy of its own.
    const std::vector<std::uint8_t> copy(data, data + length);
    if (owner_ != nullptr) owner_->parseContainer(copy);
    return ResultCode::Success;
}

int BeiJingCAKey::writeData(int length, const std::uint8_t* data) {
    const auto writeFile = exported<WriteFileFn>("WriteFile");
    if (writeFile == nullptr || length < 0 || (length > 0 && data == nullptr))
        return ResultCode::Failure;
    return writeFile(password(), data, length) == 1 ? ResultCode::Success : ResultCode::Failure;
}

// A one-byte block that no reader takes for a container.
int BeiJingCAKey::deleteData() {
    static constexpr std::uint8_t kBlank = '-';
    return writeData(1, &kBlank);
}

int BeiJingCAKey::getFreeSize() {
    const auto getFreeSize = exported<GetFreeSizeFn>("GetFreeSize");
    return getFreeSize != nullptr ? getFreeSize(password()) : ResultCode::Failure;
}

}  // namespace stampwell
