#pragma once

#include <QtGui/qwindowdefs.h>

#include <cstdint>

#include "platform/com/ComTypes.h"
#include "platform/com/Interfaces.h"

namespace inkwright {

// The viewer-and-signing interface of the Quillan library, in its slot order.
// Windows are the Qt window ids of the panels the tool lends the viewer; names
// are NUL-terminated UTF-16. The viewer is built with the same C++ runtime as
// the tool, so an operation that fails raises a std::exception the caller can
// catch.
struct IQuillanViewer : platform::com::IUnknown {
    static constexpr platform::com::IID iid{
        0x34C1CBD6, 0x5EB8, 0x4A14, {0x9C, 0xDE, 0x66, 0xF4, 0x6B, 0xE3, 0x19, 0xD6}};

    virtual void InitView(WId window, platform::com::LPCOLESTR fileName, std::int32_t value) = 0;
    virtual void ResizeView(WId window) = 0;
    virtual void OpenDocument(WId window, platform::com::LPCOLESTR fileName,
                              std::int32_t value) = 0;
    // 0 when the document was saved; anything else when it was not.
    virtual std::int32_t SaveDocument(WId window, platform::com::LPCOLESTR fileName) = 0;
    virtual void CloseDocument(WId window) = 0;
    virtual void SetViewOptionA(WId window, std::int32_t value) = 0;
    virtual void SetViewOptionB(WId window, std::int32_t value) = 0;
    virtual void SetViewOptionC(WId window, std::int32_t value) = 0;
    virtual void SetViewOptionD(WId window, std::int32_t value) = 0;
    virtual void StartSeal(WId window, std::int32_t value) = 0;
    virtual void GetSignCount(WId window, std::int32_t* count, std::int32_t value) = 0;
    virtual void SetViewOptionE(WId window, std::int32_t value) = 0;
    virtual void SetViewOptionF(WId window, std::int32_t value) = 0;
    virtual void SetSignKind(std::int32_t kind) = 0;
    virtual void SetViewOptionG(WId window, std::int32_t value) = 0;
    virtual void SetViewOptionH(WId window, std::int32_t value) = 0;
    virtual void SetViewOptionI(WId window, std::int32_t value) = 0;
    virtual void SetViewOptionJ(WId window, std::int32_t value) = 0;
    virtual void SetViewOptionK(WId window, std::int32_t value) = 0;
    virtual void SetViewOptionL(WId window, std::int32_t value) = 0;
    virtual void SetViewOptionM(WId window, std::int32_t value) = 0;
    virtual void SetViewOptionN(WId window, std::int32_t value) = 0;
    virtual void SetViewOptionO(WId window, std::int32_t value) = 0;
    virtual void SetGlobalOption(std::int32_t value) = 0;
    virtual void AddTrustedRoot(platform::com::LPCOLESTR rootName) = 0;
    virtual void ClearTrustedRoots() = 0;
    virtual void SetViewOptionP(WId window, std::int32_t value) = 0;
    // Page size in PDF points of the page the selector names.
    virtual void GetPageSize(WId window, std::int32_t selector, double* width, double* height) = 0;
    // Positions are PDF points, origin at the page's bottom-left corner.
    virtual void HandSignAt(WId window, double x, double y, std::int32_t value) = 0;
    virtual void HandSign(WId window, std::int32_t allPages) = 0;
    virtual void ImageSignAt(WId window, double x, double y, std::int32_t value) = 0;
    virtual void ImageSign(WId window, std::int32_t allPages) = 0;

protected:
    ~IQuillanViewer() = default;
};

// Kinds given to SetSignKind before a signing operation.
namespace sign_kind {
inline constexpr std::int32_t kElectronicSeal = 13;
inline constexpr std::int32_t kHandSign = 100;
inline constexpr std::int32_t kImageSign = 101;
inline constexpr std::int32_t kHandSignAt = 104;
}  // namespace sign_kind

// The library's one export: fills the slot with the extension object.
using LoadMCOMExtensionFunction = void (*)(platform::com::IUnknown** extension);
inline constexpr const char* kLoadMCOMExtensionName = "_LoadMCOMExtension";

}  // namespace inkwright
