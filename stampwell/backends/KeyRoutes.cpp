/*
 * Turns a KeyKind's route type into the object that serves its device operations. Each route is
 * built over only what it needs: the shared PKCS#11 main connection, the control's context, or
 * nothing. A second factory wraps the first so that only SKF routes take a caller's certificate
 * chooser.
 */
#include "stampwell/backends/KeyRoutes.h"

#include "stampwell/backends/FixedAnswerRoutes.h"
#include "stampwell/backends/bjca/BeiJingCAKey.h"
#include "stampwell/backends/gdca/GDCAKey.h"
#include "stampwell/backends/gm3000/BeiJingKey.h"
#include "stampwell/backends/gm3000/XinJiangKey.h"
#include "stampwell/backends/pkcs11/KeyKind3Route.h"
#include "stampwell/backends/pkcs11/Pkcs11MainConnection.h"
#include "stampwell/backends/skf/YiXinKey.h"

namespace stampwell {

std::unique_ptr<IKeyOperator> makeRoute(const KeyKindInfo& kind, RouteParts parts) {
    switch (kind.route) {
        case RouteType::Pkcs11Main:
            return std::make_unique<Pkcs11MainRoute>(parts.mainConnection, kind);
        case RouteType::Pkcs11Kind3:
            return std::make_unique<KeyKind3Route>(parts.context);
        case RouteType::NoDevice:
            return std::make_unique<NoDeviceRoute>();
        case RouteType::Gdca:
            return std::make_unique<GDCAKey>(parts.context);
        case RouteType::Gm3000Connect:
            return std::make_unique<XinJiangKey>();
        case RouteType::Gm3000ConnectCreate:
            return std::make_unique<BeiJingKey>();
        case RouteType::Bjca:
            return std::make_unique<BeiJingCAKey>(parts.context);
        case RouteType::Skf:
            return std::make_unique<YiXinKey>(parts.context, chooseFirstCertificate);
        case RouteType::None:
            break;
    }
    // RouteType::None, and any value outside the listed cases, ends here, so makeRoute never
    // returns null.
    return std::make_unique<NoRoute>();
}

RouteFactory routesChoosingCertificatesWith(CertificateChooser chooser) {
    return [chooser = std::move(chooser)](const KeyKindInfo& kind,
                                          RouteParts parts) -> std::unique_ptr<IKeyOperator> {
        // The chooser stays in the lambda and is passed to every SKF route it builds; all other
        // kinds go to makeRoute unchanged.
        if (kind.route == RouteType::Skf) return std::make_unique<YiXinKey>(parts.context, chooser);
        return makeRoute(kind, parts);
    };
}

}  // namespace stampwell
