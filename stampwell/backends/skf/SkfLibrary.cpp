/*
 * Loads an SKF module by name and resolves its exports lazily, caching each lookup. load records
 * the first name it is given and loads the library. bind looks an export up on first use, loading
 * the library then if no load has failed, and remembers whether the export was found. release
 * forgets the library, the name, the error and every binding. Each wrapper forwards its arguments
 * through call with its function's type.
 */
#include "stampwell/backends/skf/SkfLibrary.h"

#include <cerrno>

namespace stampwell::skf {
namespace {

// Indexed by index(function), so the order must follow the Function enumeration exactly.
constexpr std::array<const char*, SkfLibrary::kFunctionCount> kExportNames{
    "SKF_CancelWaitForDevEvent",
    "SKF_EnumDev",
    "SKF_ConnectDev",
    "SKF_DisConnectDev",
    "SKF_VerifyPIN",
    "SKF_EnumApplication",
    "SKF_OpenApplication",
    "SKF_CloseApplication",
    "SKF_CreateFile",
    "SKF_DeleteFile",
    "SKF_EnumFiles",
    "SKF_GetFileInfo",
    "SKF_ReadFile",
    "SKF_WriteFile",
};

}  // namespace

bool SkfLibrary::load(std::string_view moduleName) {
    // Only the first name is kept; a later load with another name still loads the first until
    // release.
    if (!moduleName_) moduleName_ = std::string(moduleName);
    // Already loaded: succeeds and leaves the recorded error as it is.
    if (library_) return true;
    // An explicit load retries after a failure, clearing the previous error first.
    loadError_ = 0;
    return loadStoredName();
}

bool SkfLibrary::loadStoredName() {
    // Cleared so a stale errno is not taken as this load's cause; with none set, the failure is
    // recorded as kUnknownLoadError.
    errno = 0;
    library_ = platform::DynamicLibrary::load(*moduleName_);
    if (!library_) {
        loadError_ = errno != 0 ? static_cast<std::uint32_t>(errno) : kUnknownLoadError;
        return false;
    }
    return true;
}

void* SkfLibrary::bind(Function function) {
    Entry& entry = entries_[index(function)];
    // Bound and Missing are both final: a missing export is not looked up again before release.
    if (entry.binding != Binding::NotTried) return entry.pointer;
    // A library that failed to load is not retried behind the caller's back;
    // one never asked for is loaded now. Without it the binding stays untried.
    if (!library_ && moduleName_ && loadError_ == 0) loadStoredName();
    // Returning here leaves the binding NotTried, so once a load succeeds the next call looks the
    // export up.
    if (!library_) return nullptr;
    entry.pointer = library_->symbol(kExportNames[index(function)]);
    entry.binding = entry.pointer != nullptr ? Binding::Bound : Binding::Missing;
    return entry.pointer;
}

void SkfLibrary::release() {
    library_.reset();
    moduleName_.reset();
    loadError_ = 0;
    // Every entry returns to NotTried with no pointer, so bind hands out nothing from the freed
    // library.
    entries_.fill(Entry{});
}

ULONG SkfLibrary::cancelWaitForDevEvent() {
    return call<SKF_CancelWaitForDevEvent_t>(Function::CancelWaitForDevEvent);
}
ULONG SkfLibrary::enumDev(BOOL present, LPSTR nameList, ULONG* size) {
    return call<SKF_EnumDev_t>(Function::EnumDev, present, nameList, size);
}
ULONG SkfLibrary::connectDev(LPSTR name, DEVHANDLE* device) {
    return call<SKF_ConnectDev_t>(Function::ConnectDev, name, device);
}
ULONG SkfLibrary::disconnectDev(DEVHANDLE device) {
    return call<SKF_DisConnectDev_t>(Function::DisConnectDev, device);
}
ULONG SkfLibrary::verifyPin(HAPPLICATION application, ULONG pinType, LPSTR pin, ULONG* retryCount) {
    return call<SKF_VerifyPIN_t>(Function::VerifyPIN, application, pinType, pin, retryCount);
}
ULONG SkfLibrary::enumApplication(DEVHANDLE device, LPSTR names, ULONG* size) {
    return call<SKF_EnumApplication_t>(Function::EnumApplication, device, names, size);
}
ULONG SkfLibrary::openApplication(DEVHANDLE device, LPSTR name, HAPPLICATION* application) {
    return call<SKF_OpenApplication_t>(Function::OpenApplication, device, name, application);
}
ULONG SkfLibrary::closeApplication(HAPPLICATION application) {
    return call<SKF_CloseApplication_t>(Function::CloseApplication, application);
}
ULONG SkfLibrary::createFile(HAPPLICATION application, LPSTR name, ULONG size, ULONG readRights,
                             ULONG writeRights) {
    return call<SKF_CreateFile_t>(Function::CreateFile, application, name, size, readRights,
                                  writeRights);
}
ULONG SkfLibrary::deleteFile(HAPPLICATION application, LPSTR name) {
    return call<SKF_DeleteFile_t>(Function::DeleteFile, application, name);
}
ULONG SkfLibrary::enumFiles(HAPPLICATION application, LPSTR names, ULONG* size) {
    return call<SKF_EnumFiles_t>(Function::EnumFiles, application, names, size);
}
ULONG SkfLibrary::getFileInfo(HAPPLICATION application, LPSTR name, FILEATTRIBUTE* info) {
    return call<SKF_GetFileInfo_t>(Function::GetFileInfo, application, name, info);
}
ULONG SkfLibrary::readFile(HAPPLICATION application, LPSTR name, ULONG offset, ULONG size,
                           BYTE* data, ULONG* length) {
    return call<SKF_ReadFile_t>(Function::ReadFile, application, name, offset, size, data, length);
}
ULONG SkfLibrary::writeFile(HAPPLICATION application, LPSTR name, ULONG offset, BYTE* data,
                            ULONG size) {
    return call<SKF_WriteFile_t>(Function::WriteFile, application, name, offset, data, size);
}

}  // namespace stampwell::skf
