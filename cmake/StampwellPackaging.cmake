# Debian packages from CPack: `cpack -G DEB` in the build folder makes
# stampwell_<version>_amd64.deb and one package per other component, their
# Depends computed by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
# cpack builds what it installs (scripts/package-check.sh builds
# stampwell_installable first), not the tests and benchmarks of `all`.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_PACKAGE_NAME stampwell)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${STAMPWELL_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${STAMPWELL_COMPONENTS})

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

# Each description's first line is its package's synopsis; CPack indents the rest.
set(CPACK_DEBIAN_MAIN_PACKAGE_NAME stampwell)
# `stampwell key init` makes the default key a SoftHSM2 token.
set(CPACK_DEBIAN_MAIN_PACKAGE_RECOMMENDS softhsm2)
set(CPACK_DEBIAN_MAIN_DESCRIPTION "seal control for electronic bidding
Stampwell turns seal images into compact records and keeps up to nine of them
on a CA USB key through the key vendor's PKCS#11, SKF, GDCA, BJCA or GM3000
middleware. This package holds the stampwell command, the control module
libStampwell.so with its run-time modules, regsvr32 and the browser bridge's
JavaScript client.")

set(CPACK_DEBIAN_EMULATORS_PACKAGE_NAME stampwell-emulators)
set(CPACK_COMPONENT_EMULATORS_DEPENDS main)
set(CPACK_DEBIAN_EMULATORS_DESCRIPTION "virtual vendor keys for Stampwell
Stand-ins for the CA key vendors' middleware (GM3000, GDCA, BJCA, SKF and
ECCrypt), the Lockvane crypto server with its virtual CA lock, and a PKCS#11
shim for SoftHSM2, for development and tests of Stampwell without real keys.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME stampwell-tools)
set(CPACK_COMPONENT_TOOLS_DEPENDS main)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "desktop tools of the Stampwell suite
The Qt tools of the suite (Inkwright with the Quillan viewer, LockvaneTool and
the others built with them) and the zonekeeper console program.")

include(CPack)
