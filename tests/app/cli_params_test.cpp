// --param: the design's report variables set from the command line, seen by the memos'
// expressions, converted by each variable's type.
#include "cli_jobs.h"

#include <gtest/gtest.h>

namespace qx::test_support {
namespace {

nlohmann::json Variable(const std::string &name, const std::string &type, const std::string &value,
                        const std::string &expression = "") {
    return {{"Name", name}, {"DataType", type}, {"Value", value}, {"Expression", expression}};
}

const std::vector<std::string> cPrinted = {
    "<[Heading]>",
    "[inttostr(Limit + 1)]",
    "[formatfloat('0.000', Rate)]",
    "[formatdatetime('yyyy-mm-dd hh:nn:ss', Due)]",
    "[IFS(Paid, 'paid', 'open')]",
    "[Amount]",
    "[inttostr(Doubled)]",
};

std::string ParamsDesign() {
    const nlohmann::json variables = {
        {"0", Variable("Heading", "rtString", "Design title")},
        {"1", Variable("Limit", "rtInteger", "10")},
        {"2", Variable("Rate", "rtFloat", "0.5")},
        {"3", Variable("Due", "rtDateTime", "20240101T000000")},
        {"4", Variable("Paid", "rtBoolean", "False")},
        {"5", Variable("Amount", "rtCurrency", "1")},
        {"6", Variable("Doubled", "rtInteger", "", "Limit * 2")},
    };
    // Expression variables are evaluated per record: a band over the sample table.
    return Design({RowsBand("master", cPrinted)}, variables);
}

class CliParams : public ::testing::Test {
protected:
    void SetUp() override {
        FDir = MakeJobDir(std::string("params_") +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        WriteText(FDir / "params.json", ParamsDesign());
    }
    TRun Run(const std::string &params) {
        return Cli(FDir,
                   "--design params.json --output out.pdf --dump-prepared out.json " + params);
    }
    // The printed text of the memo at index, on the first record.
    std::string Printed(size_t index) {
        const std::vector<std::string> rows = PrintedRows(FDir / "out.json");
        EXPECT_FALSE(rows.empty());
        const std::vector<std::string> cells =
            rows.empty() ? std::vector<std::string>{} : Split(rows[0]);
        return index < cells.size() ? cells[index] : "<none>";
    }
    static std::vector<std::string> Split(const std::string &row) {
        std::vector<std::string> cells;
        size_t from = 0;
        for (size_t bar; (bar = row.find('|', from)) != std::string::npos; from = bar + 1)
            cells.push_back(row.substr(from, bar - from));
        cells.push_back(row.substr(from));
        return cells;
    }
    fs::path FDir;
};

TEST_F(CliParams, WithoutParametersTheDesignValuesPrint) {
    const TRun run = Run("");
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(PrintedRows(FDir / "out.json").at(0),
              "<Design title>|11|0.500|2024-01-01 00:00:00|open|1|20");
}

TEST_F(CliParams, EachTypeIsConvertedAndSeenByExpressions) {
    struct Case {
        std::string param;
        size_t memo;
        std::string printed;
    } cases[] = {
        {"Heading=Quarterly 'report'", 0, "<Quarterly 'report'>"},
        {"heading=", 0, "<>"}, // an empty text is a value too; names ignore case
        {"Limit=41", 1, "42"},
        {"Limit=+9000000000", 1, "9000000001"},
        {"Rate=2.5e-1", 2, "0.250"},
        {"Rate=-3", 2, "-3.000"},
        {"Due=2024-02-29", 3, "2024-02-29 00:00:00"},
        {"Due=2024-02-29T13:45:10", 3, "2024-02-29 13:45:10"},
        {"Due=1999-12-31 23:59", 3, "1999-12-31 23:59:00"},
        {"Paid=TRUE", 4, "paid"},
        {"Paid=0", 4, "open"},
        {"Amount=12.34565", 5, "12.3456"}, // ties go to the even digit
        {"Amount=-0.00015", 5, "-0.0002"},
        {"Amount=922337203685477.5807", 5, "922337203685477.5807"},
        {"Limit=21", 6, "42"}, // the expression variable sees the parameter
        {"Doubled=5", 6, "5"}, // and a parameter replaces a variable's expression
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.param);
        const TRun run = Run("--param " + ShellQuote(c.param));
        ASSERT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(Printed(c.memo), c.printed);
    }
}

TEST_F(CliParams, UnknownNamesAndValuesOfTheWrongTypeFailTheJob) {
    struct Case {
        std::string param;
        std::string message;
    } cases[] = {
        {"Nope=1", "Parameter Nope: the report design has no variable of that name"},
        {"Limit=ten", "Parameter Limit takes an integer (its report variable is rtInteger), got "
                      "\"ten\""},
        {"Limit=99999999999999999999",
         "Parameter Limit takes an integer (its report variable is rtInteger), got "
         "\"99999999999999999999\""},
        {"Limit=", "Parameter Limit takes an integer (its report variable is rtInteger), got \"\""},
        {"Rate=1,5", "Parameter Rate takes a number (its report variable is rtFloat), got \"1,5\""},
        {"Rate=1e999", "Parameter Rate takes a number (its report variable is rtFloat), got "
                       "\"1e999\""},
        {"Due=2024-02-30",
         "Parameter Due takes a date (YYYY-MM-DD, optionally followed by HH:MM or HH:MM:SS) (its "
         "report variable is rtDateTime), got \"2024-02-30\""},
        {"Due=20240101T000000",
         "Parameter Due takes a date (YYYY-MM-DD, optionally followed by HH:MM or HH:MM:SS) (its "
         "report variable is rtDateTime), got \"20240101T000000\""},
        {"Paid=maybe", "Parameter Paid takes a boolean (true or false) (its report variable is "
                       "rtBoolean), got \"maybe\""},
        {"Amount=1.2.3", "Parameter Amount takes a currency amount (its report variable is "
                         "rtCurrency), got \"1.2.3\""},
        {"Amount=922337203685477.5808", "Parameter Amount takes a currency amount (its report "
                                        "variable is rtCurrency), got \"922337203685477.5808\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.param);
        const TRun run = Run("--param " + ShellQuote(c.param));
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err, "qxreport-cli: " + c.message + "\n");
        EXPECT_TRUE(NoPdfIn(FDir));
    }
}

TEST_F(CliParams, MalformedOrRepeatedParametersAreUsageErrors) {
    const TRun noValue = Run("--param Limit");
    EXPECT_EQ(noValue.Status, 2);
    EXPECT_EQ(noValue.Err, "qxreport-cli: Option --param needs NAME=VALUE, got \"Limit\"\n");
    const TRun twice = Run("--param Limit=1 --param LIMIT=2");
    EXPECT_EQ(twice.Status, 2);
    EXPECT_EQ(twice.Err, "qxreport-cli: Option --param is given twice for LIMIT\n");
}

} // namespace
} // namespace qx::test_support
