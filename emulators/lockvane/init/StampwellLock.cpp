// stampwell-lock: makes and shows the virtual CA lock that the Lockvane
// stand-in server works with.
//
//   stampwell-lock init [--kind 1..4] [--name HOLDER]   the PIN is read from
//       standard input (asked for twice, without echo, on a terminal)
//   stampwell-lock show

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "emulators/common/VirtualKeyStore.h"
#include "emulators/lockvane/CaLock.h"

namespace {

using emulators::lockvane::CaLock;

constexpr std::string_view kUsage =
    "usage: stampwell-lock init [--kind 1..4] [--name HOLDER]   (PIN from standard input)\n"
    "       stampwell-lock show\n"
    "kinds: 1 old YiXin SM2, 2 YiXin RSA, 3 new YiXin SM2, 4 Beijing CA SM2 (default)\n";

// Echo off while the PIN is typed on a terminal, back on when it goes.
class HiddenInput {
public:
    // Echo is turned off only when stdin is a terminal and its settings could be read. hidden_
    // records whether that worked, so the destructor restores only what it changed. TCSAFLUSH
    // discards pending input.
    HiddenInput() {
        if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0) {
            termios quiet = saved_;
            quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
            hidden_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~HiddenInput() {
        if (hidden_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;

private:
    termios saved_{};
    bool hidden_ = false;
};

// The prompt goes to stderr so that stdout carries only results. The newline is printed after echo
// has been restored, because the user's Enter key was not echoed.
std::string readPin(std::string_view prompt) {
    const bool terminal = isatty(STDIN_FILENO);
    if (terminal) std::cerr << prompt << std::flush;
    std::string pin;
    {
        const HiddenInput hidden;
        std::getline(std::cin, pin);
    }
    if (terminal) std::cerr << '\n';
    return pin;
}

// The defaults are kind 4 and the given holder name. Any unknown option, or an option missing its
// value, prints usage and exits with 2. atoi turns non-numeric text into 0, and CaLock::create
// judges that value.
int init(int argc, char** argv) {
    int kind = 4;
    std::string name = "Stampwell 测试单位";
    for (int i = 2; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--kind" && i + 1 < argc) {
            kind = std::atoi(argv[++i]);
        } else if (option == "--name" && i + 1 < argc) {
            name = argv[++i];
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }
    const std::string pin = readPin("PIN of the new lock: ");
    // The confirmation is read only on a terminal. Piped input supplies a single line, which is
    // taken as the PIN.
    if (isatty(STDIN_FILENO) && readPin("Once more: ") != pin) {
        std::cerr << "stampwell-lock: the two PINs differ\n";
        return 1;
    }
    // create returns an error text on failure and an empty optional on success.
    if (const auto error = CaLock::create(kind, name, pin)) {
        std::cerr << "stampwell-lock: " << *error << '\n';
        return 1;
    }
    std::cout << "lock made in " << emulators::virtualKeyFolder("lock").string() << '\n';
    return 0;
}

int show() {
    const auto lock = CaLock::open();
    std::cout << "folder: " << emulators::virtualKeyFolder("lock").string() << '\n';
    if (!lock) {
        std::cout << "no lock\n";
        return 1;
    }
    std::cout << "kind: " << lock->kind() << "\nholder: " << lock->holderName() << '\n';
    return 0;
}

}  // namespace

// The exit code is 2 for usage errors. "show" followed by extra arguments also counts as a usage
// error.
int main(int argc, char** argv) {
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "init") return init(argc, argv);
    if (command == "show" && argc == 2) return show();
    std::cerr << kUsage;
    return 2;
}
