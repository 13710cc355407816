#pragma once

#include <functional>
#include <memory>

#include "stampwell/backends/CertificateChooser.h"
#include "stampwell/backends/IKeyOperator.h"
#include "stampwell/backends/KeyKinds.h"
#include "stampwell/backends/RouteContext.h"

namespace stampwell {

class Pkcs11MainConnection;

// What a route may be built over: the control's context and its shared
// PKCS#11 main connection.
struct RouteParts {
    const RouteContext& context;
    Pkcs11MainConnection& mainConnection;
};

// Makes the route of a KeyKind; null when the kind has none in this build.
using RouteFactory =
    std::function<std::unique_ptr<IKeyOperator>(const KeyKindInfo& kind, RouteParts parts)>;

// The routes of the real middleware, by the kind's route type.
// A kind with several certificates (KeyKind 7) takes the first.
std::unique_ptr<IKeyOperator> makeRoute(const KeyKindInfo& kind, RouteParts parts);

// The routes of makeRoute, with `chooser` asked when a key holds several
// certificates: how hosts with a user bring their console list or dialog.
RouteFactory routesChoosingCertificatesWith(CertificateChooser chooser);

}  // namespace stampwell
