#include "core/types.h"

#include <cmath>
#include <limits>

namespace qx {

// Values beyond the currency range saturate and NaN gives zero: a plain cast would be undefined.
TCurrency TCurrency::FromDouble(double d) {
    const double scaled = std::nearbyint(d * double(Scale));
    if (std::isnan(scaled))
        return TCurrency{0};
    if (scaled >= 9223372036854775808.0) // 2^63
        return TCurrency{std::numeric_limits<int64_t>::max()};
    if (scaled <= -9223372036854775808.0)
        return TCurrency{std::numeric_limits<int64_t>::min()};
    return TCurrency{static_cast<int64_t>(scaled)};
}

} // namespace qx
