/*
 * Opens a table's production index and walks it for the table, passing over entries whose record
 * number lies outside the table's records.
 */
#include "data/xbase/index_cursor.h"

namespace qx {

std::shared_ptr<TIndexFile> OpenProductionIndex(TXBaseFile &file, const std::string &fileName,
                                                const TXBaseLocaleErrorEvent &onLocaleError) {
    auto index = std::make_shared<TIndexFile>(file);
    // The language ID and handler must be set first, because OpenFile runs the locale check.
    index->TableLanguageId = file.LanguageID();
    index->OnLocaleError = onLocaleError;
    index->OpenFile(fileName);
    if (index->ForceClose())
        return nullptr;
    return index;
}

bool TXBaseIndexCursor::Next() {
    while (FIndex.Next())
        if (IsPresent())
            return true;
    return false;
}

bool TXBaseIndexCursor::Prev() {
    while (FIndex.Prior())
        if (IsPresent())
            return true;
    return false;
}

// Scans from the first entry; an absent record leaves the walk after the last one, and 0 or less
// before the first.
void TXBaseIndexCursor::SetPhysicalRecNo(int64_t recNo) {
    FIndex.First();
    if (recNo <= 0)
        return;
    while (FIndex.Next())
        if (int64_t(FIndex.PhysicalRecNo()) == recNo)
            return;
}

bool TXBaseIndexCursor::IsPresent() {
    const int64_t recNo = FIndex.PhysicalRecNo();
    if (recNo < 1)
        return false;
    // Records appended by another process since the table opened count too.
    if (recNo > FFile.RecordCount())
        FFile.RefreshRecordCount();
    return recNo <= FFile.RecordCount();
}

} // namespace qx
