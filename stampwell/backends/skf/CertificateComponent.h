#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace stampwell::skf {

// The interface of ECCrypt.dll's certificate object, as far as it is used:
// the list of certificates present and the device that holds one of them.
struct IECCryptCertificates : platform::com::IUnknown {
    static constexpr platform::com::IID iid{
        0x49283425, 0xE17C, 0x4200, {0x82, 0x33, 0x9A, 0x95, 0x3F, 0xE1, 0x58, 0xEA}};

    // A one-dimensional SAFEARRAY of VARIANTs, each a certificate entry as a BSTR.
    virtual platform::com::HRESULT ListCertificates(platform::com::LONG flags,
                                                    platform::com::VARIANT* certificates) = 0;
    virtual platform::com::HRESULT DeviceOfCertificate(platform::com::BSTR certificate,
                                                       platform::com::BSTR* deviceName) = 0;

protected:
    ~IECCryptCertificates() = default;
};

inline constexpr platform::com::CLSID kECCryptClsid{
    0x99AF5D6C, 0xC943, 0x42C8, {0x92, 0xD9, 0x0C, 0xC8, 0x51, 0x2B, 0x33, 0xF9}};

// ECCrypt.dll loaded for one certificate choice, its object created through
// DllGetClassObject without registration. Going away destroys the array,
// releases the object and the class factory, then frees the library.
class CertificateComponent {
public:
    // Nothing when the library does not load.
    static std::optional<CertificateComponent> load();

    // The certificate entries in index order; nothing when the object or the
    // list cannot be had.
    std::optional<std::vector<platform::com::Bstr>> listCertificates();
    // The device that holds the entry; nothing when the component cannot say.
    std::optional<std::string> deviceOf(const platform::com::Bstr& certificate);

private:
    CertificateComponent() = default;
    bool createObject();
    IECCryptCertificates* certificates() const;

    // Declared in the order of release, last first.
    platform::DynamicLibrary library_;
    platform::com::ComPtr<platform::com::IClassFactory> factory_;
    // Held through IUnknown: the object's own type information lives in
    // another module, only its vtable is shared.
    platform::com::ComPtr<platform::com::IUnknown> object_;
    platform::com::Variant list_;
};

}  // namespace stampwell::skf
