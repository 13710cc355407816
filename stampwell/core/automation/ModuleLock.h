#pragma once

#include "platform/com/ComTypes.h"

namespace stampwell {

// Objects alive and LockServer locks held in this module; the module may be
// unloaded only when there are none. Process-wide, as a module's count is.
class ModuleLock {
public:
    ModuleLock() { lock(); }
    ~ModuleLock() { unlock(); }
    ModuleLock(const ModuleLock&) = delete;
    ModuleLock& operator=(const ModuleLock&) = delete;

    static void lock();
    static void unlock();
    static platform::com::LONG count();
};

}  // namespace stampwell
