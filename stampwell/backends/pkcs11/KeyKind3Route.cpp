#include "stampwell/backends/pkcs11/KeyKind3Route.h"

#include "stampwell/common/ResultCode.h"

namespace stampwell {

int KeyKind3Route::open() {
    return ResultCode::Failure;
}
int KeyKind3Route::login(const char*) {
    return ResultCode::Failure;
}
int KeyKind3Route::close() {
    return ResultCode::Success;
}
int KeyKind3Route::readData() {
    return ResultCode::Failure;
}
int KeyKind3Route::writeData(std::span<const std::uint8_t>) {
    return ResultCode::Failure;
}
int KeyKind3Route::deleteAll() {
    return ResultCode::Success;
}
int KeyKind3Route::getFreeSize() {
    return ResultCode::FreeSizeFailedKind3;
}

}  // namespace stampwell
