#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "stampwell/backends/IKeyOperator.h"
#include "stampwell/backends/RouteContext.h"
#include "tests/support/CapturedDiagnostics.h"

namespace stampwell::testing {

// The context a route under test works in, and every block its reads found.
class RecordingOwner {
public:
    std::vector<std::vector<std::uint8_t>> parsed;
    const std::uint8_t* lastParsedAt = nullptr;  // where the last block's bytes were held
    CapturedDiagnostics captured;
    RouteContext context{captured.sink()};

    void setPassword(const char* password) { context.setLoginPassword(password); }
    std::string takeOutput() { return std::exchange(*captured.output, std::string()); }
};

// Drives a route with the plain status numbers of the automation surface, and
// records what each read found in its owner.
class RouteDriver {
public:
    RouteDriver(IKeyOperator& route, RecordingOwner& owner) : route_(route), owner_(owner) {}

    int open() { return route_.open().code(); }
    int login(const char* password) { return route_.login(password).code(); }
    int close() { return route_.close().code(); }
    int deleteData() { return route_.deleteData().code(); }
    int readData() {
        const KeyRead read = route_.readData();
        for (const StoredBlock& block : read.blocks) {
            owner_.lastParsedAt = block.value.data();
            owner_.parsed.push_back(block.value);
        }
        return read.status.code();
    }
    int writeData(int length, const std::uint8_t* data) {
        return route_.writeData({data, static_cast<std::size_t>(length)}).code();
    }
    int getFreeSize() {
        const Expected<int> free = route_.getFreeSize();
        return free ? *free : free.code();
    }
    int loadLibrary() { return route_.loadLibrary().code(); }
    int unloadLibrary() { return route_.unloadLibrary().code(); }
    int getLastError() const { return route_.getLastError(); }
    std::string getSerialNumber() { return route_.getSerialNumber().value_or("(none)"); }
    std::string getModel() { return route_.getModel().value_or("(none)"); }

private:
    IKeyOperator& route_;
    RecordingOwner& owner_;
};

}  // namespace stampwell::testing
