// A PKCS#11 module that forwards to a real token (SoftHSM2 by default) and, as
// its configuration asks, behaves like lenient vendor middleware or fails.
#include <dlfcn.h>
#include <p11-kit/pkcs11.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "emulators/pkcs11-shim/LenientTemplate.h"
#include "emulators/pkcs11-shim/ShimConfig.h"

namespace pkcs11shim {
namespace {

// The forwarded-to module, loaded once per process and kept until unload.
class RealModule {
public:
    // Only a handle that dlopen actually returned is closed; this runs when the shim itself is
    // unloaded, and the pointers copied into shimFunctions point into the library being closed.
    ~RealModule() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    // Loads the target once: after the first success the cached list is returned whatever target
    // is passed, so changing "target" in the config later has no effect. On failure functions_
    // stays null, so the next call tries again, reusing a handle already opened instead of opening
    // it twice.
    CK_FUNCTION_LIST_PTR functions(const std::string& target) {
        if (functions_ != nullptr) return functions_;
        handle_ = handle_ != nullptr ? handle_ : dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) return nullptr;
        const auto get =
            reinterpret_cast<CK_C_GetFunctionList>(dlsym(handle_, "C_GetFunctionList"));
        // get writes straight into functions_, so a failing return resets it rather than caching
        // whatever was written.
        if (get == nullptr || get(&functions_) != CKR_OK) functions_ = nullptr;
        return functions_;
    }
    // Null until C_GetFunctionList has loaded the target; every shim entry point calls through
    // real() and so relies on that call having succeeded first.
    CK_FUNCTION_LIST_PTR functions() const { return functions_; }

private:
    void* handle_ = nullptr;
    CK_FUNCTION_LIST_PTR functions_ = nullptr;
};

RealModule realModule;
// The table handed to callers: a copy of the real module's list with the wrapped entries replaced,
// refilled on each C_GetFunctionList while its address stays the same.
CK_FUNCTION_LIST shimFunctions;
// Searches answered in reverse order: what each session has still to hand out.
std::map<CK_SESSION_HANDLE, std::vector<CK_OBJECT_HANDLE>> reversedSearches;

CK_FUNCTION_LIST_PTR real() {
    return realModule.functions();
}

// One call with its injected faults: a code answers in place of the call, and
// "die-after" ends the process once the call is made.
template <typename Call>
CK_RV withFaults(std::string_view function, Call call) {
    // The call is counted before anything else, so a call answered with an injected code still
    // counts and never reaches the real module.
    const emulators::FaultVerdict verdict = takeFault(function);
    if (verdict.code) return static_cast<CK_RV>(*verdict.code);
    const CK_RV rv = call();
    // Runs only after the real call returns, so a "die-after" ends the process with the token's
    // side effects already done.
    verdict.afterCall();
    return rv;
}

CK_RV shimInitialize(void* args) {
    return withFaults("C_Initialize", [&]() -> CK_RV { return real()->C_Initialize(args); });
}

CK_RV shimGetSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR list, CK_ULONG_PTR count) {
    return withFaults("C_GetSlotList", [&]() -> CK_RV {
        // Asked only for slots with a token while the config says none is present, the shim
        // reports zero slots without asking the real module; a null count is refused.
        if (tokenPresent && !ShimConfig::load().tokenPresent) {
            if (count == nullptr) return CKR_ARGUMENTS_BAD;
            *count = 0;
            return CKR_OK;
        }
        const CK_RV rv = real()->C_GetSlotList(tokenPresent, list, count);
        // slot_count changes only the sizing call (null list): if the real module has 1 slot and
        // slot_count = 3, the caller is told 3, and on the follow-up call with a buffer it gets
        // the real answer.
        if (const auto slotCount = ShimConfig::load().slotCount;
            rv == CKR_OK && list == nullptr && slotCount)
            *count = *slotCount;
        return rv;
    });
}

CK_RV shimGetSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO_PTR info) {
    return withFaults("C_GetSlotInfo", [&]() -> CK_RV {
        const CK_RV rv = real()->C_GetSlotInfo(slot, info);
        if (rv != CKR_OK) return rv;
        const ShimConfig config = ShimConfig::load();
        if (config.slotDescription) {
            // Blank-pads the whole fixed-width field, as PKCS#11 text fields are padded, then
            // copies at most its width; longer descriptions are cut off with no terminator.
            std::memset(info->slotDescription, ' ', sizeof info->slotDescription);
            std::memcpy(info->slotDescription, config.slotDescription->data(),
                        std::min(config.slotDescription->size(), sizeof info->slotDescription));
        }
        // Only the reported flag is cleared; the real slot keeps its token, so calls the shim does
        // not intercept still reach it.
        if (!config.tokenPresent) info->flags &= ~static_cast<CK_FLAGS>(CKF_TOKEN_PRESENT);
        return CKR_OK;
    });
}

CK_RV shimGetTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO_PTR info) {
    return withFaults("C_GetTokenInfo", [&]() -> CK_RV {
        const ShimConfig config = ShimConfig::load();
        // A missing token is reported before the real module is asked.
        if (!config.tokenPresent) return CKR_TOKEN_NOT_PRESENT;
        const CK_RV rv = real()->C_GetTokenInfo(slot, info);
        // free_public_memory replaces just this one field of an otherwise real answer.
        if (rv == CKR_OK && config.freePublicMemory)
            info->ulFreePublicMemory = *config.freePublicMemory;
        return rv;
    });
}

CK_RV shimOpenSession(CK_SLOT_ID slot, CK_FLAGS flags, void* application, CK_NOTIFY notify,
                      CK_SESSION_HANDLE_PTR session) {
    return withFaults("C_OpenSession", [&]() -> CK_RV {
        return real()->C_OpenSession(slot, flags, application, notify, session);
    });
}

CK_RV shimLogin(CK_SESSION_HANDLE session, CK_USER_TYPE user, CK_UTF8CHAR_PTR pin,
                CK_ULONG length) {
    return withFaults("C_Login", [&]() -> CK_RV {
        // The real login always happens first; the code is swapped only after it succeeds, so the
        // session is really logged in.
        const CK_RV rv = real()->C_Login(session, user, pin, length);
        // Logged in all the same, as middleware that keeps its own login does.
        if (rv == CKR_OK && ShimConfig::load().alreadyLoggedIn) return CKR_USER_ALREADY_LOGGED_IN;
        return rv;
    });
}

CK_RV shimFindObjectsInit(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR attributes, CK_ULONG count) {
    return withFaults("C_FindObjectsInit", [&]() -> CK_RV {
        const ShimConfig config = ShimConfig::load();
        // Drops any reversed search left from an earlier Init on this session, so a failing new
        // Init cannot leave stale handles for shimFindObjects to hand out.
        reversedSearches.erase(session);
        CK_RV rv = CKR_OK;
        if (config.lenient) {
            // The rewritten template lives only for this call; the real module has to finish
            // reading it before it goes.
            LenientTemplate lenient(attributes, count);
            rv = real()->C_FindObjectsInit(session, lenient.data(), lenient.size());
        } else {
            rv = real()->C_FindObjectsInit(session, attributes, count);
        }
        if (rv != CKR_OK || !config.reverseFindOrder) return rv;
        // Take every match now and hand them out last first.
        std::vector<CK_OBJECT_HANDLE> all;
        CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
        CK_ULONG found = 0;
        // Drains the real search one handle at a time until it finds nothing or fails; matches A,
        // B, C are stored as [A, B, C] and later handed out C, B, A from the back. The real search
        // stays open until C_FindObjectsFinal.
        while (real()->C_FindObjects(session, &object, 1, &found) == CKR_OK && found == 1)
            all.push_back(object);
        reversedSearches[session] = std::move(all);
        return CKR_OK;
    });
}

CK_RV shimFindObjects(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE_PTR objects, CK_ULONG most,
                      CK_ULONG_PTR found) {
    return withFaults("C_FindObjects", [&]() -> CK_RV {
        // Sessions with a stored reversed search are answered from it; all others go to the real
        // module.
        const auto search = reversedSearches.find(session);
        CK_RV rv = CKR_OK;
        if (search == reversedSearches.end()) {
            rv = real()->C_FindObjects(session, objects, most, found);
        } else {
            if (found == nullptr || (objects == nullptr && most > 0)) return CKR_ARGUMENTS_BAD;
            auto& pending = search->second;
            *found = 0;
            // Writes at most `most` handles, taking them from the back; once the list is empty,
            // every later call reports 0 found, as an exhausted search does.
            while (*found < most && !pending.empty()) {
                objects[(*found)++] = pending.back();
                pending.pop_back();
            }
        }
        // found_extra is added to every successful answer, reversed or not: 2 handles written with
        // found_extra = 1 reports 3, while only 2 are in objects.
        if (rv == CKR_OK && found != nullptr) *found += ShimConfig::load().extraFound;
        return rv;
    });
}

CK_RV shimFindObjectsFinal(CK_SESSION_HANDLE session) {
    // Counted like every other call, but any injected code is returned only after the stored
    // search and the token's search are both closed.
    const emulators::FaultVerdict verdict = takeFault("C_FindObjectsFinal");
    reversedSearches.erase(session);
    // The token's search is closed either way, so the next one can start.
    const CK_RV rv = real()->C_FindObjectsFinal(session);
    if (verdict.code) return static_cast<CK_RV>(*verdict.code);
    verdict.afterCall();
    return rv;
}

CK_RV shimCreateObject(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR attributes, CK_ULONG count,
                       CK_OBJECT_HANDLE_PTR object) {
    return withFaults("C_CreateObject", [&]() -> CK_RV {
        // Only in lenient mode is the template rewritten before the object is created.
        if (!ShimConfig::load().lenient)
            return real()->C_CreateObject(session, attributes, count, object);
        LenientTemplate lenient(attributes, count);
        return real()->C_CreateObject(session, lenient.data(), lenient.size(), object);
    });
}

// The attributes a data object is rebuilt from when lenient middleware is
// asked to change what the real token keeps read-only.
constexpr CK_ATTRIBUTE_TYPE kRebuiltAttributes[] = {
    CKA_CLASS, CKA_TOKEN, CKA_PRIVATE, CKA_LABEL, CKA_APPLICATION, CKA_OBJECT_ID, CKA_VALUE};

// Recreates a data object with the requested changes: for each listed attribute a given change
// wins; otherwise the current value is read with a sizing query followed by a read into a buffer
// of that size. Attributes the token won't give, or that are empty, are left out. The new object
// is created before the old one is destroyed, so a failed create leaves the original in place; the
// new handle is not passed back.
CK_RV rebuildObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, LenientTemplate& changes) {
    std::vector<std::vector<unsigned char>> values;
    std::vector<CK_ATTRIBUTE> merged;
    // merged points into these buffers and into changes, so both have to outlive the
    // C_CreateObject call below.
    values.reserve(std::size(kRebuiltAttributes));
    for (const CK_ATTRIBUTE_TYPE type : kRebuiltAttributes) {
        const auto* change = std::find_if(changes.data(), changes.data() + changes.size(),
                                          [type](const CK_ATTRIBUTE& a) { return a.type == type; });
        if (change != changes.data() + changes.size()) {
            // The change's value pointer points into changes, which lives until the caller's
            // return.
            merged.push_back(*change);
            continue;
        }
        CK_ATTRIBUTE query{type, nullptr, 0};
        if (real()->C_GetAttributeValue(session, object, &query, 1) != CKR_OK ||
            query.ulValueLen == 0 || query.ulValueLen == CK_UNAVAILABLE_INFORMATION) {
            continue;
        }
        values.emplace_back(query.ulValueLen);
        query.pValue = values.back().data();
        if (real()->C_GetAttributeValue(session, object, &query, 1) == CKR_OK)
            merged.push_back(query);
    }
    CK_OBJECT_HANDLE rebuilt = CK_INVALID_HANDLE;
    const CK_RV rv = real()->C_CreateObject(session, merged.data(), merged.size(), &rebuilt);
    if (rv != CKR_OK) return rv;
    // Only reached once the replacement exists; if destroying fails, both objects remain.
    return real()->C_DestroyObject(session, object);
}

CK_RV shimSetAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                            CK_ATTRIBUTE_PTR attributes, CK_ULONG count) {
    return withFaults("C_SetAttributeValue", [&]() -> CK_RV {
        // The real change is tried first; the object is rebuilt only when the token refuses and
        // lenient mode is on.
        const CK_RV rv = real()->C_SetAttributeValue(session, object, attributes, count);
        if (rv == CKR_OK || !ShimConfig::load().lenient) return rv;
        LenientTemplate changes(attributes, count);
        // If the rebuild fails, the caller sees the token's original refusal, not the rebuild's
        // error.
        return rebuildObject(session, object, changes) == CKR_OK ? CKR_OK : rv;
    });
}

CK_RV shimGetAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                            CK_ATTRIBUTE_PTR attributes, CK_ULONG count) {
    return withFaults("C_GetAttributeValue", [&]() -> CK_RV {
        const CK_RV rv = real()->C_GetAttributeValue(session, object, attributes, count);
        // value_length changes only sizing entries, that is CKA_VALUE with a null pValue: a real
        // length of 20 with value_length = 32 reports 32, while entries with a buffer keep the
        // real length.
        const auto valueLength = ShimConfig::load().valueLength;
        for (CK_ULONG i = 0; rv == CKR_OK && valueLength && i < count; ++i) {
            if (attributes[i].type == CKA_VALUE && attributes[i].pValue == nullptr)
                attributes[i].ulValueLen = *valueLength;
        }
        return rv;
    });
}

// Calls the control makes that the shim only counts and fails.
CK_RV shimFinalize(void* reserved) {
    return withFaults("C_Finalize", [&] { return real()->C_Finalize(reserved); });
}

CK_RV shimCloseSession(CK_SESSION_HANDLE session) {
    return withFaults("C_CloseSession", [&] { return real()->C_CloseSession(session); });
}

CK_RV shimCloseAllSessions(CK_SLOT_ID slot) {
    return withFaults("C_CloseAllSessions", [&] { return real()->C_CloseAllSessions(slot); });
}

CK_RV shimLogout(CK_SESSION_HANDLE session) {
    return withFaults("C_Logout", [&] { return real()->C_Logout(session); });
}

CK_RV shimInitToken(CK_SLOT_ID slot, CK_UTF8CHAR_PTR pin, CK_ULONG length, CK_UTF8CHAR_PTR label) {
    return withFaults("C_InitToken", [&] { return real()->C_InitToken(slot, pin, length, label); });
}

CK_RV shimInitPIN(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR pin, CK_ULONG length) {
    return withFaults("C_InitPIN", [&] { return real()->C_InitPIN(session, pin, length); });
}

CK_RV shimDestroyObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object) {
    return withFaults("C_DestroyObject",
                      [&]() -> CK_RV { return real()->C_DestroyObject(session, object); });
}

}  // namespace
}  // namespace pkcs11shim

extern "C" __attribute__((visibility("default"))) CK_RV C_GetFunctionList(
    CK_FUNCTION_LIST_PTR_PTR list) {
    using namespace pkcs11shim;
    // A null list is refused before counting, so it never uses up a fault rule.
    if (list == nullptr) return CKR_ARGUMENTS_BAD;
    const emulators::FaultVerdict verdict = takeFault("C_GetFunctionList");
    if (verdict.code) return static_cast<CK_RV>(*verdict.code);
    // Reading the config here picks the target; after the first successful load it no longer
    // matters.
    const CK_FUNCTION_LIST_PTR functions = realModule.functions(ShimConfig::load().target);
    if (functions == nullptr) return CKR_GENERAL_ERROR;
    // Starting from a full copy sends every function the shim doesn't wrap straight to the real
    // module.
    shimFunctions = *functions;
    shimFunctions.C_Initialize = shimInitialize;
    shimFunctions.C_GetSlotList = shimGetSlotList;
    shimFunctions.C_GetSlotInfo = shimGetSlotInfo;
    shimFunctions.C_GetTokenInfo = shimGetTokenInfo;
    shimFunctions.C_OpenSession = shimOpenSession;
    shimFunctions.C_Login = shimLogin;
    shimFunctions.C_FindObjectsInit = shimFindObjectsInit;
    shimFunctions.C_FindObjects = shimFindObjects;
    shimFunctions.C_FindObjectsFinal = shimFindObjectsFinal;
    shimFunctions.C_CreateObject = shimCreateObject;
    shimFunctions.C_SetAttributeValue = shimSetAttributeValue;
    shimFunctions.C_GetAttributeValue = shimGetAttributeValue;
    shimFunctions.C_DestroyObject = shimDestroyObject;
    shimFunctions.C_Finalize = shimFinalize;
    shimFunctions.C_CloseSession = shimCloseSession;
    shimFunctions.C_CloseAllSessions = shimCloseAllSessions;
    shimFunctions.C_Logout = shimLogout;
    shimFunctions.C_InitToken = shimInitToken;
    shimFunctions.C_InitPIN = shimInitPIN;
    // Points the table back at this export, so fetching the list again through it yields the shim
    // and not the real module.
    shimFunctions.C_GetFunctionList = C_GetFunctionList;
    *list = &shimFunctions;
    // A "die-after" happens only once the caller's list has been filled in.
    verdict.afterCall();
    return CKR_OK;
}
