#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "stampwell/core/StampwellCtrl.h"
#include "tests/pkcs11/SoftHsmToken.h"
#include "tests/support/CapturedDiagnostics.h"

namespace stampwell::testing {

// A control over a fresh SoftHSM2 token, with what it prints captured.
class Pkcs11ControlFixture : public ::testing::Test {
protected:
    SoftHsmToken token;
    CapturedDiagnostics captured;
    std::unique_ptr<CStampwellCtrl> ctrl = std::make_unique<CStampwellCtrl>(captured.sink());

    const std::string& printed() const { return *captured.output; }
    bool printedText(std::string_view text) const {
        return captured.output->find(text) != std::string::npos;
    }
    void clearPrinted() { captured.output->clear(); }

    // setRegion, connectUSB (which must answer 1) and the user PIN.
    void connect(int keyKind);
    // setData with a small seal made from a sample image.
    int addSeal(const std::string& kindText, int endYear = 2030);
    // Reads the key and answers the kind texts of its seals, in order.
    std::vector<std::string> listedKinds();
    // This system's container objects on the token (by label or object id).
    std::vector<DataObject> sealObjects();
    std::vector<DataObject> otherObjects();
};

}  // namespace stampwell::testing
