/*
 * Runs the built regsvr32 program as a child process and checks its exit codes and messages, and
 * what registering and unregistering leave in the registry. The fixture points the registry and
 * library search at test folders through environment variables, which the child inherits through
 * popen. The parameterised cases fill placeholders in their arguments and expected text before
 * each run. The last test registers, creates an object by ProgID, makes one unregister fail on
 * purpose, then unregisters for real.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <string>

#include "platform/registry/Registry.h"
#include "tests/com/ComTestSupport.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempFolder.h"

namespace platform::com {
namespace {

using registry::Registry;
using registry::RegistryErrc;
using registry::RootKey;
using testing::kCalculatorClsid;
using testing::kCalculatorProgId;
using testing::kServerFile;

const std::string kRegsvr32 = STAMPWELL_BINARY_DIR "/bin/regsvr32";

struct ProgramRun {
    int exitCode;
    std::string output;  // standard output and error together
};

// Runs regsvr32 with the arguments (test paths hold no blanks or quotes).
ProgramRun regsvr32(const std::string& arguments) {
    // The -1 stays when popen fails or when the child ends by a signal rather than by exiting.
    ProgramRun run{-1, {}};
    // The 2>&1 merges standard error into the pipe, so output holds both streams in the order the
    // child wrote them.
    FILE* pipe = popen((kRegsvr32 + " " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> buffer;
    // The loop ends when fread returns 0 at the end of the stream.
    while (const std::size_t got = fread(buffer.data(), 1, buffer.size(), pipe)) {
        run.output.append(buffer.data(), got);
    }
    const int status = pclose(pipe);
    // pclose returns a wait status, so WEXITSTATUS is read only after WIFEXITED confirms a normal
    // exit.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class ComRegsvr32 : public ::testing::Test {
protected:
    void SetUp() override {
        // A missing tool fails the test rather than skipping it.
        if (!std::filesystem::exists(kRegsvr32)) GTEST_FAIL() << "build regsvr32 first";
        setenv("STAMPWELL_REGISTRY_DIR", folder_.path().c_str(), 1);
        setenv("STAMPWELL_LIBRARY_PATH", STAMPWELL_TEST_LIBRARY_DIR, 1);
        // Variables set with setenv persist across tests in this process, so injected results from
        // an earlier case are cleared here.
        unsetenv("STAMPWELL_TESTCOM_REGISTER_RESULT");
        unsetenv("STAMPWELL_TESTCOM_UNREGISTER_RESULT");
    }

    stampwell::testing::TempFolder folder_{"regsvr32"};
};

struct OutcomeCase {
    std::string description;
    std::string arguments;  // {server} and {zlib} stand for those files
    // Null leaves the server's register result alone; otherwise the hex text is put in
    // STAMPWELL_TESTCOM_REGISTER_RESULT for the child.
    const char* injectedRegister;
    int exitCode;
    // A non-empty value only has to appear somewhere in the output.
    std::string says;  // empty: says nothing at all
};

// Makes gtest print the case's description instead of the raw bytes of the struct.
void PrintTo(const OutcomeCase& c, std::ostream* os) {
    *os << c.description;
}

class ComRegsvr32Outcome : public ComRegsvr32, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(ComRegsvr32Outcome, ExitCodeAndMessage) {
    const OutcomeCase& c = GetParam();
    std::string arguments = c.arguments;
    // Only the first occurrence of a marker is replaced.
    const auto replace = [&](const std::string& marker, const std::string& value) {
        if (const auto at = arguments.find(marker); at != std::string::npos) {
            arguments.replace(at, marker.size(), value);
        }
    };
    const auto zlib = testing::systemZlib();
    // The skip applies only to cases that need zlib.
    if (arguments.find("{zlib}") != std::string::npos && zlib.empty()) GTEST_SKIP() << "no zlib";
    replace("{server}", kServerFile);
    replace("{zlib}", zlib.string());
    if (c.injectedRegister != nullptr)
        setenv("STAMPWELL_TESTCOM_REGISTER_RESULT", c.injectedRegister, 1);

    const ProgramRun run = regsvr32(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    // An empty expectation means the output must be empty, as in the /s and -S cases.
    if (c.says.empty()) {
        EXPECT_EQ(run.output, "");
    } else {
        std::string says = c.says;
        const auto at = says.find("{server}");
        // 8 is the length of "{server}".
        if (at != std::string::npos) says.replace(at, 8, kServerFile);
        EXPECT_NE(run.output.find(says), std::string::npos) << run.output;
    }
}

// Exit codes by case: 0 for success, 1 for bad arguments, 3 when the module cannot be loaded, 4
// for a missing entry point and 5 when the call fails; the silent flags hide the text but keep the
// code.
INSTANTIATE_TEST_SUITE_P(
    ComRegsvr32, ComRegsvr32Outcome,
    ::testing::Values(
        OutcomeCase{"registers", "{server}", nullptr, 0,
                    "DllRegisterServer in {server} succeeded.\n"},
        OutcomeCase{"registers by module name", "StampwellTestCom.dll", nullptr, 0,
                    "DllRegisterServer in StampwellTestCom.dll succeeded.\n"},
        OutcomeCase{"registers a Windows path the tools hand over",
                    "/tmp/no-such-folder/StampwellTestCom.dll", nullptr, 0,
                    "DllRegisterServer in /tmp/no-such-folder/StampwellTestCom.dll succeeded.\n"},
        OutcomeCase{"silent success", "/s {server}", nullptr, 0, ""},
        OutcomeCase{"missing file", "/tmp/no-such-folder/libNothing.so", nullptr, 3,
                    "The module \"/tmp/no-such-folder/libNothing.so\" failed to load."},
        OutcomeCase{"missing module", "NoSuchServer.dll", nullptr, 3,
                    "The specified module could not be found."},
        OutcomeCase{"missing export", "{zlib}", nullptr, 4,
                    "was loaded but the entry-point DllRegisterServer was not found."},
        OutcomeCase{"failing call", "{server}", "80040201", 5,
                    "was loaded but the call to DllRegisterServer failed with error code "
                    "0x80040201."},
        OutcomeCase{"failing call silently", "-S {server}", "80040201", 5, ""},
        OutcomeCase{"unknown flag", "/x {server}", nullptr, 1, "Unrecognized flag: /x"},
        OutcomeCase{"no library", "/u", nullptr, 1, "No DLL name specified."}),
    [](const auto& info) { return stampwell::testing::caseName(info.param.description); });

TEST_F(ComRegsvr32, UnregisteringRemovesWhatRegisteringAdded) {
    const ProgramRun registered = regsvr32("/s " + kServerFile);
    ASSERT_EQ(registered.exitCode, 0) << registered.output;

    // The registry is read through the same environment the child used, so it sees the keys the
    // child wrote.
    const auto classes = Registry::fromEnvironment().rootKey(RootKey::ClassesRoot);
    const std::string classPath = "CLSID\\" + formatGuid(kCalculatorClsid);
    // The default value of InprocServer32, named by the empty string, holds the server path.
    EXPECT_EQ(classes.openSubkey(classPath + "\\InprocServer32")->string("").value(), kServerFile);
    {
        // The ComPtr is declared after the initializer, so it releases the object before COM is
        // shut down at the end of this block.
        const ComInitializer com;
        ComPtr<IDispatch> object;
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(kCalculatorProgId, &clsid), S_OK);
        EXPECT_EQ(createInstance(clsid, object), S_OK);
    }

    // With the injected failure, unregistering answers 5 and names the code, so the next run must
    // clear it first.
    setenv("STAMPWELL_TESTCOM_UNREGISTER_RESULT", "80040200", 1);
    const ProgramRun failed = regsvr32("/u " + kServerFile);
    EXPECT_EQ(failed.exitCode, 5);
    EXPECT_NE(
        failed.output.find("the call to DllUnregisterServer failed with error code 0x80040200"),
        std::string::npos)
        << failed.output;
    unsetenv("STAMPWELL_TESTCOM_UNREGISTER_RESULT");

    const ProgramRun unregistered = regsvr32("/u " + kServerFile);
    EXPECT_EQ(unregistered.exitCode, 0);
    EXPECT_EQ(unregistered.output, "DllUnregisterServer in " + kServerFile + " succeeded.\n");
    // Both the class key and the ProgID key are gone afterwards.
    EXPECT_EQ(classes.openSubkey(classPath).error().code, RegistryErrc::NotFound);
    EXPECT_EQ(classes.openSubkey("StampwellTest.Calculator.1").error().code,
              RegistryErrc::NotFound);
    // Only the shared CLSID key stays, empty, as on Windows.
    EXPECT_EQ(classes.subkeyNames().value(), std::vector<std::string>{"CLSID"});
    EXPECT_TRUE(classes.openSubkey("CLSID")->subkeyNames()->empty());
    CLSID clsid{};
    // Once unregistered, the ProgID no longer resolves.
    EXPECT_EQ(CLSIDFromProgID(kCalculatorProgId, &clsid), CO_E_CLASSSTRING);
}

}  // namespace
}  // namespace platform::com
