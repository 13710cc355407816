/*
 * Treats major version 6 and above as offering the task dialog, whatever the minor number.
 */
#include "tools/common/DialogSystem.h"

namespace tools {

bool isVistaOrLater(SystemVersion version) {
    return version.major >= 6;
}

}  // namespace tools
