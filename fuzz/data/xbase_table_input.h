// One fuzz input for the table reader: the bytes are a .dbf file held in memory; every field
// of the first records is decoded in every dataset type the table can hand out.
#pragma once

#include "core/exception.h"
#include "data/xbase/file.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qx::fuzz {

inline void RunTableInput(const uint8_t *data, size_t size) {
    TXBaseFile file;
    file.SetMode(TPagedFileMode::pfMemoryOpen);
    file.SetMemoryStream(std::make_unique<TMemoryStream>(TBytes(data, data + size)));
    try {
        file.Open();
    } catch (const Exception &) {
        return; // rejected cleanly
    }
    const int64_t records = file.RecordCount() < 64 ? file.RecordCount() : 64;
    TBytes record;
    for (int64_t n = 1; n <= records; ++n) {
        if (!file.ReadRecordBuffer(n, record))
            break;
        for (int i = 0; i < file.FieldCount(); ++i) {
            const TXBaseFieldDef &def = file.FieldDefs()[i];
            for (TFieldType type : {def.FieldType, TFieldType::ftString, TFieldType::ftFloat,
                                    TFieldType::ftLargeint}) {
                TVariant value;
                file.GetFieldData(i, record, type, &value, TDateTimeHandling::dtBDETimeStamp);
                file.GetFieldData(i, record, type, &value, TDateTimeHandling::dtDateTime);
            }
            if (def.IsMemoLike(file.DbfVersion()) && file.MemoFile()) {
                TMemoryStream memo;
                file.MemoFile()->ReadMemo(DecodeMemoBlock(def, record, file.DbfVersion()), memo);
            }
        }
    }
    file.Close();
}

} // namespace qx::fuzz
