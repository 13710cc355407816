#include <gtest/gtest.h>

#include <cstdint>

#include "tools/common/DialogSystem.h"
#include "tools/common/MarlUiUtils.h"
#include "tools/common/MessageBoxFlags.h"

namespace tools {
namespace {

TEST(DialogCodes, TaskDialogIconsBecomeMessageBoxIcons) {
    const struct {
        int icon;
        std::uint32_t flag;
    } cases[] = {{81, 0x40}, {106, 0x40}, {84, 0x30}, {107, 0x30}, {98, 0x10}, {105, 0x10},
                 {99, 0x20}, {104, 0x20}, {78, 0},    {0, 0},      {-3, 0},    {100, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(messageBoxIconFlag(iconOfTaskDialogCode(c.icon)), c.flag) << "icon " << c.icon;
    }
}

TEST(DialogCodes, TaskDialogButtonSetsBecomeMessageBoxButtons) {
    const struct {
        int buttons;
        std::uint32_t flag;
    } cases[] = {{1, 0}, {9, 1}, {56, 2}, {14, 3}, {6, 4}, {24, 5},
                 {7, 0}, {0, 0}, {2, 0},  {15, 0}, {8, 0}, {63, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(messageBoxButtonFlag(c.buttons), c.flag) << "buttons " << c.buttons;
    }
    EXPECT_EQ(messageBoxFlagsForTaskDialog(81, 1), 0x40u);
    EXPECT_EQ(messageBoxFlagsForTaskDialog(99, 6), 0x24u);
    EXPECT_EQ(messageBoxFlagsForTaskDialog(78, 56), 0x2u);
}

TEST(DialogCodes, ConfirmFlagsAddTheDefaultButtonOfTheStyle) {
    const struct {
        bool withCancel;
        int style;
        std::uint32_t flags;
    } cases[] = {{false, 0, 36},         {true, 0, 35},          {true, 2, 35 + 0x100},
                 {false, 2, 36 + 0x100}, {false, 3, 36 + 0x200}, {true, 4, 35 + 0x300},
                 {true, 5, 35},          {false, -1, 36}};
    for (const auto& c : cases) {
        EXPECT_EQ(confirmMessageBoxFlags(c.withCancel, c.style), c.flags)
            << "withCancel " << c.withCancel << " style " << c.style;
    }
}

TEST(DialogCodes, MessageBoxFlagsNameIconAndDefaultButton) {
    EXPECT_EQ(iconOfMessageBoxFlags(0x124), DialogIcon::Question);
    EXPECT_EQ(iconOfMessageBoxFlags(0x10), DialogIcon::Error);
    EXPECT_EQ(iconOfMessageBoxFlags(0x50), DialogIcon::None);
    EXPECT_EQ(defaultButtonIndexOfMessageBoxFlags(36), 0);
    EXPECT_EQ(defaultButtonIndexOfMessageBoxFlags(35 + 0x100), 1);
    EXPECT_EQ(defaultButtonIndexOfMessageBoxFlags(36 + 0x300), 3);
}

TEST(DialogCodes, TaskDialogCameWithVersionSix) {
    const struct {
        SystemVersion version;
        bool vistaOrLater;
    } cases[] = {{{5, 1}, false}, {{5, 2}, false}, {{6, 0}, true}, {{6, 1}, true},
                 {{6, 3}, true},  {{10, 0}, true}, {{0, 0}, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(isVistaOrLater(c.version), c.vistaOrLater)
            << c.version.major << "." << c.version.minor;
    }
}

}  // namespace
}  // namespace tools
