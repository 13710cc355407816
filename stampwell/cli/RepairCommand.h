#pragma once

#include "stampwell/core/StampwellCtrl.h"

namespace stampwell::cli {

// Exit status of list and info when the key's seal data is damaged: what
// could be read is printed, with a warning on standard error.
inline constexpr int kDamagedKeyExit = 3;

// Warns on standard error when the last read was not clean; answers the exit
// status a reading command ends with (0 or kDamagedKeyExit).
int readOutcome(const CStampwellCtrl& ctrl);

// `stampwell repair [--dry-run]`: backs up every stored block under
// <home>/backups, then rewrites the key as one clean container of every seal
// that decodes.
int runRepair(CStampwellCtrl& ctrl, bool dryRun);

}  // namespace stampwell::cli
