/*
 * Checks report variables: how text becomes a typed value, which names are allowed, how reset
 * settings act on each other, and how expressions are worked out over a data loop. The fixture
 * ties a parser to rows held in a vector, and Loop plays the part of the report run: initialise,
 * update once for each row, finish. In a two-pass calculation the first pass gathers the sums and
 * the second hands them out, so InitializeExpression has to be called again, with false, between
 * the two loops.
 */
#include "report/variables/variables.h"

#include "core/sysutils.h"
#include "expr/parser.h"
#include "report/design/streamer.h"
#include "report/model/reportdata.h"
#include "support/expect_throw_msg.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <iostream>
#include <sstream>

using namespace qx;

namespace {

// A data source whose end is set by the test.
class TCursorData : public TQXReportData {
public:
    TCursorData(const std::string &name) : TQXReportData(nullptr) { SetName(name); }
    bool AtEnd = false;

protected:
    // Always reported as open, because the records come from the fixture's vector and there is
    // nothing to open.
    bool GetIsOpened() override { return true; }
    bool DoEOF() override { return AtEnd; }
};

struct TRow {
    std::string Region;
    double Credit;
};

// A parser with master.REGION and master.CREDIT read from the current row.
class VariablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Parser.SetBuiltIns(AllBuiltInCategories);
        // The events read Rows[Current] each time the expression is evaluated, so a test changes
        // the record just by moving Current.
        Parser.Identifiers().AddVariable(
            "master.REGION", TResultType::rtString,
            TExprVariableEvent([this](TQXExpressionResult &r, const std::string &) {
                r = TQXExpressionResult::String(Rows[Current].Region);
            }));
        Parser.Identifiers().AddVariable(
            "master.CREDIT", TResultType::rtFloat,
            TExprVariableEvent([this](TQXExpressionResult &r, const std::string &) {
                r = TQXExpressionResult::Float(Rows[Current].Credit);
            }));
        // The variable finds its source by the prefix in front of the field name, so master has to
        // be in the collection before any InitializeExpression.
        Collection.AddReportData(&Master);
    }

    // One data loop over the rows; returns the value after every update.
    std::vector<double> Loop(TQXReportVariable &v, bool firstPass) {
        std::vector<double> seen;
        v.InitExpressionValue(&Master, firstPass);
        for (Current = 0; Current < Rows.size(); ++Current) {
            v.UpdateExpressionValue(&Master, firstPass);
            seen.push_back(v.AggregateValue().ResFloat);
        }
        // The for loop leaves Current one past the end. It goes back to the last row so that an
        // expression evaluated while finishing does not read outside the vector.
        Current = Rows.size() - 1;
        v.DoneExpressionValue(&Master, firstPass);
        return seen;
    }

    TQXExpressionParser Parser;
    TQXReportDataCollection Collection;
    TCursorData Master{"master"};
    TQXReportVariables Variables{nullptr};
    // Two rows of East followed by one of North form two runs, with sums 1 + 2 = 3 and 5.
    std::vector<TRow> Rows{{"East", 1}, {"East", 2}, {"North", 5}};
    size_t Current = 0;
};

// Captures standard output while alive.
class TCapture {
public:
    TCapture() : FOld(std::cout.rdbuf(FBuffer.rdbuf())) {}
    // Puts the old buffer back even when a failed ASSERT leaves the test early; otherwise
    // std::cout would keep pointing to a destroyed buffer.
    ~TCapture() { std::cout.rdbuf(FOld); }
    std::string Text() const { return FBuffer.str(); }

private:
    // Has to be declared before FOld: members are built in this order, and the initialiser of FOld
    // already uses this buffer.
    std::ostringstream FBuffer;
    std::streambuf *FOld;
};

} // namespace

TEST(VariableText, ValueTextFormsByType) {
    TQXReportVariables vars(nullptr);
    TQXReportVariable &v = *vars.Add();
    v.SetDataType(TResultType::rtFloat);
    v.SetValue("12");
    EXPECT_DOUBLE_EQ(v.AsFloat(), 12.0);
    // The text is rebuilt from the number and not kept as typed: a leading blank, 16 decimals and
    // a three-digit exponent.
    EXPECT_EQ(v.Value(), " 1.2000000000000000E+001");
    v.SetValue(""); // empty text changes nothing
    EXPECT_DOUBLE_EQ(v.AsFloat(), 12.0);
    EXPECT_THROW_MSG(v.SetValue("12x"), EConvertError, "12x is not a valid floating point value");
    // Reading a value as another type throws; a float is not quietly cut down to an integer.
    EXPECT_THROW_MSG(v.AsInteger(), EConvertError, "Result type is rtFloat, expected rtInteger");

    v.SetDataType(TResultType::rtDateTime);
    v.SetValue("00000000T120000");
    // Noon without a date is half a day, 0.5.
    EXPECT_DOUBLE_EQ(v.AsDateTime(), 0.5);
    EXPECT_EQ(v.Value(), "00000000T120000");
    v.SetValue("20240131T235959");
    EXPECT_DOUBLE_EQ(v.AsDateTime(), EncodeDate(2024, 1, 31) + EncodeTime(23, 59, 59, 0));
    EXPECT_THROW_MSG(v.SetValue("2024-01-31"), EConvertError,
                     "2024-01-31 is an invalid ISO datetime value");

    v.SetDataType(TResultType::rtCurrency);
    v.SetValue("1.23455");
    // Currency is held as a whole number of ten-thousandths: 1.23455 is 12345.5 of them, rounded
    // to 12346.
    EXPECT_EQ(v.AsCurrency().Value, 12346);
    v.SetDataType(TResultType::rtBoolean);
    v.SetValue("0");
    EXPECT_FALSE(v.AsBoolean());
    v.SetValue("true");
    EXPECT_TRUE(v.AsBoolean());
    v.SetDataType(TResultType::rtInteger);
    // One more than the largest signed 32-bit integer, 2147483647.
    EXPECT_THROW(v.SetValue("2147483648"), EConvertError);
}

TEST(VariableNames, ValidationAndDuplicates) {
    TQXReportVariables vars(nullptr);
    TQXReportVariable &a = *vars.Add();
    for (const char *good : {"Total", "_x1", "master.Total"}) {
        SCOPED_TRACE(good);
        EXPECT_NO_THROW(a.SetName(good));
    }
    // A dot may join two parts but not begin or end the name, and neither a leading digit nor a
    // dash is accepted.
    for (const char *bad : {"Total.", ".Total", "1abc", "a-b", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW_MSG(a.SetName(bad), EReportError,
                         Format("Invalid variable name: \"%s\"", bad));
        // A rejected name leaves the last good one in place.
        EXPECT_EQ(a.Name(), "master.Total");
    }
    TQXReportVariable &b = *vars.Add();
    // Names are compared ignoring case, both for duplicates and for lookup.
    EXPECT_THROW_MSG(b.SetName("MASTER.total"), EReportError,
                     "Duplicate variable name : MASTER.total");
    EXPECT_EQ(vars.IndexOfVariable("master.TOTAL"), 0);
    EXPECT_EQ(vars.FindVariable("none"), nullptr);
}

TEST(VariableReset, ResetTypeSetsItsExpressionAndReadingKeepsIt) {
    TQXReportVariables vars(nullptr);
    TQXReportVariable &v = *vars.Add();
    v.SetResetValueExpression("master.REGION");
    v.SetResetType(TQXReportResetType::rtPage);
    // Choosing the page reset replaces the expression set before with PageNo. Going back to rtNone
    // does not bring the old one back.
    EXPECT_EQ(v.ResetValueExpression(), "PageNo");
    v.SetResetType(TQXReportResetType::rtNone);
    EXPECT_EQ(v.ResetValueExpression(), "PageNo");

    TQXReportJSONStreamer reader(nullptr);
    // The type names are written in odd case to show that reading ignores it. The design also
    // gives x as reset expression, but the column reset replaces it with ColNo.
    reader.SetJSON(new TJSONData(TJSONData::parse(
        R"({"Name":"Sum1","DataType":"RTFLOAT","Value":"2.5","ResetValueExpression":"x","ResetType":"rtcolumn"})")));
    TQXReportVariable &r = *vars.Add();
    r.ReadElement(reader);
    EXPECT_EQ(r.DataType(), TResultType::rtFloat);
    EXPECT_DOUBLE_EQ(r.AsFloat(), 2.5);
    EXPECT_EQ(r.ResetType(), TQXReportResetType::rtColumn);
    EXPECT_EQ(r.ResetValueExpression(), "ColNo");

    TQXReportJSONStreamer unknown(nullptr);
    unknown.SetJSON(
        new TJSONData(TJSONData::parse(R"({"Name":"V2","DataType":"rtNumber","ResetType":"x"})")));
    TQXReportVariable &u = *vars.Add();
    u.ReadElement(unknown);
    // Unknown type names do not throw here: the variable falls back to a string without reset.
    EXPECT_EQ(u.DataType(), TResultType::rtString);
    EXPECT_EQ(u.ResetType(), TQXReportResetType::rtNone);
}

TEST_F(VariablesTest, GroupSumStoresEveryRunAndHandsItOutInTheSecondPass) {
    TQXReportVariable &v = *Variables.Add();
    v.SetName("RegionSum");
    v.SetDataType(TResultType::rtFloat);
    v.SetExpression("sum(master.CREDIT)");
    v.SetResetType(TQXReportResetType::rtGroup);
    v.SetResetValueExpression("master.REGION");
    TCapture capture;

    v.InitializeExpression(Parser, &Collection, true);
    EXPECT_TRUE(v.IsAggregate());
    EXPECT_EQ(v.DataName(), "master");
    // Before the loop starts, the reset value is a special marker and not the region of some row.
    EXPECT_EQ(v.ResetValue(), cResetNotStarted);
    // The sum runs 1, then 1 + 2 = 3, and starts afresh at 5 when the region changes to North.
    EXPECT_EQ(Loop(v, true), (std::vector<double>{1, 3, 5}));
    // East's sum is stored when the region changes. No change follows North, so its sum can only
    // be stored when the loop is finished.
    ASSERT_EQ(v.AggregateValues().size(), 2u);
    EXPECT_DOUBLE_EQ(v.AggregateValues()[0].ResFloat, 3);
    EXPECT_DOUBLE_EQ(v.AggregateValues()[1].ResFloat, 5);

    v.InitializeExpression(Parser, &Collection, false);
    // In the second pass each row already sees the final sum of its own run, so a group header can
    // print it before the detail rows. Nothing more is added to the stored list.
    EXPECT_EQ(Loop(v, false), (std::vector<double>{3, 3, 5}));
    EXPECT_EQ(v.AggregateValues().size(), 2u);

    // The log texts are compared character for character, spacing included, so a change to their
    // wording has to be repeated here.
    const std::string out = capture.Text();
    EXPECT_NE(out.find("AggregateRegionSumReset changed\n"), std::string::npos);
    EXPECT_NE(out.find("Aggregate RegionSumpushing to stack.\n"), std::string::npos);
    EXPECT_NE(out.find("Variable : RegionSum, Pushing value on stack 3aData: master\n"),
              std::string::npos);
    EXPECT_NE(out.find("Aggregate RegionSumRetrieving next value 0\n"), std::string::npos);
    EXPECT_NE(out.find("Aggregate RegionSum---> current value: 5\n"), std::string::npos);
    EXPECT_NE(
        out.find(
            "Aggregate RegionSum (TRUE, rtGroup): xp: sum(master.CREDIT) reset: \"master.REGION\" "
            "Current reset:East, saved reset: "),
        std::string::npos);
}

TEST_F(VariablesTest, SumWithoutResetKeepsTheGrandTotalInTheSecondPass) {
    TQXReportVariable &v = *Variables.Add();
    v.SetName("Total");
    v.SetDataType(TResultType::rtFloat);
    v.SetExpression("sum(master.CREDIT)");
    TCapture capture;
    v.InitializeExpression(Parser, &Collection, true);
    Loop(v, true);
    // Without a reset there are no runs to store, so the list stays empty. The total 1 + 2 + 5 = 8
    // is kept by the variable itself and has to survive the second InitializeExpression.
    EXPECT_TRUE(v.AggregateValues().empty());
    v.InitializeExpression(Parser, &Collection, false);
    EXPECT_EQ(Loop(v, false), (std::vector<double>{8, 8, 8}));
    EXPECT_DOUBLE_EQ(v.LastValue().ResFloat,
                     0); // the previous-values mode sees 0 in a started loop
}

TEST_F(VariablesTest, PlainExpressionKeepsTheLastRecordAtTheEnd) {
    TQXReportVariable &v = *Variables.Add();
    v.SetName("Twice");
    v.SetExpression("master.CREDIT * 2");
    v.SetResetType(TQXReportResetType::rtGroup);
    v.InitializeExpression(Parser, &Collection, true);
    EXPECT_FALSE(v.IsAggregate());
    // A reset only has meaning for an aggregate, so initialising drops the group reset set above.
    EXPECT_EQ(v.ResetType(), TQXReportResetType::rtNone);
    Loop(v, true);
    // Once the source is at its end, a further update must leave both values at the last row's
    // result, 5 * 2 = 10.
    Master.AtEnd = true;
    v.UpdateExpressionValue(&Master, true);
    EXPECT_DOUBLE_EQ(v.AggregateValue().ResFloat, 10);
    EXPECT_DOUBLE_EQ(v.LastValue().ResFloat, 10);
}

TEST_F(VariablesTest, AggregatesMustBeAtTheTopAndNameTheirData) {
    TQXReportVariable &v = *Variables.Add();
    v.SetName("Bad");
    v.SetExpression("sum(master.CREDIT) * 2");
    // An aggregate has to be the whole expression; here it sits below the multiplication. The
    // expected text is built from the expression node, which the variable must therefore still
    // hold after the throw.
    EXPECT_THROW_MSG(v.InitializeExpression(Parser, &Collection, true), EReportError,
                     "ExprVariable has Aggregate but not on highest level: " +
                         v.ExpressionNode()->AsString());
    // The parser has to know other.X, or parsing would fail first. The collection has no source
    // named other, and that is the error wanted here.
    Parser.Identifiers().AddFloatVariable("other.X", 1);
    TQXReportVariable &w = *Variables.Add();
    w.SetName("NoData");
    w.SetExpression("sum(other.X)");
    EXPECT_THROW_MSG(w.InitializeExpression(Parser, &Collection, true), EReportError,
                     "ExprVariable has Aggregate but cannot determine data source: " +
                         w.ExpressionNode()->AsString());
}
