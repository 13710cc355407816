/*
 * Builds the backend object for a KeyKind number with a fixed switch. Numbers 8, 11, 12 and 13
 * each get their own class, and every other number gets null; nothing is kept between calls.
 */
#include "stampwell/backends/KeyOperatorFactory.h"

#include "stampwell/backends/bjca/BeiJingCAKey.h"
#include "stampwell/backends/gdca/GDCAKey.h"
#include "stampwell/backends/gm3000/BeiJingKey.h"
#include "stampwell/backends/gm3000/XinJiangKey.h"

namespace stampwell {

std::unique_ptr<IKeyOperator> makeKeyOperator(int keyKind) {
    switch (keyKind) {
        case 8:
            return std::make_unique<GDCAKey>();
        case 11:
            return std::make_unique<XinJiangKey>();
        case 12:
            return std::make_unique<BeiJingKey>();
        case 13:
            return std::make_unique<BeiJingCAKey>();
        default:
            return nullptr;
    }
}

}  // namespace stampwell
