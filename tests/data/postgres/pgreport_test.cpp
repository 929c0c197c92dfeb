// What a report sees of a PostgreSQL query through the dataset adapter.
#include "data/postgres/pgdataset.h"
#include "data/reportdb/reportdatasetdata.h"
#include "pg_test_util.h"
#include "report/model/element.h"

namespace qx {
namespace {

using test::MakeQuery;
using PGReportDataTest = test::PGServerTest;

// Row 1 is filled, row 2 is NULL except for its id, and row 3 has a non-ASCII name, a negative
// amount and an empty bytea. ORDER BY id fixes the order that the steps below rely on.
TEST_F(PGReportDataTest, FieldsReachTheReportWithTheirKindsAndValues) {
    Psql("CREATE TABLE customer (id int4, name varchar(20), credit numeric(10,2), since date,"
         " photo bytea, active bool);"
         "INSERT INTO customer VALUES (1, 'Anna', 12.5, '2020-01-02', '\\x89504e47', true),"
         " (2, NULL, NULL, NULL, NULL, NULL), (3, 'Søren', -1, '1999-12-31', '\\x', false)");
    auto dataset = MakeQuery(Connect(), "SELECT * FROM customer ORDER BY id", "master");
    TQXReportDatasetData data(nullptr);
    data.SetName("master");
    // The adapter is handed a plain pointer, while dataset keeps the query alive for the whole
    // test.
    data.SetDataSet(dataset.get());

    // The second run opens the same adapter again after Close and must see the same kinds and
    // values.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        data.Open();
        const std::vector<std::pair<std::string, TQXReportFieldKind>> kinds = {
            {"id", TQXReportFieldKind::rfkInteger},
            {"name", TQXReportFieldKind::rfkString},
            {"credit", TQXReportFieldKind::rfkCurrency},
            {"since", TQXReportFieldKind::rfkDateTime},
            {"photo", TQXReportFieldKind::rfkStream},
            {"active", TQXReportFieldKind::rfkBoolean}};
        for (const auto &[name, kind] : kinds)
            EXPECT_EQ(data.GetFieldType(name), kind) << name;

        data.First();
        ASSERT_FALSE(data.Eof());
        EXPECT_EQ(data.GetFieldValue("id"), TVariant(int32_t(1)));
        EXPECT_EQ(data.GetFieldValue("name"), TVariant("Anna"));
        // 12.5 as a count of 1/10000 is raw 125000.
        EXPECT_EQ(data.GetFieldValue("credit"), TVariant(TCurrency::FromRaw(125000)));
        // These are the four bytes inserted as \x89504e47. A stream field reaches the report as
        // encoded text, so the expected value is made with the same encoding function.
        TMemoryStream png(TBytes{0x89, 'P', 'N', 'G'});
        EXPECT_EQ(data.GetFieldValue("photo"), TVariant(QXReportStreamToMIMEEncodeString(&png)));
        EXPECT_EQ(data.GetFieldValue("active"), TVariant(true));
        data.Next();
        for (const char *name : {"name", "credit", "since", "active"})
            EXPECT_TRUE(data.GetFieldValue(name).IsNull()) << name;
        data.Next();
        EXPECT_EQ(data.GetFieldValue("name"), TVariant("Søren"));
        // Record numbers start at 1 and count the NULL row too.
        EXPECT_EQ(data.RecNo(), 3);
        data.Next();
        EXPECT_TRUE(data.Eof());
        data.Close();
    }
}

} // namespace
} // namespace qx
