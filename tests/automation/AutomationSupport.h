#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <array>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/com/Com.h"

namespace stampwell::testing {

using namespace platform::com;

inline const std::string kModuleFile = STAMPWELL_TEST_LIBRARY_DIR "/libStampwell.so";
inline const std::string kRegsvr32 = STAMPWELL_BINARY_DIR "/bin/regsvr32";
inline const std::string kStampwell = STAMPWELL_BINARY_DIR "/bin/stampwell";

struct ProgramRun {
    int exitCode = -1;
    std::string output;  // standard output only
};

// Runs a shell command line (test paths hold no blanks or quotes).
inline ProgramRun runProgram(const std::string& commandLine) {
    ProgramRun run;
    FILE* pipe = popen(commandLine.c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> buffer;
    while (const std::size_t got = fread(buffer.data(), 1, buffer.size(), pipe)) {
        run.output.append(buffer.data(), got);
    }
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// An argument as a caller writes it, in declaration order; Out is an
// int out-argument slot.
struct Out {};
using Argument = std::variant<LONG, std::u16string, Out>;

// What one call gave back: its HRESULT, result, out-arguments and the
// argument index the object blamed.
struct Invocation {
    HRESULT hr = E_UNEXPECTED;
    Variant result;
    std::vector<LONG> outs;
    UINT argumentError = 0xFFFFFFFF;
};

inline Invocation invoke(IDispatch& object, DISPID dispId, const std::vector<Argument>& arguments,
                         WORD flags = DISPATCH_METHOD) {
    Invocation call;
    std::vector<Variant> values(arguments.size());
    call.outs.assign(arguments.size(), 0);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (const auto* number = std::get_if<LONG>(&arguments[i])) {
            values[i] = Variant::fromInt(*number);
        } else if (const auto* text = std::get_if<std::u16string>(&arguments[i])) {
            values[i] = Variant::adoptBstr(
                SysAllocStringLen(text->data(), static_cast<UINT>(text->size())));
        } else {
            values[i].vt = VT_I4 | VT_BYREF;
            values[i].plVal = &call.outs[i];
        }
    }
    // Last first; shallow copies, the values keep what they own.
    std::vector<VARIANT> reversed(values.rbegin(), values.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    call.hr = object.Invoke(dispId, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &call.result,
                            nullptr, &call.argumentError);
    return call;
}

inline DISPID dispIdOf(IDispatch& object, std::u16string name, HRESULT* hr = nullptr) {
    LPOLESTR names[] = {name.data()};
    DISPID id = 12345;
    const HRESULT got = object.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (hr != nullptr) *hr = got;
    return id;
}

}  // namespace stampwell::testing
