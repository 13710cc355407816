#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace emulators {

// What fired for one call: the pauses add up, and the first other line that
// fired (in the order the lines were counted) decides.
struct FaultTally {
    enum class Action { None, Fail, Die, DieAfter };

    long pauseMs = 0;
    Action action = Action::None;
    long code = 0;
    bool wildcard = false;  // the deciding line was "*"

    // Adds what a later source of lines found.
    void merge(const FaultTally& later);
};

// Counts one call of function against the fault lines in text and changes
// their counters in place. Lines are "Function = action [after=N] [times=N]"
// (Function may be "*"), split at any of separators; action is a code,
// count, die, die-after or pause=MS. Other lines are left alone.
FaultTally countCall(std::string& text, std::string_view separators, std::string_view function);

// The same over a file shared by processes: read, counted and written back as
// a whole under an exclusive lock on lockFile. Nothing when the file is missing.
FaultTally countCallInFile(const std::filesystem::path& file, const std::filesystem::path& lockFile,
                           std::string_view separators, std::string_view function);

// The same over lines that belong to this process (an environment variable):
// their counters live in memory, by the lines' text.
FaultTally countCallInProcess(const std::string& lines, std::string_view separators,
                              std::string_view function);

// What is left for the caller once pauses are served and a "die" has ended
// the process.
struct FaultVerdict {
    std::optional<long> code;  // answer this and leave the call undone
    bool wildcard = false;
    bool dieAfter = false;

    // Ends the process when the call was to die once made.
    void afterCall() const;
};

FaultVerdict carryOut(const FaultTally& tally);

// Ends the process as kill -9 does: no clean-up, no buffers flushed.
[[noreturn]] void dieAtOnce();

}  // namespace emulators
