#include "data/csv/csvdataset.h"

#include "core/exception.h"
#include "core/fileutils.h"
#include "core/strutils.h"
#include "data/csv/csvschema.h"
#include "data/csv/csvvalues.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <system_error>

namespace qx {

namespace {

// A record buffer holds one slot per column, then the record's cell text. Strings point into
// the text; other types hold their decoded value, so that a cell is converted once, when the
// record is read.
struct TSlot {
    int64_t Bits = 0; // int64_t, or the bytes of a double
    uint32_t Offset = 0;
    uint32_t Length = 0;
};
constexpr uint32_t cNullLength = UINT32_MAX;

TSlot SlotAt(const TBytes &data, size_t column) {
    TSlot slot;
    std::memcpy(&slot, data.data() + column * sizeof(TSlot), sizeof(TSlot));
    return slot;
}

void PutSlot(TBytes &data, size_t column, const TSlot &slot) {
    std::memcpy(data.data() + column * sizeof(TSlot), &slot, sizeof(TSlot));
}

double BitsDouble(int64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// A cell as messages quote it: at most 40 bytes, cut where a character starts.
std::string Shown(std::string_view cell) {
    if (cell.size() <= 40)
        return std::string(cell);
    size_t cut = 40;
    while (cut > 0 && (static_cast<unsigned char>(cell[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(cell.substr(0, cut)) + "...";
}

std::string NotA(std::string_view cell, const char *what) {
    return Format("\"%s\" is not %s", Shown(cell), what);
}

// Why a cell does not fit its column's type.
std::string DecodeFailure(std::string_view cell, TFieldType type, int size) {
    int64_t integer;
    switch (type) {
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
        return ParseCSVInteger(cell, integer)
                   ? Format("\"%s\" does not fit a 32-bit integer", Shown(cell))
                   : NotA(cell, "an integer");
    case TFieldType::ftFloat:
        return NotA(cell, "a number");
    case TFieldType::ftDate:
        return NotA(cell, "a date (YYYY-MM-DD)");
    case TFieldType::ftDateTime:
        return NotA(cell, "a date-time (YYYY-MM-DD hh:mm:ss)");
    case TFieldType::ftBoolean:
        return NotA(cell, "true or false");
    default:
        return Format("%d characters, more than the field's size %d", Utf8Length(cell), size);
    }
}

} // namespace

TCSVDataSet::TCSVDataSet(TComponent *owner) : TDataSet(owner) {}

TCSVDataSet::~TCSVDataSet() {
    try {
        Close();
    } catch (...) {
    }
}

void TCSVDataSet::SetFileName(const std::string &value) {
    CheckInactive();
    FFileName = value;
    FLayout.reset();
}

std::string TCSVDataSet::SchemaFileName() const {
    const std::string path = FFileName + ".json";
    return !FFileName.empty() && FileExists(path) ? path : std::string();
}

TCSVDataSet::TFileStamp TCSVDataSet::StampOf(const std::string &path) {
    TFileStamp stamp;
    std::error_code error;
    if (path.empty())
        return stamp;
    stamp.Size = std::filesystem::file_size(path, error);
    if (error)
        return stamp;
    stamp.Time = std::filesystem::last_write_time(path, error);
    stamp.Exists = !error;
    return stamp;
}

const TCSVDataSet::TLayout &TCSVDataSet::Layout() {
    const std::string schemaPath = SchemaFileName();
    const TFileStamp file = StampOf(FFileName);
    const TFileStamp schemaStamp = StampOf(schemaPath);
    if (FLayout && FLayout->File.Exists && FLayout->FileName == FFileName &&
        FLayout->File == file && FLayout->Schema == schemaStamp)
        return *FLayout;
    FLayout.reset();
    TLayout layout = ReadLayout(ReadSchema());
    layout.FileName = FFileName;
    layout.File = file;
    layout.Schema = schemaStamp;
    FLayout = std::move(layout);
    return *FLayout;
}

TCSVSchema TCSVDataSet::ReadSchema() const {
    const std::string path = SchemaFileName();
    if (path.empty())
        return TCSVSchema();
    try {
        return ReadCSVSchemaFile(path);
    } catch (const EDatabaseError &e) {
        DatabaseError(e.what(), this);
    }
}

std::unique_ptr<TFileStream> TCSVDataSet::OpenFile() const {
    try {
        return std::make_unique<TFileStream>(FFileName, fmOpenRead | fmShareDenyNone);
    } catch (const EStreamError &e) {
        DatabaseError(e.what(), this);
    }
}

bool TCSVDataSet::ReadRecord(TCSVReader &reader, TCSVRecord &record) {
    try {
        return reader.ReadRecord(record);
    } catch (const ECSVSyntaxError &e) {
        FailAt(e.Row(), e.Reason());
    } catch (const EStreamError &e) {
        DatabaseError(Format("File \"%s\": %s", FFileName, e.what()), this);
    }
}

std::vector<std::string> TCSVDataSet::HeaderNames(TCSVReader &reader) {
    TCSVRecord header;
    if (!ReadRecord(reader, header))
        DatabaseError(Format("File \"%s\" has no header row", FFileName), this);
    std::vector<std::string> names;
    for (int i = 0; i < header.Count(); ++i) {
        std::string name = Trim(header.Cell(i));
        if (name.empty())
            name = "FIELD" + IntToStr(i + 1);
        const std::string original = name;
        for (int n = 2; std::any_of(names.begin(), names.end(),
                                    [&](const std::string &used) { return SameText(used, name); });
             ++n)
            name = original + IntToStr(n);
        names.push_back(name);
    }
    return names;
}

TCSVDataSet::TLayout TCSVDataSet::ReadLayout(const TCSVSchema &schema) {
    std::unique_ptr<TFileStream> file = OpenFile();
    TCSVReader reader(*file, schema.Delimiter);
    TLayout layout;
    layout.Delimiter = schema.Delimiter;
    const std::vector<std::string> names = HeaderNames(reader);
    for (const TCSVFieldSpec &spec : schema.Fields)
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string &name) { return SameText(name, spec.Name); }))
            DatabaseError(Format("Schema file \"%s\": field \"%s\" is not a column of \"%s\"",
                                 SchemaFileName(), spec.Name, FFileName),
                          this);
    for (const std::string &name : names) {
        TColumn column;
        column.Name = name;
        if (const TCSVFieldSpec *spec = schema.Find(name)) {
            column.Type = spec->Type;
            column.Size = spec->Size.value_or(0);
            column.Precision = spec->Decimals.value_or(0);
        }
        layout.Columns.push_back(column);
    }
    InferColumns(reader, schema, layout);
    return layout;
}

// Reads the rest of the file for the columns the schema leaves open, if any.
void TCSVDataSet::InferColumns(TCSVReader &reader, const TCSVSchema &schema, TLayout &layout) {
    std::vector<int> open; // columns to infer something of
    for (int i = 0; i < int(layout.Columns.size()); ++i) {
        const TCSVFieldSpec *spec = schema.Find(layout.Columns[size_t(i)].Name);
        if (!spec || (spec->Type == TFieldType::ftString && !spec->Size) ||
            (spec->Type == TFieldType::ftFloat && !spec->Decimals))
            open.push_back(i);
    }
    if (open.empty())
        return;
    std::vector<TCSVColumnGuess> guesses(open.size());
    TCSVRecord record;
    layout.Records = 0;
    while (ReadRecord(reader, record)) {
        CheckCellCount(record, layout.Columns.size());
        for (size_t k = 0; k < open.size(); ++k)
            guesses[k].Add(record.Cell(open[k]));
        ++layout.Records;
    }
    for (size_t k = 0; k < open.size(); ++k) {
        TColumn &column = layout.Columns[size_t(open[k])];
        const TCSVColumnGuess &guess = guesses[k];
        const TCSVFieldSpec *spec = schema.Find(column.Name);
        if (!spec)
            column.Type = guess.Type();
        if (column.Type == TFieldType::ftString && column.Size == 0)
            column.Size = int(std::clamp<int64_t>(guess.MaxLength(), 1, INT_MAX));
        if (column.Type == TFieldType::ftFloat && !(spec && spec->Decimals))
            column.Precision = guess.Decimals();
    }
}

void TCSVDataSet::PublishFieldDefs(const TLayout &layout) {
    FieldDefs().Clear();
    FTypes.clear();
    for (const TColumn &column : layout.Columns) {
        const bool sized = column.Type == TFieldType::ftString;
        FieldDefs()
            .Add(column.Name, column.Type, sized ? column.Size : 0, false)
            .SetPrecision(column.Precision);
        FTypes.push_back(column.Type);
    }
    FieldDefs().SetUpdated(true);
}

void TCSVDataSet::InternalInitFieldDefs() {
    PublishFieldDefs(Layout());
}

// The first record is read here, so that an error in it fails the open itself.
void TCSVDataSet::InternalOpen() {
    PublishFieldDefs(Layout());
    CreateFields();
    FStream = OpenFile();
    StartReading();
    FFirstPending = FetchRecord(FFirst);
}

// Positions the reader on the first record, past the header.
void TCSVDataSet::StartReading() {
    FStream->SetPosition(0);
    FReader = std::make_unique<TCSVReader>(*FStream, FLayout->Delimiter);
    if (!ReadRecord(*FReader, FRecord))
        DatabaseError(Format("File \"%s\" has no header row", FFileName), this);
    CheckCellCount(FRecord, FTypes.size());
    FAtStart = true;
    FFirstPending = false;
    FRecordsRead = 0;
}

void TCSVDataSet::InternalClose() {
    FReader.reset();
    FStream.reset();
    FPositionedOn = nullptr;
    FFirstPending = false;
    FFirst = TRecordBuffer();
    if (DefaultFields())
        DestroyFields();
}

void TCSVDataSet::InternalFirst() {
    if (FReader && !FAtStart)
        StartReading();
}

void TCSVDataSet::InternalLast() {
    DatabaseError(SUnidirectional, this);
}

TGetResult TCSVDataSet::GetRecord(TRecordBuffer &buffer, TGetMode mode, bool doCheck) {
    (void)doCheck;
    if (!FReader)
        return TGetResult::grError;
    if (mode == TGetMode::gmPrior)
        DatabaseError(SUnidirectional, this);
    if (mode == TGetMode::gmCurrent) {
        if (!FPositionedOn)
            return TGetResult::grError;
        buffer = *FPositionedOn;
        return TGetResult::grOK;
    }
    FAtStart = false;
    if (FFirstPending) {
        FFirstPending = false;
        std::swap(buffer, FFirst);
        return TGetResult::grOK;
    }
    return FetchRecord(buffer) ? TGetResult::grOK : TGetResult::grEOF;
}

bool TCSVDataSet::FetchRecord(TRecordBuffer &buffer) {
    if (!ReadRecord(*FReader, FRecord))
        return false;
    CheckCellCount(FRecord, FTypes.size());
    StoreRecord(FRecord, buffer);
    buffer.Bookmark = ++FRecordsRead;
    return true;
}

void TCSVDataSet::CheckCellCount(const TCSVRecord &record, size_t columns) const {
    if (size_t(record.Count()) != columns)
        FailAt(record.Row, Format("%d %s, but the header has %d", record.Count(),
                                  record.Count() == 1 ? "cell" : "cells", int(columns)));
}

void TCSVDataSet::StoreRecord(const TCSVRecord &record, TRecordBuffer &buffer) const {
    const size_t columns = FTypes.size();
    const size_t slots = columns * sizeof(TSlot);
    const std::string_view bytes = record.Bytes();
    // The buffer only grows: slots say where each cell's text ends.
    if (buffer.Data.size() < slots + bytes.size())
        buffer.Data.resize(slots + bytes.size());
    if (!bytes.empty())
        std::memcpy(buffer.Data.data() + slots, bytes.data(), bytes.size());
    const std::vector<TColumn> &layout = FLayout->Columns;
    uint32_t begin = 0;
    for (size_t i = 0; i < columns; ++i) {
        const uint32_t end = record.Ends[i];
        TSlot slot;
        slot.Offset = uint32_t(slots) + begin;
        slot.Length = end - begin;
        if (slot.Length == 0) {
            slot.Length = cNullLength;
        } else {
            const std::string_view cell(bytes.data() + begin, end - begin);
            if (!DecodeCSVCell(cell, FTypes[i], layout[i].Size, slot.Bits))
                FailCell(record.Row, int(i), DecodeFailure(cell, FTypes[i], layout[i].Size));
        }
        PutSlot(buffer.Data, i, slot);
        begin = end + 1;
    }
}

bool TCSVDataSet::GetFieldData(const TField &field, TVariant *value) {
    const TRecordBuffer *buffer = ActiveBuffer();
    const size_t column = size_t(field.FieldNo() - 1);
    if (!buffer || column >= FTypes.size())
        return false;
    const TSlot slot = SlotAt(buffer->Data, column);
    if (slot.Length == cNullLength)
        return false;
    if (!value)
        return true;
    switch (FTypes[column]) {
    case TFieldType::ftInteger:
        *value = TVariant(int32_t(slot.Bits));
        break;
    case TFieldType::ftLargeint:
        *value = TVariant(slot.Bits);
        break;
    case TFieldType::ftFloat:
        *value = TVariant(BitsDouble(slot.Bits));
        break;
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
        *value = TVariant::DateTime(BitsDouble(slot.Bits));
        break;
    case TFieldType::ftBoolean:
        *value = TVariant(slot.Bits != 0);
        break;
    default:
        *value = TVariant(std::string(
            reinterpret_cast<const char *>(buffer->Data.data()) + slot.Offset, slot.Length));
        break;
    }
    return true;
}

TFieldScalarResult TCSVDataSet::GetFieldScalar(const TField &field, TFieldScalar &value) {
    const size_t column = size_t(field.FieldNo() - 1);
    if (column >= FTypes.size() || FTypes[column] == TFieldType::ftString)
        return TFieldScalarResult::fsUnsupported;
    const TRecordBuffer *buffer = ActiveBuffer();
    if (!buffer)
        return TFieldScalarResult::fsNull;
    const TSlot slot = SlotAt(buffer->Data, column);
    if (slot.Length == cNullLength)
        return TFieldScalarResult::fsNull;
    value.Integer = slot.Bits;
    switch (FTypes[column]) {
    case TFieldType::ftInteger:
        value.Type = TVarType::vtInteger;
        break;
    case TFieldType::ftLargeint:
        value.Type = TVarType::vtInt64;
        break;
    case TFieldType::ftFloat:
        value.Type = TVarType::vtDouble;
        value.Double = BitsDouble(slot.Bits);
        break;
    case TFieldType::ftBoolean:
        value.Type = TVarType::vtBoolean;
        break;
    default: // date, date-time
        value.Type = TVarType::vtDateTime;
        value.Double = BitsDouble(slot.Bits);
        break;
    }
    return TFieldScalarResult::fsValue;
}

bool TCSVDataSet::GetFieldText(const TField &field, std::string &text) {
    const size_t column = size_t(field.FieldNo() - 1);
    if (column >= FTypes.size() || FTypes[column] != TFieldType::ftString)
        return TDataSet::GetFieldText(field, text);
    const TRecordBuffer *buffer = ActiveBuffer();
    if (!buffer)
        return false;
    const TSlot slot = SlotAt(buffer->Data, column);
    if (slot.Length == cNullLength)
        return false;
    text.assign(reinterpret_cast<const char *>(buffer->Data.data()) + slot.Offset, slot.Length);
    return true;
}

std::shared_ptr<TStream> TCSVDataSet::CreateBlobStream(const TField &field, TBlobStreamMode mode) {
    (void)mode;
    DatabaseError(Format("Field '%s' is not a blob field", field.FieldName()), this);
}

int64_t TCSVDataSet::GetRecNo() {
    const TRecordBuffer *buffer = ActiveBuffer();
    return buffer ? buffer->Bookmark : 0;
}

int64_t TCSVDataSet::GetRecordCount() {
    return FLayout ? FLayout->Records : -1;
}

void TCSVDataSet::FailAt(int64_t row, const std::string &reason) const {
    DatabaseError(Format("File \"%s\", row %d: %s", FFileName, row, reason), this);
}

void TCSVDataSet::FailCell(int64_t row, int column, const std::string &reason) const {
    DatabaseError(Format("File \"%s\", row %d, column %d (%s): %s", FFileName, row, column + 1,
                         FLayout->Columns[size_t(column)].Name, reason),
                  this);
}

} // namespace qx
