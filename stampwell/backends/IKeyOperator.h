#pragma once

#include <cstdint>

#include "stampwell/backends/IKeyOwner.h"

namespace stampwell {

// A vendor key backend. Status convention: 1 is success, 0 a failure without a
// code, 1000 and up a ResultCode, anything else the vendor's own code.
class IKeyOperator {
public:
    virtual ~IKeyOperator() = default;

    virtual IKeyOwner* getOwner() const = 0;
    virtual void setOwner(IKeyOwner* owner) = 0;
    virtual int open() = 0;
    virtual int login(const char* password) = 0;
    virtual int close() = 0;
    virtual int deleteData() = 0;
    virtual int readData() = 0;
    virtual int writeData(int length, const std::uint8_t* data) = 0;
    virtual int getFreeSize() = 0;
    // Zero-terminated texts owned by the backend; null when there is none.
    virtual const char* getSerialNumber() = 0;
    virtual const char* getModel() = 0;
    virtual int loadLibrary() = 0;
    virtual int unloadLibrary() = 0;
    virtual int getLastError() const = 0;
};

}  // namespace stampwell
