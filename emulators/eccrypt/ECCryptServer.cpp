// libECCrypt.so: the certificate component beside the SKF keys. One
// certificate entry per present virtual SKF device; the device of an entry.
// Created without registration, through DllGetClassObject.
//
// Faults: STAMPWELL_ECCRYPT_FAULTS or $STAMPWELL_VKEY_DIR/eccrypt/faults.conf,
// lines "ListCertificates = 0x80004005" (see emulators/common/FaultRules.h);
// the number is answered as the HRESULT.

#include <string>
#include <vector>

#include "emulators/common/VirtualKeyStore.h"
#include "emulators/skf/SkfVirtualKeys.h"
#include "platform/com/Com.h"

using namespace platform::com;

namespace {

// The protected non-virtual destructor keeps callers from deleting through the interface, so
// lifetime goes through Release.
struct IECCryptCertificates : IUnknown {
    static constexpr IID iid{
        0x49283425, 0xE17C, 0x4200, {0x82, 0x33, 0x9A, 0x95, 0x3F, 0xE1, 0x58, 0xEA}};

    // The implementation below ignores flags and fills certificates with a VT_ARRAY of VARIANT
    // strings.
    virtual HRESULT ListCertificates(LONG flags, VARIANT* certificates) = 0;
    virtual HRESULT DeviceOfCertificate(BSTR certificate, BSTR* deviceName) = 0;

protected:
    ~IECCryptCertificates() = default;
};

constexpr CLSID kECCryptClsid{
    0x99AF5D6C, 0xC943, 0x42C8, {0x92, 0xD9, 0x0C, 0xC8, 0x51, 0x2B, 0x33, 0xF9}};

// The certificate text depends only on the device name, so DeviceOfCertificate finds the device by
// rebuilding this text for each device.
std::string certificateOf(const std::string& device) {
    return "CN=" + device + ", O=YiXin virtual CA";
}

// The store with capacity 0 is made only for its fault rules under vendor "eccrypt"; takeFault
// serves pauses and die itself, and an injected code comes back as the HRESULT.
std::optional<HRESULT> injectedFault(std::string_view function) {
    const emulators::VirtualKeyStore faults("eccrypt", 0);
    const auto verdict = faults.takeFault(function);
    if (verdict.code) return static_cast<HRESULT>(*verdict.code);
    return std::nullopt;
}

class Certificates final : public ComObject<IECCryptCertificates> {
public:
    // The null check comes before the fault, so a null out pointer always gives E_POINTER.
    HRESULT ListCertificates(LONG, VARIANT* certificates) override {
        if (certificates == nullptr) return E_POINTER;
        if (const auto fault = injectedFault("ListCertificates")) return *fault;
        const emulators::skf::SkfVirtualKeys keys;
        // The array is a zero-based vector sized to the device list; an empty list yields an empty
        // array, not an error.
        const std::vector<std::string> devices = keys.devices(true);
        SafeArrayPtr array(
            SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(devices.size())));
        if (!array) return E_OUTOFMEMORY;
        for (LONG i = 0; i < static_cast<LONG>(devices.size()); ++i) {
            auto text = Bstr::fromUtf8(certificateOf(devices[static_cast<std::size_t>(i)]));
            if (!text) return E_FAIL;
            // The variant takes over the BSTR, and SafeArrayPutElement stores a copy of it, so
            // entry frees its own copy when it goes.
            Variant entry = Variant::adoptBstr(text->release());
            if (FAILED(SafeArrayPutElement(array.get(), &i, &entry))) return E_FAIL;
        }
        // The array passes to the caller only after every element is set; on an early return
        // SafeArrayPtr frees it and certificates is left as it was.
        VariantInit(certificates);
        certificates->vt = VT_ARRAY | VT_VARIANT;
        certificates->parray = array.release();
        return S_OK;
    }

    HRESULT DeviceOfCertificate(BSTR certificate, BSTR* deviceName) override {
        // *deviceName is cleared before the fault check, so every failure after it leaves a null
        // name.
        if (deviceName == nullptr) return E_POINTER;
        *deviceName = nullptr;
        if (const auto fault = injectedFault("DeviceOfCertificate")) return *fault;
        const auto text = bstrToUtf8(certificate);
        if (!text) return E_INVALIDARG;
        const emulators::skf::SkfVirtualKeys keys;
        for (const std::string& device : keys.devices(true)) {
            if (certificateOf(device) != *text) continue;
            auto name = Bstr::fromUtf8(device);
            if (!name) return E_FAIL;
            *deviceName = name->release();
            return S_OK;
        }
        // No present device has a certificate equal to the text given.
        return E_INVALIDARG;
    }
};

class Factory final : public ComObject<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        // Aggregation is refused before the fault check, so an outer object never consumes a fault
        // line.
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        if (const auto fault = injectedFault("CreateInstance")) return *fault;
        const auto created = makeComObject<Certificates>();
        return created->QueryInterface(riid, object);
    }
    // Locks are not counted; the call always succeeds.
    HRESULT LockServer(BOOL) override { return S_OK; }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid,
                                                                            REFIID riid,
                                                                            void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Only this one class id is served; faults are not counted here, only when the factory creates
    // an instance.
    if (clsid != kECCryptClsid) return CLASS_E_CLASSNOTAVAILABLE;
    const auto factory = makeComObject<Factory>();
    return factory->QueryInterface(riid, object);
}
