#pragma once

#include <string_view>

#include "platform/com/ComTypes.h"

namespace emulators {

// What regsvr32 asks of a stand-in server: the class named in the registry
// with the library that calls this as its in-process server, and taken out
// again. Unregistering what is not there succeeds.
platform::com::HRESULT registerInprocServer(const platform::com::CLSID& clsid,
                                            std::string_view description, const void* ownCode);
platform::com::HRESULT unregisterInprocServer(const platform::com::CLSID& clsid);

}  // namespace emulators
