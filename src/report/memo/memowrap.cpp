/*
 * Rounds an available width down to the largest whole-unit line width that fits.
 */
#include "report/memo/memowrap.h"

#include <cmath>

namespace qx {

TQXLineFit TQXLineFit::UpTo(double available) {
    TQXLineFit fit;
    // Written as a negation so that NaN also ends up here and nothing fits.
    if (!(available >= 0))
        fit.Max = -1;
    else if (available < 9.0e18)
        fit.Max = int64_t(std::floor(available));
    return fit;
}

} // namespace qx
