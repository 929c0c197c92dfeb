// The sidecar schema text: what it declares, and the reasons it is refused.
#include "data/csv/csvschema.h"

#include "data/csv/csv_test_util.h"
#include "support/expect_throw_msg.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(CSVSchema, DeclaresDelimiterAndFields) {
    // The raw string hands `\t` on as a backslash and a letter, so it is the JSON parser that
    // turns it into the tab expected below.
    const TCSVSchema schema = ParseCSVSchema(R"({"delimiter": "\t", "fields": {
        "ID": {"type": "integer"}, "BIG": {"type": "largeint"},
        "AMOUNT": {"type": "float", "decimals": 2}, "RATE": {"type": "float"},
        "NAME": {"type": "string", "size": 40}, "NOTE": {"type": "string"},
        "DAY": {"type": "date"}, "AT": {"type": "datetime"}, "OK": {"type": "boolean"}}})");
    EXPECT_EQ(schema.Delimiter, '\t');
    // Lookups by name would not notice a field too many, so the count is checked first.
    ASSERT_EQ(schema.Fields.size(), 9u);
    const struct {
        const char *Name;
        TFieldType Type;
        // Empty means that the schema left the attribute out, which differs from zero: AMOUNT
        // declares 2 decimals, while RATE, also a float, declares none.
        std::optional<int> Size, Decimals;
    } expected[] = {
        {"id", TFieldType::ftInteger, {}, {}},  {"big", TFieldType::ftLargeint, {}, {}},
        {"amount", TFieldType::ftFloat, {}, 2}, {"rate", TFieldType::ftFloat, {}, {}},
        {"name", TFieldType::ftString, 40, {}}, {"note", TFieldType::ftString, {}, {}},
        {"day", TFieldType::ftDate, {}, {}},    {"at", TFieldType::ftDateTime, {}, {}},
        {"ok", TFieldType::ftBoolean, {}, {}},
    };
    // The schema spells the names in upper case and the table in lower case, so each lookup also
    // proves that Find matches without regard to case.
    for (const auto &e : expected) {
        SCOPED_TRACE(e.Name);
        const TCSVFieldSpec *spec = schema.Find(e.Name);
        // A fatal assertion, because the lines after it dereference the pointer.
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(spec->Type, e.Type);
        EXPECT_EQ(spec->Size, e.Size);
        EXPECT_EQ(spec->Decimals, e.Decimals);
    }
    // Both keys may be left out: an empty object parses and gives the comma as delimiter.
    EXPECT_EQ(ParseCSVSchema("{}").Delimiter, ',');
    EXPECT_EQ(ParseCSVSchema(R"({"delimiter": ";"})").Delimiter, ';');
}

// Each text breaks one rule, and several sit right at a limit: size 0 and decimals 100 are the
// first values outside 1 to 2147483647 and 0 to 99. The delimiter "é" is one character but takes
// two bytes in UTF-8, so it fails the ASCII rule. The last case shows that names differing only in
// case count as duplicates.
TEST(CSVSchema, RefusedWithTheReason) {
    const struct {
        const char *Text;
        // The message quotes the offending value as it was written. 18446744073709551615 is the
        // largest unsigned 64-bit number, so a parser that read it as signed would report -1 here.
        const char *Reason;
    } cases[] = {
        {"[]", "the schema must be a JSON object"},
        {R"({"delimiter": ",,"})", "\"delimiter\" must be one ASCII character, not \",,\""},
        {R"({"delimiter": ""})", "\"delimiter\" must be one ASCII character, not \"\""},
        {R"({"delimiter": "é"})", "\"delimiter\" must be one ASCII character, not \"é\""},
        {R"({"delimiter": "\""})", "\"delimiter\" cannot be a double quote, CR or LF"},
        {R"({"delimiter": "\n"})", "\"delimiter\" cannot be a double quote, CR or LF"},
        {R"({"delimiter": 59})", "\"delimiter\" must be a string of one character"},
        {R"({"separator": ";"})", "unknown key \"separator\""},
        {R"({"fields": []})", "\"fields\" must be an object of field names"},
        {R"({"fields": {"ID": "integer"}})",
         "field \"ID\" must be an object such as {\"type\": \"string\"}"},
        {R"({"fields": {"ID": {}}})", "field \"ID\" has no \"type\""},
        {R"({"fields": {"ID": {"type": "int"}}})",
         "field \"ID\": unknown type \"int\" (expected integer, largeint, float, date, datetime, "
         "boolean or string)"},
        {R"({"fields": {"ID": {"type": 1}}})", "field \"ID\": \"type\" must be a string"},
        {R"({"fields": {"ID": {"type": "integer", "size": 4}}})",
         "field \"ID\": \"size\" does not apply to its type"},
        {R"({"fields": {"N": {"type": "string", "decimals": 2}}})",
         "field \"N\": \"decimals\" does not apply to its type"},
        {R"({"fields": {"N": {"type": "string", "size": 0}}})",
         "field \"N\": \"size\" must be a whole number from 1 to 2147483647, not 0"},
        {R"({"fields": {"N": {"type": "string", "size": 4.5}}})",
         "field \"N\": \"size\" must be a whole number from 1 to 2147483647, not 4.5"},
        {R"({"fields": {"A": {"type": "float", "decimals": 100}}})",
         "field \"A\": \"decimals\" must be a whole number from 0 to 99, not 100"},
        {R"({"fields": {"A": {"type": "float", "decimals": 18446744073709551615}}})",
         "field \"A\": \"decimals\" must be a whole number from 0 to 99, not "
         "18446744073709551615"},
        {R"({"fields": {"A": {"type": "float", "digits": 2}}})",
         "field \"A\": unknown key \"digits\""},
        {R"({"fields": {"id": {"type": "integer"}, "ID": {"type": "string"}}})",
         "field \"id\" is named twice"},
    };
    for (const auto &c : cases)
        EXPECT_THROW_MSG(ParseCSVSchema(c.Text), ECSVSchemaError, c.Reason);
}

TEST(CSVSchema, FileErrorsNameTheFile) {
    test::TScratchDir dir;
    // The text ends after the colon and a space, where a value has to follow. It is 14 characters
    // long, which is why the parser reports the end of input at column 15.
    const std::string path = dir.Write("a.csv.json", "{\"delimiter\": ");
    // A parser given only text cannot know the path, so the file reader has to put it in front of
    // the parser's reason. The exception expected here is EDatabaseError.
    EXPECT_THROW_MSG(ReadCSVSchemaFile(path), EDatabaseError,
                     "Schema file \"" + path +
                         "\": not valid JSON: parse error at line 1, column 15: syntax error "
                         "while parsing value - unexpected end of input; expected '[', '{', or "
                         "a literal");
    // This name was never written to the scratch folder, so opening it fails and the message ends
    // with the system's own reason.
    EXPECT_THROW_MSG(ReadCSVSchemaFile(dir.PathOf("none.json")), EDatabaseError,
                     "Cannot open file \"" + dir.PathOf("none.json") +
                         "\". No such file or directory");
}

} // namespace
} // namespace qx
