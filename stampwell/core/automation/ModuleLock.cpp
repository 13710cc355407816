/*
 * Keeps the module's lock count in one atomic shared by all threads, moved only through
 * ModuleLock's statics.
 */
#include "stampwell/core/automation/ModuleLock.h"

#include <atomic>

namespace stampwell {
namespace {

std::atomic<platform::com::LONG> locks{0};

}  // namespace

void ModuleLock::lock() {
    ++locks;
}

void ModuleLock::unlock() {
    --locks;
}

platform::com::LONG ModuleLock::count() {
    return locks.load();
}

}  // namespace stampwell
