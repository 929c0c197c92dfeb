// A CSV file as a report data source: the kinds and values the report sees, reopening for a
// second pass, and value errors that end the run instead of reading as nulls.
#include "data/reportdb/reportdatasetdata.h"

#include "core/sysutils.h"
#include "data/csv/csv_test_util.h"
#include "data/csv/csvdataset.h"
#include "support/expect_throw_msg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx {
namespace {

struct TSource {
    TCSVDataSet Csv;
    TQXReportDatasetData Data{nullptr};
    explicit TSource(const std::string &path) {
        Csv.SetName("people");
        Csv.SetFileName(path);
        Data.SetName("people");
        Data.SetDataSet(&Csv);
    }
};

TEST(CSVReportData, KindsAndValuesThroughTheAdapter) {
    TSource s(test::CsvFixture("people.csv"));
    using K = TQXReportFieldKind;
    const std::vector<std::pair<std::string, K>> kinds = {
        {"ID", K::rfkInteger},   {"NAME", K::rfkString},    {"AMOUNT", K::rfkFloat},
        {"DAY", K::rfkDateTime}, {"STAMP", K::rfkDateTime}, {"FLAG", K::rfkBoolean},
        {"BIG", K::rfkInteger},  {"ZIP", K::rfkString},     {"EMPTY", K::rfkString}};
    std::vector<std::string> seen;
    for (int pass = 0; pass < 2; ++pass) {
        s.Data.Open();
        ASSERT_EQ(s.Data.DataFields()->Count(), int(kinds.size()));
        for (const auto &[name, kind] : kinds)
            EXPECT_EQ(s.Data.GetFieldType(name), kind) << name;
        for (; !s.Data.Eof(); s.Data.Next())
            seen.push_back(s.Data.GetFieldValue("NAME").AsString() + "|" +
                           (s.Data.GetFieldValue("AMOUNT").IsNull() ? "null" : "value"));
        s.Data.Close();
    }
    const std::vector<std::string> once = {"Anna \"Ann\" Müller|value", "Zoë, Jensen|value",
                                           "line one\r\nline two|value", "|null"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(seen, twice);

    s.Data.Open();
    EXPECT_EQ(s.Data.GetFieldValue("ID"), TVariant(int32_t(1)));
    EXPECT_EQ(s.Data.GetFieldValue("BIG"), TVariant(int64_t(3000000000)));
    EXPECT_EQ(s.Data.GetFieldValue("AMOUNT"), TVariant(12.5));
    EXPECT_EQ(s.Data.GetFieldValue("DAY"), TVariant::DateTime(EncodeDate(2024, 2, 29)));
    EXPECT_EQ(s.Data.GetFieldValue("FLAG"), TVariant(true));
    EXPECT_TRUE(s.Data.GetFieldValue("EMPTY").IsNull());
    s.Data.Close();
}

// The adapter swallows dataset errors of a value fetch; a CSV value error is raised by the move
// to its record, so the report run stops with it.
TEST(CSVReportData, ValueErrorsStopTheRun) {
    test::TScratchDir dir;
    dir.Write("t.csv.json", R"({"fields": {"N": {"type": "integer"}}})");
    const std::string path = dir.Write("t.csv", "N\n1\nx\n");
    TSource s(path);
    s.Data.Open();
    EXPECT_EQ(s.Data.GetFieldValue("N"), TVariant(int32_t(1)));
    EXPECT_THROW_MSG(s.Data.Next(), EDatabaseError,
                     "people: File \"" + path + "\", row 3, column 1 (N): \"x\" is not an integer");
    s.Data.Close();

    dir.Write("t.csv", "N\ny\n");
    TSource first(path);
    EXPECT_THROW_MSG(first.Data.Open(), EDatabaseError,
                     "people: File \"" + path + "\", row 2, column 1 (N): \"y\" is not an integer");
    EXPECT_FALSE(first.Csv.Active());
}

} // namespace
} // namespace qx
