/*
 * Builds the two command-line certificate choosers: one asks on the terminal, the other is fixed
 * by --cert. Both list the certificates on standard error and turn a 1-based number into a 0-based
 * CertificateChoice index.
 */
#include "stampwell/cli/CertificateChoosers.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>

namespace stampwell::cli {
namespace {

void listCertificates(const std::vector<std::string>& certificates) {
    std::fprintf(stderr, "The key holds %zu certificates:\n", certificates.size());
    for (std::size_t i = 0; i < certificates.size(); ++i)
        std::fprintf(stderr, "  %zu  %s\n", i + 1, certificates[i].c_str());
}

}  // namespace

CertificateChooser consoleCertificateChooser() {
    return [](const std::vector<std::string>& certificates) {
        // Checked before listing, so a run without a terminal gets index 0 with nothing printed.
        if (::isatty(STDIN_FILENO) == 0) return CertificateChoice::of(0);
        listCertificates(certificates);
        for (;;) {
            std::fprintf(stderr, "Certificate (1-%zu, empty to cancel): ", certificates.size());
            std::string line;
            if (!std::getline(std::cin, line) || line.empty())
                return CertificateChoice::cancelled();
            int number = 0;
            // Any other answer, such as 0, "x" or "2 ", just asks again; end of input cancels.
            const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), number);
            if (ec == std::errc() && end == line.data() + line.size() && number >= 1 &&
                static_cast<std::size_t>(number) <= certificates.size()) {
                return CertificateChoice::of(number - 1);
            }
        }
    };
}

CertificateChooser numberedCertificateChooser(int number) {
    return [number](const std::vector<std::string>& certificates) {
        // Example: --cert 3 on a key with two certificates prints the message and the list, and
        // chooses nothing; --cert 2 gives index 1.
        if (number < 1 || static_cast<std::size_t>(number) > certificates.size()) {
            std::fprintf(stderr, "stampwell: --cert %d: the key holds %zu certificates\n", number,
                         certificates.size());
            listCertificates(certificates);
            return CertificateChoice::cancelled();
        }
        return CertificateChoice::of(number - 1);
    };
}

}  // namespace stampwell::cli
