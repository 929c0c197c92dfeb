// TCSVReader: splits CSV text (RFC 4180) into records of cells, one record at a time, through
// a fixed buffer, so that memory depends on the longest record and not on the file's length.
//
// Cells are separated by the delimiter and records by CR LF, LF or a lone CR. A cell that starts
// with a double quote runs to the matching closing quote and may hold delimiters, line breaks
// and doubled quotes (each standing for one quote). A quote inside an unquoted cell is an
// ordinary character. A leading UTF-8 byte order mark is skipped. Empty lines between records
// are skipped; a line holding only delimiters is a record of empty cells.
//
// Rows are the file's line numbers, 1-based: a record's row is the line it starts on (the
// header is row 1), so that line breaks inside quoted cells count too.
#pragma once

#include "core/stream.h"
#include "data/dataset/dberror.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// A malformed record: the row it starts on (see above) and the reason.
class ECSVSyntaxError : public EDatabaseError {
public:
    ECSVSyntaxError(int64_t row, const std::string &reason);
    int64_t Row() const { return FRow; }
    const std::string &Reason() const { return FReason; }

private:
    int64_t FRow;
    std::string FReason;
};

// One record: its cells' text, each cell followed by one separator byte, so that cell i runs
// from the byte after end i-1 to end i. The text lies in the reader's buffer when no cell
// needed unescaping, else in Text; it is valid until the next read.
struct TCSVRecord {
    const char *Data = nullptr;
    std::string Text;
    std::vector<uint32_t> Ends; // end of each cell
    int64_t Row = 0;

    int Count() const { return int(Ends.size()); }
    std::string_view Cell(int index) const {
        const uint32_t begin = index == 0 ? 0 : Ends[size_t(index) - 1] + 1;
        return std::string_view(Data + begin, Ends[size_t(index)] - begin);
    }
    // The bytes from the first cell to the end of the last.
    std::string_view Bytes() const {
        return std::string_view(Data, Ends.empty() ? 0 : Ends.back());
    }
};

// Cell offsets are 32-bit; a record longer than this is no table any more.
constexpr size_t cCSVMaxRecordBytes = size_t(1) << 30;

class TCSVReader {
public:
    // Reads stream from its current position; the stream must outlive the reader.
    TCSVReader(TStream &stream, char delimiter);
    // Reads text in place, as a whole file without a byte order mark; text must outlive the
    // reader.
    TCSVReader(std::string_view text, char delimiter);

    // The next record; false at the end of the text. Raises ECSVSyntaxError.
    bool ReadRecord(TCSVRecord &record);
    // The line the reader is on: 1 + the line breaks read so far.
    int64_t Line() const { return FLine; }

private:
    enum class TState { sRecordStart, sCellStart, sUnquoted, sQuoted, sQuoteSeen };

    void MarkSpecial();
    bool Fill();
    // A record without quotes that ends inside the buffer, split where it lies; false (and
    // nothing consumed) for any other, which ReadQuoted then reads.
    bool ReadPlain(TCSVRecord &record);
    bool ReadQuoted(TCSVRecord &record);
    bool FinishAtEnd(TState state, TCSVRecord &record) const;
    // Line breaks inside quoted text, counted as the record splitting counts them.
    void CountLines(const char *begin, const char *end);
    void EndCell(TCSVRecord &record) const {
        record.Ends.push_back(uint32_t(record.Text.size()));
        record.Text.push_back(FDelimiter);
    }

    TStream *FStream;
    char FDelimiter;
    std::unique_ptr<char[]> FBuffer; // not cleared: only bytes read are looked at
    size_t FCapacity;
    const char *FData; // the buffer, or the text read in place
    size_t FPos = 0;
    size_t FEnd = 0;
    bool FStarted = false; // past the byte order mark
    bool FSkipLF = false;  // the previous record ended with a CR
    bool FLastCR = false;  // quoted text ended with a CR so far
    int64_t FLine = 1;
    int64_t FQuoteRow = 0;
    bool FSpecial[256] = {};
};

} // namespace qx
