#include "core/exception.h"

namespace qx {

void RaiseListIndexError(long long index) {
    throw EListError(Format("List index (%d) out of bounds", index));
}

} // namespace qx
