#pragma once

#include <string>

#include "platform/com/Com.h"

namespace stampwell::cli {

// Creates an object by ProgID through the registry. When the control itself is
// not registered yet, libStampwell.so beside the program (or in lib/ beside its
// bin/ folder) is registered first, as `regsvr32 libStampwell.so` would.
// Problems, and a note when the module was registered, go to standard error
// after `prefix`.
platform::com::ComPtr<platform::com::IDispatch> createControlByProgId(const std::string& progId,
                                                                      const std::string& prefix);

}  // namespace stampwell::cli
