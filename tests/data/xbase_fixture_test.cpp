// Tables written by python3-dbf (tests/fixtures/make_dbf.py), read back through the table.
#include "data/xbase/table.h"

#include "core/sysutils.h"
#include "xbase_test_util.h"

namespace qx {
namespace {

using test::FixturePath;
using test::ReadFileBytes;
using test::TScratchDir;

// The caller owns the returned open table. Read-only is the default because fixtures are opened in
// place; the tests that open for writing pass a scratch copy instead. The mode is set before Open,
// so it already holds while the header is read.
std::unique_ptr<TXBaseTable> OpenFixture(const std::string &path, bool readOnly = true) {
    auto t = std::make_unique<TXBaseTable>();
    t->SetTableName(path);
    t->SetReadOnly(readOnly);
    t->Open();
    return t;
}

// Reads the field through SaveToStream instead of Value or AsString, so the blob stream path is
// checked on its own. A null memo gives an empty string, and a field that is not a blob throws
// EDatabaseError.
std::string MemoText(TXBaseTable &t, const std::string &field) {
    TMemoryStream out;
    t.FieldByName(field).SaveToStream(out);
    return std::string(out.Bytes().begin(), out.Bytes().end());
}

TEST(XBaseFixture, DbaseThreeTableWithMemo) {
    auto t = OpenFixture(FixturePath("db3memo.dbf"));
    EXPECT_EQ(t->TableLevel(), 3);
    ASSERT_EQ(t->FieldDefs().Count(), 7);
    const TFieldType types[] = {TFieldType::ftString,  TFieldType::ftFloat, TFieldType::ftDate,
                                TFieldType::ftBoolean, TFieldType::ftMemo,  TFieldType::ftSmallint,
                                TFieldType::ftLargeint};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(t->FieldDefs()[i].DataType(), types[i]) << i;

    ASSERT_FALSE(t->Eof());
    EXPECT_EQ(t->RecNo(), 1);
    EXPECT_EQ(t->FieldByName("NAME").Value(), TVariant("Alpha"));
    EXPECT_EQ(t->FieldByName("QTY").Value(), TVariant(-12.5));
    EXPECT_EQ(t->FieldByName("BORN").Value(), TVariant::DateTime(EncodeDate(2020, 2, 29)));
    EXPECT_EQ(t->FieldByName("OK").Value(), TVariant(true));
    EXPECT_EQ(t->FieldByName("NOTES").Value(), TVariant("first memo"));
    EXPECT_EQ(t->FieldByName("SMALL").Value(), TVariant(int32_t(12)));
    // 123456789012 is above the 32-bit limit of 4294967295, so a reader that narrowed the column
    // to int32 would fail here.
    EXPECT_EQ(t->FieldByName("BIG").Value(), TVariant(int64_t(123456789012)));

    t->Next(); // record 2 is deleted
    EXPECT_EQ(t->RecNo(), 3);
    EXPECT_EQ(t->FieldByName("NAME").AsString(), "Gamma");
    EXPECT_TRUE(t->FieldByName("QTY").IsNull());
    EXPECT_EQ(t->FieldByName("OK").Value(), TVariant(false))
        << "python3-dbf stores '?' for a null logical";
    EXPECT_EQ(MemoText(*t, "NOTES"), "");
    t->Next();
    EXPECT_TRUE(t->Eof());

    // The cursor stands at the end, so First has to reposition it once the filter is off. Next
    // then stops on record 2, which the earlier pass stepped over from 1 to 3.
    t->SetShowDeleted(true);
    t->First();
    t->Next();
    EXPECT_EQ(t->RecNo(), 2);
    // A dBase III memo block is 512 bytes: two hold 1024, so 1500 characters run into a third,
    // which ends at 1536.
    EXPECT_EQ(MemoText(*t, "NOTES"), std::string(1500, 'x')) << "memo spanning three blocks";
    EXPECT_EQ(t->FieldByName("SMALL").Value(), TVariant(int32_t(-7)));
}

TEST(XBaseFixture, VisualFoxProTypesAndNulls) {
    auto t = OpenFixture(FixturePath("vfptypes.dbf"));
    EXPECT_EQ(t->TableLevel(), 30);
    ASSERT_EQ(t->FieldDefs().Count(), 7) << "_NullFlags is hidden";
    EXPECT_EQ(t->FieldDefs()[1].DataType(), TFieldType::ftBCD);
    EXPECT_EQ(t->FieldDefs()[2].DataType(), TFieldType::ftDateTime);
    EXPECT_EQ(t->FieldDefs()[4].DataType(), TFieldType::ftFloat);
    EXPECT_EQ(t->FieldDefs()[6].DataType(), TFieldType::ftDBaseOle);

    EXPECT_EQ(t->FieldByName("NAME").Value(), TVariant("Gamma"));
    // FromRaw takes the scaled integer. With the four implied decimals of a FoxPro currency field,
    // 15000 is 1.5, and the -10000 of the next record is -1.
    EXPECT_EQ(t->FieldByName("AMOUNT").Value(), TVariant(TCurrency::FromRaw(15000)));
    // Date-times count days, so adding 0.5 means noon. The tolerance of 1e-9 day is under a tenth
    // of a millisecond and absorbs rounding in the fraction.
    EXPECT_NEAR(t->FieldByName("STAMP").AsDateTime(), EncodeDate(2021, 5, 6) + 0.5, 1e-9);
    EXPECT_EQ(t->FieldByName("NUM").Value(), TVariant(int32_t(42)));
    EXPECT_EQ(t->FieldByName("DBL").Value(), TVariant(2.5));
    EXPECT_EQ(t->FieldByName("NOTES").AsString(), std::string(600, 'y'));
    EXPECT_EQ(t->FieldByName("PIC").Value(), TVariant(TBytes{1, 2, 'o', 'l', 'e'}));
    EXPECT_EQ(MemoText(*t, "PIC"), "\x01\x02ole");
    EXPECT_THROW_MSG(MemoText(*t, "NUM"), EDatabaseError, "Field 'NUM' is not a blob field");

    t->Next();
    EXPECT_TRUE(t->FieldByName("NAME").Value().IsNull())
        << "blank text (the writer left the null bit clear)";
    EXPECT_EQ(t->FieldByName("AMOUNT").Value(), TVariant(TCurrency::FromRaw(-10000)));
    EXPECT_TRUE(t->FieldByName("STAMP").IsNull());
    EXPECT_EQ(t->FieldByName("NUM").Value(), TVariant(int32_t(-5)));
    EXPECT_TRUE(t->FieldByName("DBL").IsNull());
    EXPECT_TRUE(t->FieldByName("NOTES").IsNull());
    EXPECT_TRUE(t->FieldByName("NOTES").Value().IsNull());
}

TEST(XBaseFixture, UpperCaseTableFindsUpperCaseMemo) {
    TScratchDir dir;
    const std::string dbf = dir.Copy(FixturePath("FOXPRO.DBF"), "FOXPRO.DBF");
    dir.Copy(FixturePath("FOXPRO.FPT"), "FOXPRO.FPT");
    // The bytes are taken before the writable open, so a header rewrite at open or at close would
    // show in the comparison below.
    const TBytes before = ReadFileBytes(dbf);
    auto t = OpenFixture(dbf, false);
    EXPECT_EQ(t->TableLevel(), 25);
    EXPECT_EQ(t->FieldByName("NOTES").AsString(), "fox memo");
    EXPECT_EQ(t->FieldByName("F").Value(), TVariant(1.25));
    t->Next();
    EXPECT_EQ(t->FieldByName("N").Value(), TVariant(int32_t(-3)));
    // Close has to come before the file is read again; otherwise a write made while closing would
    // escape the comparison.
    t->Close();
    EXPECT_EQ(ReadFileBytes(dbf), before)
        << "a FoxPro header with the right count is not rewritten";
}

TEST(XBaseFixture, ReadWriteOpenKeepsDbaseThreeReadable) {
    TScratchDir dir;
    const std::string dbf = dir.Copy(FixturePath("db3memo.dbf"), "db3memo.dbf");
    dir.Copy(FixturePath("db3memo.dbt"), "db3memo.dbt");
    // The temporary table is closed and then destroyed at the end of this statement, so nothing
    // holds the file when its bytes are read next.
    OpenFixture(dbf, false)->Close();
    TBytes after = ReadFileBytes(dbf);
    // 0x83 is the dBase III signature with the memo bit set. A writable open must keep it, and the
    // reopen below shows that the memo can still be found through it.
    EXPECT_EQ(after[0], 0x83);
    auto t = OpenFixture(dbf);
    EXPECT_EQ(t->FieldByName("NOTES").AsString(), "first memo");
}

} // namespace
} // namespace qx
