/*
 * Turns the dataset's current record into typed values, text and bytes, and keeps the ordered list
 * of field definitions. A field stores no value of its own: its getters ask the dataset on each
 * call, so results follow the current record. Blob types are read through a blob stream, the
 * others through the record getters or, for text, straight from a record slot. String values
 * outside blobs pass the dataset's translation on each of these paths when transliteration is on;
 * blob content is not translated.
 */
#include "data/dataset/field.h"

#include "core/exception.h"
#include "core/strutils.h"
#include "data/dataset/dataset.h"

namespace qx {

namespace {

// Indexed by the numeric value of TFieldType, so the order must match the enum. Too few names
// would still compile and leave null pointers at the end.
const char *const cFieldTypeNames[cFieldTypeCount] = {
    "ftUnknown",  "ftString",      "ftSmallint", "ftInteger",       "ftWord",
    "ftBoolean",  "ftFloat",       "ftCurrency", "ftBCD",           "ftDate",
    "ftTime",     "ftDateTime",    "ftBytes",    "ftVarBytes",      "ftAutoInc",
    "ftBlob",     "ftMemo",        "ftGraphic",  "ftFmtMemo",       "ftParadoxOle",
    "ftDBaseOle", "ftTypedBinary", "ftCursor",   "ftFixedChar",     "ftWideString",
    "ftLargeint", "ftADT",         "ftArray",    "ftReference",     "ftDataSet",
    "ftOraBlob",  "ftOraClob",     "ftVariant",  "ftInterface",     "ftIDispatch",
    "ftGuid",     "ftTimeStamp",   "ftFMTBcd",   "ftFixedWideChar", "ftWideMemo"};

} // namespace

const char *FieldTypeName(TFieldType type) {
    int i = int(type);
    // An integer cast to TFieldType may lie outside the table, so the index is checked first.
    return i >= 0 && i < cFieldTypeCount ? cFieldTypeNames[i] : "ftUnknown";
}

bool IsBlobFieldType(TFieldType type) {
    switch (type) {
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
    case TFieldType::ftGraphic:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftParadoxOle:
    case TFieldType::ftDBaseOle:
    case TFieldType::ftTypedBinary:
    case TFieldType::ftOraBlob:
    case TFieldType::ftOraClob:
    case TFieldType::ftWideMemo:
        return true;
    default:
        return false;
    }
}

const TFieldDef &TFieldDefs::Items(int index) const {
    CheckListIndex(index, Count());
    return *FItems[size_t(index)];
}

TFieldDef &TFieldDefs::Add(const std::string &name, TFieldType dataType, int size, bool required) {
    // Count() is read before the item is stored, so the first definition gets number 1. Names are
    // not checked for duplicates.
    FItems.push_back(std::make_unique<TFieldDef>(name, dataType, size, required, Count() + 1));
    return *FItems.back();
}

void TFieldDefs::Delete(int index) {
    CheckListIndex(index, Count());
    // Destroys the definition and ends references to it; the others stay valid, since each is a
    // separate heap object.
    FItems.erase(FItems.begin() + index);
}

// A linear search from the front, so among equal names the earliest definition wins.
int TFieldDefs::IndexOf(const std::string &name) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(FItems[size_t(i)]->Name(), name))
            return i;
    return -1;
}

const TFieldDef *TFieldDefs::Find(const std::string &name) const {
    int i = IndexOf(name);
    return i < 0 ? nullptr : FItems[size_t(i)].get();
}

// What is needed of def is copied, so the definition may go away later; the dataset is held by
// reference and must outlive the field.
TField::TField(TDataSet &dataSet, const TFieldDef &def, int index)
    : FDataSet(dataSet), FFieldName(def.Name()), FDataType(def.DataType()),
      FIsBlob(IsBlobFieldType(def.DataType())), FIsString(IsStringFieldType(def.DataType())),
      FSize(def.Size()), FFieldNo(def.FieldNo()), FIndex(index) {}

bool TField::IsNull() const {
    // With no destination, GetFieldData only reports whether there is a value.
    return !FDataSet.GetFieldData(*this, nullptr);
}

TBytes TField::BlobBytes() const {
    std::shared_ptr<TStream> stream = FDataSet.CreateBlobStream(*this, TBlobStreamMode::bmRead);
    return stream ? stream->ReadAll() : TBytes();
}

std::string TField::BlobText() const {
    std::shared_ptr<TStream> stream = FDataSet.CreateBlobStream(*this, TBlobStreamMode::bmRead);
    std::string text;
    if (stream) {
        // The stream may not stand at its start, and the size set below counts the whole content.
        stream->SetPosition(0);
        text.resize(size_t(stream->Size()));
        stream->ReadBuffer(text.data(), int64_t(text.size()));
    }
    return text;
}

TVariant TField::BlobValue() const {
    if (IsNull())
        return TVariant();
    // Null was handled above, so an empty blob gives an empty string or empty bytes, not a null
    // value.
    TBytes bytes = BlobBytes();
    if (FDataType == TFieldType::ftMemo || FDataType == TFieldType::ftFmtMemo ||
        FDataType == TFieldType::ftWideMemo || FDataType == TFieldType::ftOraClob)
        return TVariant(std::string(bytes.begin(), bytes.end()));
    return TVariant(std::move(bytes));
}

TVariant TField::Value() const {
    return FIsBlob ? BlobValue() : RecordValue();
}

TVariant TField::RecordValue() const {
    // One value object from the decoding to the caller.
    TVariant value;
    // On false the variant is replaced, so nothing left in it by the dataset reaches the caller.
    if (!FDataSet.GetFieldData(*this, &value))
        value = TVariant();
    else if (FTransliterate && value.Type() == TVarType::vtString)
        value = TVariant(FDataSet.Translate(value.AsString(), false));
    return value;
}

bool TField::ValueText(std::string &text) const {
    if (!FDataSet.GetFieldText(*this, text))
        return false;
    if (FTransliterate)
        FDataSet.TranslateText(text, false);
    return true;
}

// Strings come straight from the field's slot or the dataset's record where they offer them,
// else from the value.
std::string TField::AsString() const {
    // The slot is the shortest path: with Offset 40 and Length 5 the text is bytes 40 to 44 of the
    // record. CurrentSlot gives nullptr for a null value, so the null marker is never used as a
    // length.
    if (FSlotType == TVarType::vtString) {
        TFieldSlot slot;
        const uint8_t *const data = CurrentSlot(slot);
        if (!data)
            return std::string();
        std::string text(reinterpret_cast<const char *>(data) + slot.Offset, slot.Length);
        if (FTransliterate)
            FDataSet.TranslateText(text, false);
        return text;
    }
    if (!FIsString || FIsBlob)
        return ValueAsString();
    // The characters belong to the dataset; they are copied before TranslateText, which changes
    // its argument in place.
    std::string_view chars;
    switch (FDataSet.GetFieldChars(*this, chars)) {
    case TFieldScalarResult::fsNull:
        return std::string();
    case TFieldScalarResult::fsValue: {
        std::string text(chars);
        if (FTransliterate)
            FDataSet.TranslateText(text, false);
        return text;
    }
    case TFieldScalarResult::fsUnsupported:
        // The dataset offers no direct characters, so the text is fetched through GetFieldText
        // below.
        break;
    }
    std::string text;
    if (!ValueText(text))
        return std::string();
    return text;
}

std::string TField::ValueAsString() const {
    if (FIsBlob)
        return IsNull() ? std::string() : BlobText();
    TVariant v = Value();
    // Bytes become text one char per byte, without conversion or translation.
    if (v.Type() == TVarType::vtBytes)
        return std::string(v.AsBytes().begin(), v.AsBytes().end());
    return v.AsString();
}

// Only the member that Type selects is read: vtInteger with Integer 7 gives an int32 7, vtBoolean
// with 7 gives true. Other types, vtNull included, give a null variant.
TVariant TFieldScalar::ToVariant() const {
    switch (Type) {
    case TVarType::vtBoolean:
        return TVariant(Integer != 0);
    case TVarType::vtInteger:
        return TVariant(int32_t(Integer));
    case TVarType::vtInt64:
        return TVariant(Integer);
    case TVarType::vtDouble:
        return TVariant(Double);
    case TVarType::vtDateTime:
        return TVariant::DateTime(Double);
    default:
        return TVariant();
    }
}

namespace {

// Shared by the typed getters' slow paths. A scalar of another type is converted directly; any
// other result, fsNull included, reads Value() again, where null becomes T(), such as 0 or false.
template <typename T, typename Convert>
T Converted(const TField &field, TFieldScalarResult result, const TFieldScalar &scalar,
            Convert convert) {
    if (result == TFieldScalarResult::fsValue)
        return convert(scalar.ToVariant());
    const TVariant value = field.Value();
    return value.IsNull() ? T() : convert(value);
}

} // namespace

int64_t TField::ConvertedLargeInt(TFieldScalarResult result, const TFieldScalar &scalar) const {
    return Converted<int64_t>(*this, result, scalar, [](const TVariant &v) { return v.AsInt64(); });
}

double TField::ConvertedFloat(TFieldScalarResult result, const TFieldScalar &scalar) const {
    return Converted<double>(*this, result, scalar, [](const TVariant &v) { return v.AsDouble(); });
}

bool TField::ConvertedBoolean(TFieldScalarResult result, const TFieldScalar &scalar) const {
    return Converted<bool>(*this, result, scalar, [](const TVariant &v) { return v.AsBoolean(); });
}

TDateTime TField::ConvertedDateTime(TFieldScalarResult result, const TFieldScalar &scalar) const {
    return Converted<TDateTime>(*this, result, scalar,
                                [](const TVariant &v) { return v.AsDateTime(); });
}

TCurrency TField::AsCurrency() const {
    // Currency has no scalar shortcut and goes through the tagged value; null gives a default
    // TCurrency.
    TVariant v = Value();
    return v.IsNull() ? TCurrency{} : v.AsCurrency();
}

void TField::SaveToStream(TStream &stream) const {
    TBytes bytes;
    if (IsBlob()) {
        bytes = BlobBytes();
    } else if (FDataType == TFieldType::ftBytes || FDataType == TFieldType::ftVarBytes) {
        TVariant v = Value();
        if (!v.IsNull())
            bytes = v.AsBytes();
    } else {
        // DatabaseError does not return, so the write below is reached only with blob or bytes
        // content.
        DatabaseError(Format("Field '%s' is not a blob field", FFieldName), &FDataSet);
    }
    // A null bytes field and empty content both write nothing and raise no error.
    if (!bytes.empty())
        stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

} // namespace qx
