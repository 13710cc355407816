#pragma once

#include <cstdint>

// The numbers the tools' dialogs speak in. They are the Windows values, so
// that codes written for the Windows task dialog and message box mean the
// same here.
namespace tools {

// Identifier of the button that closed a dialog; 0 when no dialog was shown.
namespace dialog_result {
inline constexpr int kNone = 0;
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kAbort = 3;
inline constexpr int kRetry = 4;
inline constexpr int kIgnore = 5;
inline constexpr int kYes = 6;
inline constexpr int kNo = 7;
inline constexpr int kClose = 8;
}  // namespace dialog_result

// Common-button flags of the task dialog; a button code is a set of them.
namespace task_buttons {
inline constexpr int kOk = 1;
inline constexpr int kYes = 2;
inline constexpr int kNo = 4;
inline constexpr int kCancel = 8;
inline constexpr int kRetry = 16;
inline constexpr int kClose = 32;
}  // namespace task_buttons

// Icon codes the tools pass to the task dialog.
namespace task_icon {
inline constexpr int kInformation = 81;
inline constexpr int kQuestion = 99;
}  // namespace task_icon

// Message-box flags: buttons in the low nibble, icon in the next, default
// button in the one above.
namespace message_box {
inline constexpr std::uint32_t kOk = 0x0;
inline constexpr std::uint32_t kOkCancel = 0x1;
inline constexpr std::uint32_t kAbortRetryIgnore = 0x2;
inline constexpr std::uint32_t kYesNoCancel = 0x3;
inline constexpr std::uint32_t kYesNo = 0x4;
inline constexpr std::uint32_t kRetryCancel = 0x5;
inline constexpr std::uint32_t kButtonsMask = 0xF;

inline constexpr std::uint32_t kIconError = 0x10;
inline constexpr std::uint32_t kIconQuestion = 0x20;
inline constexpr std::uint32_t kIconWarning = 0x30;
inline constexpr std::uint32_t kIconInformation = 0x40;
inline constexpr std::uint32_t kIconMask = 0xF0;

inline constexpr std::uint32_t kDefaultButton2 = 0x100;
inline constexpr std::uint32_t kDefaultButton3 = 0x200;
inline constexpr std::uint32_t kDefaultButton4 = 0x300;
inline constexpr std::uint32_t kDefaultButtonMask = 0xF00;
}  // namespace message_box

}  // namespace tools
