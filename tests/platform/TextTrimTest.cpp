/*
 * Checks that trim strips spaces, tabs, carriage returns and line feeds from both ends only. It
 * keeps inner spacing and quotes, and leaves vertical tabs and form feeds.
 */
#include <gtest/gtest.h>

#include "platform/text/TextTrim.h"

namespace platform::text {
namespace {

TEST(TextTrim, DropsBlanksTabsAndLineEndsAroundTheTextOnly) {
    const struct {
        std::string_view text;
        std::string expected;
    } cases[] = {
        {"key = value", "key = value"},
        {"  \tkey = value \r\n", "key = value"},
        {"\r\n", ""},
        {"", ""},
        {"x", "x"},
        {" \"a value\" ", "\"a value\""},
        {"\vform feed\f", "\vform feed\f"},  // only blanks, tabs and line ends
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE adds the input to any failure, so the failing row can be identified within
        // the loop.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(trim(c.text), c.expected);
    }
}

}  // namespace
}  // namespace platform::text
