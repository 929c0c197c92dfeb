/*
 * Moves a record number through the table in physical order, bounded by a record count that shared
 * access refreshes.
 */
#include "data/xbase/cursor.h"

#include "data/xbase/file.h"

namespace qx {

bool TXBasePhysicalCursor::IsPresent(int64_t recNo) {
    if (recNo < 1)
        return false;
    if (recNo > FFile.RecordCount() && FFile.IsSharedAccess())
        FFile.RefreshRecordCount();
    return recNo <= FFile.RecordCount();
}

void TXBasePhysicalCursor::Last() {
    int64_t count = FFile.IsSharedAccess() ? FFile.RefreshRecordCount() : FFile.RecordCount();
    FRecNo = count == 0 ? 0 : count + 1;
}

bool TXBasePhysicalCursor::Next() {
    // Already past the end: pin to count + 1, so repeated calls cannot drift further and Prev
    // finds the last record.
    if (FRecNo != 0 && !IsPresent(FRecNo)) {
        FRecNo = FFile.RecordCount() + 1;
        return false;
    }
    ++FRecNo;
    return IsPresent(FRecNo);
}

bool TXBasePhysicalCursor::Prev() {
    if (FRecNo > 0)
        --FRecNo;
    return FRecNo > 0;
}

} // namespace qx
