#pragma once

#include "stampwell/backends/CertificateChooser.h"

namespace stampwell {

// The certificate chooser of GUI hosts, to register with
// routesChoosingCertificatesWith: asks with CSelectSertDlg. OK gives the
// selected index, -1 when none was selected (the backend then takes the
// first certificate); Cancel chooses nothing. Off the thread of a widget
// application no dialog can be shown, and nothing is chosen either.
CertificateChooser dialogCertificateChooser();

}  // namespace stampwell
