/*
 * Builds the exceptions raised for failing COM calls. OleCheck turns a failure code into
 * EOleSysError, and CreateComObject makes an object, adding the class identifier to the message
 * when creation fails.
 */
#include "tools/cryptservers/OleErrors.h"

#include "platform/com/ComRuntime.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

namespace tools {

using namespace platform::com;

EIntfCastError::EIntfCastError() : std::runtime_error("Interface not supported") {}

void OleCheck(HRESULT hr) {
    if (FAILED(hr)) throw EOleSysError(hresultMessage(hr), hr);
}

ComPtr<IUnknown> CreateComObject(const CLSID& clsid) {
    ComPtr<IUnknown> object;
    // Either an in-process server or a local server may serve the class.
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                        IID_IUnknown, object.putVoid());
    if (FAILED(hr)) throw EOleSysError(hresultMessage(hr) + ", ClassID: " + formatGuid(clsid), hr);
    return object;
}

}  // namespace tools
