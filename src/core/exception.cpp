#include "core/exception.h"

namespace qx {

void CheckListIndex(long long index, long long count) {
    if (index < 0 || index >= count)
        throw EListError(Format("List index (%d) out of bounds", index));
}

} // namespace qx
