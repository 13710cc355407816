#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/ComTypes.h"
#include "platform/com/Interfaces.h"

namespace inkwright::testing {

// How a scripted failure is raised inside a viewer call.
enum class ViewerFailure {
    StandardError,  // a std::runtime_error carrying the text
    OtherError,     // an int: not of the general error class
};

// The recording viewer's journal and script, handed out by the viewer's
// QueryInterface. Each call is one entry: the operation's name and its
// arguments separated by spaces, windows as "#<id>", names in quotes.
struct IRecordingJournal : platform::com::IUnknown {
    static constexpr platform::com::IID iid{
        0x5B0E2C61, 0x3F7A, 0x4D2B, {0x8E, 0x11, 0x7C, 0x42, 0x9A, 0x03, 0xD5, 0x6E}};

    virtual std::vector<std::string> entries() = 0;
    virtual void clear() = 0;
    virtual void setPageSize(double width, double height) = 0;
    virtual void setSignCount(std::int32_t count) = 0;
    virtual void setSaveResult(std::int32_t result) = 0;
    // The named operation records itself, then raises; an empty name stops it.
    virtual void failOn(const std::string& operation, ViewerFailure failure,
                        const std::string& text) = 0;

protected:
    ~IRecordingJournal() = default;
};

// Set in the environment, the extension refuses the viewer interface.
inline constexpr const char* kRefuseViewerVariable = "RECORDING_QUILLAN_REFUSES_VIEWER";

}  // namespace inkwright::testing
