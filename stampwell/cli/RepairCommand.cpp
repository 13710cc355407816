/*
 * Turns the key manager's damage state and the control's repair report into console output and
 * exit codes. readOutcome runs after a read and picks 0 or kDamagedKeyExit. runRepair prints what
 * was backed up, kept and dropped.
 */
#include "stampwell/cli/RepairCommand.h"

#include <cstdio>

#include "stampwell/cli/CliHome.h"
#include "stampwell/cli/SealCommands.h"

namespace stampwell::cli {

int readOutcome(const CStampwellCtrl& ctrl) {
    const auto& damage = ctrl.keyManager().readDamage();
    // No damage text means the last read was clean.
    if (!damage) return 0;
    std::fprintf(stderr,
                 "stampwell: warning: the key's seal data is damaged (%s); the seals above are "
                 "what could be read. Writes are refused until `stampwell repair` is run.\n",
                 damage->c_str());
    return kDamagedKeyExit;
}

int runRepair(CStampwellCtrl& ctrl, bool dryRun) {
    // The backup folder is passed whether or not this is a dry run; the control decides what is
    // written there.
    const auto report = ctrl.repairKey(stampwellHome() / "backups", dryRun);
    if (!report) return reportFailure(ctrl, "repairing the key", report.code());
    std::printf("Saved %d stored block(s) to %s\n", report->blocksSaved,
                report->backupFolder.c_str());
    // Kept seals are numbered from 1, the same numbering list uses.
    for (std::size_t i = 0; i < report->kept.size(); ++i)
        std::printf("keep  %2zu  %s\n", i + 1, report->kept[i].c_str());
    for (const auto& reason : report->dropped)
        std::printf("drop      %s\n", reason.c_str());
    if (dryRun) {
        std::printf("Dry run: nothing was written.\n");
    } else {
        std::printf("The key now holds %zu seal(s) in one clean container.\n", report->kept.size());
    }
    return 0;
}

}  // namespace stampwell::cli
