#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace stampwell {

// Where messages go that need the user's attention (a message box on the
// desktop): the console by default; GUI hosts and tests install their own.
class Notifier {
public:
    using Show = std::function<void(std::string_view message)>;

    Notifier();
    explicit Notifier(Show show);

    void show(std::string_view message) const;

private:
    Show show_;
};

}  // namespace stampwell
