/*
 * Checks how RewritePlaceholders turns :name placeholders into numbered parameters, ?1 for SQLite
 * and $1 for PostgreSQL. A table pairs each query and dialect with the expected text and the
 * expected list of names, and one parameterized test compares both for each row. Many rows hold
 * colons that must stay as they are, in literals, quoted identifiers, comments, dollar quotes and
 * casts, so a rewrite that ignores SQL syntax fails. A new case needs only a new row with a label
 * of its own.
 */
#include "data/sql/placeholders.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace qx {
namespace {

struct TRewriteCase {
    const char *Label;
    TSqlDialect Dialect;
    std::string Query;
    std::string Text;
    // In parameter order: the entry at index 0 belongs to ?1 or $1, the next to ?2 or $2. A
    // repeated name has one entry.
    std::vector<std::string> Names;
};

// Names the case in test listings (instead of its bytes).
void PrintTo(const TRewriteCase &c, std::ostream *os) {
    *os << c.Label;
}

constexpr TSqlDialect SQLite = TSqlDialect::SQLite;
constexpr TSqlDialect PG = TSqlDialect::PostgreSQL;

const TRewriteCase cRewriteCases[] = {
    {"plain",
     SQLite,
     "SELECT * FROM t WHERE a = :A AND b = :b_2",
     "SELECT * FROM t WHERE a = ?1 AND b = ?2",
     {"A", "b_2"}},
    {"dollar form",
     PG,
     "SELECT * FROM t WHERE a = :A AND b = :b_2",
     "SELECT * FROM t WHERE a = $1 AND b = $2",
     {"A", "b_2"}},
    {"master field",
     SQLite,
     "SELECT * FROM d WHERE id = :master.ID",
     "SELECT * FROM d WHERE id = ?1",
     {"master.ID"}},
    {"same name one position",
     PG,
     ":x + :y + :x + :master.ID + :master.id",
     "$1 + $2 + $1 + $3 + $4",
     {"x", "y", "master.ID", "master.id"}},
    {"no placeholders", SQLite, "SELECT 1", "SELECT 1", {}},
    {"empty", PG, "", "", {}},
    {"at end, no space", SQLite, "a=:p", "a=?1", {"p"}},
    {"dot without name", SQLite, ":a. b, :a.1", "?1. b, ?1.1", {"a"}},
    {"second dot stays text", PG, ":s.f.g", "$1.g", {"s.f"}},
    {"colon then digit or space", PG, "arr[1:2], a : b, ':'", "arr[1:2], a : b, ':'", {}},
    {"string", SQLite, "SELECT ':no', :yes", "SELECT ':no', ?1", {"yes"}},
    {"doubled quote", SQLite, "SELECT 'it''s :no', :yes", "SELECT 'it''s :no', ?1", {"yes"}},
    {"backslash is plain in strings", PG, "SELECT 'a\\', :yes", "SELECT 'a\\', $1", {"yes"}},
    {"E-string escapes", PG, "SELECT E'a\\' :no', :yes", "SELECT E'a\\' :no', $1", {"yes"}},
    {"lower-case e-string", PG, "SELECT e'\\\\', :yes", "SELECT e'\\\\', $1", {"yes"}},
    {"E ending a word is no prefix", PG, "SELECT TYPE'a\\', :yes", "SELECT TYPE'a\\', $1", {"yes"}},
    {"quoted identifier",
     PG,
     "SELECT \"a:no\"\"b:no\", :yes",
     "SELECT \"a:no\"\"b:no\", $1",
     {"yes"}},
    {"line comment", SQLite, "SELECT 1 -- :no\n, :yes", "SELECT 1 -- :no\n, ?1", {"yes"}},
    {"line comment at end", SQLite, "SELECT :yes -- :no", "SELECT ?1 -- :no", {"yes"}},
    {"block comment", SQLite, "/* :no */ :yes", "/* :no */ ?1", {"yes"}},
    {"nested block comment", PG, "/* a /* :no */ :no */ :yes", "/* a /* :no */ :no */ $1", {"yes"}},
    {"SQLite comments do not nest", SQLite, "/* a /* */ :yes", "/* a /* */ ?1", {"yes"}},
    {"dollar quote", PG, "SELECT $$ :no ' $$, :yes", "SELECT $$ :no ' $$, $1", {"yes"}},
    {"tagged dollar quote",
     PG,
     "SELECT $fn$ :no $$ :no $fn$, :yes",
     "SELECT $fn$ :no $$ :no $fn$, $1",
     {"yes"}},
    {"positional dollar is no quote", PG, "SELECT $1, :yes, $2", "SELECT $1, $1, $2", {"yes"}},
    {"dollar inside a word", PG, "SELECT a$b$, :yes", "SELECT a$b$, $1", {"yes"}},
    {"cast", PG, "SELECT x::int, :v::text", "SELECT x::int, $1::text", {"v"}},
    {"cast then placeholder-like", PG, "SELECT '1'::date", "SELECT '1'::date", {}},
    {"SQLite bracket identifier",
     SQLite,
     "SELECT [a:no], `b:no`, :yes",
     "SELECT [a:no], `b:no`, ?1",
     {"yes"}},
    {"unterminated string", SQLite, "SELECT :yes, ':no", "SELECT ?1, ':no", {"yes"}},
    {"unterminated comment", PG, "SELECT :yes /* :no", "SELECT $1 /* :no", {"yes"}},
    {"unterminated dollar quote", PG, "SELECT :yes, $q$ :no", "SELECT $1, $q$ :no", {"yes"}},
    {"UTF-8 text copied", SQLite, "SELECT 'Grüße', :ü, :n", "SELECT 'Grüße', :ü, ?1", {"n"}},
};

class PlaceholderRewrite : public testing::TestWithParam<TRewriteCase> {};

TEST_P(PlaceholderRewrite, RewritesOnlyPlaceholdersOutsideQuotesAndComments) {
    const TRewriteCase &c = GetParam();
    const TSqlStatementText result = RewritePlaceholders(c.Query, c.Dialect);
    EXPECT_EQ(result.Text, c.Text);
    EXPECT_EQ(result.Names, c.Names);
}

// GoogleTest accepts only letters, digits and underscores in these names and requires them to be
// unique, so labels must still differ after the replacement. For example, "at end, no space"
// becomes at_end__no_space.
INSTANTIATE_TEST_SUITE_P(Cases, PlaceholderRewrite, testing::ValuesIn(cRewriteCases),
                         [](const testing::TestParamInfo<TRewriteCase> &info) {
                             std::string name;
                             for (const char ch : std::string(info.param.Label))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

} // namespace
} // namespace qx
