#pragma once

namespace stampwell {

// How CKA_TOKEN is given in templates: one middleware takes it as a 4-byte
// value; the others as CK_BBOOL.
enum class TokenFlagSize { OneByte, FourBytes };

}  // namespace stampwell
