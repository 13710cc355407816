/*
 * Gives each test a private SoftHSM2 token and reads it back without touching the test process's
 * own PKCS#11 state. The constructor writes softhsm2.conf into a temporary folder and points
 * SOFTHSM2_CONF, STAMPWELL_LIBRARIES and STAMPWELL_PKCS11_SHIM_CONFIG at files there; it then
 * initialises the token. Every token operation goes through inChild. inChild forks, loads SoftHSM2
 * in the child, runs a lambda after a fresh C_Initialize and pipes back the string the lambda
 * returns. dataObjects has the child write each object's attributes as length-prefixed fields, and
 * the parent parses them.
 */
#include "tests/pkcs11/SoftHsmToken.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "tests/support/WholeFile.h"

namespace stampwell::testing {
namespace fs = std::filesystem;
namespace {

// A read-write serial session, needed for C_CreateObject and C_InitPIN.
constexpr CK_FLAGS kRwSession = CKF_SERIAL_SESSION | CKF_RW_SESSION;

// The PKCS#11 PIN parameters take a non-const pointer, so const is cast away from the PIN
// constants.
CK_UTF8CHAR_PTR pinOf(const char* pin) {
    return reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(pin));
}

// Uses the two-call pattern: a null buffer first yields the count, and the second call fills the
// slots. Returns the first slot whose token flags include all of requiredTokenFlags; with 0 every
// token matches. Any failing call gives nullopt.
std::optional<CK_SLOT_ID> firstTokenSlot(CK_FUNCTION_LIST_PTR f, CK_FLAGS requiredTokenFlags) {
    CK_ULONG count = 0;
    if (f->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK) return std::nullopt;
    std::vector<CK_SLOT_ID> slots(count);
    if (f->C_GetSlotList(CK_TRUE, slots.data(), &count) != CKR_OK) return std::nullopt;
    for (CK_ULONG i = 0; i < count; ++i) {
        CK_TOKEN_INFO info{};
        if (f->C_GetTokenInfo(slots[i], &info) == CKR_OK &&
            (info.flags & requiredTokenFlags) == requiredTokenFlags) {
            return slots[i];
        }
    }
    return std::nullopt;
}

// A user session on the initialised token, logged in; closed on scope exit.
class UserSession {
public:
    // Takes the first initialised token and logs in as user; ok_ becomes true only if both the
    // open and the login succeed.
    explicit UserSession(CK_FUNCTION_LIST_PTR f) : f_(f) {
        const auto slot = firstTokenSlot(f, CKF_TOKEN_INITIALIZED);
        if (slot && f->C_OpenSession(*slot, kRwSession, nullptr, nullptr, &session_) == CKR_OK)
            ok_ = f->C_Login(session_, CKU_USER, pinOf(SoftHsmToken::kUserPin),
                             std::strlen(SoftHsmToken::kUserPin)) == CKR_OK;
    }
    // Logout is sent whenever a session was opened, even if the login failed; neither result is
    // checked.
    ~UserSession() {
        if (session_ != CK_INVALID_HANDLE) {
            f_->C_Logout(session_);
            f_->C_CloseSession(session_);
        }
    }
    bool ok() const { return ok_; }
    CK_SESSION_HANDLE handle() const { return session_; }

private:
    CK_FUNCTION_LIST_PTR f_;
    CK_SESSION_HANDLE session_ = CK_INVALID_HANDLE;
    bool ok_ = false;
};

// The first call with a null pValue only learns the length; an error or CK_UNAVAILABLE_INFORMATION
// yields an empty vector. A zero length returns empty without the second call.
std::vector<std::uint8_t> attributeOf(CK_FUNCTION_LIST_PTR f, CK_SESSION_HANDLE s,
                                      CK_OBJECT_HANDLE o, CK_ATTRIBUTE_TYPE type) {
    CK_ATTRIBUTE a{type, nullptr, 0};
    if (f->C_GetAttributeValue(s, o, &a, 1) != CKR_OK || a.ulValueLen == CK_UNAVAILABLE_INFORMATION)
        return {};
    std::vector<std::uint8_t> bytes(a.ulValueLen);
    a.pValue = bytes.data();
    if (!bytes.empty()) f->C_GetAttributeValue(s, o, &a, 1);
    return bytes;
}

// Writes the length as 8 host-order bytes, then the bytes: "ab" becomes 8 bytes holding 2, then
// 'a', 'b'. Parent and child run on one machine, so the byte order matches readField.
void appendField(std::string& out, std::string_view field) {
    const std::uint64_t size = field.size();
    out.append(reinterpret_cast<const char*>(&size), sizeof size);
    out.append(field);
}

// Consumes one field from the front of in and advances the view; it expects in to begin with a
// whole field as appendField wrote it.
std::string readField(std::string_view& in) {
    std::uint64_t size = 0;
    std::memcpy(&size, in.data(), sizeof size);
    in.remove_prefix(sizeof size);
    std::string field(in.substr(0, size));
    in.remove_prefix(size);
    return field;
}

std::string textOf(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace

// A fixed system path, also loaded by inChild and by the direct routes.
fs::path SoftHsmToken::softHsmLibrary() {
    return "/usr/lib/softhsm/libsofthsm2.so";
}
// The folder comes from a build-time macro.
fs::path SoftHsmToken::shimLibrary() {
    return fs::path(STAMPWELL_TEST_LIBRARY_DIR) / "libstampwellPkcs11Shim.so";
}
fs::path SoftHsmToken::noFunctionListLibrary() {
    return fs::path(STAMPWELL_TEST_LIBRARY_DIR) / "libstampwellPkcs11NoFunctionList.so";
}

// Order matters: the config file and SOFTHSM2_CONF must exist before initialise's child loads
// SoftHSM2, and the forked children inherit the environment. setenv is process-wide, so these
// variables follow whichever SoftHsmToken was constructed last. The empty mapping file exists from
// the start.
SoftHsmToken::SoftHsmToken() {
    fs::create_directory(folder() / "tokens");
    writeWholeFile(folder() / "softhsm2.conf",
                   "directories.tokendir = " + (folder() / "tokens").string() +
                       "\nobjectstore.backend = file\nlog.level = ERROR\n");
    setenv("SOFTHSM2_CONF", (folder() / "softhsm2.conf").c_str(), 1);
    setenv("STAMPWELL_LIBRARIES", (folder() / "libraries.map").c_str(), 1);
    setenv("STAMPWELL_PKCS11_SHIM_CONFIG", (folder() / "shim.conf").c_str(), 1);
    writeWholeFile(folder() / "libraries.map", "");
    initialise();
}

// Rewrites the whole file, dropping earlier mappings, with one "module = path" line per pair, e.g.
// "ESpkcs11.dll = <dir>/libstampwellPkcs11Shim.so".
void SoftHsmToken::mapModules(const std::vector<std::pair<std::string, fs::path>>& modules) {
    std::string text;
    for (const auto& [module, library] : modules)
        text += module + " = " + library.string() + "\n";
    writeWholeFile(folder() / "libraries.map", text);
}

// Replaces the file whole; an empty view leaves an empty configuration.
void SoftHsmToken::configureShim(std::string_view lines) {
    writeWholeFile(folder() / "shim.conf", lines);
}

// A missing file reads as an empty string, the same as an empty configuration.
std::string SoftHsmToken::shimConfiguration() const {
    const auto bytes = readWholeFile(folder() / "shim.conf");
    return bytes ? textOf(*bytes) : std::string();
}

// The pipe is made before fork so both processes hold both ends. The child loads SoftHSM2 itself
// and exits 0 only if work returned a value and every byte reached the pipe. _exit skips the
// copied process's static destructors and atexit handlers. A failed fork, a signal or a nonzero
// exit all give nullopt.
std::optional<std::string> SoftHsmToken::inChild(
    const std::function<std::optional<std::string>(CK_FUNCTION_LIST_PTR)>& work) const {
    int channel[2];
    if (pipe(channel) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        int status = 1;
        void* library = dlopen(softHsmLibrary().c_str(), RTLD_NOW | RTLD_LOCAL);
        auto get = library
                       ? reinterpret_cast<CK_C_GetFunctionList>(dlsym(library, "C_GetFunctionList"))
                       : nullptr;
        CK_FUNCTION_LIST_PTR f = nullptr;
        if (get != nullptr && get(&f) == CKR_OK) {
            // Whatever the parent had running is dropped in this copy of it.
            f->C_Finalize(nullptr);
            if (f->C_Initialize(nullptr) == CKR_OK) {
                if (const auto answer = work(f)) {
                    std::string_view rest = *answer;
                    while (!rest.empty()) {
                        const ssize_t n = write(channel[1], rest.data(), rest.size());
                        if (n <= 0) break;
                        rest.remove_prefix(static_cast<std::size_t>(n));
                    }
                    // A partial write counts as failure, so the parent never parses a truncated
                    // answer.
                    status = rest.empty() ? 0 : 1;
                }
                f->C_Finalize(nullptr);
            }
        }
        close(channel[1]);
        _exit(status);
    }
    // The parent must close its write end, or read would never see end of file after the child
    // exits.
    close(channel[1]);
    std::string answer;
    char buffer[4096];
    ssize_t n = 0;
    // Reads until end of file or an error; only then is the child reaped.
    while ((n = read(channel[0], buffer, sizeof buffer)) > 0)
        answer.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return answer;
}

// A flags value of 0 picks the first slot with any token, which is the blank one. The 32-byte
// label is space-padded, as PKCS#11 labels are, around the 14 characters copied. The user PIN is
// then set through an SO login. Failure is reported with ADD_FAILURE, so the test keeps running.
void SoftHsmToken::initialise() {
    const auto done = inChild([](CK_FUNCTION_LIST_PTR f) -> std::optional<std::string> {
        const auto blank = firstTokenSlot(f, 0);
        if (!blank) return std::nullopt;
        CK_UTF8CHAR label[32];
        std::memset(label, ' ', sizeof label);
        std::memcpy(label, "stampwell test", 14);
        if (f->C_InitToken(*blank, pinOf(kSoPin), std::strlen(kSoPin), label) != CKR_OK)
            return std::nullopt;
        // The initialised token moves to a slot of its own: list again.
        const auto slot = firstTokenSlot(f, CKF_TOKEN_INITIALIZED);
        CK_SESSION_HANDLE session = CK_INVALID_HANDLE;
        if (!slot || f->C_OpenSession(*slot, kRwSession, nullptr, nullptr, &session) != CKR_OK)
            return std::nullopt;
        // Short-circuit: C_InitPIN runs only after the SO login succeeded.
        const bool ok = f->C_Login(session, CKU_SO, pinOf(kSoPin), std::strlen(kSoPin)) == CKR_OK &&
                        f->C_InitPIN(session, pinOf(kUserPin), std::strlen(kUserPin)) == CKR_OK;
        f->C_Logout(session);
        f->C_CloseSession(session);
        // The empty string is the success value; nullopt makes the child exit with 1.
        return ok ? std::optional<std::string>("") : std::nullopt;
    });
    if (!done) ADD_FAILURE() << "cannot initialise the SoftHSM2 token in " << folder();
}

// The fields are copied into locals because CK_ATTRIBUTE holds non-const pointers. CKA_TOKEN true
// makes the object persist in the token folder after the child exits. CKA_OBJECT_ID is sent only
// when non-empty.
void SoftHsmToken::addDataObject(const DataObject& object) {
    const auto done = inChild([&object](CK_FUNCTION_LIST_PTR f) -> std::optional<std::string> {
        UserSession session(f);
        if (!session.ok()) return std::nullopt;
        CK_OBJECT_CLASS dataClass = CKO_DATA;
        CK_BBOOL yes = CK_TRUE;
        CK_BBOOL isPrivate = object.isPrivate ? CK_TRUE : CK_FALSE;
        std::string label = object.label, application = object.application;
        std::vector<std::uint8_t> value = object.value, objectId = object.objectId;
        std::vector<CK_ATTRIBUTE> attributes{
            {CKA_CLASS, &dataClass, sizeof dataClass},
            {CKA_TOKEN, &yes, sizeof yes},
            {CKA_PRIVATE, &isPrivate, sizeof isPrivate},
            {CKA_LABEL, label.data(), label.size()},
            {CKA_APPLICATION, application.data(), application.size()},
            {CKA_VALUE, value.data(), value.size()}};
        if (!objectId.empty())
            attributes.push_back({CKA_OBJECT_ID, objectId.data(), objectId.size()});
        CK_OBJECT_HANDLE handle = CK_INVALID_HANDLE;
        if (f->C_CreateObject(session.handle(), attributes.data(), attributes.size(), &handle) !=
            CKR_OK) {
            return std::nullopt;
        }
        return std::string();
    });
    if (!done) ADD_FAILURE() << "cannot add a data object labelled " << object.label;
}

// Logs in as user so private objects are found too. A single C_FindObjects reads at most 64
// handles, and found starts at 0.
std::vector<DataObject> SoftHsmToken::dataObjects() const {
    const auto listing = inChild([](CK_FUNCTION_LIST_PTR f) -> std::optional<std::string> {
        UserSession session(f);
        if (!session.ok()) return std::nullopt;
        CK_OBJECT_CLASS dataClass = CKO_DATA;
        CK_ATTRIBUTE match{CKA_CLASS, &dataClass, sizeof dataClass};
        if (f->C_FindObjectsInit(session.handle(), &match, 1) != CKR_OK) return std::nullopt;
        std::vector<CK_OBJECT_HANDLE> handles(64);
        CK_ULONG found = 0;
        f->C_FindObjects(session.handle(), handles.data(), handles.size(), &found);
        f->C_FindObjectsFinal(session.handle());
        std::string out;
        // Writes five fields per object in a fixed order, which the parse loop below reads back in
        // the same order.
        for (CK_ULONG i = 0; i < found; ++i) {
            const CK_SESSION_HANDLE s = session.handle();
            appendField(out, textOf(attributeOf(f, s, handles[i], CKA_LABEL)));
            appendField(out, textOf(attributeOf(f, s, handles[i], CKA_APPLICATION)));
            appendField(out, textOf(attributeOf(f, s, handles[i], CKA_VALUE)));
            appendField(out, textOf(attributeOf(f, s, handles[i], CKA_OBJECT_ID)));
            appendField(out, textOf(attributeOf(f, s, handles[i], CKA_PRIVATE)));
        }
        return out;
    });
    if (!listing) {
        ADD_FAILURE() << "cannot list the token's data objects";
        return {};
    }
    std::vector<DataObject> objects;
    std::string_view in = *listing;
    while (!in.empty()) {
        DataObject object;
        object.label = readField(in);
        object.application = readField(in);
        object.value = bytesOf(readField(in));
        object.objectId = bytesOf(readField(in));
        const std::string isPrivate = readField(in);
        // CKA_PRIVATE is a one-byte CK_BBOOL; a nonzero first byte means private, and an empty
        // field means not private.
        object.isPrivate = !isPrivate.empty() && isPrivate[0] != 0;
        objects.push_back(std::move(object));
    }
    return objects;
}

// Returns the fixed-size serialNumber field of CK_TOKEN_INFO with its padding kept, or an empty
// string on any failure, with no test failure added.
std::string SoftHsmToken::serialNumber() const {
    const auto serial = inChild([](CK_FUNCTION_LIST_PTR f) -> std::optional<std::string> {
        const auto slot = firstTokenSlot(f, CKF_TOKEN_INITIALIZED);
        CK_TOKEN_INFO info{};
        if (!slot || f->C_GetTokenInfo(*slot, &info) != CKR_OK) return std::nullopt;
        return std::string(reinterpret_cast<const char*>(info.serialNumber),
                           sizeof info.serialNumber);
    });
    return serial.value_or(std::string());
}

}  // namespace stampwell::testing
