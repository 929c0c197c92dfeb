/*
 * Tests the adapter through which a report reads its records from a dataset, here xBase tables
 * opened read-only from a fixture directory. TTableSource ties one table to one adapter; the cases
 * open, step and close either side and check that the other follows. Field text is expected as
 * UTF-8 and memo fields as base64, while errors are compared by their message through ErrorOf. The
 * last case leaves the stepping to a report run and compares the resulting bands and their
 * positions.
 */
#include "data/reportdb/reportdatasetdata.h"

#include "core/base64.h"
#include "data/xbase/table.h"
#include "report/layout/layoutfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qx::test {
namespace {

using K = TQXReportFieldKind;
using Pages = std::vector<std::string>;

std::string Fixture(const std::string &name) {
    return std::string(QX_REPORTDB_FIXTURES) + "/" + name;
}

// Catches EReportError alone, so an exception of another kind escapes and fails the test by
// itself. The fixed answer "no error" makes a call that should have thrown show up as a plain text
// mismatch.
template <typename F> std::string ErrorOf(F &&f) {
    try {
        f();
    } catch (const EReportError &e) {
        return e.what();
    }
    return "no error";
}

// Data is declared after Table and so destroyed first, while the table it points to still exists.
// The table sits behind a pointer so that a test can free it early.
struct TTableSource {
    std::unique_ptr<TXBaseTable> Table = std::make_unique<TXBaseTable>();
    TQXReportDatasetData Data{nullptr};

    // Leaves the table closed, since opening it through the adapter is part of what the tests
    // check.
    explicit TTableSource(const std::string &file) {
        Table->SetTableName(Fixture(file));
        Table->SetReadOnly(true);
        // The name comes back as the prefix of field errors, as in "people: No such field".
        Data.SetName("people");
        Data.SetDataSet(Table.get());
    }
    std::string Text(const std::string &field) { return Data.GetFieldValue(field).AsString(); }
};

TEST(ReportDatasetData, FieldTypesMapToReportKinds) {
    // Types that look alike can differ in kind: ftMemo is a stream but ftFmtMemo and ftWideMemo
    // are strings, and ftBCD is a float but ftFMTBcd a string.
    const struct {
        TFieldType Type;
        K Kind;
    } cases[] = {
        {TFieldType::ftUnknown, K::rfkString},    {TFieldType::ftString, K::rfkString},
        {TFieldType::ftWord, K::rfkInteger},      {TFieldType::ftBoolean, K::rfkBoolean},
        {TFieldType::ftFloat, K::rfkFloat},       {TFieldType::ftCurrency, K::rfkCurrency},
        {TFieldType::ftBCD, K::rfkFloat},         {TFieldType::ftTime, K::rfkDateTime},
        {TFieldType::ftVarBytes, K::rfkStream},   {TFieldType::ftAutoInc, K::rfkInteger},
        {TFieldType::ftMemo, K::rfkStream},       {TFieldType::ftFmtMemo, K::rfkString},
        {TFieldType::ftDBaseOle, K::rfkString},   {TFieldType::ftTypedBinary, K::rfkStream},
        {TFieldType::ftWideString, K::rfkString}, {TFieldType::ftLargeint, K::rfkInteger},
        {TFieldType::ftDataSet, K::rfkString},    {TFieldType::ftOraClob, K::rfkStream},
        {TFieldType::ftGuid, K::rfkString},       {TFieldType::ftTimeStamp, K::rfkDateTime},
        {TFieldType::ftFMTBcd, K::rfkString},     {TFieldType::ftWideMemo, K::rfkString},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(FieldTypeName(tc.Type));
        EXPECT_EQ(DatasetFieldKind(tc.Type), tc.Kind);
    }
}

TEST(ReportDatasetData, WalksATableWithUtf8TextAndBase64Memos) {
    TTableSource s("people.dbf");
    s.Data.Open();
    ASSERT_TRUE(s.Data.IsOpened());
    TQXReportDataFields *fields = s.Data.DataFields();
    ASSERT_EQ(fields->Count(), 4);
    EXPECT_EQ(fields->Items(0)->FieldName, "NAME");
    EXPECT_EQ(s.Data.GetFieldType("NAME"), K::rfkString);
    EXPECT_EQ(s.Data.GetFieldType("NOTES"), K::rfkStream);
    EXPECT_EQ(fields->FieldByName("NAME")->Value.AsString(), "Müller");
    EXPECT_EQ(s.Text("CITY"), "Zürich");
    EXPECT_EQ(s.Text("NOTES"), "bWVtbyBieXRlcw=="); // base64 of "memo bytes"
    s.Data.Next();
    EXPECT_EQ(s.Text("NAME"), "Smith");
    // Next moves the old value to PrevValue before it reads the new record, so both are at hand.
    EXPECT_EQ(fields->FieldByName("NAME")->PrevValue.AsString(), "Müller");
    s.Data.Next();
    EXPECT_EQ(s.Text("NAME"), "Øre");
    s.Data.Next();
    EXPECT_TRUE(s.Data.Eof());
    // The table has three records, and running off the end leaves the number one past the last.
    EXPECT_EQ(s.Data.RecNo(), 4);
    s.Data.Close();
    EXPECT_FALSE(s.Table->Active());
}

// The values the record loop keeps for each field are the ones a lookup by name gives, also once
// the field list changed after opening (the last field of a name is the one that counts).
TEST(ReportDatasetData, HeldValuesAreWhatALookupByNameGives) {
    TTableSource s("people.dbf");
    s.Data.Open();
    TQXReportDataFields *fields = s.Data.DataFields();
    // Reads each field twice, once from the value kept by the record loop and once by a fresh
    // lookup. The step goes into the trace because the same checks run at four points.
    auto expectHeldValuesByName = [&](const char *step) {
        SCOPED_TRACE(step);
        for (int i = 0; i < fields->Count(); ++i) {
            TQXReportDataField *field = fields->Items(i);
            EXPECT_EQ(field->Value, s.Data.GetFieldValue(field->FieldName)) << field->FieldName;
        }
    };
    expectHeldValuesByName("first record");
    s.Data.Next();
    expectHeldValuesByName("second record");
    EXPECT_EQ(fields->FieldByName("NAME")->Value.AsString(), "Smith");
    EXPECT_EQ(fields->FieldByName("NAME")->PrevValue.AsString(), "Müller");
    // QTY is 3 on the first record, and the adapter now stands on the second.
    EXPECT_EQ(fields->FieldByName("QTY")->PrevValue.AsInt64(), 3);
    // As many fields as before, one now repeating NAME as a stream.
    fields->Delete(fields->IndexOfField("NOTES"));
    // Names match without regard to case, so this later field is the one a lookup of NAME now
    // finds. A check of the field count alone would miss the change.
    fields->AddField("name", K::rfkStream);
    s.Data.Next();
    expectHeldValuesByName("after the field list changed");
    EXPECT_NE(fields->Items(0)->Value.AsString(), "Øre"); // read as the stream field "name"
    // CITY was left alone in the list, so its previous value still comes from the second record.
    EXPECT_EQ(fields->FieldByName("CITY")->PrevValue.AsString(), "Lyon");
    s.Data.First();
    expectHeldValuesByName("first record again");
    // Going back to the first record must drop the previous value, as no record comes before it.
    EXPECT_TRUE(fields->FieldByName("CITY")->PrevValue.IsNull());
}

TEST(ReportDatasetData, BytesThatAreNotTextBecomeReplacementCharacters) {
    TTableSource s("nocp.dbf");
    s.Data.Open();
    // EF BF BD is U+FFFD in UTF-8. The letters around the unreadable place are kept, and the field
    // still gives a value instead of an error.
    EXPECT_EQ(s.Text("NAME"), "M\xEF\xBF\xBDller");
}

TEST(ReportDatasetData, DatasetErrorsGiveNullAndOtherErrorsPropagate) {
    TTableSource s("people.dbf");
    s.Data.Open();
    // GHOST stands in the adapter's field list but not in the table, so the name passes the list
    // and the failure comes from the dataset, which is turned into null.
    s.Data.DataFields()->AddField("GHOST", K::rfkString);
    EXPECT_TRUE(s.Data.GetFieldValue("GHOST").IsNull());
    // A name missing from the list itself is a mistake in the report, so it must reach the caller.
    EXPECT_EQ(ErrorOf([&] { s.Data.GetFieldValue("nope"); }), "people: No such field : \"nope\"");
}

TEST(ReportDatasetData, ClosingTheTableBehindTheAdapterClosesTheAdapter) {
    TTableSource s("people.dbf");
    s.Data.Open();
    s.Table->Close();
    EXPECT_FALSE(s.Data.IsOpened());
    // Open has to notice that the table is no longer active; an adapter that still took itself for
    // open would leave it closed.
    s.Data.Open(); // runs again
    EXPECT_TRUE(s.Table->Active());
}

TEST(ReportDatasetData, MissingOrClosedDatasetIsReported) {
    TQXReportDatasetData data(nullptr);
    EXPECT_EQ(ErrorOf([&] { data.Open(); }), "No dataset has been assigned.");
    // This adapter is not open either, so the message shows that a missing dataset is reported
    // ahead of a closed one.
    EXPECT_EQ(ErrorOf([&] { data.First(); }), "No dataset has been assigned.");
    TTableSource s("people.dbf");
    EXPECT_EQ(ErrorOf([&] { s.Data.First(); }), "Dataset has not been opened yet");
}

TEST(ReportDatasetData, FieldListIsKeptWhenItMatchesAndRebuiltWhenItGrew) {
    TTableSource s("people.dbf");
    s.Data.Open();
    TQXReportDataField *name = s.Data.DataFields()->FieldByName("NAME");
    s.Data.Close();
    s.Data.Open();
    // Compares pointers, not names: the field object itself outlives Close and Open as long as the
    // list still matches the table.
    EXPECT_EQ(s.Data.DataFields()->FieldByName("NAME"), name);
    s.Data.Close();
    // The new file has a fifth field, ZIP, so the kept list of four no longer fits and is built
    // again on Open.
    s.Table->SetTableName(Fixture("people2.dbf"));
    s.Data.Open();
    EXPECT_EQ(s.Data.DataFields()->Count(), 5);
    EXPECT_EQ(s.Text("ZIP"), "12345");
}

// Values are read by name from whatever dataset, and whatever field objects, are current.
TEST(ReportDatasetData, ValuesFollowASwappedOrReopenedDataset) {
    TTableSource s("people.dbf");
    s.Data.Open();
    EXPECT_EQ(s.Text("NAME"), "Müller");
    TXBaseTable other;
    other.SetTableName(Fixture("people2.dbf"));
    other.SetReadOnly(true);
    other.Open();
    // Moves the other table to its second record, so that "Smith" below can only come from its own
    // position.
    other.Next();
    s.Data.SetDataSet(&other);
    EXPECT_EQ(s.Text("NAME"), "Smith");
    EXPECT_EQ(s.Text("name"), "Smith");
    EXPECT_EQ(s.Text("QTY"), "5");
    s.Data.SetDataSet(s.Table.get());
    // Reopening may give the table new field objects, so a lookup must not lean on those found
    // before. The two steps then lead to the third record.
    s.Table->Close();
    s.Table->Open();
    s.Table->Next();
    s.Table->Next();
    EXPECT_EQ(s.Text("NAME"), "Øre");
    EXPECT_EQ(s.Text("NOTES"), "eA=="); // base64 of "x"
}

TEST(ReportDatasetData, ChangedOrUnexpectedFieldsAreRefusedAndTheTableClosedAgain) {
    const struct {
        const char *Name;
        const char *Field;
        K Kind;
        const char *Message;
    } cases[] = {
        {"changed kind", "NAME", K::rfkInteger,
         "Field type for field \"NAME\" changed. Expected \"Integer\", got \"String\""},
        {"unknown field", "OTHER", K::rfkString, "Unexpected field in dataset: \"NAME\""},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.Name);
        // A second table on the same file supplies the field definitions, so the one under test
        // can stay closed until InitFieldDefs needs it.
        TXBaseTable probe;
        probe.SetTableName(Fixture("people.dbf"));
        probe.SetReadOnly(true);
        probe.Open();
        TTableSource s("people.dbf");
        TQXReportDataFields *fields = s.Data.DataFields();
        // Takes the place of NAME, the first field, with either a wrong kind or a wrong name. The
        // loop below starts at 1 and adds the others as they are, so the count matches and just
        // this one field is at odds.
        fields->AddField(tc.Field, tc.Kind);
        const TFieldDefs &defs = probe.FieldDefs();
        for (int i = 1; i < defs.Count(); ++i)
            fields->AddField(defs[i].Name(), DatasetFieldKind(defs[i].DataType()));
        EXPECT_EQ(ErrorOf([&] { s.Data.InitFieldDefs(); }), tc.Message);
        // The failure must not leave the table open behind the caller's back.
        EXPECT_FALSE(s.Table->Active());
    }
}

TEST(ReportDatasetData, FreeingTheDatasetClearsTheReference) {
    TTableSource s("people.dbf");
    s.Table.reset();
    // The table tells the adapter that it is going, so the adapter ends with null and not with a
    // pointer to freed memory.
    EXPECT_EQ(s.Data.DataSet(), nullptr);
}

TEST(ReportDatasetData, ReportOverATableListsEveryRecord) {
    TLayoutFixture f;
    // Declared after the fixture and so destroyed before the report, which works because the
    // adapter drops its reference when the table goes.
    TXBaseTable table;
    table.SetTableName(Fixture("people.dbf"));
    table.SetReadOnly(true);
    auto *people = new TQXReportDatasetData(f.Report.get());
    people->SetName("people");
    people->SetDataSet(&table);
    auto *header = f.Band<TQXReportGroupHeaderBand>("GH", 10, people);
    header->SetGroupCondition("people.CITY");
    f.Band<TQXReportDataBand>("D", 20, people);
    f.Band<TQXReportDataFooterBand>("DF", 5, people);
    f.Run();
    // The three records have three different cities, so each one starts a group. Header 10 and
    // data 20 make 30 per record: headers at 10, 40 and 70, data at 20, 50 and 80, and the footer
    // at 80 + 20 = 100.
    EXPECT_EQ(f.Pages(), (Pages{"GH@10 D@20 GH@40 D@50 GH@70 D@80 DF@100"}));
    // Nothing in this test opened the table, so the run has to open it and close it again.
    EXPECT_FALSE(table.Active());
}

} // namespace
} // namespace qx::test
