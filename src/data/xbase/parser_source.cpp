/*
 * Lays out dBase fields in memory, turns texts into record bytes and reads those bytes back as
 * variants. Each AddField call places its field at the current record size and then grows it, so
 * offsets follow from the order of calls, and a record made before a further call is shorter than
 * the new layout. MakeRecord writes at those offsets; ExprFieldValue cuts the same bytes out,
 * trims them and parses them by the type FieldTypeOf chose when the field was added.
 */
#include "data/xbase/parser_source.h"

#include "core/exception.h"
#include "core/strutils.h"
#include "core/sysutils.h"

#include <algorithm>
#include <charconv>

namespace qx {

namespace {

// Numbers without decimals get an integer type by width: length 4 (up to 9999) gives ftSmallint, 9
// (up to 999999999) still fits 32 bits, 10 needs ftLargeint.
TFieldType FieldTypeOf(char type, int length, int decimals) {
    switch (type) {
    case 'C':
        return TFieldType::ftString;
    case 'N':
    case 'F':
        if (decimals > 0)
            return TFieldType::ftFloat;
        if (length <= 4)
            return TFieldType::ftSmallint;
        return length <= 9 ? TFieldType::ftInteger : TFieldType::ftLargeint;
    case 'D':
        return TFieldType::ftDate;
    case 'L':
        return TFieldType::ftBoolean;
    case 'M':
        return TFieldType::ftMemo;
    case 'Y':
        return TFieldType::ftBCD;
    default:
        return TFieldType::ftUnknown;
    }
}

} // namespace

void TXBaseMemoryExprSource::AddField(const std::string &name, char type, int length,
                                      int decimals) {
    TMemoryField f;
    f.Field.Name = UpperCase(name);
    f.Field.FieldType = FieldTypeOf(type, length, decimals);
    // The size starts at 1 for the deletion flag, so a C field of 10 and an N field of 5 get
    // offsets 1 and 11, and the record size becomes 16.
    f.Field.Offset = FRecordSize;
    f.Field.Size = length;
    f.Type = type;
    f.Decimals = decimals;
    FFields.push_back(std::move(f));
    FRecordSize += length;
}

TXBaseExprField TXBaseMemoryExprSource::ExprField(int index) const {
    CheckListIndex(index, ExprFieldCount());
    return FFields[size_t(index)].Field;
}

std::vector<uint8_t>
TXBaseMemoryExprSource::MakeRecord(const std::vector<std::string> &values) const {
    std::vector<uint8_t> record(size_t(FRecordSize), ' ');
    for (size_t i = 0; i < FFields.size() && i < values.size(); ++i) {
        const TMemoryField &f = FFields[i];
        std::string text = values[i].substr(0, size_t(f.Field.Size));
        size_t at = size_t(f.Field.Offset);
        // The text was cut to the field size, so this difference cannot wrap: "42" in a field of 5
        // at offset 11 starts at 14.
        if (f.Type == 'N' || f.Type == 'F')
            at += size_t(f.Field.Size) - text.size();
        std::copy(text.begin(), text.end(), record.begin() + std::ptrdiff_t(at));
    }
    return record;
}

TVariant TXBaseMemoryExprSource::ExprFieldValue(int index, std::span<const uint8_t> record) const {
    CheckListIndex(index, ExprFieldCount());
    const TMemoryField &f = FFields[size_t(index)];
    const size_t offset = size_t(f.Field.Offset);
    // A record too short for the field gives an empty variant; one that ends inside the field is
    // read as far as it goes.
    if (offset >= record.size())
        return TVariant();
    const size_t size = std::min(size_t(f.Field.Size), record.size() - offset);
    const std::string text =
        Trim(std::string(reinterpret_cast<const char *>(record.data() + offset), size));
    if (text.empty())
        return TVariant();
    switch (f.Field.FieldType) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
        return TVariant(int32_t(StrToIntDef(text, 0)));
    case TFieldType::ftLargeint: {
        int64_t v = 0;
        return TVariant(TryStrToInt64(text, v) ? v : int64_t(0));
    }
    case TFieldType::ftFloat: {
        double v = 0;
        // Parses without regard to the locale, and a text that is no number gives 0, not an empty
        // variant.
        auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        return TVariant(r.ec == std::errc() ? v : 0.0);
    }
    case TFieldType::ftDate: {
        TDateTime d = 0;
        if (text.size() == 8)
            TryEncodeDate(StrToIntDef(text.substr(0, 4), 1), StrToIntDef(text.substr(4, 2), 1),
                          StrToIntDef(text.substr(6, 2), 1), d);
        return TVariant::DateTime(d);
    }
    case TFieldType::ftBoolean:
        return TVariant(text[0] == 'T' || text[0] == 't');
    default:
        return TVariant();
    }
}

} // namespace qx
