/*
 * Backs up and rebuilds a key's seal storage. repairKey locks the key and reads it, then writes
 * every stored block into a new folder named after the time, each as raw bytes plus a small text
 * description. It then salvages seal records from each container of ours, newest first. Seals with
 * identical record bytes are kept once, and any beyond nine go to the dropped list. Unless dryRun,
 * it logs in and overwrites the key with the salvaged seals as one container, all while the lock
 * is held.
 */
#include "stampwell/core/KeyRepair.h"

#include <algorithm>
#include <chrono>
#include <fstream>

#include "platform/diag/Diagnostics.h"
#include "stampwell/backends/pkcs11/SealObjectTemplates.h"
#include "stampwell/common/ResultCode.h"
#include "stampwell/sealdata/ContainerAssessment.h"

namespace stampwell {
namespace fs = std::filesystem;
namespace {

// The cap on seals per key: the tenth and later salvaged seals are reported as dropped, not
// written.
constexpr std::size_t kMostSeals = 9;

// Blocks that are not token objects are always assessed. Token objects are assessed only when both
// label and application match the seal object templates, so another application's data objects are
// never salvaged from.
bool isOurs(const StoredBlock& block) {
    return !block.isTokenObject ||
           (block.label == kSealObjectLabel && block.application == kSealObjectApplication);
}

// The report text for a seal: its kind text, or a placeholder when the record has none.
std::string describe(const imageStruct& seal) {
    return seal.kindName.value_or("(no kind text)");
}

// A new folder named after the time, so no backup overwrites another.
Expected<fs::path> saveBlocks(const std::vector<StoredBlock>& blocks, const fs::path& root) {
    // The milliseconds since the epoch give the folder name.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    const fs::path folder =
        root / platform::formatText("backup-%lld", static_cast<long long>(millis));
    std::error_code error;
    // create_directories also succeeds when the folder already exists, so only a real error stops
    // the backup before any block is written.
    fs::create_directories(folder, error);
    if (error) return Failure(ResultCode::Failure);
    // Restricts the folder to its owner.
    fs::permissions(folder, fs::perms::owner_all, error);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const StoredBlock& block = blocks[i];
        // Files are numbered from 1 in read order: block-1.bin holds the raw bytes, and
        // block-1.txt holds that block's label, application, private flag and size.
        const fs::path file = folder / platform::formatText("block-%zu.bin", i + 1);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(block.value.data()),
                  static_cast<std::streamsize>(block.value.size()));
        std::ofstream about(folder / platform::formatText("block-%zu.txt", i + 1));
        about << "label=" << block.label << "\napplication=" << block.application
              << "\nprivate=" << block.isPrivate << "\nbytes=" << block.value.size() << "\n";
        // Both streams are checked after writing. A failed open or write fails the whole backup,
        // and files already written stay in place.
        if (!out || !about) return Failure(ResultCode::Failure);
    }
    return folder;
}

}  // namespace

Expected<RepairReport> repairKey(KeyManager& keys, const fs::path& backupRoot, bool dryRun) {
    // The lock lives until return, across read, backup, login and overwrite, so the rewrite is
    // based on exactly what was backed up.
    const auto lock = keys.lockKey();
    if (!lock) return Failure(lock.code());
    // Only a failed read stops the repair here. An unclean read continues, since lastReadBlocks
    // still holds every block the route found.
    if (const Status read = keys.readData(); !read) return Failure(read.code());

    RepairReport report;
    const std::vector<StoredBlock>& blocks = keys.lastReadBlocks();
    // The backup comes before any salvage decision. Without it the repair goes no further, even in
    // a dry run.
    const auto saved = saveBlocks(blocks, backupRoot);
    if (!saved) return Failure(saved.code());
    report.backupFolder = *saved;
    report.blocksSaved = static_cast<int>(blocks.size());

    ImageList seals;
    // Routes hand several containers over oldest first, as the listing shows
    // the last: salvaging from the newest lets its seals lead and survive the
    // cut at nine, and an older copy of a seal count as the duplicate.
    for (auto at = blocks.rbegin(); at != blocks.rend(); ++at) {
        const StoredBlock& block = *at;
        if (!isOurs(block)) continue;
        // salvaged holds each record that decoded, even from a damaged container.
        ContainerAssessment assessment = assessContainer(block.value, keys.diagnostics());
        for (imageStruct& seal : assessment.salvaged) {
            // Seals count as the same when their record bytes are equal. For example, a seal
            // present in both an old and a new container is kept once, from the newer.
            const bool seen = std::any_of(seals.begin(), seals.end(), [&](const imageStruct& s) {
                return s.recordData == seal.recordData;
            });
            if (seen) continue;  // an earlier container's copy of the same seal
            if (seals.size() == kMostSeals) {
                report.dropped.push_back(describe(seal) + ": a key holds at most nine seals");
                continue;
            }
            report.kept.push_back(describe(seal));
            seals.push_back(std::move(seal));
        }
    }
    // A dry run returns the report with written still false and the key untouched.
    if (dryRun) return report;
    // A failed login ends the repair with its code, after the backup has already been saved.
    if (const Status login = keys.login(); !login) return Failure(login.code());
    if (const Status written = keys.overwriteSeals(std::move(seals)); !written)
        return Failure(written.code());
    report.written = true;
    return report;
}

}  // namespace stampwell
