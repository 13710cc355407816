/*
 * Checks skfMessage's text for each SKF code: known failures carry their code as eight uppercase
 * hex digits, success carries none, and codes next to known ones or far from them all get the same
 * unknown-error text.
 */
#include <gtest/gtest.h>

#include "stampwell/backends/skf/SkfMessages.h"

namespace stampwell::skf {
namespace {

TEST(SkfMessages, TextsCarryTheCode) {
    const std::pair<ULONG, const char*> cases[] = {
        {SAR_OK, "操作完成"},
        {SAR_FAIL, "操作失败，错误码：0x0A000001。"},
        {SAR_NOTSUPPORTYETERR, "不支持的服务，错误码：0x0A000003。"},
        {SAR_PIN_INCORRECT, "PIN不正确，错误码：0x0A000024。"},
        {SAR_REACH_MAX_CONTAINER_COUNT, "已达到最大可管理容器数，错误码：0x0A000032。"},
        {0x0A000033, "未知错误，错误码：0x0A000033。"},
        {0x0A000000, "未知错误，错误码：0x0A000000。"},
        {0x12345678, "未知错误，错误码：0x12345678。"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(skfMessage(code), text) << std::hex << code;
}

}  // namespace
}  // namespace stampwell::skf
