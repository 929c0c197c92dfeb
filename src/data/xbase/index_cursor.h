// Index files on the table side: opening a table's production index, publishing its tags as
// the table's index definitions, and walking one tag as the table's cursor.
#pragma once

#include "data/xbase/cursor.h"
#include "data/xbase/file.h"
#include "data/xbase/index.h"

#include <memory>
#include <string>
#include <vector>

namespace qx {

// The tags of an index file in tag table order, as index definitions.
inline std::vector<TXBaseIndexDef> IndexDefsOf(const TIndexFile &index) {
    return index.IndexDefs();
}

// Opens the production index fileName of file, checking its language driver against the
// table's; nullptr when the locale check's solution drops the index. A key expression that
// does not compile raises its error, so the table does not open.
std::shared_ptr<TIndexFile> OpenProductionIndex(TXBaseFile &file, const std::string &fileName,
                                                const TXBaseLocaleErrorEvent &onLocaleError = {});

// Walks the selected tag of an index file (TIndexFile::SetIndexName first; not owned).
// Entries naming records the table does not have are passed over.
class TXBaseIndexCursor : public TXBaseCursor {
public:
    TXBaseIndexCursor(TXBaseFile &file, TIndexFile &index) : FFile(file), FIndex(index) {}

    void First() override { FIndex.First(); }
    void Last() override { FIndex.Last(); }
    bool Next() override;
    bool Prev() override;
    int64_t PhysicalRecNo() const override { return FIndex.PhysicalRecNo(); }
    // Finds the entry of record recNo by walking the tag; at the end when it has none.
    void SetPhysicalRecNo(int64_t recNo) override;
    bool IsPresent() override;
    TIndexFile &Index() const { return FIndex; }

private:
    TXBaseFile &FFile;
    TIndexFile &FIndex;
};

} // namespace qx
