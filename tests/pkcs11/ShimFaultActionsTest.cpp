// The shim's fault lines that count, fail, pause and end the process, as fault
// sweeps and crash tests drive them. Each client runs in a process of its own
// that loads the shim, as the control's command-line program does.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/pkcs11/SoftHsmToken.h"
#include "tests/support/ForkedChild.h"

namespace stampwell {
namespace {

using testing::decodeAnswers;
using testing::encodeAnswers;
using testing::eventually;
using testing::ForkedChild;
using testing::runInChild;
using testing::SoftHsmToken;

constexpr long kInjected = 0x80000123;  // vendor-defined: nothing else answers it
constexpr std::size_t kCalls = 12;
constexpr std::size_t kCreateCall = 8;
constexpr const char* kLabel = "fault action";

// A client that stores one data object: every call it makes, in order, with
// the same number of calls whatever fails (only a failed C_GetFunctionList
// ends it early).
std::vector<long> storeObject() {
    std::vector<long> answers;
    void* shim = dlopen(SoftHsmToken::shimLibrary().c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto get =
        shim ? reinterpret_cast<CK_C_GetFunctionList>(dlsym(shim, "C_GetFunctionList")) : nullptr;
    if (get == nullptr) return {-1};
    CK_FUNCTION_LIST_PTR f = nullptr;
    answers.push_back(static_cast<long>(get(&f)));
    if (answers.back() != CKR_OK) return answers;
    answers.push_back(f->C_Initialize(nullptr));
    CK_SLOT_ID slots[8] = {};
    CK_ULONG count = 0;
    answers.push_back(f->C_GetSlotList(CK_TRUE, nullptr, &count));
    count = std::size(slots);
    answers.push_back(f->C_GetSlotList(CK_TRUE, slots, &count));
    CK_SLOT_ID slot = slots[0];
    for (const CK_SLOT_ID candidate : {slots[1], slots[0]}) {
        CK_TOKEN_INFO info{};
        answers.push_back(f->C_GetTokenInfo(candidate, &info));
        if (info.flags & CKF_USER_PIN_INITIALIZED) slot = candidate;
    }
    CK_SESSION_HANDLE session = CK_INVALID_HANDLE;
    answers.push_back(
        f->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session));
    std::string pin = SoftHsmToken::kUserPin;
    answers.push_back(
        f->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR_PTR>(pin.data()), pin.size()));
    CK_OBJECT_CLASS dataClass = CKO_DATA;
    CK_BBOOL yes = CK_TRUE;
    std::string label = kLabel;
    unsigned char value[] = {1, 2, 3};
    CK_ATTRIBUTE object[] = {{CKA_CLASS, &dataClass, sizeof dataClass},
                             {CKA_TOKEN, &yes, sizeof yes},
                             {CKA_LABEL, label.data(), label.size()},
                             {CKA_VALUE, value, sizeof value}};
    CK_OBJECT_HANDLE created = CK_INVALID_HANDLE;
    answers.push_back(f->C_CreateObject(session, object, std::size(object), &created));
    answers.push_back(f->C_Logout(session));
    answers.push_back(f->C_CloseSession(session));
    answers.push_back(f->C_Finalize(nullptr));
    return answers;
}

class ShimFaultActions : public ::testing::Test {
protected:
    std::size_t storedObjects() const {
        const auto objects = token.dataObjects();
        return static_cast<std::size_t>(std::count_if(
            objects.begin(), objects.end(), [](const auto& o) { return o.label == kLabel; }));
    }
    std::vector<long> clientInOwnProcess() const {
        const auto child = runInChild([] { return encodeAnswers(storeObject()); });
        EXPECT_TRUE(child.exitedCleanly());
        return decodeAnswers(child.output);
    }

    SoftHsmToken token;
};

TEST_F(ShimFaultActions, WildcardFailsExactlyTheKthCallAcrossProcesses) {
    const std::vector<long> clean(kCalls, CKR_OK);
    for (const std::size_t k : {0ul, 1ul, 7ul, kCreateCall, 11ul, 13ul, kCalls + kCreateCall}) {
        SCOPED_TRACE(k);
        const std::string line = "* = " + std::to_string(kInjected) + " after=";
        token.configureShim("lenient = 0\n" + line + std::to_string(k) + " times=1\n");
        std::vector<long> answers = clientInOwnProcess();
        const std::size_t firstProcessCalls = answers.size();
        const auto second = clientInOwnProcess();
        answers.insert(answers.end(), second.begin(), second.end());

        ASSERT_GT(answers.size(), k);
        EXPECT_EQ(answers[k], kInjected);
        EXPECT_EQ(std::count(answers.begin(), answers.end(), kInjected), 1);
        EXPECT_EQ(std::vector<long>(answers.begin(), answers.begin() + static_cast<long>(k)),
                  std::vector<long>(k, CKR_OK));
        // The other process never saw the fault.
        EXPECT_EQ(k < firstProcessCalls
                      ? second
                      : std::vector<long>(answers.begin(), answers.begin() + kCalls),
                  clean);
        EXPECT_EQ(token.shimConfiguration(), "lenient = 0\n" + line + "0 times=0\n");
    }
}

// Every function the control calls counts under "*"; the other lines of the
// configuration are left as they were.
TEST_F(ShimFaultActions, CountingTotalsEveryCallOfEveryProcess) {
    token.configureShim("lenient = 0\n* = count\nC_CreateObject = count\n");
    EXPECT_EQ(clientInOwnProcess(), std::vector<long>(kCalls, CKR_OK));
    EXPECT_EQ(clientInOwnProcess(), std::vector<long>(kCalls, CKR_OK));
    EXPECT_EQ(token.shimConfiguration(),
              "lenient = 0\n* = count calls=" + std::to_string(2 * kCalls) +
                  "\nC_CreateObject = count calls=2\n");
    EXPECT_EQ(storedObjects(), 2u);
}

TEST_F(ShimFaultActions, ProcessDiesBeforeOrAfterTheCreate) {
    const std::string createCall = std::to_string(kCreateCall);
    const struct {
        std::string faults;
        std::size_t objects;  // made by the client that died
    } cases[] = {
        {"C_CreateObject = die", 0},        {"C_CreateObject = die-after", 1},
        {"* = die after=" + createCall, 0}, {"* = die-after after=" + createCall, 1},
        {"C_Logout = die-after", 1},
    };
    std::size_t objects = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults);
        token.configureShim(c.faults + "\n");
        const auto child = runInChild([] { return encodeAnswers(storeObject()); });
        EXPECT_TRUE(child.killed());
        EXPECT_EQ(child.output, "");
        token.configureShim("");
        objects += c.objects;
        EXPECT_EQ(storedObjects(), objects);
    }
}

// A pause holds the client before the call, where a test can kill it.
TEST_F(ShimFaultActions, PauseHoldsTheCallUntilKilled) {
    // times=1 is written back before the pause starts: the sign the client is there.
    token.configureShim("C_CreateObject = pause=600000 times=1\n");
    ForkedChild child([] { return encodeAnswers(storeObject()); });
    ASSERT_TRUE(
        eventually([&] { return token.shimConfiguration().find("times=0") != std::string::npos; }));
    child.kill();
    EXPECT_TRUE(child.wait().killed());
    EXPECT_EQ(storedObjects(), 0u);
}

}  // namespace
}  // namespace stampwell
