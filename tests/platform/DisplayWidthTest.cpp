#include <gtest/gtest.h>

#include "platform/text/DisplayWidth.h"

namespace platform::text {
namespace {

TEST(DisplayWidth, CountsTheColumnsATerminalShows) {
    const struct {
        const char* text;
        std::size_t width;
    } cases[] = {
        {"", 0},
        {"Bid seal", 8},
        {"合同专用章", 10},
        {"财务章 A", 8},
        {"ＡＢ", 4},       // full-width Latin
        {"e\xCC\x81", 1},  // e + combining acute accent
        {"\xFF\xFE"
         "ab",
         4},              // bytes that are not UTF-8 count one each
        {"\xE5\x90", 2},  // a character cut short
    };
    for (const auto& c : cases)
        EXPECT_EQ(displayWidth(c.text), c.width) << c.text;
}

TEST(DisplayWidth, PadsToColumnsNotBytes) {
    EXPECT_EQ(padToWidth("公章", 6), "公章  ");
    EXPECT_EQ(padToWidth("seal", 6), "seal  ");
    EXPECT_EQ(padToWidth("合同专用章", 4), "合同专用章");
}

}  // namespace
}  // namespace platform::text
