/*
 * Drives one SKF smart key through SkfLibrary: loadLibrary loads the library, checks that some
 * device is present and picks the device from the chosen certificate; open connects to it; login
 * and the data calls find the application kApplicationName and open it through the Application
 * guard for a single operation. The seals are one file, kSealFileName, refused above
 * kMaxContainerBytes on read and write. writeData replaces that file under the PIN kept by login
 * and writes the old content back if the new write fails. Failures leave a code in lastError_ via
 * record, either an SKF status or one of the backend's small codes.
 */
#include "stampwell/backends/skf/YiXinKey.h"

#include <algorithm>
#include <cstring>

#include "stampwell/backends/skf/CertificateComponent.h"
#include "stampwell/backends/skf/SkfMessages.h"
#include "stampwell/common/ResultCode.h"

namespace stampwell {

using namespace skf;

namespace {

constexpr const char* kLibraryName = "usk109b_gm.dll";
constexpr const char* kApplicationName = "ECCARSA1";
constexpr const char* kSealFileName = "YiXinSignImage";
// Capacity passed to enumDev; the stack list has two extra zero bytes, so even a full list still
// ends in terminators.
constexpr ULONG kDeviceListBytes = 200;
// Device names are cut to this many characters before connectDev.
constexpr std::size_t kLongestDeviceName = 254;

// Splits a list of names each ended by a zero byte, the list by an empty name.
std::vector<std::string> splitNames(const char* list, std::size_t length) {
    std::vector<std::string> names;
    std::size_t at = 0;
    // Stops at the end or at an empty name; for "A\0BC\0\0" with length 6 this yields "A" and
    // "BC".
    while (at < length && list[at] != '\0') {
        // With no zero before length, end equals length and the last name runs to the list end; at
        // then passes length and the loop stops.
        const std::size_t end = std::find(list + at, list + length, '\0') - list;
        names.emplace_back(list + at, end - at);
        at = end + 1;
    }
    return names;
}

// SKF takes names as writable texts; a copy keeps ours untouched.
std::vector<char> writableText(std::string_view text) {
    std::vector<char> copy(text.begin(), text.end());
    // The trailing zero lets the library read the copy as a C string.
    copy.push_back('\0');
    return copy;
}

}  // namespace

// The application opened for one operation and closed on every way out.
class YiXinKey::Application {
public:
    explicit Application(YiXinKey& key) : key_(key) {}
    // Only a non-null handle is closed, so a guard whose open never filled handle_ closes nothing.
    ~Application() {
        if (handle_ != nullptr) key_.library_.closeApplication(handle_);
    }
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // 0 once open, else the SKF code.
    ULONG open() {
        // Dereferences applicationName(), so an application must already be selected; every caller
        // runs selectApplication first or checks applicationName().
        auto name = writableText(*key_.applicationName());
        return key_.library_.openApplication(key_.device_, name.data(), &handle_);
    }
    HAPPLICATION handle() const { return handle_; }

private:
    YiXinKey& key_;
    HAPPLICATION handle_ = nullptr;
};

YiXinKey::YiXinKey(const RouteContext& context, CertificateChooser chooser)
    : context_(context), chooser_(std::move(chooser)) {
    // An empty chooser is replaced so chooseDevice can always call it.
    if (!chooser_) chooser_ = chooseFirstCertificate;
}

YiXinKey::~YiXinKey() {
    // Also cancels any device-event wait and frees the library.
    unloadLibrary();
}

int YiXinKey::record(std::uint32_t code) {
    // Returns the stored value so a caller can record and use the code in one step.
    lastError_ = static_cast<int>(code);
    return lastError_;
}

void YiXinKey::printMessage(std::uint32_t code) const {
    context_.diagnostics().print(skfMessage(code) + "\n");
}

const std::string* YiXinKey::applicationName() const {
    // Null when nothing is selected or the index no longer fits the current list.
    if (selectedApplication_ < 0 ||
        static_cast<std::size_t>(selectedApplication_) >= applications_.size()) {
        return nullptr;
    }
    return &applications_[static_cast<std::size_t>(selectedApplication_)];
}

std::string YiXinKey::identity() const {
    const bool chosen = selectedDevice_ >= 0 && !devices_.empty();
    // Gives kLibraryName, a colon and the first device name, or just the name and colon when no
    // device is chosen.
    return std::string(kLibraryName) + ":" + (chosen ? devices_.front() : std::string());
}

Status YiXinKey::loadLibrary() {
    // The library is loaded once; later calls reuse it but still re-list devices and re-choose.
    if (!library_.isLoaded() && !library_.load(kLibraryName))
        return Failure(ResultCode::LibraryLoadFailed);
    devices_.clear();
    // Stays -1 until chooseDevice runs, which open checks.
    selectedDevice_ = -1;
    char list[kDeviceListBytes + 2] = {};
    ULONG size = kDeviceListBytes;
    if (const ULONG rv = library_.enumDev(1, list, &size); rv != SAR_OK) {
        printMessage(rv);
        return Failure(ResultCode::FunctionListMissing);
    }
    // The names only prove some device is present; they are not kept, since devices_ is filled
    // from the chosen certificate.
    if (splitNames(list, std::min<ULONG>(size, kDeviceListBytes)).empty())
        return Failure(ResultCode::FunctionListMissing);
    return chooseDevice();
}

Status YiXinKey::chooseDevice() {
    auto component = CertificateComponent::load();
    if (!component) return Failure(ResultCode::CertificateComponentMissing);
    Status result;
    std::optional<std::string> device;
    if (auto entries = component->listCertificates()) {
        std::optional<std::size_t> chosen;
        // A single certificate is taken without asking the chooser.
        if (entries->size() == 1) {
            chosen = 0;
        } else if (!entries->empty()) {
            std::vector<std::string> texts;
            for (const auto& entry : *entries)
                texts.push_back(entry.toUtf8().value_or(std::string()));
            const CertificateChoice choice = chooser_(texts);
            // A choice outside the list is no choice: no device is guessed.
            if (choice.confirmed && choice.index < static_cast<int>(entries->size()))
                chosen = choice.index < 0 ? 0 : static_cast<std::size_t>(choice.index);
        }
        if (chosen) {
            device = component->deviceOf((*entries)[*chosen]);
        } else {
            result = Failure(ResultCode::NoCertificateChosen);
        }
    }
    // When listCertificates yields nothing, result stays success and devices_ stays empty.
    if (device && !device->empty()) devices_.push_back(*device);
    // Set even when no device was found; open then fails on the empty devices_ and records
    // kNoDevice.
    selectedDevice_ = 0;
    return result;
}

Status YiXinKey::open() {
    if (const Status loaded = loadLibrary(); !loaded) {
        // The loader's ResultCode becomes the last error; the caller only sees a general failure.
        record(static_cast<std::uint32_t>(loaded.code()));
        return Failure(ResultCode::Failure);
    }
    if (selectedDevice_ < 0) {
        record(kNoDeviceSelected);
        return Failure(ResultCode::Failure);
    }
    if (devices_.empty()) {
        record(kNoDevice);
        return Failure(ResultCode::Failure);
    }
    // A handle from an earlier open is given back rather than leaked.
    if (device_ != nullptr) {
        library_.disconnectDev(device_);
        device_ = nullptr;
    }
    auto name = writableText(std::string_view(devices_.front()).substr(0, kLongestDeviceName));
    if (const ULONG rv = library_.connectDev(name.data(), &device_); rv != SAR_OK) {
        // Cleared on failure so close and the next open do not disconnect a handle that was never
        // connected.
        device_ = nullptr;
        record(rv);
        return Failure(ResultCode::Failure);
    }
    return {};
}

Status YiXinKey::selectApplication() {
    ULONG size = 0;
    // A null buffer asks only for the list size.
    if (const ULONG rv = library_.enumApplication(device_, nullptr, &size); rv != SAR_OK) {
        record(rv);
        return Failure(ResultCode::SkfApplicationFailed);
    }
    // A size of two or less is treated as a list with no names; lastError_ becomes 0.
    if (size <= 2) {
        record(0);
        return Failure(ResultCode::SkfNoApplication);
    }
    // Two extra zero bytes keep the list terminated; for size 10 the buffer is 12 bytes and at
    // most 10 are split.
    std::vector<char> names(static_cast<std::size_t>(size) + 2, '\0');
    if (const ULONG rv = library_.enumApplication(device_, names.data(), &size); rv != SAR_OK) {
        record(rv);
        return Failure(ResultCode::SkfListApplicationsFailed);
    }
    applications_ = splitNames(names.data(), std::min<std::size_t>(size, names.size() - 2));
    // Exact, case-sensitive match against kApplicationName.
    const auto it = std::find(applications_.begin(), applications_.end(), kApplicationName);
    if (it == applications_.end()) {
        selectedApplication_ = -1;
        return Failure(ResultCode::SkfNoEccaApplication);
    }
    selectedApplication_ = static_cast<int>(it - applications_.begin());
    return {};
}

Status YiXinKey::login(const char* password) {
    // A null password is refused before the device is touched.
    if (password == nullptr) return Failure(ResultCode::Failure);
    if (applicationName() == nullptr) {
        // A selection made earlier is reused, so later logins skip listing the applications.
        if (const Status selected = selectApplication(); !selected) return selected;
    }
    Application application(*this);
    if (const ULONG rv = application.open(); rv != SAR_OK) {
        record(rv);
        return Failure(ResultCode::Failure);
    }
    auto pin = writableText(password);
    ULONG retries = 0;
    if (const ULONG rv = library_.verifyPin(application.handle(), USER_TYPE, pin.data(), &retries);
        rv != SAR_OK) {
        record(rv);
        return Failure(ResultCode::Failure);
    }
    // Kept for replaceSealFile, which verifies it again because each Application guard closes its
    // session on return.
    pin_ = password;
    return {};
}

Status YiXinKey::close() {
    // With nothing connected there is nothing to disconnect, so this succeeds.
    if (!library_.isLoaded() || device_ == nullptr) return {};
    if (const ULONG rv = library_.disconnectDev(device_); rv != SAR_OK) {
        record(rv);
        return Failure(ResultCode::SkfDisconnectFailed);
    }
    // Cleared only after a successful disconnect; a failed one keeps the handle for another try.
    device_ = nullptr;
    return {};
}

Expected<std::optional<ULONG>> YiXinKey::findSealFile(Application& application) {
    ULONG size = 0;
    if (library_.enumFiles(application.handle(), nullptr, &size) != SAR_OK) {
        // A failed size query records kFileListFailed rather than the SKF status.
        record(kFileListFailed);
        return Failure(ResultCode::Failure);
    }
    // No names means no seal file, which is an empty result, not a failure.
    if (size <= 2) return std::optional<ULONG>();
    std::vector<char> names(static_cast<std::size_t>(size) + 2, '\0');
    if (const ULONG rv = library_.enumFiles(application.handle(), names.data(), &size);
        rv != SAR_OK) {
        record(rv);
        return Failure(ResultCode::Failure);
    }
    for (const std::string& name :
         splitNames(names.data(), std::min<std::size_t>(size, names.size() - 2))) {
        FILEATTRIBUTE info{};
        auto writable = writableText(name);
        if (const ULONG rv = library_.getFileInfo(application.handle(), writable.data(), &info);
            rv != SAR_OK) {
            record(rv);
            return Failure(ResultCode::Failure);
        }
        // strnlen keeps the compare inside the 32-byte name field.
        if (std::string_view(info.FileName, strnlen(info.FileName, sizeof info.FileName)) ==
            kSealFileName) {
            // The first matching file's size is returned; later names are not checked.
            return std::optional<ULONG>(info.FileSize);
        }
    }
    return std::optional<ULONG>();
}

Expected<std::optional<ULONG>> YiXinKey::sealFileSize() {
    // The application list is fetched again on every call.
    if (const Status selected = selectApplication(); !selected) return Failure(selected.code());
    Application application(*this);
    if (const ULONG rv = application.open(); rv != SAR_OK) {
        // This failure is printed, not recorded.
        printMessage(rv);
        return Failure(ResultCode::Failure);
    }
    return findSealFile(application);
}

Expected<std::vector<std::uint8_t>> YiXinKey::readSealFile(Application& application, ULONG size) {
    // Larger files are refused before reading, since the buffer is fixed at kMaxContainerBytes.
    if (size > static_cast<ULONG>(kMaxContainerBytes)) {
        record(kSealFileTooLarge);
        return Failure(ResultCode::SkfReadFailed);
    }
    std::vector<std::uint8_t> buffer(kMaxContainerBytes, 0);
    ULONG length = 0;
    auto name = writableText(kSealFileName);
    if (const ULONG rv =
            library_.readFile(application.handle(), name.data(), 0, size, buffer.data(), &length);
        rv != SAR_OK) {
        record(rv);
        return Failure(ResultCode::SkfReadFailed);
    }
    // Trimmed to the bytes reported but never past the size asked; a reported 1200 for a request
    // of 1000 keeps 1000.
    buffer.resize(std::min<std::size_t>(length, size));
    return buffer;
}

KeyRead YiXinKey::readData() {
    const auto size = sealFileSize();
    // Another application name is worth its own answer; every other failure is 1141.
    if (!size) {
        const bool noApplication = size.code() == ResultCode::SkfNoEccaApplication;
        return {Failure(noApplication ? size.code() : ResultCode::SkfReadFailed), {}};
    }
    // A missing or zero-sized file reads as an empty KeyRead.
    if (!*size || **size == 0) return {};
    // sealFileSize closed its own session, so the application is opened again here.
    Application application(*this);
    if (const ULONG rv = application.open(); rv != SAR_OK) {
        record(rv);
        return {Failure(ResultCode::SkfReadFailed), {}};
    }
    auto bytes = readSealFile(application, **size);
    if (!bytes) return {bytes.status(), {}};
    KeyRead read;
    // An empty read adds no block.
    if (!bytes->empty()) read.blocks.push_back(StoredBlock::wholeKey(std::move(*bytes)));
    return read;
}

Status YiXinKey::writeData(std::span<const std::uint8_t> container) {
    if (const Status selected = selectApplication(); !selected) return selected;
    // Checked after selection, so a missing application is reported before the size.
    if (container.size() > static_cast<std::size_t>(kMaxContainerBytes))
        return Failure(ResultCode::NotEnoughFreeSpace);
    Application application(*this);
    if (const ULONG rv = application.open(); rv != SAR_OK) {
        record(rv);
        return Failure(ResultCode::SkfApplicationFailed);
    }
    return replaceSealFile(application, container);
}

// The PIN is verified and the old file read whole before it is deleted, and a
// failed create or write puts the old file back: a refused PIN or a failing
// key never costs the seals already stored.
Status YiXinKey::replaceSealFile(Application& application,
                                 std::span<const std::uint8_t> container) {
    auto pin = writableText(pin_);
    ULONG retries = 0;
    if (const ULONG rv = library_.verifyPin(application.handle(), USER_TYPE, pin.data(), &retries);
        rv != SAR_OK) {
        record(rv);
        return Failure(ResultCode::LoginRefused);
    }
    const auto existing = findSealFile(application);
    // A failed lookup stops before anything is deleted.
    if (!existing) return Failure(ResultCode::SkfReadFailed);
    std::optional<std::vector<std::uint8_t>> previous;
    if (*existing) {
        // The old file is read in full before deletion; a failed read returns with the file
        // untouched.
        auto bytes = readSealFile(application, **existing);
        if (!bytes) return bytes.status();
        previous = std::move(*bytes);
        auto name = writableText(kSealFileName);
        if (const ULONG rv = library_.deleteFile(application.handle(), name.data()); rv != SAR_OK) {
            record(rv);
            return Failure(ResultCode::SkfDeleteFailed);
        }
    }
    const Status written = createAndWrite(application, container);
    if (written) return written;
    // Saved because the cleanup below calls record and would overwrite the create or write
    // failure.
    const int failure = lastError_;
    auto name = writableText(kSealFileName);
    // Removes whatever the failed create left; its status is ignored.
    library_.deleteFile(application.handle(), name.data());
    // Nothing is restored when no seal file existed before.
    if (previous && !createAndWrite(application, *previous)) {
        context_.diagnostics().printError(
            "the seal file could not be written back after a failed write; the key holds no "
            "seals now\n");
    }
    lastError_ = failure;
    return written;
}

Status YiXinKey::createAndWrite(Application& application, std::span<const std::uint8_t> bytes) {
    auto name = writableText(kSealFileName);
    // Fits in ULONG because writeData refuses containers over kMaxContainerBytes.
    const auto size = static_cast<ULONG>(bytes.size());
    // Anyone may read the file; writing needs the user PIN verified in the session.
    if (const ULONG rv = library_.createFile(application.handle(), name.data(), size,
                                             SECURE_ANYONE_ACCOUNT, SECURE_USER_ACCOUNT);
        rv != SAR_OK) {
        record(rv);
        return Failure(ResultCode::CreateObjectFailed);
    }
    // Copied because writeFile takes a non-const pointer while the span is const.
    std::vector<BYTE> data(bytes.begin(), bytes.end());
    if (const ULONG rv =
            library_.writeFile(application.handle(), name.data(), 0, data.data(), size);
        rv != SAR_OK) {
        record(rv);
        return Failure(ResultCode::CreateObjectFailed);
    }
    return {};
}

Status YiXinKey::deleteData() {
    if (applicationName() == nullptr) {
        if (const Status selected = selectApplication(); !selected) {
            // The selection's ResultCode is recorded as the last error; the caller sees
            // SkfApplicationFailed.
            record(static_cast<std::uint32_t>(selected.code()));
            return Failure(ResultCode::SkfApplicationFailed);
        }
    }
    Application application(*this);
    if (const ULONG rv = application.open(); rv != SAR_OK) {
        record(rv);
        return Failure(ResultCode::SkfApplicationFailed);
    }
    auto name = writableText(kSealFileName);
    // An absent seal file is reported as a delete failure with the SKF status recorded.
    if (const ULONG rv = library_.deleteFile(application.handle(), name.data()); rv != SAR_OK) {
        record(rv);
        return Failure(ResultCode::SkfDeleteFailed);
    }
    return {};
}

// A failed lookup says nothing about the room left, so it is a failure.
Expected<int> YiXinKey::getFreeSize() {
    const auto size = sealFileSize();
    if (!size) return Failure(ResultCode::FreeSizeFailed);
    // An absent file counts as 0 used bytes.
    const ULONG used = size->value_or(0);
    // Used 5000 leaves 15480; a file reporting 30000 is clamped and leaves 0.
    return kMaxContainerBytes - static_cast<int>(std::min<ULONG>(used, kMaxContainerBytes));
}

Status YiXinKey::unloadLibrary() {
    if (!library_.isLoaded()) return {};
    // The cancel is only called when the library exports it.
    if (library_.has(SkfLibrary::Function::CancelWaitForDevEvent)) library_.cancelWaitForDevEvent();
    library_.release();
    // The handle is dropped because it belonged to the freed library.
    device_ = nullptr;
    return {};
}

}  // namespace stampwell
