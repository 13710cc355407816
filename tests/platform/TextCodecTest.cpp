#include <gtest/gtest.h>

#include "platform/text/TextCodec.h"

namespace platform::text {
namespace {

TEST(TextCodec, GbkRoundTripOfChineseText) {
    const std::string utf8 = "合同专用章";
    const auto gbk = utf8ToCodePage(utf8, kKeyCodePage);
    ASSERT_TRUE(gbk);
    EXPECT_EQ(*gbk, "\xBA\xCF\xCD\xAC\xD7\xA8\xD3\xC3\xD5\xC2");
    EXPECT_EQ(codePageToUtf8(*gbk, kKeyCodePage), utf8);
}

TEST(TextCodec, InvalidInputIsRefusedNotCrashing) {
    EXPECT_FALSE(codePageToUtf8("\xBA", kKeyCodePage));          // cut double-byte character
    EXPECT_FALSE(codePageToUtf8("\xFF\xFF\xFF", kKeyCodePage));  // not GBK at all
    EXPECT_FALSE(utf8ToCodePage("\xC3\x28", kKeyCodePage));      // broken UTF-8
    EXPECT_FALSE(utf8ToCodePage("😀", kKeyCodePage));             // no GBK equivalent
    EXPECT_FALSE(convert("abc", "NO-SUCH-CODEPAGE", "UTF-8"));
}

TEST(TextCodec, Utf16RoundTrip) {
    const std::string utf8 = "Seal 印章 😀";
    const auto utf16 = utf8ToUtf16(utf8);
    ASSERT_TRUE(utf16);
    EXPECT_EQ(utf16->size(), 10u);  // the emoji is a surrogate pair
    EXPECT_EQ((*utf16)[5], u'印');
    EXPECT_EQ(utf16ToUtf8(*utf16), utf8);
    EXPECT_FALSE(utf16ToUtf8(u"\xD800"));  // lone surrogate
}

TEST(TextCodec, BoundedEncodingKeepsWholeCharacters) {
    // 21 Chinese characters are 42 GBK bytes: 20 fit in 40, never 20 and a half.
    std::string utf8;
    for (int i = 0; i < 21; ++i)
        utf8 += "章";
    const auto cut = utf8ToCodePageBounded(utf8, kKeyCodePage, 40);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), 40u);

    const auto odd = utf8ToCodePageBounded("a" + utf8, kKeyCodePage, 40);
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->size(), 39u);

    EXPECT_EQ(utf8ToCodePageBounded("short", kKeyCodePage, 40), "short");
}

}  // namespace
}  // namespace platform::text
