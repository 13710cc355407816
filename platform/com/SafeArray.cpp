/*
 * Implements one-dimensional SAFEARRAYs with typed element access. Each array is two heap blocks:
 * one holding the element type just ahead of the SAFEARRAY header, and a zeroed data block.
 * storedType reads the type back from that hidden slot, so these functions work on arrays made by
 * SafeArrayCreateVector. Get and put copy BSTRs, take interface references and copy variants;
 * destroy releases what the elements still own, and is refused while SafeArrayLock or
 * SafeArrayAccessData holds a lock.
 */
#include "platform/com/SafeArray.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "platform/com/Interfaces.h"
#include "platform/com/Variant.h"

namespace platform::com {
namespace {

// The header sits 16 bytes into its block; the element type is kept in the
// 4 bytes before it, where Windows keeps it for FADF_HAVEVARTYPE arrays.
constexpr std::size_t kHeaderOffset = 16;

// Bytes per element of a supported type; 0 marks a type arrays cannot hold, which makes
// SafeArrayCreateVector return null.
ULONG elementSize(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR:
            return 4;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_DATE:
            return 8;
        case VT_BSTR:
            return sizeof(BSTR);
        case VT_UNKNOWN:
        case VT_DISPATCH:
            return sizeof(IUnknown*);
        case VT_VARIANT:
            return sizeof(VARIANT);
        default:
            return 0;
    }
}

USHORT featuresOf(VARTYPE vt) {
    switch (vt) {
        case VT_BSTR:
            return FADF_HAVEVARTYPE | FADF_BSTR;
        case VT_UNKNOWN:
            return FADF_HAVEVARTYPE | FADF_UNKNOWN;
        case VT_DISPATCH:
            return FADF_HAVEVARTYPE | FADF_DISPATCH;
        case VT_VARIANT:
            return FADF_HAVEVARTYPE | FADF_VARIANT;
        default:
            return FADF_HAVEVARTYPE;
    }
}

// Reads the 4 bytes just before the header, where SafeArrayCreateVector wrote the type, and keeps
// the low 16 bits.
VARTYPE storedType(const SAFEARRAY* array) {
    DWORD vt = 0;
    std::memcpy(&vt, reinterpret_cast<const char*>(array) - sizeof vt, sizeof vt);
    return static_cast<VARTYPE>(vt);
}

// Unchecked: with lower bound 1 and 8-byte elements, index 3 lands 16 bytes into pvData.
char* element(SAFEARRAY* array, LONG index) {
    return static_cast<char*>(array->pvData) +
           static_cast<std::size_t>(index - array->rgsabound[0].lLbound) * array->cbElements;
}

// The element at indices[0], or null when out of bounds.
char* checkedElement(SAFEARRAY* array, const LONG* indices) {
    const SAFEARRAYBOUND& bound = array->rgsabound[0];
    // The 64-bit subtraction cannot overflow: with lower bound -5 and 10 elements, indices -5
    // through 4 are accepted. Only indices[0] is read.
    const LONGLONG offset = static_cast<LONGLONG>(indices[0]) - bound.lLbound;
    if (offset < 0 || offset >= static_cast<LONGLONG>(bound.cElements)) return nullptr;
    return element(array, indices[0]);
}

// Frees each element's own resource by the stored type; plain numeric elements own nothing.
void releaseElements(SAFEARRAY* array) {
    const VARTYPE vt = storedType(array);
    for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) {
        char* slot = element(array, array->rgsabound[0].lLbound + static_cast<LONG>(i));
        if (vt == VT_BSTR) {
            SysFreeString(*reinterpret_cast<BSTR*>(slot));
        } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
            if (auto* object = *reinterpret_cast<IUnknown**>(slot)) object->Release();
        } else if (vt == VT_VARIANT) {
            VariantClear(reinterpret_cast<VARIANT*>(slot));
        }
    }
}

}  // namespace

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
    const ULONG size = elementSize(vt);
    if (size == 0) return nullptr;
    // Zeroed storage: null BSTRs and interfaces, VT_EMPTY variants.
    void* data = std::calloc(elements == 0 ? 1 : elements, size);
    // Asking calloc for at least one element keeps an empty array from getting a null data
    // pointer, which would read as allocation failure.
    if (data == nullptr) return nullptr;
    auto* block = static_cast<char*>(std::calloc(1, kHeaderOffset + sizeof(SAFEARRAY)));
    if (block == nullptr) {
        std::free(data);
        return nullptr;
    }
    const DWORD storedVt = vt;
    // The type goes in bytes 12 to 15 of the block, right before the header at byte 16; callers
    // only see the address 16 bytes in, and SafeArrayDestroy steps back the same 16 bytes to free
    // the block.
    std::memcpy(block + kHeaderOffset - sizeof storedVt, &storedVt, sizeof storedVt);
    auto* array = new (block + kHeaderOffset) SAFEARRAY{};
    array->cDims = 1;
    array->fFeatures = featuresOf(vt);
    array->cbElements = size;
    array->pvData = data;
    array->rgsabound[0] = SAFEARRAYBOUND{elements, lowerBound};
    return array;
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) {
    // Any dimension count other than 1, or null bounds, yields null.
    if (dims != 1 || bounds == nullptr) return nullptr;
    return SafeArrayCreateVector(vt, bounds[0].lLbound, bounds[0].cElements);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    if (array == nullptr) return S_OK;
    // A locked array, for example between SafeArrayAccessData and SafeArrayUnaccessData, stays
    // intact and reports DISP_E_ARRAYISLOCKED.
    if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    releaseElements(array);
    std::free(array->pvData);
    std::free(reinterpret_cast<char*>(array) - kHeaderOffset);
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy) {
    if (array == nullptr || copy == nullptr) return E_INVALIDARG;
    *copy = nullptr;
    const VARTYPE vt = storedType(array);
    SafeArrayPtr fresh(
        SafeArrayCreateVector(vt, array->rgsabound[0].lLbound, array->rgsabound[0].cElements));
    if (!fresh) return E_OUTOFMEMORY;
    for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) {
        LONG index = array->rgsabound[0].lLbound + static_cast<LONG>(i);
        char* slot = element(array, index);
        void* value = slot;
        // Put takes BSTRs and interfaces by value.
        if (vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH) {
            // BSTR and interface slots hold the pointer itself, so it is loaded; for variants and
            // plain types the slot's address is passed and Put copies from it. On a failed put
            // *copy stays null.
            value = *reinterpret_cast<void**>(slot);
        }
        if (const HRESULT hr = SafeArrayPutElement(fresh.get(), &index, value); FAILED(hr)) {
            return hr;
        }
    }
    *copy = fresh.release();
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* value) {
    if (array == nullptr || indices == nullptr || value == nullptr) return E_INVALIDARG;
    char* slot = checkedElement(array, indices);
    if (slot == nullptr) return DISP_E_BADINDEX;
    switch (storedType(array)) {
        case VT_BSTR: {
            const BSTR text = *reinterpret_cast<BSTR*>(slot);
            // The caller gets its own BSTR of the same length and must free it; a null element
            // comes back as null.
            BSTR copy = text == nullptr ? nullptr : SysAllocStringLen(text, SysStringLen(text));
            if (text != nullptr && copy == nullptr) return E_OUTOFMEMORY;
            *static_cast<BSTR*>(value) = copy;
            return S_OK;
        }
        case VT_UNKNOWN:
        case VT_DISPATCH: {
            IUnknown* object = *reinterpret_cast<IUnknown**>(slot);
            // The caller receives a new reference and must release it.
            if (object != nullptr) object->AddRef();
            *static_cast<IUnknown**>(value) = object;
            return S_OK;
        }
        case VT_VARIANT:
            // VariantCopy clears what the caller's variant held.
            return VariantCopy(static_cast<VARIANT*>(value), reinterpret_cast<VARIANT*>(slot));
        default:
            // Exactly cbElements bytes are written, so value must point to storage of that size.
            std::memcpy(value, slot, array->cbElements);
            return S_OK;
    }
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* value) {
    if (array == nullptr || indices == nullptr) return E_INVALIDARG;
    char* slot = checkedElement(array, indices);
    if (slot == nullptr) return DISP_E_BADINDEX;
    switch (storedType(array)) {
        case VT_BSTR: {
            const auto text = static_cast<BSTR>(value);
            BSTR copy = text == nullptr ? nullptr : SysAllocStringLen(text, SysStringLen(text));
            if (text != nullptr && copy == nullptr) return E_OUTOFMEMORY;
            // The copy is made before the old string is freed, so on allocation failure the
            // element keeps its old value.
            SysFreeString(*reinterpret_cast<BSTR*>(slot));
            *reinterpret_cast<BSTR*>(slot) = copy;
            return S_OK;
        }
        case VT_UNKNOWN:
        case VT_DISPATCH: {
            auto* object = static_cast<IUnknown*>(value);
            // AddRef before Release keeps an object alive when it is put into the slot that
            // already holds it.
            if (object != nullptr) object->AddRef();
            if (auto* old = *reinterpret_cast<IUnknown**>(slot)) old->Release();
            *reinterpret_cast<IUnknown**>(slot) = object;
            return S_OK;
        }
        case VT_VARIANT:
            // Unlike BSTR and interface puts, variant and plain puts read through value, so null
            // is rejected.
            if (value == nullptr) return E_INVALIDARG;
            return VariantCopy(reinterpret_cast<VARIANT*>(slot), static_cast<VARIANT*>(value));
        default:
            if (value == nullptr) return E_INVALIDARG;
            std::memcpy(slot, value, array->cbElements);
            return S_OK;
    }
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound) {
    if (array == nullptr || bound == nullptr) return E_INVALIDARG;
    if (dim != 1) return DISP_E_BADINDEX;
    *bound = array->rgsabound[0].lLbound;
    return S_OK;
}

// Computed in 64 bits: lower bound 1 with 3 elements gives 3, and an empty array with lower bound
// 0 gives -1.
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound) {
    if (array == nullptr || bound == nullptr) return E_INVALIDARG;
    if (dim != 1) return DISP_E_BADINDEX;
    *bound = static_cast<LONG>(array->rgsabound[0].lLbound +
                               static_cast<LONGLONG>(array->rgsabound[0].cElements) - 1);
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) {
    return array == nullptr ? 0 : array->cDims;
}

UINT SafeArrayGetElemsize(SAFEARRAY* array) {
    return array == nullptr ? 0 : array->cbElements;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
    if (array == nullptr || vt == nullptr) return E_INVALIDARG;
    *vt = storedType(array);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array) {
    if (array == nullptr) return E_INVALIDARG;
    // Locks nest; each needs its own SafeArrayUnlock before SafeArrayDestroy succeeds.
    ++array->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array) {
    if (array == nullptr) return E_INVALIDARG;
    // An unlock with no lock held leaves the count at zero and reports E_UNEXPECTED.
    if (array->cLocks == 0) return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
    if (array == nullptr || data == nullptr) return E_INVALIDARG;
    // The lock keeps the data from being destroyed while the pointer is in use;
    // SafeArrayUnaccessData drops it.
    SafeArrayLock(array);
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
    return SafeArrayUnlock(array);
}

}  // namespace platform::com
