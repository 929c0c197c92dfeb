// Field types, field definitions and the field objects through which a dataset hands out values.
#pragma once

#include "core/stream.h"
#include "core/types.h"
#include "core/variant.h"

#include <memory>
#include <string>
#include <vector>

namespace qx {

class TDataSet;

enum class TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo
};
constexpr int cFieldTypeCount = 40;

// "ftString" ... for messages and dumps.
const char *FieldTypeName(TFieldType type);
// Types whose content is read through a blob stream.
bool IsBlobFieldType(TFieldType type);
inline bool IsStringFieldType(TFieldType type) {
    return type == TFieldType::ftString || type == TFieldType::ftFixedChar ||
           type == TFieldType::ftWideString || type == TFieldType::ftFixedWideChar;
}

// The description of one field of a dataset, independent of any record.
class TFieldDef {
public:
    TFieldDef(std::string name, TFieldType dataType, int size, bool required, int fieldNo)
        : FName(std::move(name)), FDataType(dataType), FSize(size), FRequired(required),
          FFieldNo(fieldNo) {}
    const std::string &Name() const { return FName; }
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }
    int Precision() const { return FPrecision; }
    void SetPrecision(int value) { FPrecision = value; }
    bool Required() const { return FRequired; }
    int FieldNo() const { return FFieldNo; } // 1-based, in definition order

private:
    std::string FName;
    TFieldType FDataType;
    int FSize;
    int FPrecision = 0;
    bool FRequired;
    int FFieldNo;
};

class TFieldDefs {
public:
    int Count() const { return int(FItems.size()); }
    const TFieldDef &Items(int index) const; // EListError when out of range
    const TFieldDef &operator[](int index) const { return Items(index); }
    TFieldDef &Add(const std::string &name, TFieldType dataType, int size = 0,
                   bool required = false);
    void Delete(int index);
    void Clear() { FItems.clear(); }
    int IndexOf(const std::string &name) const; // ignoring ASCII case; -1 when absent
    const TFieldDef *Find(const std::string &name) const;
    bool Updated() const { return FUpdated; }
    void SetUpdated(bool value) { FUpdated = value; }

private:
    std::vector<std::unique_ptr<TFieldDef>> FItems;
    bool FUpdated = false;
};

// A field value of type vtBoolean, vtInteger, vtInt64 (in Integer), vtDouble or vtDateTime (in
// Double), as a dataset hands it to the typed getters.
struct TFieldScalar {
    TVarType Type = TVarType::vtNull;
    int64_t Integer = 0;
    double Double = 0;

    TVariant ToVariant() const;
};
enum class TFieldScalarResult { fsUnsupported, fsNull, fsValue };

// A field's value as a dataset may keep it in its record buffers, so that TField reads it there
// without asking the dataset: Bits holds an integer, a double's bytes or 0/1 (a boolean); text
// lies Length bytes from Offset, counted from the start of the record's bytes. Length is
// cFieldSlotNull for a null value.
struct TFieldSlot {
    int64_t Bits = 0;
    uint32_t Offset = 0;
    uint32_t Length = 0;
};
constexpr uint32_t cFieldSlotNull = UINT32_MAX;

// One field of an open dataset; its values come from the dataset's current record.
class TField {
public:
    TField(TDataSet &dataSet, const TFieldDef &def, int index);

    TDataSet &DataSet() const { return FDataSet; }
    const std::string &FieldName() const { return FFieldName; }
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }
    int FieldNo() const { return FFieldNo; } // 1-based number of its definition
    int Index() const { return FIndex; }     // position in the dataset's field list
    bool IsBlob() const { return FIsBlob; }
    // Text is passed through the dataset's Translate only when set; off by default.
    bool Transliterate() const { return FTransliterate; }
    void SetTransliterate(bool value) { FTransliterate = value; }
    // For the dataset: every record it makes holds this field's value in TFieldSlot number index
    // (from the start of the record's bytes), of type (vtString: text; vtInteger, vtInt64,
    // vtDouble, vtDateTime, vtBoolean: what GetFieldScalar would give). vtNull: none (the
    // default).
    void SetRecordSlot(int index, TVarType type) {
        FSlotIndex = index;
        FSlotType = FIsBlob ? TVarType::vtNull : type;
    }

    bool IsNull() const;
    // The current record's value: null, or the type given by the field type (string, int32,
    // int64, double, currency, date-time, boolean, bytes); a memo yields its text.
    TVariant Value() const;
    // For a string field: the string Value() holds, put into text without a tagged value;
    // false when the value is null.
    bool ValueText(std::string &text) const;
    std::string AsString() const;
    // The typed getters are inline (in dataset.h, which every user of fields includes), so
    // that a dataset's scalar of the getter's own type reaches the caller in one call.
    inline int32_t AsInteger() const;
    inline int64_t AsLargeInt() const;
    inline double AsFloat() const;
    inline bool AsBoolean() const;
    inline TDateTime AsDateTime() const;
    TCurrency AsCurrency() const;
    // Copies a blob, memo or bytes field's content into stream; EDatabaseError for others.
    void SaveToStream(TStream &stream) const;

private:
    TVariant BlobValue() const;
    TVariant RecordValue() const; // of a field that is no blob
    // The dataset's scalar for a typed getter; fsUnsupported sends the getter to Value().
    inline TFieldScalarResult Scalar(TFieldScalar &scalar) const;
    // The field's slot in the current record (FSlotType set): the record's bytes, or nullptr
    // when there is no record or the value is null.
    inline const uint8_t *CurrentSlot(TFieldSlot &slot) const;
    // The typed getters' other paths, through a tagged value: the dataset's scalar of another
    // type (fsValue), or Value() (fsUnsupported).
    int64_t ConvertedLargeInt(TFieldScalarResult result, const TFieldScalar &scalar) const;
    double ConvertedFloat(TFieldScalarResult result, const TFieldScalar &scalar) const;
    bool ConvertedBoolean(TFieldScalarResult result, const TFieldScalar &scalar) const;
    TDateTime ConvertedDateTime(TFieldScalarResult result, const TFieldScalar &scalar) const;
    std::string ValueAsString() const;
    TBytes BlobBytes() const;
    std::string BlobText() const;

    TDataSet &FDataSet;
    std::string FFieldName;
    TFieldType FDataType;
    bool FIsBlob;
    bool FIsString;
    int FSize;
    int FFieldNo;
    int FIndex;
    bool FTransliterate = false;
    int FSlotIndex = 0;
    TVarType FSlotType = TVarType::vtNull;
};

} // namespace qx
