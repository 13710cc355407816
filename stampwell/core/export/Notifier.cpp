/*
 * Sends messages to a replaceable callback; by default each message and a newline go to stderr,
 * flushed at once.
 */
#include "stampwell/core/export/Notifier.h"

#include <cstdio>

namespace stampwell {

Notifier::Notifier()
    : show_([](std::string_view message) {
          std::fwrite(message.data(), 1, message.size(), stderr);
          std::fputc('\n', stderr);
          std::fflush(stderr);
      }) {}

Notifier::Notifier(Show show) : show_(std::move(show)) {}

void Notifier::show(std::string_view message) const {
    // Calling an empty std::function would throw, so an empty Show silences messages instead.
    if (show_) show_(message);
}

}  // namespace stampwell
