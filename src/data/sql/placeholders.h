// Named placeholders in a query (":NAME", ":SOURCE.FIELD") and their rewriting into the driver's
// own positional form, so that values are always bound as statement parameters.
#pragma once

#include "core/variant.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

enum class TSqlDialect { SQLite, PostgreSQL };

// A query with its placeholders rewritten: `Text` uses "?1".."?n" (SQLite) or "$1".."$n"
// (PostgreSQL); `Names[i]` is the placeholder bound to position i + 1. A name used twice keeps
// one position. Placeholders inside quoted strings, quoted identifiers and comments, and the
// "::" of PostgreSQL casts, are left as they are.
struct TSqlStatementText {
    std::string Text;
    std::vector<std::string> Names; // "NAME" or "SOURCE.FIELD", as written
};

TSqlStatementText RewritePlaceholders(std::string_view query, TSqlDialect dialect);

// The value of a placeholder each time a query runs (a report parameter or a field of the
// master's current record). Raises when the name is unknown.
using TSqlParamResolver = std::function<TVariant(const std::string &name)>;

} // namespace qx
