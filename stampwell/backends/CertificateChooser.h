#pragma once

#include <functional>
#include <string>
#include <vector>

namespace stampwell {

// What the user made of a list of certificates: confirmed, with the index of
// the one selected (-1 when none was), or cancelled.
struct CertificateChoice {
    bool confirmed = false;
    int index = -1;

    static CertificateChoice cancelled() { return {}; }
    static CertificateChoice of(int index) { return {true, index}; }
};

// Asked when a key holds more than one certificate; gets the certificates'
// texts in the component's order. Hosts bring their own: a console list, a
// dialog, a number from the command line.
using CertificateChooser =
    std::function<CertificateChoice(const std::vector<std::string>& certificates)>;

// The chooser of hosts that bring none: the first certificate, without asking.
inline CertificateChoice chooseFirstCertificate(const std::vector<std::string>&) {
    return CertificateChoice::of(0);
}

}  // namespace stampwell
