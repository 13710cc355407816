#pragma once

#include <stdlib.h>

#include <string>

#include "platform/com/Com.h"
#include "platform/registry/Registry.h"
#include "tests/support/TempFolder.h"

namespace stampwell::testing {

// Test doubles and stand-ins built beside the tests.
inline const std::string kFakeCryptServersFile =
    STAMPWELL_TEST_LIBRARY_DIR "/libFakeCryptServers.so";
inline const std::string kLockvaneServerFile = STAMPWELL_TEST_LIBRARY_DIR "/libLockvane.so";

// A registry of the test's own, COM initialised on the test's thread, and
// libraries found by module name in the build's library folder.
class CryptServerRegistry {
public:
    CryptServerRegistry() {
        setenv("STAMPWELL_REGISTRY_DIR", registry_.path().c_str(), 1);
        setenv("STAMPWELL_LIBRARY_PATH", STAMPWELL_TEST_LIBRARY_DIR, 1);
    }
    ~CryptServerRegistry() { unsetenv("STAMPWELL_REGISTRY_DIR"); }
    CryptServerRegistry(const CryptServerRegistry&) = delete;
    CryptServerRegistry& operator=(const CryptServerRegistry&) = delete;

    // Names the library as the class's in-process server.
    void registerServer(const platform::com::CLSID& clsid, const std::string& library) const {
        using platform::registry::RootKey;
        const auto key = platform::registry::Registry::fromEnvironment().createKey(
            RootKey::ClassesRoot,
            "CLSID\\" + platform::com::formatGuid(clsid) + "\\InprocServer32");
        if (!key || !key->setString("", library).ok()) throw std::runtime_error("cannot register");
    }

    const std::filesystem::path& folder() const { return registry_.path(); }

private:
    TempFolder registry_{"crypt-registry"};
    platform::com::ComInitializer com_;
};

}  // namespace stampwell::testing
