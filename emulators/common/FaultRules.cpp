/*
 * Injects faults into emulated exports from text rules. countCall walks the separator-split items
 * of a rule text and parses each item for the function or "*" with parseRule. It lets fires count
 * the call against that item, folds the result into a FaultTally with record, and writes the
 * changed counters back into the text for the next call to see. countCallInFile and
 * countCallInProcess keep that text in a locked file or in a per-process map. carryOut then sleeps
 * for the summed pauses, kills the process for "die" and hands back the code or the die-after
 * flag.
 */
#include "emulators/common/FaultRules.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "emulators/common/DurableFile.h"
#include "platform/text/TextTrim.h"

namespace emulators {
namespace {

using platform::text::trim;

// One parsed line; between calls its counters live only in the text, rewritten through format.
struct Rule {
    enum class Kind { Fail, Count, Die, DieAfter, Pause };
    Kind kind = Kind::Fail;
    std::string action;  // as written, so a code keeps its spelling
    long value = 0;      // the code, or the pause in milliseconds
    // after is the number of calls still let through before the line starts firing; an empty times
    // means the line fires on every later call.
    long after = 0;
    std::optional<long> times;
    long calls = 0;

    // Only the counters are written out: a count line becomes "count calls=N" and any other line
    // "action after=N" plus times when given, so words parseRule skipped are dropped.
    std::string format() const {
        std::ostringstream text;
        text << action;
        if (kind == Kind::Count) {
            text << " calls=" << calls;
        } else {
            text << " after=" << after;
            if (times) text << " times=" << *times;
        }
        return text.str();
    }
};

// Accepts only text that is entirely a number; base 0 lets codes be written in hex such as 0x10,
// while pauses and counters use base 10.
std::optional<long> wholeNumber(const std::string& word, int base) {
    if (word.empty()) return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(word.c_str(), &end, base);
    if (*end != '\0') return std::nullopt;
    return value;
}

// Gives nothing for a missing or unknown action or a negative pause; a bare number becomes a Fail
// rule with that number as its code.
std::optional<Rule> parseRule(const std::string& text) {
    std::istringstream words(text);
    Rule rule;
    if (!(words >> rule.action)) return std::nullopt;
    if (rule.action == "count") {
        rule.kind = Rule::Kind::Count;
    } else if (rule.action == "die") {
        rule.kind = Rule::Kind::Die;
    } else if (rule.action == "die-after") {
        rule.kind = Rule::Kind::DieAfter;
    } else if (rule.action.starts_with("pause=")) {
        const auto ms = wholeNumber(rule.action.substr(6), 10);
        if (!ms || *ms < 0) return std::nullopt;
        rule.kind = Rule::Kind::Pause;
        rule.value = *ms;
    } else if (const auto code = wholeNumber(rule.action, 0)) {
        rule.value = *code;
    } else {
        return std::nullopt;
    }
    // Words without "=", with a value that is not a number, or with an unknown name are skipped,
    // so "times=x" leaves the line firing on every call.
    for (std::string word; words >> word;) {
        const auto eq = word.find('=');
        if (eq == std::string::npos) continue;
        const auto number = wholeNumber(word.substr(eq + 1), 10);
        if (!number) continue;
        const std::string name = word.substr(0, eq);
        if (name == "after")
            rule.after = *number;
        else if (name == "times")
            rule.times = *number;
        else if (name == "calls")
            rule.calls = *number;
    }
    return rule;
}

// Counts the call against one line: whether it fires, and whether the line's
// counters changed.
bool fires(Rule& rule, bool& changed) {
    // Order matters: a count line only counts, then after is spent one call at a time, then times.
    // Example: "5 after=1 times=1" lets the first call pass (after 1→0), fires on the second
    // (times 1→0) and is spent from the third on.
    if (rule.kind == Rule::Kind::Count) {
        ++rule.calls;
        changed = true;
        return false;
    }
    if (rule.after > 0) {
        --rule.after;
        changed = true;
        return false;
    }
    if (!rule.times) return true;
    if (*rule.times <= 0) return false;  // spent
    --*rule.times;
    changed = true;
    return true;
}

// Pauses from every fired line add up, but only the first fired non-pause line sets the action;
// later fired lines still had their counters consumed by fires.
void record(FaultTally& tally, const Rule& rule, bool wildcard) {
    if (rule.kind == Rule::Kind::Pause) {
        tally.pauseMs += rule.value;
        return;
    }
    if (tally.action != FaultTally::Action::None) return;
    tally.wildcard = wildcard;
    switch (rule.kind) {
        case Rule::Kind::Die:
            tally.action = FaultTally::Action::Die;
            break;
        case Rule::Kind::DieAfter:
            tally.action = FaultTally::Action::DieAfter;
            break;
        default:
            tally.action = FaultTally::Action::Fail;
            tally.code = rule.value;
            break;
    }
}

std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

void FaultTally::merge(const FaultTally& later) {
    pauseMs += later.pauseMs;
    if (action == Action::None) {
        action = later.action;
        code = later.code;
        wildcard = later.wildcard;
    }
}

// The loop runs while start <= size, so an empty item after a final separator is still visited,
// and each separator is copied back. The text stays byte for byte except for rewritten lines,
// which become "key = format()" with the key trimmed.
FaultTally countCall(std::string& text, std::string_view separators, std::string_view function) {
    FaultTally tally;
    std::string rewritten;
    bool changedAny = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of(separators, start), text.size());
        const std::string item = text.substr(start, end - start);
        std::string replacement = item;
        const auto eq = item.find('=');
        const std::string key = trim(std::string_view(item).substr(0, eq));
        // Items without "=" or for other functions pass through unchanged; an item whose rule does
        // not parse is kept as written and never fires.
        if (eq != std::string::npos && (key == function || key == "*")) {
            if (auto rule = parseRule(trim(std::string_view(item).substr(eq + 1)))) {
                bool changed = false;
                if (fires(*rule, changed)) record(tally, *rule, key == "*");
                if (changed) {
                    replacement = key + " = " + rule->format();
                    changedAny = true;
                }
            }
        }
        rewritten += replacement;
        if (end < text.size()) rewritten += text[end];
        start = end + 1;
    }
    // Unchanged text is left alone, so countCallInFile can tell whether to write the file back.
    if (changedAny) text = std::move(rewritten);
    return tally;
}

FaultTally countCallInFile(const std::filesystem::path& file, const std::filesystem::path& lockFile,
                           std::string_view separators, std::string_view function) {
    std::error_code ec;
    // The existence check comes before the lock, so a missing rules file creates no lock file.
    if (!std::filesystem::exists(file, ec)) return {};
    const FileLock lock(lockFile);
    std::string text = fileText(file);
    const std::string before = text;
    const FaultTally tally = countCall(text, separators, function);
    // Writing only on change means calls against lines with nothing to count, such as plain codes,
    // never rewrite the file.
    if (text != before) {
        replaceFileDurably(
            file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    return tally;
}

FaultTally countCallInProcess(const std::string& lines, std::string_view separators,
                              std::string_view function) {
    // Counters are keyed by the variable's text as given, so a changed variable starts fresh
    // counters; the mutex serialises threads sharing the map.
    static std::mutex guard;
    static std::map<std::string, std::string> counted;  // lines as given -> as counted
    const std::lock_guard lock(guard);
    auto [entry, added] = counted.try_emplace(lines, lines);
    return countCall(entry->second, separators, function);
}

void FaultVerdict::afterCall() const {
    if (dieAfter) dieAtOnce();
}

FaultVerdict carryOut(const FaultTally& tally) {
    if (tally.pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(tally.pauseMs));
    FaultVerdict verdict;
    verdict.wildcard = tally.wildcard;
    switch (tally.action) {
        // dieAtOnce does not return, so Die never falls through into the DieAfter case.
        case FaultTally::Action::Die:
            dieAtOnce();
        case FaultTally::Action::DieAfter:
            verdict.dieAfter = true;
            break;
        case FaultTally::Action::Fail:
            verdict.code = tally.code;
            break;
        case FaultTally::Action::None:
            break;
    }
    return verdict;
}

void dieAtOnce() {
    ::raise(SIGKILL);
    ::_exit(137);  // not reached: SIGKILL cannot be caught
}

}  // namespace emulators
