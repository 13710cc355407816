#pragma once

#include "stampwell/backends/CertificateChooser.h"

namespace stampwell::cli {

// Lists the certificates numbered from 1 on standard error and reads the
// number from the terminal (an empty line cancels); without a terminal on
// standard input, the first certificate.
CertificateChooser consoleCertificateChooser();

// `--cert N`: certificate N (from 1) without asking; a number beyond the
// list cancels, with a message.
CertificateChooser numberedCertificateChooser(int number);

}  // namespace stampwell::cli
