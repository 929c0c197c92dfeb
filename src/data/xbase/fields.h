// In-memory form of the field descriptors of a dBase table, and the decoding of field bytes.
#pragma once

#include "core/bytes.h"
#include "core/types.h"
#include "core/variant.h"
#include "data/dataset/field.h"
#include "data/xbase/common.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qx {

class TXBaseFieldDef {
public:
    int AutoIncStep = 0;
    std::string FieldName; // upper case; may get a number appended to make it unique
    TFieldType FieldType = TFieldType::ftUnknown;
    bool IsSystemField = false; // Visual FoxPro flag 0x01
    int VarLengthPosition = -1; // bit index into the null flags field, -1 when none
    char NativeFieldType = 0;   // the type character, upper-cased
    bool HasDefault = false, HasMin = false, HasMax = false;
    TBytes DefaultBuf, MinBuf, MaxBuf; // each Size bytes when present
    int Size = 0;                      // the normalised length used for decoding
    int Precision = 0;                 // the normalised decimal count
    int StoredSize = 0;                // the length the record layout uses
    int StoredPrecision = 0;           // the decimal byte as stored (after the FoxPro C length fix)
    int CopyFrom = -1;
    int Offset = 0;       // offset in the record; the first field is at 1
    uint32_t AutoInc = 0; // next autoincrement value
    bool Required = false;
    bool IsLockField = false; // "_DBASELOCK"
    bool CanBeNull = false;   // Visual FoxPro flag 0x02
    int NullPosition = -1;    // bit index into the null flags field, -1 when none

    // Content lives in the memo file (B/G/M in dBase dialects; G/M/W in FoxPro dialects).
    bool IsMemoLike(TXBaseVersion version) const;
    // The block number is stored as a 4-byte little-endian integer instead of text. Visual
    // FoxPro 4-byte memo, OLE and blob pointers are little-endian integers; only M is
    // documented that way, but G and W of that length hold the same kind of value.
    bool IsBinaryMemoPointer(TXBaseVersion version) const {
        return version == TXBaseVersion::xVisualFoxPro && Size == 4 &&
               (NativeFieldType == 'M' || NativeFieldType == 'G' || NativeFieldType == 'W' ||
                NativeFieldType == 'P');
    }
};

// The parsed descriptors of one table, in descriptor order, with the table's dialect.
class TXBaseFieldDefs {
public:
    TXBaseVersion DbfVersion = TXBaseVersion::xUnknown;

    int Count() const { return int(FItems.size()); }
    TXBaseFieldDef &Items(int index); // EListError when out of range
    const TXBaseFieldDef &Items(int index) const;
    TXBaseFieldDef &operator[](int index) { return Items(index); }
    const TXBaseFieldDef &operator[](int index) const { return Items(index); }
    TXBaseFieldDef &Add();
    void Clear() { FItems.clear(); }
    int IndexOf(const std::string &name) const; // ignoring ASCII case; -1 when absent

private:
    std::vector<std::unique_ptr<TXBaseFieldDef>> FItems;
};

// Sets FieldType, Size and Precision from the stored type character, length and decimals
// for the dialect; false when the character is not valid there.
bool ApplyFieldType(TXBaseFieldDef &def, char typeChar, int length, int decimals,
                    TXBaseVersion version);

// Decodes one field of a record (the record starts with the deletion flag byte).
// Returns whether the field has a value; fills *value when value is not null, converted for
// the dataset type asType (normally def.FieldType). nullFlags is the null flags field's
// definition when the table has one.
struct TFieldDecodeContext {
    TXBaseVersion Version = TXBaseVersion::xUnknown;
    const TXBaseFieldDef *NullFlags = nullptr;
    TDateTimeHandling DateTimeHandling = TDateTimeHandling::dtBDETimeStamp;
};
bool DecodeField(const TXBaseFieldDef &def, std::span<const uint8_t> record, TFieldType asType,
                 const TFieldDecodeContext &context, TVariant *value);

// DecodeField's value when it is a boolean, number or date-time, in scalar as
// TFieldScalar::ToVariant gives it back; fsNull when DecodeField finds no value. Text, bytes,
// currency and memo block numbers are fsUnsupported.
TFieldScalarResult DecodeFieldScalar(const TXBaseFieldDef &def, std::span<const uint8_t> record,
                                     TFieldType asType, const TFieldDecodeContext &context,
                                     TFieldScalar &scalar);

// A character field (C) read as a string, straight into text: the string DecodeField gives,
// without the tagged value; false when the field has no value.
inline bool IsCharacterField(const TXBaseFieldDef &def) {
    return def.NativeFieldType == 'C';
}
bool DecodeCharacterText(const TXBaseFieldDef &def, std::span<const uint8_t> record,
                         const TFieldDecodeContext &context, std::string &text);

// The memo block number of a memo-like field; 0 when it has none.
int64_t DecodeMemoBlock(const TXBaseFieldDef &def, std::span<const uint8_t> record,
                        TXBaseVersion version);

// Null-flag test: bit `position` of the null flags field set; false when there is none.
bool NullFlagSet(const TXBaseFieldDef *nullFlags, std::span<const uint8_t> record, int position);

// Building blocks of the decoding, exposed for the key expressions of indexes.
double DecodeOrderedDouble(uint64_t bits);
int32_t DecodeSignFlippedInt32(uint32_t bits);
// Text number/date parsing as the table does it (unparsable text gives 0 / the zero date).
int64_t ParseDbfInteger(std::string_view text);
double ParseDbfFloat(std::string_view text);
TDateTime ParseDbfDate(std::string_view text);
// A date-time from a day number where day 1 is 0001-01-01, plus milliseconds of the day.
TDateTime DateTimeFromDayNumber(int64_t day, double msecOfDay);

} // namespace qx
