/*
 * Translates between the task dialog's numeric icon and button codes, the DialogIcon enum and
 * message-box flags. The icon, button and default-button flags sit in separate nibbles, so each
 * decoder masks its own nibble and the encoder simply ORs them. Codes it does not know fall back
 * to no icon, a single OK button, or the first button as default.
 */
#include "tools/common/MessageBoxFlags.h"

#include "tools/common/DialogCodes.h"

namespace tools {

// Each icon accepts two codes that map the same way; any other code, 0 included, shows no icon.
DialogIcon iconOfTaskDialogCode(int icon) {
    switch (icon) {
        case 81:
        case 106:
            return DialogIcon::Information;
        case 84:
        case 107:
            return DialogIcon::Warning;
        case 98:
        case 105:
            return DialogIcon::Error;
        case 99:
        case 104:
            return DialogIcon::Question;
        default:
            return DialogIcon::None;
    }
}

std::uint32_t messageBoxIconFlag(DialogIcon icon) {
    switch (icon) {
        case DialogIcon::Information:
            return message_box::kIconInformation;
        case DialogIcon::Warning:
            return message_box::kIconWarning;
        case DialogIcon::Error:
            return message_box::kIconError;
        case DialogIcon::Question:
            return message_box::kIconQuestion;
        case DialogIcon::None:
            break;
    }
    return 0;
}

// Only exact combinations match. Yes, No and Close together (2 + 4 + 32 = 38) have no case, so
// they fall to a single OK.
std::uint32_t messageBoxButtonFlag(int taskDialogButtons) {
    using namespace task_buttons;
    switch (taskDialogButtons) {
        case kOk | kCancel:
            return message_box::kOkCancel;
        // Retry, Cancel and Close together (16 + 8 + 32 = 56) select the abort, retry and ignore
        // layout.
        case kRetry | kCancel | kClose:
            return message_box::kAbortRetryIgnore;
        case kYes | kNo | kCancel:
            return message_box::kYesNoCancel;
        case kYes | kNo:
            return message_box::kYesNo;
        case kRetry | kCancel:
            return message_box::kRetryCancel;
        default:
            return message_box::kOk;
    }
}

// The two flags occupy separate nibbles, so OR-ing them cannot collide: icon 81 with OK and Cancel
// gives 0x1 | 0x40 = 0x41.
std::uint32_t messageBoxFlagsForTaskDialog(int icon, int taskDialogButtons) {
    return messageBoxButtonFlag(taskDialogButtons) | messageBoxIconFlag(iconOfTaskDialogCode(icon));
}

DialogIcon iconOfMessageBoxFlags(std::uint32_t flags) {
    // Only the icon nibble is compared, so button and default bits never disturb it.
    switch (flags & message_box::kIconMask) {
        case message_box::kIconError:
            return DialogIcon::Error;
        case message_box::kIconQuestion:
            return DialogIcon::Question;
        case message_box::kIconWarning:
            return DialogIcon::Warning;
        case message_box::kIconInformation:
            return DialogIcon::Information;
        default:
            return DialogIcon::None;
    }
}

int defaultButtonIndexOfMessageBoxFlags(std::uint32_t flags) {
    // The third nibble is shifted down: 0x200 yields 2, the third button, and no default flag
    // yields 0.
    return static_cast<int>((flags & message_box::kDefaultButtonMask) >> 8);
}

}  // namespace tools
