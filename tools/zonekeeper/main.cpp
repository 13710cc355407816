// zonekeeper: sets Internet Explorer's per-user security options so that the
// trading platform's pages can run the product's ActiveX controls.
#include <exception>
#include <iostream>

#include "platform/registry/Registry.h"
#include "tools/zonekeeper/ERegistryException.h"
#include "tools/zonekeeper/MainSequence.h"
#include "tools/zonekeeper/TrustedSiteSetting.h"

int main() {
    try {
        const std::string trustedSiteDomain =
            zonekeeper::readTrustedSiteDomain(zonekeeper::programFolder());
        zonekeeper::runMainSequence(platform::registry::Registry::fromEnvironment(),
                                    trustedSiteDomain, std::cout, std::cerr);
    } catch (const zonekeeper::ERegistryException& e) {
        std::cout << "ERegistryException: " << e.what() << std::endl;
        if (!e.cause().empty()) std::cerr << "zonekeeper: " << e.cause() << std::endl;
    } catch (const std::exception& e) {
        std::cout << "Exception: " << e.what() << std::endl;
    }
    // The run ends with status 0 also after a failure: its line says what happened.
    return 0;
}
