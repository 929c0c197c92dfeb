#include "data/csv/csvchunks.h"

namespace qx {

// Follows the reader's states: a cell that starts with a quote runs to the closing quote that
// is not doubled; any other cell, and whatever follows a closing quote, runs to a delimiter or
// a line break.
size_t EndOfWholeRecords(std::string_view text, char delimiter) {
    const char *const data = text.data();
    const size_t size = text.size();
    size_t last = 0;
    size_t i = 0;
    while (i < size) {
        if (data[i] == '"') {
            for (++i;;) {
                const void *quote = std::memchr(data + i, '"', size - i);
                if (!quote)
                    return last;
                i = size_t(static_cast<const char *>(quote) - data) + 1;
                if (i == size) // a doubled quote may follow
                    return last;
                if (data[i] != '"')
                    break;
                ++i;
            }
        }
        while (i < size && data[i] != delimiter && data[i] != '\n' && data[i] != '\r')
            ++i;
        if (i == size)
            return last;
        if (data[i] == '\r') {
            if (i + 1 == size)
                return last;
            if (data[i + 1] == '\n')
                ++i;
        } else if (data[i] == delimiter) {
            ++i;
            continue;
        }
        last = ++i;
    }
    return last;
}

} // namespace qx
