/*
 * Stores one seal container on a GDCA key through GdcaMiddleware, with its length written in front
 * of it in big-endian form. Each operation builds a DeviceSession, which finds the last-inserted
 * device type, sets it, initialises the device, and finalises it on every exit. A read takes two
 * sessions: storedLength reads the prefix, then readData reads that many bytes from offset 4. Each
 * write logs in again with the PIN remembered from the last successful login.
 */
#include "stampwell/backends/gdca/GDCAKey.h"

#include <vector>

#include "platform/bytes/BigEndian.h"
#include "stampwell/backends/VendorPin.h"
#include "stampwell/common/ResultCode.h"

namespace stampwell {
namespace {

constexpr int kUserRole = 0x2602;
constexpr int kPinKind = 6;
constexpr int kSealFile = 38;
constexpr int kSealFileType = 1;
// The container starts right after this prefix, at offset 4 of file 38.
constexpr int kLengthPrefixBytes = 4;
// A device type below this from getLastDevice is treated as no usable device.
constexpr int kFirstUsableDeviceType = 10;

}  // namespace

// The device opened for one operation; closed when the operation ends, so no
// exit path leaves it open. close() reports the closing's own outcome.
class GDCAKey::DeviceSession {
public:
    explicit DeviceSession(const GDCAKey& key) : key_(key) {}
    // Covers early returns, such as a failed read in storedLength: the device is still finalised,
    // with its closing messages.
    ~DeviceSession() {
        if (open_) close();
    }
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    // The three calls run in this order, and open_ becomes true only after all of them succeed, so
    // a half-failed open is never finalised.
    Status open() {
        const GdcaMiddleware& middleware = *key_.middleware_;
        const int type = middleware.getLastDevice();
        if (type < kFirstUsableDeviceType) {
            key_.print("获取设备类型失败... %d\n", type);
            return Failure(ResultCode::Failure);
        }
        if (const int rv = middleware.setDeviceType(type); rv != 0) {
            key_.print("设置设备类型失败... %d\n", rv);
            return Failure(rv);
        }
        if (const int rv = middleware.initialize(); rv != 0) {
            key_.print("设备打开失败... %d\n", rv);
            return Failure(rv);
        }
        key_.print("设备打开成功...\n");
        open_ = true;
        return {};
    }
    Status close() {
        // Cleared before finalising, so a failed finalize is not tried again by the destructor.
        open_ = false;
        if (const int rv = key_.middleware_->finalize(); rv != 0) {
            key_.print("设备关闭失败...%d\n", rv);
            return Failure(rv);
        }
        key_.print("设备关闭成功...\n");
        return {};
    }
    // Ends the device's use without the closing messages.
    void abandon() {
        open_ = false;
        // The result is dropped because the caller reports the login refusal instead.
        key_.middleware_->finalize();
    }

private:
    const GDCAKey& key_;
    bool open_ = false;
};

void GDCAKey::print(const char* format, int code) const {
    context_.diagnostics().printf(format, code);
}

void GDCAKey::print(const char* text) const {
    context_.diagnostics().print(text);
}

Expected<int> GDCAKey::storedLength() const {
    if (!middleware_) return Failure(ResultCode::LibraryLoadFailed);
    DeviceSession device(*this);
    if (const Status opened = device.open(); !opened) return Failure(opened.code());
    std::uint8_t prefix[kLengthPrefixBytes] = {};
    int rv = middleware_->readUserDataFile(kSealFile, kSealFileType, 0, kLengthPrefixBytes, prefix);
    // For example, prefix bytes 00 00 01 00 give a length of 256.
    const std::uint32_t length = platform::bytes::readBigEndian(prefix, kLengthPrefixBytes);
    // A length above 20480 is answered as kWrongLength before anything past the prefix is read.
    if (rv == 0 && length > static_cast<std::uint32_t>(kMaxContainerBytes))
        rv = kWrongLength;  // more than the read buffer holds: never read it
    if (rv != 0) {
        print("读取印章数据失败 ... rv = %d\n", rv);
        return Failure(rv);
    }
    // A failed close fails the whole query, even though the length was read.
    if (const Status closed = device.close(); !closed) return Failure(closed.code());
    return static_cast<int>(length);
}

Status GDCAKey::open() {
    // Only loads the middleware; the device itself is opened for each operation.
    return middleware_ ? Status() : loadLibrary();
}

Status GDCAKey::loadLibrary() {
    middleware_ = GdcaMiddleware::load();
    return middleware_ ? Status() : Failure(ResultCode::LibraryLoadFailed);
}

Status GDCAKey::unloadLibrary() {
    middleware_.reset();
    return {};
}

void GDCAKey::printLoginRefusal(int code) const {
    print("设备登录失败...rv = %d\n", code);
    if (isWrongPinStatus(code)) print(kWrongPinMessage, code);
}

Status GDCAKey::login(const char* password) {
    if (password == nullptr) return Failure(ResultCode::LoginRefused);
    // A PIN the key code page cannot carry is not the key's PIN.
    const auto pin = pinInKeyCodePage(password);
    if (!pin) return Failure(ResultCode::LoginRefused);
    if (!middleware_) return Failure(ResultCode::LibraryLoadFailed);
    DeviceSession device(*this);
    if (const Status opened = device.open(); !opened) return opened;
    if (const int rv = middleware_->login(kUserRole, pin->c_str(), kPinKind); rv != 0) {
        printLoginRefusal(rv);
        return Failure(rv);
    }
    if (const Status closed = device.close(); !closed) return closed;
    // Remembered only after both the login and the close succeed; writeData logs in with it.
    rememberedPassword_ = *pin;
    return {};
}

// The device is never left open between operations.
Status GDCAKey::close() {
    return {};
}

KeyRead GDCAKey::readData() {
    const Expected<int> stored = storedLength();
    if (!stored) return {stored.status(), {}};
    DeviceSession device(*this);
    if (const Status opened = device.open(); !opened) return {opened, {}};
    // storedLength already capped the length at kMaxContainerBytes, so the read fits this buffer
    // before it is shrunk.
    std::vector<std::uint8_t> buffer(kMaxContainerBytes, 0);
    if (const int rv = middleware_->readUserDataFile(kSealFile, kSealFileType, kLengthPrefixBytes,
                                                     *stored, buffer.data());
        rv != 0) {
        print("读取印章数据失败 ... rv = %d\n", rv);
        return {Failure(rv), {}};
    }
    buffer.resize(static_cast<std::size_t>(*stored));
    KeyRead read;
    read.blocks.push_back(StoredBlock::wholeKey(std::move(buffer)));
    // The blocks are kept even when closing fails; the outcome of the close becomes the read's
    // status.
    read.status = device.close();
    return read;
}

// One write of length and container together, so the stored length always
// matches the bytes behind it.
Status GDCAKey::writeData(std::span<const std::uint8_t> container) {
    // Checked before the device is touched, so an oversized container writes nothing.
    if (container.size() > static_cast<std::size_t>(kMaxContainerBytes))
        return Failure(kWrongLength);
    if (!middleware_) return Failure(ResultCode::LibraryLoadFailed);
    DeviceSession device(*this);
    if (const Status opened = device.open(); !opened) return opened;
    // An empty password is sent when no login has succeeded yet.
    if (const int rv = middleware_->login(kUserRole, rememberedPassword_.c_str(), kPinKind);
        rv != 0) {
        printLoginRefusal(rv);
        device.abandon();
        return Failure(rv);
    }
    std::vector<std::uint8_t> buffer(kLengthPrefixBytes);
    // For a 3-byte container, the buffer becomes 00 00 00 03 followed by the three bytes, written
    // at offset 0.
    platform::bytes::writeBigEndian(buffer, kLengthPrefixBytes,
                                    static_cast<std::uint32_t>(container.size()));
    buffer.insert(buffer.end(), container.begin(), container.end());
    if (const int rv = middleware_->writeUserDataFile(
            kSealFile, kSealFileType, 0, static_cast<int>(buffer.size()), buffer.data());
        rv != 0) {
        print("写入印章数据失败 error ... rv = %d\n", rv);
        // The session's destructor still finalises the device.
        return Failure(rv);
    }
    print("写入印章数据成功...\n");
    return device.close();
}

Status GDCAKey::deleteData() {
    // Stores a zero length, so a later read yields one empty block.
    return writeData({});
}

Expected<int> GDCAKey::getFreeSize() {
    const Expected<int> stored = storedLength();
    // For a stored length of 1000 this gives 19480; when the length cannot be read, the whole
    // 20480 is reported.
    return stored ? kMaxContainerBytes - *stored : kMaxContainerBytes;
}

}  // namespace stampwell
