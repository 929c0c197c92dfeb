// One fuzz input for the table reader: the bytes are a .dbf file held in memory; every field
// of the first records is decoded in every dataset type the table can hand out, and the direct
// scalar decoding must give what the tagged value holds.
#pragma once

#include "core/exception.h"
#include "data/xbase/fields.h"
#include "data/xbase/file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace qx::fuzz {

// Doubles and date-times compare by their bits, so that NaN matches itself.
inline bool SameValue(const TVariant &a, const TVariant &b) {
    if (a.Type() != b.Type())
        return false;
    if (a.Type() != TVarType::vtDouble && a.Type() != TVarType::vtDateTime)
        return a == b;
    const double x = a.AsDouble(), y = b.AsDouble();
    return std::memcmp(&x, &y, sizeof x) == 0;
}

inline void CheckScalarAgrees(const TXBaseFile &file, int index, std::span<const uint8_t> record,
                              TFieldType type, TDateTimeHandling handling) {
    const TXBaseFieldDef &def = file.FieldDefs()[index];
    const TFieldDecodeContext context = file.DecodeContext(handling);
    TVariant value;
    const bool hasValue = DecodeField(def, record, type, context, &value);
    TFieldScalar scalar;
    switch (DecodeFieldScalar(def, record, type, context, scalar)) {
    case TFieldScalarResult::fsNull:
        if (hasValue)
            std::abort();
        break;
    case TFieldScalarResult::fsValue:
        if (!hasValue || !SameValue(scalar.ToVariant(), value))
            std::abort();
        break;
    case TFieldScalarResult::fsUnsupported:
        break;
    }
}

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
                CheckScalarAgrees(file, i, record, type, TDateTimeHandling::dtBDETimeStamp);
                CheckScalarAgrees(file, i, record, type, TDateTimeHandling::dtDateTime);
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
