/*
 * A DialogSystem for tests that never shows anything. Each show call is appended to taskDialogs or
 * messageBoxes and returns the public answer field. findTaskDialog counts its calls and reports
 * taskDialogAvailable. Tests set the public fields before the code under test runs, then inspect
 * the counters and vectors afterwards.
 */
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/common/DialogSystem.h"

namespace tools::testing {

// A windowing system that shows nothing: it records what would have been
// shown and answers with a set result.
class RecordingDialogSystem : public DialogSystem {
public:
    struct MessageBoxCall {
        QString text;
        QString caption;
        std::uint32_t flags = 0;
    };

    SystemVersion systemVersion = kTaskDialogSystemVersion;
    bool taskDialogAvailable = true;
    // Returned unchanged by both showTaskDialog and showMessageBox.
    int answer = 1;

    // Incremented on every findTaskDialog call, whatever that call reports.
    int taskDialogLookups = 0;
    std::vector<TaskDialogRequest> taskDialogs;
    std::vector<MessageBoxCall> messageBoxes;

    SystemVersion version() const override { return systemVersion; }
    bool findTaskDialog() override {
        ++taskDialogLookups;
        return taskDialogAvailable;
    }
    int showTaskDialog(const TaskDialogRequest& request) override {
        taskDialogs.push_back(request);
        return answer;
    }
    int showMessageBox(const QString& text, const QString& caption, std::uint32_t flags) override {
        messageBoxes.push_back({text, caption, flags});
        return answer;
    }
};

}  // namespace tools::testing
