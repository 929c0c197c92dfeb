#include "core/types.h"

#include <cmath>

namespace qx {

TCurrency TCurrency::FromDouble(double d) {
    return TCurrency{static_cast<int64_t>(std::nearbyint(d * double(Scale)))};
}

} // namespace qx
