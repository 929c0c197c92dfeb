/*
 * Rejects string results above cMaxStringResult with EExprParser; exactly 67108864 bytes (64 <<
 * 20) still passes.
 */
#include "expr/exprerror.h"

namespace qx {

void CheckStringResultSize(size_t size, const char *producer) {
    if (size > cMaxStringResult)
        RaiseParserError("String result of %s is %d bytes long, more than the limit of %d bytes",
                         producer, size, cMaxStringResult);
}

} // namespace qx
