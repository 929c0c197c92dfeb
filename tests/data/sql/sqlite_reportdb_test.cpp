// What a report sees of SQLite queries through the dataset adapter: field kinds, values, blobs
// as base64, and a master/detail walk in two passes with the detail query bound to the master.
#include "data/reportdb/reportdatasetdata.h"

#include "core/base64.h"
#include "core/sysutils.h"
#include "data/sqlite/sqlitedataset.h"

#include <gtest/gtest.h>

#include <string>

namespace qx {
namespace {

using K = TQXReportFieldKind;

// Joins a query with the adapter through which a report reads it. The adapter is given a plain
// pointer to Query, and because Data is declared after it, Data is destroyed first, while the
// query still exists.
struct TSource {
    TSQLiteDataSet Query;
    TQXReportDatasetData Data{nullptr};
    TSource(const std::string &name, const std::string &sql, TSqlParamResolver resolver = {}) {
        Query.SetName(name);
        Query.SetDatabase(Database());
        Query.SetSQL(sql);
        Query.SetParamResolver(std::move(resolver));
        Data.SetName(name);
        Data.SetDataSet(&Query);
    }
    // One connection, opened on first use, serves every source here, so master and detail queries
    // are open on it at the same time.
    static std::shared_ptr<TSQLiteDatabase> Database() {
        static auto database = TSQLiteDatabase::Open(QX_SQLITE_FIXTURE);
        return database;
    }
};

TEST(SQLiteReportData, FieldKindsAndValues) {
    TSource s("typed", "SELECT id, small, name, amount, flag, day, stamp, picture FROM typed "
                       "ORDER BY id");
    s.Data.Open();
    // ftDate and ftDateTime columns both become rfkDateTime, and the blob becomes rfkStream.
    const K kinds[] = {K::rfkInteger, K::rfkInteger,  K::rfkString,   K::rfkFloat,
                       K::rfkBoolean, K::rfkDateTime, K::rfkDateTime, K::rfkStream};
    ASSERT_EQ(s.Data.DataFields()->Count(), int(std::size(kinds)));
    for (int i = 0; i < s.Data.DataFields()->Count(); ++i)
        EXPECT_EQ(s.Data.DataFields()->Items(i)->FieldKind, kinds[i]) << i;

    EXPECT_EQ(s.Data.GetFieldValue("ID"), TVariant(int64_t(1))); // names ignore case
    EXPECT_EQ(s.Data.GetFieldValue("name"), TVariant("Zoë Müller"));
    EXPECT_EQ(s.Data.GetFieldValue("amount"), TVariant(1234.5));
    EXPECT_EQ(s.Data.GetFieldValue("day"), TVariant::DateTime(EncodeDate(2024, 1, 31)));
    EXPECT_EQ(s.Data.GetFieldValue("picture"),
              TVariant(Base64Encode(TBytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})));
    s.Data.Next();
    EXPECT_TRUE(s.Data.GetFieldValue("name").IsNull());
    EXPECT_TRUE(s.Data.GetFieldValue("small").IsNull());
    // A null blob arrives as an empty string, unlike the null name and number above, which stay
    // null.
    EXPECT_EQ(s.Data.GetFieldValue("picture"), TVariant(""));
    s.Data.Close();
}

TEST(SQLiteReportData, MasterDetailInTwoPasses) {
    TSource master("master", "SELECT id, region FROM master ORDER BY id");
    // The resolver reads the master's current record at the time the detail is opened, so the
    // master must be open and standing on the wanted row.
    TSource detail("detail",
                   "SELECT item, qty FROM detail WHERE master_id = :master.ID ORDER BY id",
                   [&](const std::string &name) {
                       EXPECT_EQ(name, "master.ID");
                       return master.Data.GetFieldValue("ID");
                   });
    std::string printed;
    for (int pass = 0; pass < 2; ++pass) {
        for (master.Data.Open(); !master.Data.Eof(); master.Data.Next()) {
            printed += master.Data.GetFieldValue("region").AsString() + ":";
            // The detail must be closed before it is opened for the next master, so that its query
            // runs with the new ID. In the first round it is not open yet, and Close has to accept
            // that.
            detail.Data.Close();
            for (detail.Data.Open(); !detail.Data.Eof(); detail.Data.Next())
                printed += " " + detail.Data.GetFieldValue("item").AsString() + "x" +
                           detail.Data.GetFieldValue("qty").AsString();
            printed += ";";
        }
        master.Data.Close();
        detail.Data.Close();
    }
    // West has no detail rows, so nothing stands between its colon and semicolon. The second pass
    // must print exactly the same text, which shows that both queries start again from their first
    // row.
    const std::string once = "East: boltx5 nutx7 pinx2;West:;North: gearx1;";
    EXPECT_EQ(printed, once + once);
}

} // namespace
} // namespace qx
