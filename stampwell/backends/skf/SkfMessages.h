#pragma once

#include <string>

#include "stampwell/backends/skf/SkfTypes.h"

namespace stampwell::skf {

// The user's text for an SKF status, with the code written in where the text
// has a place for it. No line end.
std::string skfMessage(ULONG code);

}  // namespace stampwell::skf
