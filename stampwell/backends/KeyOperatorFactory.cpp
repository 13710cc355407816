#include "stampwell/backends/KeyOperatorFactory.h"

namespace stampwell {

std::unique_ptr<IKeyOperator> makeKeyOperator(int keyKind) {
    switch (keyKind) {
        default:
            return nullptr;
    }
}

}  // namespace stampwell
