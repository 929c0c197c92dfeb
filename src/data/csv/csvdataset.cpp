#include "data/csv/csvdataset.h"

#include "core/exception.h"
#include "core/fileutils.h"
#include "core/strutils.h"
#include "data/csv/csvchunks.h"
#include "data/csv/csvschema.h"
#include "data/csv/csvvalues.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>

namespace qx {

namespace {

// A record buffer holds one slot per column, then the record's cell text. Strings point into
// the text; other types hold their decoded value, so that a cell is converted once, when the
// record is read. Fields read their slots in place.
using TSlot = TFieldSlot;

// Field by field: a slot put together on the stack and copied whole waits for the decoder's
// store to its Bits, which cannot be forwarded into the wider load.
void PutSlot(uint8_t *at, int64_t bits, uint32_t offset, uint32_t length) {
    std::memcpy(at + offsetof(TSlot, Bits), &bits, sizeof(bits));
    std::memcpy(at + offsetof(TSlot, Offset), &offset, sizeof(offset));
    std::memcpy(at + offsetof(TSlot, Length), &length, sizeof(length));
}

TSlot SlotAt(const TRecordBuffer &buffer, size_t column) {
    TSlot slot;
    std::memcpy(&slot, buffer.Bytes() + column * sizeof(TSlot), sizeof(TSlot));
    return slot;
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

// The type of a column's values for the typed getters; vtNull for text.
TVarType ScalarType(TFieldType type) {
    switch (type) {
    case TFieldType::ftInteger:
        return TVarType::vtInteger;
    case TFieldType::ftLargeint:
        return TVarType::vtInt64;
    case TFieldType::ftFloat:
        return TVarType::vtDouble;
    case TFieldType::ftBoolean:
        return TVarType::vtBoolean;
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
        return TVarType::vtDateTime;
    default:
        return TVarType::vtNull;
    }
}

std::string CellCountFailure(int count, size_t columns) {
    return Format("%d %s, but the header has %d", count, count == 1 ? "cell" : "cells",
                  int(columns));
}

// Files up to 512 KiB are read on the caller's thread: a report reopens its detail source once
// per master record, and threads would cost more than they save there. Larger ones are read in
// blocks of 128 KiB, small enough for the workers to start soon. Four workers keep ahead of
// the thread that reads the fields (a walk without field reads took 50 ms a million rows with
// four, 62 ms with three); six did not gain more, and the inference, the workers' work alone,
// gained up to six (measured on 15 cores).
constexpr int64_t cThreadedFileSize = 512 * 1024;
constexpr size_t cBlockSize = 128 * 1024;
constexpr unsigned cScanWorkers = 4;
constexpr unsigned cInferenceWorkers = 6;

int WorkerCount(TStream &file, unsigned most) {
    if (file.Size() - file.Position() <= cThreadedFileSize)
        return 0;
    const unsigned cores = std::thread::hardware_concurrency();
    return int(std::clamp(cores > 1 ? cores - 1 : 1u, 1u, most));
}

// What the workers need to convert the cells of a record.
struct TCodec {
    char Delimiter = ',';
    std::vector<TFieldType> Types;
    std::vector<int> Sizes; // the columns' sizes, for strings
};

} // namespace

// A record's fault, raised when the caller reaches the record.
struct TCSVDataSet::TFailure {
    int64_t Row = 0; // in the chunk, from 1
    int Column = -1; // -1: the record as a whole
    std::string Reason;
};

struct TCSVDataSet::TEntry {
    size_t Offset = 0; // of the record's image in the batch
    size_t Size = 0;
    int32_t Failure = -1; // index into the batch's failures
};

// A chunk's records, split and converted: each one's image as a record buffer holds it. The
// first chunk's first entry stands for the header row.
struct TCSVDataSet::TBatch {
    std::vector<TEntry> Entries;
    std::vector<TFailure> Failures;
    std::unique_ptr<uint8_t[]> Images;
    size_t ImagesSize = 0;
    size_t ImagesCapacity = 0;
    int64_t Lines = 0;          // line breaks in the chunk
    std::vector<int64_t> Cells; // the decoded cells of the record being stored

    void Convert(const TCSVChunk &chunk, const TCodec &codec);

private:
    void AddFailure(int64_t row, int column, std::string reason) {
        Entries.push_back(TEntry{0, 0, int32_t(Failures.size())});
        Failures.push_back(TFailure{row, column, std::move(reason)});
    }
    uint8_t *Append(size_t size);
    void Store(const TCSVRecord &record, const TCodec &codec);
};

uint8_t *TCSVDataSet::TBatch::Append(size_t size) {
    if (ImagesCapacity - ImagesSize < size) {
        const size_t capacity = std::max(ImagesCapacity * 2, ImagesSize + size);
        std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
        if (ImagesSize)
            std::memcpy(grown.get(), Images.get(), ImagesSize);
        Images = std::move(grown);
        ImagesCapacity = capacity;
    }
    uint8_t *const image = Images.get() + ImagesSize;
    Entries.push_back(TEntry{ImagesSize, size, -1});
    ImagesSize += size;
    return image;
}

void TCSVDataSet::TBatch::Convert(const TCSVChunk &chunk, const TCodec &codec) {
    Entries.clear();
    Failures.clear();
    ImagesSize = 0;
    const size_t columns = codec.Types.size();
    TCSVReader reader(chunk.Text(), codec.Delimiter);
    TCSVRecord record;
    bool header = chunk.Index == 0;
    for (;; header = false) {
        try {
            if (!reader.ReadRecord(record))
                break;
        } catch (const ECSVSyntaxError &e) {
            AddFailure(e.Row(), -1, e.Reason());
            continue;
        }
        if (size_t(record.Count()) != columns)
            AddFailure(record.Row, -1, CellCountFailure(record.Count(), columns));
        else if (header)
            Entries.push_back(TEntry());
        else
            Store(record, codec);
    }
    Lines = reader.Line() - 1;
}

// The image: one slot per column, then the record's cell text.
void TCSVDataSet::TBatch::Store(const TCSVRecord &record, const TCodec &codec) {
    const size_t columns = codec.Types.size();
    Cells.resize(columns);
    const std::string_view bytes = record.Bytes();
    const int failed = DecodeCSVCells(bytes.data(), record.Ends.data(), columns, codec.Types.data(),
                                      codec.Sizes.data(), Cells.data());
    if (failed >= 0) {
        const std::string_view cell = record.Cell(failed);
        AddFailure(record.Row, failed,
                   DecodeFailure(cell, codec.Types[size_t(failed)], codec.Sizes[size_t(failed)]));
        return;
    }
    const size_t slots = columns * sizeof(TSlot);
    uint8_t *image = Append(slots + bytes.size());
    if (!bytes.empty())
        std::memcpy(image + slots, bytes.data(), bytes.size());
    uint32_t begin = 0;
    for (size_t i = 0; i < columns; ++i) {
        const uint32_t end = record.Ends[i];
        const uint32_t length = end == begin ? cFieldSlotNull : end - begin;
        PutSlot(image + i * sizeof(TSlot), Cells[i], uint32_t(slots) + begin, length);
        begin = end + 1;
    }
}

// What a chunk's cells say about the columns to infer, up to the chunk's first fault.
struct TCSVDataSet::TGuesses {
    std::vector<TCSVColumnGuess> Columns; // of the open columns
    int64_t Records = 0;
    int64_t Lines = 0;
    std::optional<TFailure> Failure;

    void Classify(const TCSVChunk &chunk, char delimiter, const std::vector<int> &open,
                  size_t columns);
};

void TCSVDataSet::TGuesses::Classify(const TCSVChunk &chunk, char delimiter,
                                     const std::vector<int> &open, size_t columns) {
    Columns.assign(open.size(), TCSVColumnGuess());
    Records = 0;
    Failure.reset();
    TCSVReader reader(chunk.Text(), delimiter);
    TCSVRecord record;
    bool header = chunk.Index == 0; // already read for the names
    for (;; header = false) {
        try {
            if (!reader.ReadRecord(record))
                break;
        } catch (const ECSVSyntaxError &e) {
            Failure = TFailure{e.Row(), -1, e.Reason()};
            return;
        }
        if (header)
            continue;
        if (size_t(record.Count()) != columns) {
            Failure = TFailure{record.Row, -1, CellCountFailure(record.Count(), columns)};
            return;
        }
        TCSVColumnGuess::AddCells(record.Data, record.Ends.data(), open.data(), open.size(),
                                  Columns.data());
        ++Records;
    }
    Lines = reader.Line() - 1;
}

struct TCSVDataSet::TScan {
    TScan(TStream &file, const std::shared_ptr<const TCodec> &codec)
        : Pipeline(
              file, codec->Delimiter, cBlockSize, WorkerCount(file, cScanWorkers),
              [codec](const TCSVChunk &chunk, TBatch &batch) { batch.Convert(chunk, *codec); }) {}

    TCSVChunkPipeline<TBatch> Pipeline;
    TBatch Batch;
    const TEntry *Next = nullptr; // the batch's entries not yet taken
    const TEntry *End = nullptr;
    int64_t BaseLine = 1; // the file's line of the batch's first line
};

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
    TLayout layout;
    layout.Delimiter = schema.Delimiter;
    std::vector<std::string> names;
    {
        TCSVReader reader(*file, schema.Delimiter);
        names = HeaderNames(reader);
    }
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
    file->SetPosition(0);
    InferColumns(*file, schema, layout);
    return layout;
}

// Reads the file for the columns the schema leaves open, if any.
void TCSVDataSet::InferColumns(TStream &file, const TCSVSchema &schema, TLayout &layout) {
    std::vector<int> open; // columns to infer something of
    for (int i = 0; i < int(layout.Columns.size()); ++i) {
        const TCSVFieldSpec *spec = schema.Find(layout.Columns[size_t(i)].Name);
        if (!spec || (spec->Type == TFieldType::ftString && !spec->Size) ||
            (spec->Type == TFieldType::ftFloat && !spec->Decimals))
            open.push_back(i);
    }
    if (open.empty())
        return;
    const size_t columns = layout.Columns.size();
    const char delimiter = layout.Delimiter;
    TCSVChunkPipeline<TGuesses> pipeline(
        file, delimiter, cBlockSize, WorkerCount(file, cInferenceWorkers),
        [&open, columns, delimiter](const TCSVChunk &chunk, TGuesses &guesses) {
            guesses.Classify(chunk, delimiter, open, columns);
        });
    std::vector<TCSVColumnGuess> guesses(open.size());
    layout.Records = 0;
    int64_t baseLine = 1;
    TGuesses chunk;
    for (;;) {
        try {
            if (!pipeline.Next(chunk))
                break;
        } catch (const EStreamError &e) {
            DatabaseError(Format("File \"%s\": %s", FFileName, e.what()), this);
        }
        if (chunk.Failure)
            Fail(baseLine, *chunk.Failure);
        for (size_t k = 0; k < open.size(); ++k)
            guesses[k].Merge(chunk.Columns[k]);
        layout.Records += chunk.Records;
        baseLine += chunk.Lines;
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
    FScalarTypes.clear();
    for (const TColumn &column : layout.Columns) {
        const bool sized = column.Type == TFieldType::ftString;
        FieldDefs()
            .Add(column.Name, column.Type, sized ? column.Size : 0, false)
            .SetPrecision(column.Precision);
        FTypes.push_back(column.Type);
        FScalarTypes.push_back(ScalarType(column.Type));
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
    for (int i = 0; i < FieldCount(); ++i) {
        TField &field = Fields(i);
        const size_t column = size_t(field.FieldNo() - 1);
        field.SetRecordSlot(int(column), FTypes[column] == TFieldType::ftString
                                             ? TVarType::vtString
                                             : FScalarTypes[column]);
    }
    FStream = OpenFile();
    StartReading();
    FFirstPending = FetchRecord(FFirst);
    FFirst.Own();
    FOnlyFirstRead = FFirstPending;
}

// Positions the scan on the first record, past the header.
void TCSVDataSet::StartReading() {
    OwnActiveRecord();
    FScan.reset();
    FStream->SetPosition(0);
    auto codec = std::make_shared<TCodec>();
    codec->Delimiter = FLayout->Delimiter;
    codec->Types = FTypes;
    for (const TColumn &column : FLayout->Columns)
        codec->Sizes.push_back(column.Size);
    FScan = std::make_unique<TScan>(*FStream, codec);
    const TEntry *header = NextEntry();
    if (!header)
        DatabaseError(Format("File \"%s\" has no header row", FFileName), this);
    if (header->Failure >= 0)
        Fail(FScan->BaseLine, FScan->Batch.Failures[size_t(header->Failure)]);
    FAtStart = true;
    FFirstPending = false;
    FRecordsRead = 0;
}

void TCSVDataSet::InternalClose() {
    FScan.reset();
    FStream.reset();
    FPositionedOn = nullptr;
    FFirstPending = false;
    FOnlyFirstRead = false;
    FFirst = TRecordBuffer();
    if (DefaultFields())
        DestroyFields();
}

// A First right after the open, as every walk starts, gives the first record again instead
// of reading the file anew.
void TCSVDataSet::InternalFirst() {
    if (!FScan || FAtStart)
        return;
    if (FOnlyFirstRead) {
        FFirstPending = true;
        FAtStart = true;
        return;
    }
    StartReading();
}

void TCSVDataSet::InternalLast() {
    DatabaseError(SUnidirectional, this);
}

// The walk's move comes first: the scan's next record, already converted.
TGetResult TCSVDataSet::GetRecord(TRecordBuffer &buffer, TGetMode mode, bool doCheck) {
    (void)doCheck;
    if (mode == TGetMode::gmNext && FScan && !FFirstPending) {
        FAtStart = false;
        return FetchRecord(buffer) ? TGetResult::grOK : TGetResult::grEOF;
    }
    if (!FScan)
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
    FFirstPending = false;
    buffer = FFirst;
    return TGetResult::grOK;
}

const TCSVDataSet::TEntry *TCSVDataSet::NextEntry() {
    TScan &scan = *FScan;
    if (scan.Next == scan.End && !NextBatch())
        return nullptr;
    return scan.Next++;
}

bool TCSVDataSet::NextBatch() {
    TScan &scan = *FScan;
    OwnActiveRecord(); // the batch goes back to the workers
    do {
        scan.BaseLine += scan.Batch.Lines;
        scan.Batch.Lines = 0;
        scan.Batch.Entries.clear();
        scan.Next = scan.End = nullptr;
        try {
            if (!scan.Pipeline.Next(scan.Batch))
                return false;
        } catch (const EStreamError &e) {
            DatabaseError(Format("File \"%s\": %s", FFileName, e.what()), this);
        }
    } while (scan.Batch.Entries.empty());
    scan.Next = scan.Batch.Entries.data();
    scan.End = scan.Next + scan.Batch.Entries.size();
    return true;
}

inline bool TCSVDataSet::FetchRecord(TRecordBuffer &buffer) {
    FOnlyFirstRead = false;
    TScan &scan = *FScan;
    if (scan.Next == scan.End && !NextBatch())
        return false;
    const TEntry &entry = *scan.Next++;
    if (entry.Failure >= 0)
        Fail(scan.BaseLine, scan.Batch.Failures[size_t(entry.Failure)]);
    // The record stays in the batch, which NextBatch keeps until the record is owned.
    buffer.View = scan.Batch.Images.get() + entry.Offset;
    buffer.ViewSize = entry.Size;
    buffer.Bookmark = ++FRecordsRead;
    return true;
}

bool TCSVDataSet::GetFieldData(const TField &field, TVariant *value) {
    const TRecordBuffer *buffer = ActiveBuffer();
    const size_t column = size_t(field.FieldNo() - 1);
    if (!buffer || column >= FTypes.size())
        return false;
    const TSlot slot = SlotAt(*buffer, column);
    if (slot.Length == cFieldSlotNull)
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
        *value = TVariant(std::string(reinterpret_cast<const char *>(buffer->Bytes()) + slot.Offset,
                                      slot.Length));
        break;
    }
    return true;
}

TFieldScalarResult TCSVDataSet::GetFieldScalar(const TField &field, TFieldScalar &value) {
    const size_t column = size_t(field.FieldNo() - 1);
    if (column >= FScalarTypes.size() || FScalarTypes[column] == TVarType::vtNull)
        return TFieldScalarResult::fsUnsupported;
    const TRecordBuffer *buffer = ActiveBuffer();
    if (!buffer)
        return TFieldScalarResult::fsNull;
    const TSlot slot = SlotAt(*buffer, column);
    if (slot.Length == cFieldSlotNull)
        return TFieldScalarResult::fsNull;
    value.Type = FScalarTypes[column];
    value.Integer = slot.Bits;
    value.Double = BitsDouble(slot.Bits); // read for floats and date-times only
    return TFieldScalarResult::fsValue;
}

bool TCSVDataSet::GetFieldText(const TField &field, std::string &text) {
    std::string_view chars;
    switch (GetFieldChars(field, chars)) {
    case TFieldScalarResult::fsUnsupported:
        return TDataSet::GetFieldText(field, text);
    case TFieldScalarResult::fsNull:
        return false;
    case TFieldScalarResult::fsValue:
        break;
    }
    // Into a fresh string, as AsString gives, a new string is cheaper than the general assign.
    if (text.capacity() < chars.size())
        text = std::string(chars);
    else
        text.assign(chars);
    return true;
}

TFieldScalarResult TCSVDataSet::GetFieldChars(const TField &field, std::string_view &chars) {
    const size_t column = size_t(field.FieldNo() - 1);
    if (column >= FTypes.size() || FTypes[column] != TFieldType::ftString)
        return TFieldScalarResult::fsUnsupported;
    const TRecordBuffer *buffer = ActiveBuffer();
    if (!buffer)
        return TFieldScalarResult::fsNull;
    const TSlot slot = SlotAt(*buffer, column);
    if (slot.Length == cFieldSlotNull)
        return TFieldScalarResult::fsNull;
    chars = std::string_view(reinterpret_cast<const char *>(buffer->Bytes()) + slot.Offset,
                             slot.Length);
    return TFieldScalarResult::fsValue;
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

// baseLine: the file's line of the failure's chunk's first line.
void TCSVDataSet::Fail(int64_t baseLine, const TFailure &failure) const {
    const int64_t row = baseLine + failure.Row - 1;
    if (failure.Column < 0)
        FailAt(row, failure.Reason);
    FailCell(row, failure.Column, failure.Reason);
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
