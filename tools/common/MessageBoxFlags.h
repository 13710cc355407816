#pragma once

#include <cstdint>

#include "tools/common/DialogIcon.h"

// How task-dialog icon and button codes become message-box flags, and what the
// flags ask of the box.
namespace tools {

DialogIcon iconOfTaskDialogCode(int icon);
std::uint32_t messageBoxIconFlag(DialogIcon icon);
// Unknown button codes give a single OK button.
std::uint32_t messageBoxButtonFlag(int taskDialogButtons);
// The flags of a message box standing in for the task dialog.
std::uint32_t messageBoxFlagsForTaskDialog(int icon, int taskDialogButtons);

DialogIcon iconOfMessageBoxFlags(std::uint32_t flags);
// Zero-based index of the button that starts as the default.
int defaultButtonIndexOfMessageBoxFlags(std::uint32_t flags);

}  // namespace tools
