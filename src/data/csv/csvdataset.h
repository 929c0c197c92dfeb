// TCSVDataSet: a CSV file (RFC 4180, UTF-8, a header row of field names) as a read-only,
// forward-only dataset. Records are read from the file a chunk at a time, split and converted
// ahead on worker threads when the file is large; memory does not grow with the number of rows.
//
// Field types come from the sidecar schema FILE.csv.json when there is one (its format is in
// csvschema.h); columns it does not name, and string sizes and float decimals it leaves open,
// are inferred from the whole column in a first read of the file (csvvalues.h lists the text
// forms). That read is kept while the file and its schema stay the same (size and modification
// time), so that reopening the dataset, as a report does for a detail source per master record,
// reads the file once more but does not infer again. Without a schema the delimiter is a comma.
//
// Header names are trimmed; an empty one becomes FIELDn (n = its column, from 1) and a repeated
// one gets a number appended (NAME2, NAME3, ...). Empty cells are null in every type.
//
// Errors are EDatabaseError, prefixed with the dataset's Name() and naming the file, for cells
// the row and the column (number and field name); rows are the file's line numbers (the header
// is row 1; a record spanning lines counts from the line it starts on):
//   src: Cannot open file "a.csv". No such file or directory
//   src: File "a.csv", row 7: 4 cells, but the header has 5
//   src: File "a.csv", row 7: unterminated quoted cell
//   src: File "a.csv", row 7, column 3 (AMOUNT): "12,5" is not a number
//   src: Schema file "a.csv.json": field "ID": unknown type "int" (expected ...)
// Value errors come from the move that reads the record (Open, First, Next), never from field
// access, so that they cannot pass for null values.
#pragma once

#include "data/csv/csvreader.h"
#include "data/dataset/dataset.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

class TFileStream;
struct TCSVSchema;

class TCSVDataSet : public TDataSet {
public:
    explicit TCSVDataSet(TComponent *owner = nullptr);
    ~TCSVDataSet() override;
    std::string ClassName() const override { return "TCSVDataSet"; }

    const std::string &FileName() const { return FFileName; }
    void SetFileName(const std::string &value); // fails on an open dataset
    // FileName + ".json" when that file exists, else empty.
    std::string SchemaFileName() const;

    bool GetFieldData(const TField &field, TVariant *value) override;
    TFieldScalarResult GetFieldScalar(const TField &field, TFieldScalar &value) override;
    bool GetFieldText(const TField &field, std::string &text) override;
    TFieldScalarResult GetFieldChars(const TField &field, std::string_view &chars) override;
    // CSV fields are never blobs: EDatabaseError.
    std::shared_ptr<TStream> CreateBlobStream(const TField &field, TBlobStreamMode mode) override;

protected:
    void InternalInitFieldDefs() override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return FScan != nullptr; }
    void InternalFirst() override;
    // Forward only: Last and Prior raise EDatabaseError.
    void InternalLast() override;
    void InternalSetToRecord(const TRecordBuffer &buffer) override { FPositionedOn = &buffer; }
    TGetResult GetRecord(TRecordBuffer &buffer, TGetMode mode, bool doCheck) override;
    int64_t GetRecNo() override;
    // The number of records when the file was read to infer types, else -1.
    int64_t GetRecordCount() override;

private:
    struct TFileStamp {
        bool Exists = false;
        uintmax_t Size = 0;
        std::filesystem::file_time_type Time;
        bool operator==(const TFileStamp &) const = default;
    };
    struct TColumn {
        std::string Name;
        TFieldType Type = TFieldType::ftString;
        int Size = 0;
        int Precision = 0;
    };
    struct TLayout {
        std::string FileName;
        TFileStamp File, Schema;
        char Delimiter = ',';
        std::vector<TColumn> Columns;
        int64_t Records = -1;
    };

    // What the worker threads make of the file's chunks (csvdataset.cpp).
    struct TFailure;
    struct TEntry;
    struct TBatch;
    struct TGuesses;
    struct TScan;

    static TFileStamp StampOf(const std::string &path);
    const TLayout &Layout();
    TLayout ReadLayout(const TCSVSchema &schema);
    TCSVSchema ReadSchema() const;
    std::vector<std::string> HeaderNames(TCSVReader &reader);
    void InferColumns(TStream &file, const TCSVSchema &schema, TLayout &layout);
    void PublishFieldDefs(const TLayout &layout);
    std::unique_ptr<TFileStream> OpenFile() const;
    void StartReading();
    bool ReadRecord(TCSVReader &reader, TCSVRecord &record);
    // The next entry of the scan's chunks; nullptr at the end of the file.
    const TEntry *NextEntry();
    bool NextBatch(); // false at the end of the file
    bool FetchRecord(TRecordBuffer &buffer);
    [[noreturn]] void Fail(int64_t baseLine, const TFailure &failure) const;
    [[noreturn]] void FailAt(int64_t row, const std::string &reason) const;
    [[noreturn]] void FailCell(int64_t row, int column, const std::string &reason) const;

    std::string FFileName;
    std::optional<TLayout> FLayout;
    std::vector<TFieldType> FTypes;     // of the open dataset's columns
    std::vector<TVarType> FScalarTypes; // for GetFieldScalar; vtNull for text
    std::unique_ptr<TFileStream> FStream;
    std::unique_ptr<TScan> FScan;
    bool FAtStart = false;
    bool FFirstPending = false; // FFirst holds the record read by the open
    TRecordBuffer FFirst;
    bool FOnlyFirstRead = false; // the scan has gone no further than FFirst
    int64_t FRecordsRead = 0;
    const TRecordBuffer *FPositionedOn = nullptr;
};

} // namespace qx
