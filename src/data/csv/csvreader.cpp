/*
 * Splits CSV bytes into records by two routes. ReadRecord first lets ReadPlain slice a record
 * where it lies in the buffer; when that gives up, ReadQuoted reads the same record from its start
 * as a state machine that copies cells into record.Text and refills the buffer when needed. Both
 * share FPos, FLine and FSkipLF, so a CR LF counts as one break even when a refill falls between
 * its two bytes.
 */
#include "data/csv/csvreader.h"

#include "core/exception.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qx {

namespace {

constexpr size_t cBufferSize = 256 * 1024;

// Runs whenever a piece of text reaches the buffer's end, so a record spread over many fills is
// stopped while it grows. Separators stored in Text count too.
void CheckRecordLength(const TCSVRecord &record) {
    if (record.Text.size() > cCSVMaxRecordBytes)
        throw ECSVSyntaxError(record.Row, "record longer than 1 GiB");
}

} // namespace

ECSVSyntaxError::ECSVSyntaxError(int64_t row, const std::string &reason)
    : EDatabaseError(Format("row %d: %s", row, reason)), FRow(row), FReason(reason) {}

// A small file gets a buffer of its size: reports reopen detail sources once per master record.
TCSVReader::TCSVReader(TStream &stream, char delimiter)
    : FStream(&stream), FDelimiter(delimiter),
      FCapacity(size_t(
          std::clamp<int64_t>(stream.Size() - stream.Position() + 1, 16, int64_t(cBufferSize)))) {
    // With 100 bytes left in the stream the capacity is 101; an exhausted stream still gets 16.
    // FPos and FEnd start equal, so the first record goes to ReadQuoted, which does the first
    // fill.
    FBuffer.reset(new char[FCapacity]);
    FData = FBuffer.get();
    MarkSpecial();
}

TCSVReader::TCSVReader(std::string_view text, char delimiter)
    : FStream(nullptr), FDelimiter(delimiter), FCapacity(0), FData(text.data()), FEnd(text.size()),
      FStarted(true) {
    MarkSpecial();
}

// The double quote is left out on purpose: inside an unquoted cell it is ordinary text, and
// ReadQuoted's scan must run over it. ReadPlain tests for it separately.
void TCSVReader::MarkSpecial() {
    for (unsigned char c : {static_cast<unsigned char>(FDelimiter),
                            static_cast<unsigned char>('\n'), static_cast<unsigned char>('\r')})
        FSpecial[c] = true;
}

// Overwrites the buffer, so it may run only once FPos has reached FEnd and the unfinished record
// has been copied to Text.
bool TCSVReader::Fill() {
    if (!FStream)
        return false;
    FPos = 0;
    FEnd = size_t(FStream->Read(FBuffer.get(), int64_t(FCapacity)));
    if (!FStarted) {
        FStarted = true;
        // Checked on the first fill only. A stream holding nothing but the mark leaves FPos equal
        // to FEnd and so reads as empty.
        if (FEnd >= 3 && std::memcmp(FBuffer.get(), "\xEF\xBB\xBF", 3) == 0)
            FPos = 3;
    }
    return FPos < FEnd;
}

// A CR LF is counted at its CR. FLastCR outlives the call because the LF may arrive with the next
// buffer; ReadQuoted clears it at each opening or doubled quote, since a quote between CR and LF
// makes them two breaks.
void TCSVReader::CountLines(const char *begin, const char *end) {
    for (const char *p = begin; p < end; ++p) {
        if (*p == '\r')
            ++FLine;
        else if (*p == '\n' && !FLastCR)
            ++FLine;
        FLastCR = *p == '\r';
    }
}

bool TCSVReader::FinishAtEnd(TState state, TCSVRecord &record) const {
    switch (state) {
    case TState::sRecordStart:
        return false;
    case TState::sQuoted:
        throw ECSVSyntaxError(FQuoteRow, "unterminated quoted cell");
    // The last line needs no line break. After "a," the state is sCellStart, and EndCell adds the
    // empty second cell.
    default:
        EndCell(record);
        record.Data = record.Text.data();
        return true;
    }
}

bool TCSVReader::ReadRecord(TCSVRecord &record) {
    // Only an LF is consumed here. If another byte follows a lone CR, FSkipLF stays set, and
    // ReadQuoted takes the record and clears it.
    if (FSkipLF && FPos < FEnd && FData[FPos] == '\n') {
        FSkipLF = false;
        ++FPos;
    }
    if (!FSkipLF && FPos < FEnd && ReadPlain(record))
        return true;
    return ReadQuoted(record);
}

// Most records hold no quote: their cells are found 16 bytes at a time and left in the buffer.
bool TCSVReader::ReadPlain(TCSVRecord &record) {
    const char *const data = FData;
    const char *const start = data + FPos;
    const char *const end = data + FEnd;
    // Empty lines are left to ReadQuoted, which skips and counts them.
    if (*start == '\n' || *start == '\r')
        return false;
    record.Ends.clear();
    // Returns 1 at the record's end, -1 when the record needs the quoted reading, 0 to go on.
    auto at = [&](const char *p) {
        // For "ab,c" and an LF, Ends becomes 2, 4 and FPos moves on by 5. FPos and FLine change
        // only at the record's end, so giving up earlier leaves them for ReadQuoted to start over.
        const char c = *p;
        if (c == FDelimiter) {
            record.Ends.push_back(uint32_t(p - start));
            return 0;
        }
        if (c == '"')
            return -1;
        record.Ends.push_back(uint32_t(p - start));
        record.Data = start;
        record.Row = FLine++;
        FPos = size_t(p + 1 - data);
        if (c == '\r') {
            // A CR in the buffer's last byte cannot show whether an LF follows, so FSkipLF passes
            // the question to the next read.
            if (p + 1 < end && p[1] == '\n')
                ++FPos;
            else
                FSkipLF = true;
        }
        return 1;
    };
    const char *p = start;
#if defined(__SSE2__)
    const __m128i delimiter = _mm_set1_epi8(FDelimiter);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    // Loads only whole blocks inside the data; the byte loop below takes the remaining tail of up
    // to 15 bytes.
    for (; p + 16 <= end; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, delimiter), _mm_cmpeq_epi8(v, quote)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
        // Each set bit marks a hit, lowest address first: a block starting "a,b,c" has bits 1 and
        // 3 set. Clearing the lowest bit each time keeps the cells in order.
        for (unsigned mask = unsigned(_mm_movemask_epi8(hits)); mask != 0; mask &= mask - 1)
            if (const int result = at(p + __builtin_ctz(mask)))
                return result > 0;
    }
#endif
    for (; p < end; ++p)
        if (FSpecial[static_cast<unsigned char>(*p)] || *p == '"')
            if (const int result = at(p))
                return result > 0;
    return false; // the record goes on past the buffer
}

bool TCSVReader::ReadQuoted(TCSVRecord &record) {
    record.Text.clear();
    record.Ends.clear();
    record.Row = FLine;
    TState state = TState::sRecordStart;
    for (;;) {
        // The state and Text carry over a refill, so a cell or a quoted run can span any number of
        // buffers.
        if (FPos == FEnd && !Fill())
            return FinishAtEnd(state, record);
        const char *const data = FData;
        const char c = data[FPos];
        switch (state) {
        case TState::sRecordStart:
            // The CR already advanced FLine, so its LF is dropped uncounted.
            if (FSkipLF) {
                FSkipLF = false;
                if (c == '\n') {
                    ++FPos;
                    continue;
                }
            }
            if (c == '\n' || c == '\r') { // an empty line
                ++FLine;
                FSkipLF = c == '\r';
                ++FPos;
                continue;
            }
            record.Row = FLine;
            state = TState::sCellStart;
            [[fallthrough]];
        case TState::sCellStart:
            // A quote opens a quoted cell only as the cell's very first byte; after a space it is
            // plain text.
            if (c == '"') {
                FQuoteRow = FLine;
                FLastCR = false;
                ++FPos;
                state = TState::sQuoted;
                continue;
            }
            state = TState::sUnquoted;
            [[fallthrough]];
        case TState::sUnquoted: {
            size_t end = FPos;
            while (end < FEnd && !FSpecial[static_cast<unsigned char>(data[end])])
                ++end;
            record.Text.append(data + FPos, end - FPos);
            FPos = end;
            if (FPos == FEnd) {
                CheckRecordLength(record);
                continue;
            }
            break; // at a delimiter or a line break
        }
        case TState::sQuoted: {
            const void *quote = std::memchr(data + FPos, '"', FEnd - FPos);
            const size_t end = quote ? size_t(static_cast<const char *>(quote) - data) : FEnd;
            record.Text.append(data + FPos, end - FPos);
            CountLines(data + FPos, data + end);
            CheckRecordLength(record);
            FPos = end;
            if (quote) {
                ++FPos;
                state = TState::sQuoteSeen;
            }
            continue;
        }
        // The byte after a quote decides its meaning, and it may lie in the next buffer. In "a""b"
        // the second inner quote adds one quote to Text and resumes the quoted run, giving a"b.
        case TState::sQuoteSeen:
            if (c == '"') {
                record.Text.push_back('"');
                FLastCR = false;
                ++FPos;
                state = TState::sQuoted;
                continue;
            }
            if (c != FDelimiter && c != '\n' && c != '\r')
                throw ECSVSyntaxError(
                    FLine, Format("character \"%s\" after a closing quote", std::string(1, c)));
            break;
        }
        // At a delimiter or a line break that ends the current cell.
        const char separator = data[FPos++];
        EndCell(record);
        if (separator == FDelimiter) {
            state = TState::sCellStart;
            continue;
        }
        ++FLine;
        FSkipLF = separator == '\r';
        // Set last, because appending to Text may move its storage.
        record.Data = record.Text.data();
        return true;
    }
}

} // namespace qx
