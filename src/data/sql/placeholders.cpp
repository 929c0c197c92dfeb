#include "data/sql/placeholders.h"

#include <algorithm>
#include <cstddef>

namespace qx {

namespace {

bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

// A character that continues a bare SQL word (PostgreSQL also allows '$' and non-ASCII letters),
// so that "x$a$" or "TYPE'..." are not read as the start of a dollar quote or an E-string.
bool IsWordChar(char c) {
    return IsNameChar(c) || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

// One pass over the query: quoted and commented text is copied as it is, placeholders are
// replaced by their positional form.
class TPlaceholderScanner {
public:
    TPlaceholderScanner(std::string_view query, TSqlDialect dialect)
        : FQuery(query), FDialect(dialect) {}

    TSqlStatementText Run() {
        FResult.Text.reserve(FQuery.size());
        while (FPos < FQuery.size())
            Step();
        return std::move(FResult);
    }

private:
    bool PostgreSQL() const { return FDialect == TSqlDialect::PostgreSQL; }
    char At(size_t pos) const { return pos < FQuery.size() ? FQuery[pos] : '\0'; }
    bool AfterWord() const { return FPos > 0 && IsWordChar(FQuery[FPos - 1]); }

    void Step() {
        const char c = FQuery[FPos];
        const char next = At(FPos + 1);
        if (c == '\'')
            CopyQuoted('\'', false);
        else if (c == '"')
            CopyQuoted('"', false);
        else if (PostgreSQL() && (c == 'E' || c == 'e') && next == '\'' && !AfterWord())
            CopyEString();
        else if (!PostgreSQL() && c == '`')
            CopyQuoted('`', false);
        else if (!PostgreSQL() && c == '[')
            CopyUntil("]", 1);
        else if (c == '-' && next == '-')
            CopyUntil("\n", 2);
        else if (c == '/' && next == '*')
            CopyBlockComment();
        else if (PostgreSQL() && c == '$' && !AfterWord() && CopyDollarQuoted())
            return;
        else if (c == ':' && next == ':')
            Copy(2);
        else if (c == ':' && IsNameStart(next))
            ReplacePlaceholder();
        else
            Copy(1);
    }

    void Copy(size_t count) {
        count = std::min(count, FQuery.size() - FPos);
        FResult.Text.append(FQuery.substr(FPos, count));
        FPos += count;
    }

    void CopyThrough(size_t end) { Copy(end - FPos); }

    // A quoted run where the quote doubled stands for itself; with backslashes, a backslash
    // escapes the next character. An unterminated run takes the rest (the driver reports it).
    void CopyQuoted(char quote, bool backslashes) {
        size_t i = FPos + 1;
        while (i < FQuery.size()) {
            if (backslashes && FQuery[i] == '\\') {
                i += 2;
            } else if (FQuery[i] == quote) {
                if (At(i + 1) != quote) {
                    ++i;
                    break;
                }
                i += 2;
            } else {
                ++i;
            }
        }
        CopyThrough(std::min(i, FQuery.size()));
    }

    void CopyEString() {
        Copy(1);
        CopyQuoted('\'', true);
    }

    // Copies from here through the first `terminator` found after `skip` characters.
    void CopyUntil(std::string_view terminator, size_t skip) {
        const size_t end = FQuery.find(terminator, FPos + skip);
        CopyThrough(end == std::string_view::npos ? FQuery.size() : end + terminator.size());
    }

    // PostgreSQL nests block comments; SQLite ends one at the first "*/".
    void CopyBlockComment() {
        if (!PostgreSQL()) {
            CopyUntil("*/", 2);
            return;
        }
        size_t depth = 0;
        size_t i = FPos;
        while (i < FQuery.size()) {
            if (FQuery[i] == '/' && At(i + 1) == '*') {
                ++depth;
                i += 2;
            } else if (FQuery[i] == '*' && At(i + 1) == '/') {
                i += 2;
                if (--depth == 0)
                    break;
            } else {
                ++i;
            }
        }
        CopyThrough(std::min(i, FQuery.size()));
    }

    // "$tag$ ... $tag$" with an empty or identifier tag; false when this '$' opens none
    // (a positional "$1", say), so that it is copied as ordinary text.
    bool CopyDollarQuoted() {
        size_t i = FPos + 1;
        if (IsNameStart(At(i)))
            while (IsNameChar(At(i)))
                ++i;
        if (At(i) != '$')
            return false;
        const std::string_view tag = FQuery.substr(FPos, i + 1 - FPos);
        const size_t close = FQuery.find(tag, i + 1);
        CopyThrough(close == std::string_view::npos ? FQuery.size() : close + tag.size());
        return true;
    }

    void ReplacePlaceholder() {
        size_t end = FPos + 1;
        while (IsNameChar(At(end)))
            ++end;
        if (At(end) == '.' && IsNameStart(At(end + 1))) {
            end += 1;
            while (IsNameChar(At(end)))
                ++end;
        }
        const std::string name(FQuery.substr(FPos + 1, end - FPos - 1));
        FResult.Text += PostgreSQL() ? '$' : '?';
        FResult.Text += std::to_string(PositionOf(name));
        FPos = end;
    }

    size_t PositionOf(const std::string &name) {
        auto &names = FResult.Names;
        const auto found = std::find(names.begin(), names.end(), name);
        if (found != names.end())
            return size_t(found - names.begin()) + 1;
        names.push_back(name);
        return names.size();
    }

    std::string_view FQuery;
    TSqlDialect FDialect;
    size_t FPos = 0;
    TSqlStatementText FResult;
};

} // namespace

TSqlStatementText RewritePlaceholders(std::string_view query, TSqlDialect dialect) {
    return TPlaceholderScanner(query, dialect).Run();
}

} // namespace qx
