/*
 * Exercises opening, walking, reading and closing DBF tables of several dialects through
 * TXBaseTable. Most tests build a file image with DbfBuilder, write it to a scratch directory and
 * open it, then check either what the table shows or which bytes on disk an open or close has
 * changed. The read-only mode chosen at open matters throughout: read-only opens are expected to
 * leave the file alone, while read-write opens may correct the header, memo bit and end marker.
 * The XBaseReopen tests keep one table object across closes, so they can swap files underneath it.
 */
#include "data/xbase/table.h"

#include "core/codepage.h"
#include "core/fileutils.h"
#include "core/strutils.h"
#include "core/sysutils.h"
#include "xbase_test_util.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace qx {
namespace {

using test::DbfBuilder;
using test::FieldSpec;
using test::ReadFileBytes;
using test::ToBytes;
using test::TScratchDir;

// A record is one deletion flag plus 13 data bytes: NAME in characters 0 to 7 and QTY in 8 to 12.
// The literals passed to AddRecord depend on these widths, so changing a field here shifts the
// data in most tests.
DbfBuilder NameTable(uint8_t version = 0x03) {
    DbfBuilder b;
    b.Version = version;
    b.Fields = {{"NAME", 'C', 8}, {"QTY", 'N', 5}};
    return b;
}

// Read-only is the default, so a test must pass false to see header, memo or end marker writes.
// The caller owns the table; if Open throws, the unique_ptr destroys it on the way out.
std::unique_ptr<TXBaseTable> OpenTable(const std::string &path, bool readOnly = true) {
    auto t = std::make_unique<TXBaseTable>();
    t->SetTableName(path);
    t->SetReadOnly(readOnly);
    t->Open();
    return t;
}

// Each entry joins the record number and the name, so a hidden record shows up as a gap, as in
// "1:one", "3:three". The walk leaves the table at EOF, and the table must have a NAME field.
std::vector<std::string> Walk(TXBaseTable &t) {
    std::vector<std::string> seen;
    for (t.First(); !t.Eof(); t.Next())
        seen.push_back(IntToStr(t.RecNo()) + ":" + t.FieldByName("NAME").AsString());
    return seen;
}

TEST(XBaseTable, WalksPhysicalOrderHidingDeletedRecords) {
    TScratchDir dir;
    DbfBuilder b = NameTable();
    b.AddRecord("one        1");
    b.AddRecord("two        2", true);
    b.AddRecord("three      3");
    auto t = OpenTable(dir.Write("t.dbf", b.Build()));
    EXPECT_EQ(Walk(*t), (std::vector<std::string>{"1:one", "3:three"}));
    // The count covers physical records, so the deleted record 2 is included although the walk
    // skips it.
    EXPECT_EQ(t->RecordCount(), 3);
    t->First();
    EXPECT_TRUE(t->Bof());
    // The first Next jumps from record 1 over deleted record 2 to record 3. The second finds
    // nothing further and sets Eof without leaving record 3.
    t->Next();
    t->Next();
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(t->RecNo(), 3) << "the last visible record stays current at EOF";
    // Because record 3 is still current at EOF, Prior steps back from there and lands on 1, not on
    // 3 again. One more Prior finds no earlier record and only sets Bof.
    t->Prior();
    EXPECT_EQ(t->RecNo(), 1);
    t->Prior();
    EXPECT_TRUE(t->Bof());
    t->Last();
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(t->RecNo(), 3);
    // The setting takes effect on an open table; the next walk includes record 2, and IsDeleted
    // tells it apart from the others.
    t->SetShowDeleted(true);
    EXPECT_EQ(Walk(*t), (std::vector<std::string>{"1:one", "2:two", "3:three"}));
    t->First();
    t->Next();
    EXPECT_TRUE(t->IsDeleted());
}

TEST(XBaseTable, AllDeletedOrEmptyTablesAreAtEofAtOnce) {
    TScratchDir dir;
    DbfBuilder b = NameTable();
    b.AddRecord("gone", true);
    b.AddRecord("gone too", true);
    auto t = OpenTable(dir.Write("t.dbf", b.Build()));
    // Both ends are reported straight after Open, before any move, because no record is visible.
    // The physical count is still 2, yet there is no current record: RecNo is 0 and fields read as
    // null.
    EXPECT_TRUE(t->Eof());
    EXPECT_TRUE(t->Bof());
    EXPECT_EQ(t->RecordCount(), 2);
    EXPECT_TRUE(t->FieldByName("NAME").IsNull());
    EXPECT_EQ(t->RecNo(), 0);
    t->Last();
    EXPECT_TRUE(t->Eof());
    auto e = OpenTable(dir.Write("e.dbf", NameTable().Build()));
    EXPECT_TRUE(e->Eof());
    EXPECT_EQ(e->RecordCount(), 0);
}

TEST(XBaseTable, RecordCountComesFromTheFileSize) {
    TScratchDir dir;
    DbfBuilder b = NameTable();
    for (int i = 0; i < 98; ++i)
        b.AddRecord("r" + std::to_string(i));
    // The header claims 100 records but the file holds 98. The trailer is 9 bytes, less than one
    // 14-byte record, so dividing the data size by the record length still gives 98.
    b.HeaderCount = 100;
    b.Trailer = ToBytes("\x1A partial");
    auto t = OpenTable(dir.Write("t.dbf", b.Build()));
    EXPECT_EQ(t->RecordCount(), 98);
    EXPECT_EQ(Walk(*t).size(), 98u);
}

TEST(XBaseTable, RecordsAppendedByOthersBecomeVisible) {
    TScratchDir dir;
    DbfBuilder b = NameTable();
    b.AddRecord("one");
    // Without an end marker the file stops right after record 1, so bytes appended at the end form
    // record 2 exactly.
    b.Trailer.clear();
    const std::string path = dir.Write("t.dbf", b.Build());
    auto t = OpenTable(path);
    EXPECT_EQ(t->RecordCount(), 1);
    {
        TFileStream f(path, fmOpenReadWrite);
        f.Seek(0, TSeekOrigin::soEnd);
        // The text is one full 14-byte record: a blank deletion flag, eight characters of NAME and
        // five of QTY. The inner block closes the stream before the table moves on.
        f.WriteString(" appended    2");
    }
    // The table was opened when record 1 was the last one. Next has to notice the larger file, or
    // it would report EOF here.
    t->Next();
    ASSERT_FALSE(t->Eof());
    EXPECT_EQ(t->FieldByName("NAME").AsString(), "appended");
    EXPECT_EQ(t->RecordCount(), 2);
}

TEST(XBaseTable, DialectGivesTheTableLevel) {
    // The version byte alone does not settle the level: 0x83 gives 3 with language 0 but 4 with
    // language 0x57. The rejected versions fail at open with the plain message, without the field
    // definition suffix.
    struct Case {
        uint8_t Version, LanguageId;
        int Level; // 0: rejected
    } cases[] = {{0x03, 0, 4},  {0x83, 0, 3},  {0x83, 0x57, 4}, {0x8B, 0, 4},  {0x30, 0, 30},
                 {0x31, 0, 30}, {0xF5, 0, 25}, {0xFB, 0, 25},   {0x05, 0, 25}, {0x00, 0, 0},
                 {0x01, 0, 0},  {0x06, 0, 0},  {0x07, 0, 0}};
    TScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.Version));
        DbfBuilder b = NameTable(c.Version);
        b.LanguageId = c.LanguageId;
        b.VisualFoxPro = c.Version == 0x30 || c.Version == 0x31;
        const std::string path = dir.Write("t.dbf", b.Build());
        if (c.Level == 0) {
            EXPECT_THROW_MSG(OpenTable(path), EXBaseError, path + ": Invalid DBF file.");
        } else {
            EXPECT_EQ(OpenTable(path)->TableLevel(), c.Level);
        }
    }
}

TEST(XBaseTable, BadDescriptorsAndFilesFailClearly) {
    TScratchDir dir;
    // A bad descriptor adds "Invalid field definition." to the message, while a file too short to
    // hold a header gets only the general text. Both messages begin with the full path of the
    // file.
    DbfBuilder noName = NameTable();
    noName.Fields[0].Name = "";
    EXPECT_THROW_MSG(OpenTable(dir.Write("a.dbf", noName.Build())), EXBaseError,
                     dir.Path() + "a.dbf: Invalid DBF file. Invalid field definition.");
    DbfBuilder badType = NameTable();
    badType.Fields[1].Type = '+'; // a dBase VII type in a dBase IV table
    EXPECT_THROW_MSG(OpenTable(dir.Write("b.dbf", badType.Build())), EXBaseError,
                     dir.Path() + "b.dbf: Invalid DBF file. Invalid field definition.");
    EXPECT_THROW_MSG(OpenTable(dir.Write("c.dbf", TBytes{0x03, 1, 2})), EXBaseError,
                     dir.Path() + "c.dbf: Invalid DBF file.");
    const std::string missing = dir.Path() + "missing.dbf";
    EXPECT_THROW_MSG(OpenTable(missing), Exception, "Open: file not found: \"" + missing + "\".");
    // Callers that catch EDatabaseError also catch every EXBaseError, and a handler for
    // EXBaseError also sees write errors. These checks fail the build if the hierarchy changes.
    static_assert(std::is_base_of_v<EDatabaseError, EXBaseError>);
    static_assert(std::is_base_of_v<EXBaseError, EXBaseWriteError>);
}

TEST(XBaseTable, MovingAClosedTableFails) {
    TXBaseTable t;
    EXPECT_THROW_MSG(t.First(), EDatabaseError,
                     "Cannot perform this operation on a closed dataset");
    // Moving raises an error on a closed table, but these getters answer with defaults: no current
    // record and level 4.
    EXPECT_EQ(t.RecNo(), 0);
    EXPECT_EQ(t.TableLevel(), 4);
}

TEST(XBaseTable, PublishesUniqueUpperCaseNamesAndHidesSystemFields) {
    TScratchDir dir;
    DbfBuilder b;
    b.Version = 0x30;
    b.VisualFoxPro = true;
    // Names are made unique in field order after upper-casing. "name" clashes with NAME and
    // becomes NAME2; "Name2" then clashes with that and becomes NAME22. The field flagged 0x05 is
    // left out of the published list, so three of the four remain.
    b.Fields = {{"NAME", 'C', 4},
                {"name", 'C', 4, 0, 0x02},
                {"Name2", 'N', 3},
                {"_NullFlags", '0', 1, 0, 0x05}};
    // The data splits as "abcd", "xyz " and "  7", followed by the null flags byte. Its lowest bit
    // belongs to the first nullable field, which is the second field, so NAME2 reads as null
    // although its bytes hold text.
    b.AddRecord(std::string("abcdxyz   7") + char(0x01));
    auto t = OpenTable(dir.Write("t.dbf", b.Build()));
    ASSERT_EQ(t->FieldDefs().Count(), 3);
    EXPECT_EQ(t->FieldDefs()[0].Name(), "NAME");
    EXPECT_EQ(t->FieldDefs()[1].Name(), "NAME2");
    EXPECT_EQ(t->FieldDefs()[2].Name(), "NAME22") << "NAME2 was taken by the renamed field";
    EXPECT_EQ(t->FieldDefs()[0].DataType(), TFieldType::ftString);
    EXPECT_EQ(t->FieldDefs()[0].Size(), 4);
    EXPECT_EQ(t->FieldDefs()[2].DataType(), TFieldType::ftSmallint);
    EXPECT_EQ(t->FieldDefs()[2].Size(), 0);
    EXPECT_TRUE(t->FieldByName("NAME2").IsNull()) << "its null bit is set";
    EXPECT_EQ(t->FieldByName("name").AsString(), "abcd");
    EXPECT_EQ(t->FieldByName("NAME22").Value(), TVariant(int32_t(7)));
    EXPECT_EQ(t->FindField("_NULLFLAGS"), nullptr);
}

// Flattens a list into one string so that two lists can be compared at once. The order is name,
// type, size, precision and field number, then ":required" where it applies, so a difference in
// any of these shows in the failure text.
std::string DescribeFieldDefs(const TFieldDefs &defs) {
    std::string text;
    for (int i = 0; i < defs.Count(); ++i)
        text += defs[i].Name() + ":" + FieldTypeName(defs[i].DataType()) + ":" +
                IntToStr(defs[i].Size()) + ":" + IntToStr(defs[i].Precision()) + ":" +
                IntToStr(defs[i].FieldNo()) + (defs[i].Required() ? ":required" : "") + ";";
    return text;
}

// Every open publishes the same list, whatever was done to the published list in between.
TEST(XBaseTable, ReopenPublishesTheSameFieldDefs) {
    TScratchDir dir;
    DbfBuilder b;
    b.Version = 0x30;
    b.VisualFoxPro = true;
    b.Fields = {{"NAME", 'C', 4},
                {"name", 'C', 4, 0, 0x02},
                {"Name2", 'N', 3},
                {"COST", 'Y', 8},
                {"_NullFlags", '0', 1, 0, 0x05}};
    // The null flags byte is 0 here, so NAME2 gives its text "xyz" after each reopen. The eight
    // zero bytes before it are the COST value.
    b.AddRecord(std::string("abcdxyz   7") + std::string(8, '\0') + char(0x00));
    const struct {
        const char *Name;
        std::function<void(TFieldDefs &)> Change;
    } changes[] = {
        {"nothing", [](TFieldDefs &) {}},
        {"a def renamed",
         [](TFieldDefs &d) { d.Delete(0), d.Add("OTHER", TFieldType::ftString, 4); }},
        {"a def removed", [](TFieldDefs &d) { d.Delete(d.Count() - 1); }},
        {"a def added", [](TFieldDefs &d) { d.Add("EXTRA", TFieldType::ftInteger); }},
        {"a precision changed",
         [](TFieldDefs &d) { d.Delete(d.Count() - 1), d.Add("COST", TFieldType::ftBCD); }},
        {"all cleared", [](TFieldDefs &d) { d.Clear(); }},
    };
    TXBaseTable t;
    t.SetTableName(dir.Write("t.dbf", b.Build()));
    t.SetReadOnly(true);
    t.Open();
    const std::string first = DescribeFieldDefs(t.FieldDefs());
    EXPECT_EQ(first, "NAME:ftString:4:0:1;NAME2:ftString:4:0:2;NAME22:ftSmallint:0:0:3;"
                     "COST:ftBCD:0:4:4;");
    for (const auto &c : changes) {
        SCOPED_TRACE(c.Name);
        t.Close();
        c.Change(t.FieldDefs());
        // Reading NAME2 and NAME22 as well as the definitions shows that the fields are bound to
        // the right bytes again, not just that the list looks the same.
        t.Open();
        EXPECT_EQ(DescribeFieldDefs(t.FieldDefs()), first);
        EXPECT_EQ(t.FieldByName("NAME2").AsString(), "xyz");
        EXPECT_EQ(t.FieldByName("NAME22").Value(), TVariant(int32_t(7)));
    }
    t.Close();
    // This setting is shared by the whole process, so it is put back for later tests. It can be
    // restored before the checks because the field type was fixed when the table opened: COST
    // stays ftCurrency afterwards.
    TXBaseGlobals::Instance().CurrencyAsBCD = false;
    t.Open();
    TXBaseGlobals::Instance().CurrencyAsBCD = true;
    EXPECT_EQ(t.FieldDefs()[3].DataType(), TFieldType::ftCurrency);
    EXPECT_EQ(t.FieldByName("COST").Value(), TVariant(TCurrency::FromRaw(0)));
}

TEST(XBaseTable, FieldByNameOfAnUnknownFieldIsADatabaseError) {
    TScratchDir dir;
    auto t = OpenTable(dir.Write("t.dbf", NameTable().Build()));
    EXPECT_THROW_MSG(t->FieldByName("NOPE"), EDatabaseError, "Field 'NOPE' not found");
    // A named table puts its name in front of the message; an unnamed one gives the bare text.
    t->SetName("master");
    EXPECT_THROW_MSG(t->FieldByName("NOPE"), EDatabaseError, "master: Field 'NOPE' not found");
}

TEST(XBaseTable, FieldDefsCanBeReadWhileClosed) {
    TScratchDir dir;
    const std::string path = dir.Write("t.dbf", NameTable().Build());
    const TBytes before = ReadFileBytes(path);
    TXBaseTable t;
    t.SetTableName(path);
    // The table is not set to read-only, yet loading the definitions neither leaves it active nor
    // touches the file, unlike a read-write open.
    t.UpdateFieldDefs();
    ASSERT_EQ(t.FieldDefs().Count(), 2);
    EXPECT_EQ(t.FieldDefs()[1].Name(), "QTY");
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(ReadFileBytes(path), before);
}

TEST(XBaseTable, ReadWriteOpenRewritesTheHeaderAndReadOnlyLeavesTheFile) {
    TScratchDir dir;
    DbfBuilder b = NameTable();
    // The file starts out wrong in three ways: it links a production index that does not exist,
    // claims 7 records while holding one, and lacks the end marker. The read-only open must leave
    // all three as they are.
    b.ProductionIndex = 1;
    b.HeaderCount = 7;
    b.AddRecord("one");
    b.Trailer.clear();
    const std::string path = dir.Write("t.dbf", b.Build());
    const TBytes original = ReadFileBytes(path);
    OpenTable(path, true)->Close();
    EXPECT_EQ(ReadFileBytes(path), original);

    bool asked = false;
    TXBaseTable t;
    t.SetTableName(path);
    // The handler does not touch its bool argument, so the default applies and the link is
    // removed, as byte 28 shows below.
    t.OnIndexMissing = [&](TXBaseTable &, bool &) { asked = true; };
    t.Open();
    t.Close();
    EXPECT_TRUE(asked);
    TBytes after = ReadFileBytes(path);
    int year, month, day;
    DecodeDate(Date(), year, month, day);
    // The one extra byte is the end marker. Every header correction is made in place, so nothing
    // else may grow.
    ASSERT_EQ(after.size(), original.size() + 1);
    // Bytes 1 to 3 hold the last update date, with the year counted from 1900; 2024, for example,
    // is stored as 124.
    EXPECT_EQ(after[1], year - 1900);
    EXPECT_EQ(after[2], month);
    EXPECT_EQ(after[3], day);
    EXPECT_EQ(after[4], 1) << "record count corrected";
    EXPECT_EQ(after[28], 0) << "missing production index unlinked";
    EXPECT_EQ(after.back(), 0x1A);
    EXPECT_EQ(after[0], 0x03);
}

// A header that is already current is not written again; a missing end marker still is.
TEST(XBaseTable, ReopeningWritesOnlyWhatTheFileLacks) {
    TScratchDir dir;
    DbfBuilder b = NameTable();
    b.AddRecord("one");
    const std::string path = dir.Write("t.dbf", b.Build());
    auto modified = [&] {
        struct stat info {};
        EXPECT_EQ(stat(path.c_str(), &info), 0);
        return std::pair(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    };
    // This first open brings the header and end marker up to date, so that the next one has
    // nothing left to write.
    OpenTable(path, false)->Close();
    const TBytes current = ReadFileBytes(path);
    const auto writtenAt = modified();
    // The pause lets a needless write show up as a different modification time; without it, both
    // writes could fall on the same timestamp. The byte comparison alone would not notice
    // identical data being written again.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    OpenTable(path, false)->Close();
    EXPECT_EQ(ReadFileBytes(path), current);
    EXPECT_EQ(modified(), writtenAt) << "an unchanged header was written";

    // Only the last byte, the end marker, is cut off. The records and header stay valid, so the
    // file must end up equal to the earlier bytes.
    std::filesystem::resize_file(path, current.size() - 1);
    OpenTable(path, false)->Close();
    EXPECT_EQ(ReadFileBytes(path), current) << "the end marker is written back";
}

// The first read of a table holds most headers; a longer one is read in full.
TEST(XBaseTable, HeaderLongerThanTheFirstReadIsReadWhole) {
    TScratchDir dir;
    DbfBuilder b;
    std::string record;
    // At 32 bytes a descriptor, 150 fields take 4800 bytes. The last field, F149, therefore has
    // its descriptor beyond the first 4096 bytes, and its value 'T' (149 % 26 = 19) proves that it
    // was read.
    for (int i = 0; i < 150; ++i) {
        b.Fields.push_back({Format("F%d", i), 'C', 1});
        record += char('A' + i % 26);
    }
    b.AddRecord(record);
    ASSERT_GT(b.HeaderLength(), 4096);
    auto t = OpenTable(dir.Write("wide.dbf", b.Build()));
    ASSERT_EQ(t->FieldDefs().Count(), 150);
    EXPECT_EQ(t->FieldByName("F149").AsString(), std::string(1, char('A' + 149 % 26)));
    EXPECT_EQ(t->RecordCount(), 1);
}

TEST(XBaseTable, ExclusiveOpenWritesTheHeaderWhenItCloses) {
    TScratchDir dir;
    DbfBuilder b = NameTable();
    b.AddRecord("one");
    b.Trailer.clear();
    const std::string path = dir.Write("t.dbf", b.Build());
    const TBytes original = ReadFileBytes(path);
    TXBaseTable t;
    t.SetTableName(path);
    t.SetExclusive(true);
    t.Open();
    // With exclusive access the header is not rewritten at open, as it is for a shared read-write
    // open. The file changes only at Close, so a process that ends without closing leaves the old
    // header.
    EXPECT_EQ(ReadFileBytes(path), original);
    t.Close();
    EXPECT_EQ(ReadFileBytes(path).back(), 0x1A);
}

TEST(XBaseTable, IndexLinkStaysWhenTheHandlerSaysSo) {
    TScratchDir dir;
    DbfBuilder b = NameTable();
    b.ProductionIndex = 1;
    const std::string path = dir.Write("t.dbf", b.Build());
    TXBaseTable t;
    t.SetTableName(path);
    // Setting the argument to false keeps byte 28 as it was, although the index file is still
    // missing.
    t.OnIndexMissing = [](TXBaseTable &, bool &removeLink) { removeLink = false; };
    t.Open();
    t.Close();
    EXPECT_EQ(ReadFileBytes(path)[28], 1);
}

TEST(XBaseTable, MemoBitFollowsTheFieldsWithoutChangingTheDialect) {
    struct Case {
        uint8_t Version;
        bool Memo;
        uint8_t After;
        int Level;
    } cases[] = {{0x03, true, 0x8B, 4},
                 {0x8B, false, 0x03, 4},
                 {0x83, false, 0x03, 4},
                 {0x03, false, 0x03, 4},
                 {0x04, false, 0x04, 7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.Version));
        TScratchDir dir;
        DbfBuilder b = NameTable(c.Version);
        b.Level7 = c.Version == 0x04;
        if (c.Memo)
            b.Fields.push_back({"NOTES", 'M', 10});
        const std::string path = dir.Write("t.dbf", b.Build());
        // The read-write open does the correcting. The level is then taken from a second,
        // read-only open, so it reflects the bytes on disk and not state kept in the first table.
        OpenTable(path, false)->Close();
        EXPECT_EQ(ReadFileBytes(path)[0], c.After);
        EXPECT_EQ(OpenTable(path)->TableLevel(), c.Level);
    }
}

TEST(XBaseTable, MissingMemoFileIsNullWhenReadOnlyAndCreatedOtherwise) {
    TScratchDir dir;
    DbfBuilder b = NameTable();
    b.Fields.push_back({"NOTES", 'M', 10});
    b.AddRecord("one        1         1");
    const std::string path = dir.Write("t.dbf", b.Build());
    auto ro = OpenTable(path, true);
    // The record refers to memo block 1, so the field is not null even though there is no memo
    // file; only its text is empty. The read-only open must not create the file.
    EXPECT_FALSE(ro->FieldByName("NOTES").IsNull());
    EXPECT_EQ(ro->FieldByName("NOTES").AsString(), "");
    EXPECT_FALSE(FileExists(dir.Path() + "t.dbt"));
    ro->Close();
    auto rw = OpenTable(path, false);
    EXPECT_EQ(rw->FieldByName("NOTES").AsString(), "");
    rw->Close();
    // The new memo file is a single header block of 512 bytes. Bytes 20 and 21 give the block size
    // with the low byte first, here 0x00 and 0x02.
    TBytes dbt = ReadFileBytes(dir.Path() + "t.dbt");
    ASSERT_EQ(dbt.size(), 512u);
    EXPECT_EQ(dbt[20] | (dbt[21] << 8), 512);
}

TEST(XBaseTable, CharacterLengthOfFoxProUsesTheDecimalByte) {
    TScratchDir dir;
    DbfBuilder b;
    b.Version = 0xF5;
    // The length is spread over two bytes: 44 in the length byte plus 1 * 256 in the decimal byte
    // makes 300. Reading 44 alone would also move field N to the wrong offset, which the value 42
    // would reveal.
    b.Fields = {{"LONG", 'C', 44, 1, 0, 300}, {"N", 'N', 2}};
    std::string rec(300, 'x');
    // The last five characters become "end" and two blanks. Trailing blanks are trimmed on
    // reading, so 298 of the 300 characters remain.
    rec.replace(295, 5, "end  ");
    b.AddRecord(rec + "42");
    auto t = OpenTable(dir.Write("t.dbf", b.Build()));
    EXPECT_EQ(t->FieldDefs()[0].Size(), 300);
    EXPECT_EQ(t->FieldByName("LONG").AsString().size(), 298u);
    EXPECT_EQ(t->FieldByName("N").Value(), TVariant(int32_t(42)));
}

TEST(XBaseTable, VisualFoxProBackLinkAndLanguage) {
    TScratchDir dir;
    DbfBuilder b;
    b.Version = 0x30;
    b.VisualFoxPro = true;
    b.BackLink = "..\\data\\shop.dbc";
    b.LanguageId = 0x03;
    b.Fields = {{"NAME", 'C', 4}};
    auto t = OpenTable(dir.Write("t.dbf", b.Build()));
    EXPECT_EQ(t->BackLink(), "..\\data\\shop.dbc");
    EXPECT_EQ(t->LanguageID(), 0x03);
    EXPECT_EQ(t->CodePage(), 1252);
    EXPECT_EQ(t->TranslationMode(), TXBaseTranslationMode::tmAdvanced);
}

TEST(XBaseTable, LevelSevenHeaderDescriptorsAndFieldProperties) {
    TScratchDir dir;
    DbfBuilder b;
    b.Version = 0x04;
    b.Level7 = true;
    b.LanguageName = "DB437US0";
    b.Fields = {{"Length CM", 'N', 6, 1}, {"ID", '+', 4}, {"CODE", 'C', 5}};
    // Field properties: 16-byte block with one standard descriptor (field 3 default "ab").
    TBytes props(16 + 15 + 2, 0);
    props[0] = 2;  // two descriptors
    props[2] = 16; // first at offset 16
    TBytes desc1(15, 0), desc2(15, 0);
    props.resize(16);
    // Offsets count from the start of the property block: 16 bytes of header and two 15-byte
    // descriptors put the data at 46. Adding or resizing a descriptor means changing this offset
    // too.
    desc1[2] = 3, desc1[4] = 4, desc1[11] = 46, desc1[13] = 2; // default, data at 46, 2 bytes
    desc2[2] = 1, desc2[4] = 1;                                // field 1 required
    props.insert(props.end(), desc1.begin(), desc1.end());
    props.insert(props.end(), desc2.begin(), desc2.end());
    props.push_back('a');
    props.push_back('b');
    props.push_back(0);
    b.AfterDescriptors = props;
    // The explicit length of 4 keeps the zero bytes, which would otherwise end the literal. The
    // integer is stored high byte first with its sign bit inverted, so 80 00 00 07 reads as 7.
    b.AddRecord(std::string("  12.5") + std::string("\x80\x00\x00\x07", 4) + "abc");
    auto t = OpenTable(dir.Write("t.dbf", b.Build()));
    EXPECT_EQ(t->TableLevel(), 7);
    EXPECT_EQ(t->CodePage(), 437);
    EXPECT_EQ(t->TranslationMode(), TXBaseTranslationMode::tmSimple);
    EXPECT_EQ(t->FieldByName("LENGTH CM").Value(), TVariant(12.5));
    EXPECT_EQ(t->FieldByName("ID").Value(), TVariant(int32_t(7)));
    EXPECT_EQ(t->FieldDefs()[1].DataType(), TFieldType::ftAutoInc);
    // Defaults and required flags are checked on the file's own definitions. The two stored bytes
    // "ab" are padded with zeros to the field length of 5.
    const TXBaseFieldDef &code = t->DbfFile()->FieldDefs()[2];
    ASSERT_TRUE(code.HasDefault);
    EXPECT_EQ(code.DefaultBuf, (TBytes{'a', 'b', 0, 0, 0}));
    EXPECT_TRUE(t->DbfFile()->FieldDefs()[0].Required);
    EXPECT_TRUE(t->DbfFile()->HasAutoIncField());
}

TEST(XBaseTable, UnknownCodePageAsksForALanguageAction) {
    TScratchDir dir;
    DbfBuilder b = NameTable();
    b.LanguageId = 0x69; // Mazovia, not installed here
    const std::string path = dir.Write("t.dbf", b.Build());
    TXBaseTable t;
    t.SetTableName(path);
    t.SetReadOnly(true);
    t.Open();
    EXPECT_EQ(t.TranslationMode(), TXBaseTranslationMode::tmNoneAvailable);
    t.Close();
    // Reading is allowed with an unknown code page, but a read-write open without a handler
    // refuses changes, since text could not be converted on the way back.
    t.SetReadOnly(false);
    t.Open();
    EXPECT_FALSE(t.CanModify());
    t.Close();
    // Forcing OEM replaces the unknown code page with 437. With a usable conversion in place, the
    // table can be modified again.
    t.OnLanguageWarning = [](TXBaseTable &, TDbfLanguageAction &a) {
        a = TDbfLanguageAction::laForceOEM;
    };
    t.Open();
    EXPECT_EQ(t.TranslationMode(), TXBaseTranslationMode::tmSimple);
    EXPECT_EQ(t.CodePage(), 437);
    EXPECT_TRUE(t.CanModify());
}

TEST(XBaseTable, TextStaysRawUnlessTheFieldTransliterates) {
    TScratchDir dir;
    DbfBuilder b = NameTable();
    b.LanguageId = 0x03; // 1252
    b.AddRecord("caf\xE9");
    auto t = OpenTable(dir.Write("t.dbf", b.Build()));
    // The same stored byte E9 is returned as it is by default, and as the UTF-8 pair C3 A9 once
    // the field transliterates. The setting works at read time, so the table need not be reopened.
    TField &name = t->FieldByName("NAME");
    EXPECT_EQ(name.AsString(), "caf\xE9");
    name.SetTransliterate(true);
    EXPECT_EQ(name.AsString(), "caf\xC3\xA9");
    // With true, the conversion runs the other way, from UTF-8 to the table's code page.
    EXPECT_EQ(t->Translate("\xC3\xA9", true), "\xE9");
}

// ASCII text of an ASCII-based code page skips the conversion; everything else converts as
// before, and a translate handler sees every text.
TEST(XBaseTable, TranslationSkipsOnlyConversionsThatChangeNothing) {
    TScratchDir dir;
    DbfBuilder b = NameTable();
    b.LanguageId = 0x03; // 1252
    b.AddRecord("x");
    auto t = OpenTable(dir.Write("t.dbf", b.Build()));
    // The samples cover empty, plain and mixed text. The last one has its high bytes at the very
    // end, so a check that looked only at the beginning would wrongly skip the conversion.
    // Translate and the in-place variant must agree.
    for (const std::string text :
         {"", "plain ascii text, longer than eight", "caf\xE9", "ascii first, then \x80\xFF"}) {
        SCOPED_TRACE(text);
        const std::string expected = ConvertCodePage(1252, CP_UTF8, text);
        EXPECT_EQ(t->Translate(text, false), expected);
        std::string inPlace = text;
        t->TranslateText(inPlace, false);
        EXPECT_EQ(inPlace, expected);
    }
    EXPECT_EQ(t->Translate("caf\xC3\xA9", true), "caf\xE9");
    // The handler wraps its input, so "<abc>" proves that it was called even for text that needs
    // no conversion.
    t->OnTranslate = [](TXBaseTable &, const std::string &source, bool) {
        return "<" + source + ">";
    };
    std::string ascii = "abc";
    t->TranslateText(ascii, false);
    EXPECT_EQ(ascii, "<abc>");
}

TEST(XBaseTable, TableNameWithAFolderResolvesAgainstTheExecutable) {
    // The process id keeps test runs going on at the same time from sharing, and deleting, one
    // folder beside the executable.
    const std::string sub = "qx_dbase_path_" + std::to_string(::getpid());
    const std::string folder = ExecutableDir() + sub + "/";
    std::filesystem::create_directories(folder);
    {
        std::ofstream out(folder + "master.dbf", std::ios::binary);
        TBytes bytes = NameTable().Build();
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }
    const std::string cwd = GetCurrentDir();
    // Moving to the root directory makes a lookup relative to the working directory miss the file,
    // so the open succeeds only if the path is resolved against the executable's folder. The old
    // directory is restored below for later tests.
    ASSERT_EQ(::chdir("/"), 0);
    TXBaseTable t;
    // The backslash counts as a folder separator: the name is split into a file name and a path,
    // and the path is kept with a forward slash.
    t.SetTableName(sub + "\\master.dbf");
    EXPECT_EQ(t.TableName(), "master.dbf");
    EXPECT_EQ(t.FilePath(), sub + "/");
    EXPECT_EQ(t.FilePathFull(), folder);
    EXPECT_NO_THROW(t.Open());
    EXPECT_THROW_MSG(t.SetFilePath("elsewhere"), EDatabaseError,
                     "Operation cannot be performed on an active dataset");
    t.Close();
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
    std::filesystem::remove_all(folder);
    // An absolute path is used as given, gaining only the closing slash.
    t.SetFilePath("/abs/dir");
    EXPECT_EQ(t.FilePathFull(), "/abs/dir/");
}

TEST(XBaseTable, ExclusiveOpenInAnotherProcessRefusesSharedWriters) {
    TScratchDir dir;
    const std::string path = dir.Write("t.dbf", NameTable().Build());
    // Two pipes set the order: the child reports on one that it holds the table, and waits on the
    // other until the parent has made its checks.
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TXBaseTable t;
        t.SetTableName(path);
        t.SetExclusive(true);
        t.Open();
        char c = 1;
        (void)!::write(ready[1], &c, 1);
        (void)!::read(done[0], &c, 1);
        // _exit runs no destructors, so the table has to be closed by hand before the child ends.
        t.Close();
        ::_exit(0);
    }
    char c;
    // This read blocks until the child has opened the table; without it, the parent could open
    // first and the refusals below would not happen.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_THROW(OpenTable(path, false), EFOpenError);
    TXBaseTable second;
    second.SetTableName(path);
    second.SetExclusive(true);
    EXPECT_THROW(second.Open(), EFOpenError);
    EXPECT_NO_THROW(OpenTable(path, true)) << "others may still read";
    c = 1;
    (void)!::write(done[1], &c, 1);
    // Waiting for the child ensures that its hold on the file is gone before the last open, which
    // must now succeed.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_NO_THROW(OpenTable(path, false));
}

// A read-only table keeps its file open across a close; the next open must still read the
// files as they are on disk then.
class XBaseReopen : public testing::Test {
protected:
    // Renaming over the old name puts a different file there. A table still holding the earlier
    // file would go on reading the old contents unless it checks the path again.
    std::string Replace(const std::string &name, const TBytes &bytes) {
        const std::string fresh = Dir.Write(name + ".new", bytes);
        std::filesystem::rename(fresh, Dir.Path() + name);
        return Dir.Path() + name;
    }
    std::vector<std::string> Reopen() {
        Table.Close();
        Table.Open();
        return Walk(Table);
    }
    void OpenFirst(const TBytes &dbf) {
        Table.SetTableName(Dir.Write("t.dbf", dbf));
        Table.SetReadOnly(true);
        Table.Open();
    }
    // Declared before Table so that it is destroyed after it: the table lets go of its files while
    // the directory object still exists.
    TScratchDir Dir;
    TXBaseTable Table;
};

TEST_F(XBaseReopen, SeesAReplacedOrGrownTable) {
    DbfBuilder b = NameTable();
    b.AddRecord("one        1");
    OpenFirst(b.Build());
    ASSERT_EQ(Walk(Table), (std::vector<std::string>{"1:one"}));
    // Reopening an unchanged file must give the same records too, not only a changed one.
    EXPECT_EQ(Reopen(), (std::vector<std::string>{"1:one"}));

    b.AddRecord("two        2");
    Replace("t.dbf", b.Build());
    EXPECT_EQ(Reopen(), (std::vector<std::string>{"1:one", "2:two"}));

    b.AddRecord("three      3");
    const TBytes grown = b.Build();
    // Here the same file is rewritten in place instead of being replaced, so a check that only
    // asks whether the name points to another file would miss it. The temporary stream is closed
    // at the end of the statement, before the reopen.
    std::ofstream(Dir.Path() + "t.dbf", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(grown.data()), std::streamsize(grown.size()));
    EXPECT_EQ(Reopen(), (std::vector<std::string>{"1:one", "2:two", "3:three"}));
}

TEST_F(XBaseReopen, SeesAReplacedMemoFile) {
    DbfBuilder b;
    b.Version = 0x83;
    b.Fields = {{"NAME", 'C', 8}, {"NOTES", 'M', 10}};
    b.AddRecord("one              1");
    Dir.Write("t.dbt", test::DbaseIIIMemoFile({"first text"}));
    OpenFirst(b.Build());
    EXPECT_EQ(Table.FieldByName("NOTES").AsString(), "first text");
    // Only the memo file changes; the table file stays the same. Checking the table file alone
    // would therefore keep showing "first text".
    Replace("t.dbt", test::DbaseIIIMemoFile({"second text"}));
    Reopen();
    // Reopen has walked to EOF, where the last visible record stays current, so this still reads
    // record 1.
    EXPECT_EQ(Table.FieldByName("NOTES").AsString(), "second text");
}

TEST_F(XBaseReopen, RaisesTheMissingIndexEventAtEveryOpen) {
    DbfBuilder b = NameTable(0x03);
    b.ProductionIndex = 1;
    b.AddRecord("one        1");
    int asked = 0;
    // Set before the first open, so it counts that one and the two reopens. Read-only opens never
    // clear the link in the file, so it is found missing each time.
    Table.OnIndexMissing = [&](TXBaseTable &, bool &) { ++asked; };
    OpenFirst(b.Build());
    Reopen();
    Reopen();
    EXPECT_EQ(asked, 3);
}

TEST(XBaseTable, FilterSelectsRecordsAndABadOneIsDropped) {
    TScratchDir dir;
    DbfBuilder b = NameTable();
    b.AddRecord("Alpha      1");
    b.AddRecord("Beta       2");
    b.AddRecord("Alfred     3");
    const std::string path = dir.Write("t.dbf", b.Build());
    TXBaseTable t;
    t.SetTableName(path);
    t.SetReadOnly(true);
    // The filter is set before Open and compiled against the fields then. The star matches any
    // ending, which selects Alpha and Alfred; switching the filter off on the open table brings
    // back all three.
    t.SetFilter("NAME = 'Al*'");
    t.SetFiltered(true);
    t.Open();
    EXPECT_EQ(Walk(t), (std::vector<std::string>{"1:Alpha", "3:Alfred"}));
    t.SetFiltered(false);
    EXPECT_EQ(Walk(t).size(), 3u);
    t.Close();
    // The field does not exist, but Open does not fail: the filter text is emptied and the table
    // shows every record.
    t.SetFilter("NOSUCH = 1");
    t.SetFiltered(true);
    t.Open();
    EXPECT_EQ(t.Filter(), "");
    EXPECT_EQ(Walk(t).size(), 3u);
}

TEST(XBaseTable, BlobStreamForWritingNeedsEditState) {
    TScratchDir dir;
    DbfBuilder b = NameTable();
    b.Fields.push_back({"NOTES", 'M', 10});
    b.AddRecord("one");
    auto t = OpenTable(dir.Write("t.dbf", b.Build()));
    TField &notes = t->FieldByName("NOTES");
    EXPECT_TRUE(notes.IsNull());
    // The table is only browsing, so asking for a writable stream is refused, while saving the
    // null memo to a stream is allowed and writes nothing.
    EXPECT_THROW_MSG(t->CreateBlobStream(notes, TBlobStreamMode::bmWrite), EDatabaseError,
                     "Dataset not in edit or insert mode");
    TMemoryStream out;
    notes.SaveToStream(out);
    EXPECT_EQ(out.Size(), 0);
}

} // namespace
} // namespace qx
