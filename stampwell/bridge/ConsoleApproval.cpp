/*
 * Asks about one origin's approval at a time on the console and reads one line as the answer.
 */
#include "stampwell/bridge/ConsoleApproval.h"

#include <array>

namespace stampwell::bridge {

bool ConsoleApproval::operator()(const std::string& origin) {
    const std::lock_guard lock(mutex_);
    std::fprintf(out_,
                 "stampwell serve: the page %s asks to use the seal control on this computer's "
                 "keys.\nAllow it now and later? [y/N] ",
                 origin.c_str());
    std::fflush(out_);
    std::array<char, 64> answer{};
    if (std::fgets(answer.data(), answer.size(), in_) == nullptr) return false;
    const std::string text(answer.data());
    // fgets keeps the newline, so only these exact answers approve. An answer over 63 characters,
    // or one without a newline before end of input, refuses.
    return text == "y\n" || text == "yes\n" || text == "Y\n" || text == "YES\n";
}

}  // namespace stampwell::bridge
