#include "data/csv/csvchunks.h"

namespace qx {

namespace {

// Unquoted bytes read one at a time before the text is searched for quotes with memchr: cells
// between quoted ones are mostly shorter, and memchr pays for its setup only on longer stretches.
constexpr size_t cShortCell = 32;

const char *Find(const char *data, size_t from, size_t size, char c) {
    return static_cast<const char *>(std::memchr(data + from, c, size - from));
}

// The end of the last record that ends in data[from, to), a stretch outside quotes where every
// line break ends a record: 0 when none does. A CR at the very end of the text (size) may yet
// be followed by its LF, so it ends no record; one before a quote does.
size_t LastRecordEnd(const char *data, size_t from, size_t to, size_t size) {
    const void *lf = memrchr(data + from, '\n', to - from);
    const size_t tail = lf ? size_t(static_cast<const char *>(lf) - data) + 1 : from;
    if (to > tail) {
        const size_t crTo = to == size ? to - 1 : to;
        if (const void *cr = memrchr(data + tail, '\r', crTo - tail))
            return size_t(static_cast<const char *>(cr) - data) + 1;
    }
    return lf ? tail : 0;
}

bool EndsCell(char c, char delimiter) {
    return c == delimiter || c == '\n' || c == '\r';
}

// From where an unquoted cell starts: the next quote that opens a cell (one after a delimiter
// or a line break; any other is text), or size. Records that end on the way set last.
size_t NextOpeningQuote(const char *data, size_t from, size_t size, char delimiter, size_t &last) {
    for (;;) {
        const char *quote = Find(data, from, size, '"');
        const size_t to = quote ? size_t(quote - data) : size;
        if (const size_t end = LastRecordEnd(data, from, to, size))
            last = end;
        if (to == size || EndsCell(data[to - 1], delimiter))
            return to;
        from = to + 1;
    }
}

} // namespace

// Follows the reader's states: a cell that starts with a quote runs to the closing quote that
// is not doubled; any other cell, and whatever follows a closing quote, runs to a delimiter or
// a line break. Long unquoted stretches are searched for their quotes only, and for the last
// line break before each.
size_t EndOfWholeRecords(std::string_view text, char delimiter) {
    const char *const data = text.data();
    const size_t size = text.size();
    if (!Find(data, 0, size, '"'))
        return LastRecordEnd(data, 0, size, size);
    size_t last = 0;
    size_t i = 0;     // where a cell starts
    size_t plain = 0; // where the cells since the last quoted one start
    for (;;) {
        if (i < size && data[i] == '"') {
            for (++i;;) {
                const char *quote = Find(data, i, size, '"');
                if (!quote || quote + 1 == data + size) // a doubled quote may follow
                    return last;
                i = size_t(quote - data) + 1;
                if (data[i] != '"')
                    break;
                ++i;
            }
            plain = i;
        } else if (i - plain > cShortCell) {
            i = NextOpeningQuote(data, i, size, delimiter, last);
            if (i == size)
                return last;
            plain = i;
            continue;
        }
        while (i < size && !EndsCell(data[i], delimiter))
            ++i;
        if (i == size)
            return last;
        if (data[i] == delimiter) {
            ++i;
            continue;
        }
        if (data[i] == '\r') {
            if (i + 1 == size)
                return last;
            if (data[i + 1] == '\n')
                ++i;
        }
        last = ++i;
    }
}

} // namespace qx
