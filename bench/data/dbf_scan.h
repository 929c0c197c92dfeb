// A full scan of a dBase table through the dataset API (see dataset_scan.h).
#pragma once

#include "../common/dataset_scan.h"
#include "data/xbase/table.h"

#include <string>

namespace qx::bench {

// translate: pass character and memo text through the table's code page conversion.
inline DatasetScanResult ScanDbf(const std::string &path, bool translate) {
    TXBaseTable table;
    table.SetTableName(path);
    table.SetReadOnly(true);
    table.Open();
    DatasetScanResult r = ScanDataSet(table, translate);
    table.Close();
    return r;
}

} // namespace qx::bench
