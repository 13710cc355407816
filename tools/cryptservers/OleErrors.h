#pragma once

#include <stdexcept>
#include <string>

#include "platform/com/ComPtr.h"
#include "platform/com/ComTypes.h"
#include "platform/com/Interfaces.h"

namespace tools {

// An error raised for a failing COM call: the system's description of the
// code, followed by the class identifier when creating an object failed.
class EOleSysError : public std::runtime_error {
public:
    EOleSysError(const std::string& message, platform::com::HRESULT errorCode)
        : std::runtime_error(message), errorCode_(errorCode) {}

    platform::com::HRESULT ErrorCode() const { return errorCode_; }

private:
    platform::com::HRESULT errorCode_;
};

// An object that does not offer the interface it was asked for.
class EIntfCastError : public std::runtime_error {
public:
    EIntfCastError();
};

// A programming fault caught by an assertion; the message names the unit.
class EAssertionFailed : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Raises EOleSysError with the system's description when hr is a failure.
void OleCheck(platform::com::HRESULT hr);

// A new object of the class, in-process or local server, as IUnknown. A
// failure raises EOleSysError "<description>, ClassID: {...}".
platform::com::ComPtr<platform::com::IUnknown> CreateComObject(const platform::com::CLSID& clsid);

// The object's interface T; EIntfCastError when it does not offer it. A
// server that claims success but hands out nothing gives a null pointer.
template <typename T>
platform::com::ComPtr<T> QueryInterfaceOrRaise(
    const platform::com::ComPtr<platform::com::IUnknown>& object) {
    platform::com::ComPtr<T> result;
    if (!object || object->QueryInterface(T::iid, result.putVoid()) < 0) throw EIntfCastError();
    return result;
}

}  // namespace tools
