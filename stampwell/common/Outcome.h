#pragma once

#include <utility>
#include <variant>

#include "stampwell/common/ResultCode.h"

namespace stampwell {

// Why an operation failed: 0, a ResultCode, or a vendor's own status passed
// through. Never 1, so it cannot be read as success.
class Failure {
public:
    explicit constexpr Failure(int code)
        : code_(code == ResultCode::Success ? ResultCode::Failure : code) {}
    constexpr int code() const { return code_; }

private:
    int code_;
};

// The outcome of an operation that answers nothing else.
class Status {
public:
    constexpr Status() = default;  // success
    constexpr Status(Failure failure) : code_(failure.code()) {}
    // From the status convention of the automation surface and vendor ABIs:
    // 1 is success, every other value a failure code.
    static constexpr Status fromCode(int code) {
        return code == ResultCode::Success ? Status() : Status(Failure(code));
    }

    constexpr bool ok() const { return code_ == ResultCode::Success; }
    explicit constexpr operator bool() const { return ok(); }
    // 1 on success, else the failure code.
    constexpr int code() const { return code_; }

private:
    int code_ = ResultCode::Success;
};

// A value, or why there is none. The value and the failure code never share
// one number, so a byte count cannot be mistaken for a code.
template <typename T>
class Expected {
public:
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Expected(Failure failure) : state_(std::in_place_index<1>, failure) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    Status status() const { return ok() ? Status() : Status(std::get<1>(state_)); }
    // 1 on success, else the failure code.
    int code() const { return status().code(); }

private:
    std::variant<T, Failure> state_;
};

}  // namespace stampwell
