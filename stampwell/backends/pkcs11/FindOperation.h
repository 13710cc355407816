#pragma once

#include <p11-kit/pkcs11.h>

#include "stampwell/backends/pkcs11/AttributeTemplate.h"

namespace stampwell {

// One object search of a session. A search that started is closed with
// C_FindObjectsFinal when it is finished or, at the latest, when it goes away,
// so no exit path leaves the session searching.
class FindOperation {
public:
    FindOperation(CK_FUNCTION_LIST_PTR functions, CK_SESSION_HANDLE session,
                  AttributeTemplate& match)
        : functions_(functions), session_(session) {
        initResult_ = functions_->C_FindObjectsInit(session_, match.data(), match.size());
        active_ = initResult_ == CKR_OK;
    }
    ~FindOperation() { finish(); }
    FindOperation(const FindOperation&) = delete;
    FindOperation& operator=(const FindOperation&) = delete;

    CK_RV initResult() const { return initResult_; }
    // Up to `most` handles; the count found is clamped to `most`, whatever the library says.
    CK_RV next(CK_OBJECT_HANDLE* objects, CK_ULONG most, CK_ULONG& found) {
        found = 0;
        const CK_RV rv = functions_->C_FindObjects(session_, objects, most, &found);
        if (found > most) found = most;
        return rv;
    }
    // C_FindObjectsFinal's answer; CKR_OK when the search never started or was finished.
    CK_RV finish() {
        if (!active_) return CKR_OK;
        active_ = false;
        return functions_->C_FindObjectsFinal(session_);
    }

private:
    CK_FUNCTION_LIST_PTR functions_;
    CK_SESSION_HANDLE session_;
    CK_RV initResult_ = CKR_OK;
    bool active_ = false;
};

}  // namespace stampwell
