/*
 * Loads the certificate component library and creates its certificate object from the library's
 * own class factory. That object is then asked for the certificates present and for the device
 * behind one of them. The object is created on the first query and kept for later ones; list_ is
 * cleared and refilled by each listing.
 */
#include "stampwell/backends/skf/CertificateComponent.h"

namespace stampwell::skf {

using namespace platform::com;

std::optional<CertificateComponent> CertificateComponent::load() {
    auto library = platform::DynamicLibrary::load("ECCrypt.dll");
    if (!library) return std::nullopt;
    CertificateComponent component;
    component.library_ = std::move(*library);
    return component;
}

bool CertificateComponent::createObject() {
    // Made once; later calls reuse the object and the factory.
    if (object_) return true;
    const auto getClassObject = library_.function<DllGetClassObjectFunction>("DllGetClassObject");
    if (getClassObject == nullptr) return false;
    if (FAILED(getClassObject(kECCryptClsid, IClassFactory::iid, factory_.putVoid())) ||
        !factory_) {
        return false;
    }
    void* object = nullptr;
    if (FAILED(factory_->CreateInstance(nullptr, IECCryptCertificates::iid, &object)) ||
        object == nullptr) {
        return false;
    }
    object_ = ComPtr<IUnknown>::adopt(static_cast<IUnknown*>(object));
    return true;
}

// Calls into a component of another module: its vtable is the contract, not
// our type information, so the sanitizer's type check does not apply.
IECCryptCertificates* CertificateComponent::certificates() const {
    return static_cast<IECCryptCertificates*>(static_cast<void*>(object_.get()));
}

__attribute__((no_sanitize("vptr"))) std::optional<std::vector<Bstr>>
CertificateComponent::listCertificates() {
    if (!createObject()) return std::nullopt;
    // Frees what the previous listing left before list_ is filled again.
    VariantClear(&list_);
    if (FAILED(certificates()->ListCertificates(0, &list_))) return std::nullopt;
    if (list_.vt != (VT_ARRAY | VT_VARIANT) || list_.parray == nullptr ||
        SafeArrayGetDim(list_.parray) != 1) {
        return std::nullopt;
    }
    LONG lower = 0, upper = -1;
    if (FAILED(SafeArrayGetLBound(list_.parray, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(list_.parray, 1, &upper))) {
        return std::nullopt;
    }
    std::vector<Bstr> entries;
    // Follows the bounds the array reports: lower 1 and upper 3 give three entries, and an upper
    // bound below the lower gives an empty list.
    for (LONG i = lower; i <= upper; ++i) {
        Variant element;
        if (FAILED(SafeArrayGetElement(list_.parray, &i, &element))) return std::nullopt;
        // Each element is converted in place; one that will not convert fails the whole list.
        if (FAILED(VariantChangeType(&element, &element, 0, VT_BSTR))) return std::nullopt;
        // The string moves into the result, and the element is marked empty so it no longer names
        // that string.
        entries.push_back(Bstr::adopt(std::exchange(element.bstrVal, nullptr)));
        element.vt = VT_EMPTY;
    }
    return entries;
}

__attribute__((no_sanitize("vptr"))) std::optional<std::string> CertificateComponent::deviceOf(
    const Bstr& certificate) {
    if (!createObject()) return std::nullopt;
    Bstr device;
    if (FAILED(certificates()->DeviceOfCertificate(certificate.get(), device.put())))
        return std::nullopt;
    return device.toUtf8();
}

}  // namespace stampwell::skf
