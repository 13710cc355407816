#include "stampwell/backends/gdca/GDCAKey.h"

#include <vector>

#include "stampwell/common/ResultCode.h"

namespace stampwell {
namespace {

constexpr int kUserRole = 0x2602;
constexpr int kPinKind = 6;
constexpr int kSealFile = 38;
constexpr int kSealFileType = 1;
constexpr int kLengthPrefixBytes = 4;
constexpr int kFirstUsableDeviceType = 10;

// A vendor code of 1 would read as success to every caller.
int vendorFailure(int code) {
    return code == ResultCode::Success ? ResultCode::Failure : code;
}

}  // namespace

void GDCAKey::print(const char* format, int code) const {
    if (owner_ != nullptr) owner_->diagnostics().printf(format, code);
}

void GDCAKey::print(const char* text) const {
    if (owner_ != nullptr) owner_->diagnostics().print(text);
}

int GDCAKey::deviceOpen() const {
    const int type = middleware_->getLastDevice();
    if (type < kFirstUsableDeviceType) {
        print("获取设备类型失败... %d\n", type);
        return ResultCode::Failure;
    }
    if (const int rv = middleware_->setDeviceType(type); rv != 0) {
        print("设置设备类型失败... %d\n", rv);
        return vendorFailure(rv);
    }
    if (const int rv = middleware_->initialize(); rv != 0) {
        print("设备打开失败... %d\n", rv);
        return vendorFailure(rv);
    }
    print("设备打开成功...\n");
    return ResultCode::Success;
}

int GDCAKey::deviceClose() const {
    if (const int rv = middleware_->finalize(); rv != 0) {
        print("设备关闭失败...%d\n", rv);
        return vendorFailure(rv);
    }
    print("设备关闭成功...\n");
    return ResultCode::Success;
}

GDCAKey::StoredLength GDCAKey::storedLength() const {
    if (!middleware_) return {ResultCode::LibraryLoadFailed, 0};
    if (const int opened = deviceOpen(); opened != ResultCode::Success) return {opened, 0};
    std::uint8_t prefix[kLengthPrefixBytes] = {};
    int rv = middleware_->readUserDataFile(kSealFile, kSealFileType, 0, kLengthPrefixBytes, prefix);
    const std::uint32_t length = (std::uint32_t{prefix[0]} << 24) |
                                 (std::uint32_t{prefix[1]} << 16) |
                                 (std::uint32_t{prefix[2]} << 8) | std::uint32_t{prefix[3]};
    if (rv == 0 && length > static_cast<std::uint32_t>(kMaxContainerBytes))
        rv = kWrongLength;  // more than the read buffer holds: never read it
    if (rv != 0) {
        print("读取印章数据失败 ... rv = %d\n", rv);
        deviceClose();
        return {vendorFailure(rv), 0};
    }
    if (const int closed = deviceClose(); closed != ResultCode::Success) return {closed, 0};
    return {ResultCode::Success, static_cast<int>(length)};
}

int GDCAKey::open() {
    return middleware_ ? ResultCode::Success : loadLibrary();
}

int GDCAKey::loadLibrary() {
    middleware_ = GdcaMiddleware::load();
    return middleware_ ? ResultCode::Success : ResultCode::LibraryLoadFailed;
}

int GDCAKey::unloadLibrary() {
    middleware_.reset();
    return ResultCode::Success;
}

int GDCAKey::login(const char* password) {
    if (password == nullptr) return ResultCode::LoginRefused;
    if (!middleware_) return ResultCode::LibraryLoadFailed;
    if (const int opened = deviceOpen(); opened != ResultCode::Success) return opened;
    if (const int rv = middleware_->login(kUserRole, password, kPinKind); rv != 0) {
        print("设备登录失败...rv = %d\n", rv);
        deviceClose();
        return vendorFailure(rv);
    }
    if (const int closed = deviceClose(); closed != ResultCode::Success) return closed;
    rememberedPassword_ = password;
    return ResultCode::Success;
}

// The device is never left open between operations.
int GDCAKey::close() {
    return ResultCode::Success;
}

int GDCAKey::readData() {
    const StoredLength stored = storedLength();
    if (stored.status != ResultCode::Success) return stored.status;
    if (const int opened = deviceOpen(); opened != ResultCode::Success) {
        deviceClose();
        return opened;
    }
    std::vector<std::uint8_t> buffer(kMaxContainerBytes, 0);
    if (const int rv = middleware_->readUserDataFile(kSealFile, kSealFileType, kLengthPrefixBytes,
                                                     stored.length, buffer.data());
        rv != 0) {
        print("读取印章数据失败 ... rv = %d\n", rv);
        deviceClose();
        return vendorFailure(rv);
    }
    if (owner_ != nullptr)
        owner_->parseContainer(std::span(buffer.data(), static_cast<std::size_t>(stored.length)));
    if (const int closed = deviceClose(); closed != ResultCode::Success) return closed;
    return ResultCode::Success;
}

// One write of length and container together, so the stored length always
// matches the bytes behind it.
int GDCAKey::writeData(int length, const std::uint8_t* data) {
    if (length < 0 || length > kMaxContainerBytes || (length > 0 && data == nullptr))
        return kWrongLength;
    if (!middleware_) return ResultCode::LibraryLoadFailed;
    if (const int opened = deviceOpen(); opened != ResultCode::Success) return opened;
    if (const int rv = middleware_->login(kUserRole, rememberedPassword_.c_str(), kPinKind);
        rv != 0) {
        print("设备登录失败...rv = %d\n", rv);
        middleware_->finalize();
        return vendorFailure(rv);
    }
    const auto size = static_cast<std::uint32_t>(length);
    std::vector<std::uint8_t> buffer{
        static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
        static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
    if (length > 0) buffer.insert(buffer.end(), data, data + length);
    if (const int rv = middleware_->writeUserDataFile(
            kSealFile, kSealFileType, 0, static_cast<int>(buffer.size()), buffer.data());
        rv != 0) {
        print("写入印章数据失败 error ... rv = %d\n", rv);
        deviceClose();
        return vendorFailure(rv);
    }
    print("写入印章数据成功...\n");
    if (const int closed = deviceClose(); closed != ResultCode::Success) return closed;
    return ResultCode::Success;
}

int GDCAKey::deleteData() {
    return writeData(0, nullptr);
}

int GDCAKey::getFreeSize() {
    const StoredLength stored = storedLength();
    return stored.status == ResultCode::Success ? kMaxContainerBytes - stored.length
                                                : kMaxContainerBytes;
}

}  // namespace stampwell
