#include "stampwell/backends/skf/SkfMessages.h"

#include <array>

#include "platform/diag/Diagnostics.h"

namespace stampwell::skf {
namespace {

// The failure codes SAR_FAIL to SAR_REACH_MAX_CONTAINER_COUNT, in order.
constexpr std::array<const char*, 0x32> kFailureTexts{
    "操作失败，错误码：0x%08X。",                // 0x0A000001
    "异常错误，错误码：0x%08X。",                // 0x0A000002
    "不支持的服务，错误码：0x%08X。",            // 0x0A000003
    "文件操作错误，错误码：0x%08X。",            // 0x0A000004
    "无效句柄，错误码：0x%08X。",                // 0x0A000005
    "无效参数，错误码：0x%08X。",                // 0x0A000006
    "读文件错误，错误码：0x%08X。",              // 0x0A000007
    "写文件错误，错误码：0x%08X。",              // 0x0A000008
    "名称长度错误，错误码：0x%08X。",            // 0x0A000009
    "密钥用途错误，错误码：0x%08X。",            // 0x0A00000A
    "模的长度错误，错误码：0x%08X。",            // 0x0A00000B
    "未初始化，错误码：0x%08X。",                // 0x0A00000C
    "对象错误，错误码：0x%08X。",                // 0x0A00000D
    "内存错误，错误码：0x%08X。",                // 0x0A00000E
    "超时，错误码：0x%08X。",                    // 0x0A00000F
    "输入数据长度错误，错误码：0x%08X。",        // 0x0A000010
    "输入数据错误，错误码：0x%08X。",            // 0x0A000011
    "生成随机数错误，错误码：0x%08X。",          // 0x0A000012
    "HASH对象错误，错误码：0x%08X。",            // 0x0A000013
    "HASH运算错误，错误码：0x%08X。",            // 0x0A000014
    "产生RSA密钥错误，错误码：0x%08X。",         // 0x0A000015
    "RSA密钥模长错误，错误码：0x%08X。",         // 0x0A000016
    "CSP服务导入公钥错误，错误码：0x%08X。",     // 0x0A000017
    "RSA加密错误，错误码：0x%08X。",             // 0x0A000018
    "RSA解密错误，错误码：0x%08X。",             // 0x0A000019
    "HASH值不等，错误码：0x%08X。",              // 0x0A00001A
    "密钥未发现，错误码：0x%08X。",              // 0x0A00001B
    "证书未发现，错误码：0x%08X。",              // 0x0A00001C
    "对象未导出，错误码：0x%08X。",              // 0x0A00001D
    "解密时做补丁错误，错误码：0x%08X。",        // 0x0A00001E
    "MAC长度错误，错误码：0x%08X。",             // 0x0A00001F
    "缓冲区不足，错误码：0x%08X。",              // 0x0A000020
    "密钥类型错误，错误码：0x%08X。",            // 0x0A000021
    "无事件错误，错误码：0x%08X。",              // 0x0A000022
    "设备已移除，错误码：0x%08X。",              // 0x0A000023
    "PIN不正确，错误码：0x%08X。",               // 0x0A000024
    "PIN被锁死，错误码：0x%08X。",               // 0x0A000025
    "PIN无效，错误码：0x%08X。",                 // 0x0A000026
    "PIN长度错误，错误码：0x%08X。",             // 0x0A000027
    "用户已登录，错误码：0x%08X。",              // 0x0A000028
    "没有初始化用户口令，错误码：0x%08X。",      // 0x0A000029
    "PIN类型错误，错误码：0x%08X。",             // 0x0A00002A
    "应用名称无效，错误码：0x%08X。",            // 0x0A00002B
    "应用已经存在，错误码：0x%08X。",            // 0x0A00002C
    "用户没有登录，错误码：0x%08X。",            // 0x0A00002D
    "应用不存在，错误码：0x%08X。",              // 0x0A00002E
    "文件已经存在，错误码：0x%08X。",            // 0x0A00002F
    "空间不足，错误码：0x%08X。",                // 0x0A000030
    "文件不存在，错误码：0x%08X。",              // 0x0A000031
    "已达到最大可管理容器数，错误码：0x%08X。",  // 0x0A000032
};

}  // namespace

std::string skfMessage(ULONG code) {
    if (code == SAR_OK) return "操作完成";
    const ULONG position = code - SAR_FAIL;
    const char* format = code >= SAR_FAIL && position < kFailureTexts.size()
                             ? kFailureTexts[position]
                             : "未知错误，错误码：0x%08X。";
    return platform::formatText(format, code);
}

}  // namespace stampwell::skf
