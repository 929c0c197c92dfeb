// The CSV dataset over files written by Python's csv module and over small inline files: types,
// values, the walk, the inference kept across reopens, and the errors.
#include "data/csv/csvdataset.h"

#include "core/exception.h"
#include "core/strutils.h"
#include "core/sysutils.h"
#include "data/csv/csv_test_util.h"
#include "support/expect_throw_msg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace qx {
namespace {

using test::CsvFixture;
using test::TScratchDir;
using T = TFieldType;

// One expected column. The tests give a nonzero Size for string columns and a nonzero Precision
// for float columns; other types leave both at 0.
struct TDefShape {
    const char *Name;
    TFieldType Type;
    int Size;
    int Precision;
};

// The count is asserted first because a mismatch would make the loop index past the shorter list.
// ASSERT_EQ returns from this helper and not from the calling test, which goes on to its next
// lines.
void ExpectDefs(TDataSet &data, const std::vector<TDefShape> &expected) {
    ASSERT_EQ(data.FieldDefs().Count(), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const TFieldDef &def = data.FieldDefs()[int(i)];
        SCOPED_TRACE(expected[i].Name);
        EXPECT_EQ(def.Name(), expected[i].Name);
        EXPECT_EQ(def.DataType(), expected[i].Type);
        EXPECT_EQ(def.Size(), expected[i].Size);
        EXPECT_EQ(def.Precision(), expected[i].Precision);
    }
}

// A single cell can decide a column. NAME gets size 18 from "line one\r\nline two" (8 + 2 + 8
// characters), AMOUNT gets three decimals from -0.125, BIG becomes 64-bit through 3000000000, and
// ZIP stays a string so that "01234" keeps its leading zero.
TEST(CSVDataSet, InfersTypesOfAFileWithoutSchema) {
    TCSVDataSet data;
    data.SetFileName(CsvFixture("people.csv"));
    EXPECT_EQ(data.SchemaFileName(), "");
    data.Open();
    ExpectDefs(data, {{"ID", T::ftInteger, 0, 0},
                      {"NAME", T::ftString, 18, 0},
                      {"AMOUNT", T::ftFloat, 0, 3},
                      {"DAY", T::ftDate, 0, 0},
                      {"STAMP", T::ftDateTime, 0, 0},
                      {"FLAG", T::ftBoolean, 0, 0},
                      {"BIG", T::ftLargeint, 0, 0},
                      {"ZIP", T::ftString, 5, 0},
                      {"EMPTY", T::ftString, 1, 0}});
    // The count is known at once because inferring the types took a read through the whole file; a
    // fully declared file gives -1 instead.
    EXPECT_EQ(data.RecordCount(), 4);

    // Names are found without regard to case: "name" gives the column NAME. The references are
    // taken once and then read after each Next, since a field shows whichever record is current.
    TField &name = data.FieldByName("name");
    TField &amount = data.FieldByName("AMOUNT");
    TField &day = data.FieldByName("DAY");
    TField &stamp = data.FieldByName("STAMP");
    TField &flag = data.FieldByName("FLAG");
    TField &big = data.FieldByName("BIG");
    EXPECT_EQ(data.FieldByName("ID").Value(), TVariant(int32_t(1)));
    EXPECT_EQ(name.AsString(), "Anna \"Ann\" Müller");
    EXPECT_EQ(amount.Value(), TVariant(12.5));
    EXPECT_EQ(day.Value(), TVariant::DateTime(EncodeDate(2024, 2, 29)));
    // A date-time counts days, with the time as a fraction: 13:45:30 is 49530 seconds, and 49530 /
    // 86400 is about 0.5733. The fraction is not exact in binary, hence the comparison with a
    // tolerance; a midnight value is whole and is compared exactly.
    EXPECT_DOUBLE_EQ(stamp.AsDateTime(),
                     EncodeDate(2024, 2, 29) + (13 * 3600 + 45 * 60 + 30) / 86400.0);
    EXPECT_EQ(flag.Value(), TVariant(true));
    EXPECT_EQ(big.Value(), TVariant(int64_t(3000000000)));
    EXPECT_EQ(data.FieldByName("ZIP").AsString(), "01234");
    EXPECT_TRUE(data.FieldByName("EMPTY").IsNull());
    EXPECT_EQ(data.RecNo(), 1);

    data.Next();
    EXPECT_EQ(name.AsString(), "Zoë, Jensen");
    EXPECT_EQ(amount.AsFloat(), -0.125);
    EXPECT_EQ(stamp.AsDateTime(), EncodeDate(2000, 1, 1));
    EXPECT_FALSE(flag.AsBoolean());
    EXPECT_EQ(big.AsInteger(), -5);

    data.Next();
    EXPECT_EQ(name.AsString(), "line one\r\nline two");
    EXPECT_EQ(amount.AsInteger(), 7);
    // A null date reads as 0.0 through AsDateTime, the same number as the real date 1899-12-30 in
    // the next record. IsNull is what tells the two apart.
    EXPECT_TRUE(day.IsNull());
    EXPECT_TRUE(day.Value().IsNull());
    EXPECT_EQ(day.AsDateTime(), 0.0);
    EXPECT_TRUE(flag.IsNull());
    EXPECT_DOUBLE_EQ(stamp.AsDateTime(), EncodeDate(2024, 3, 1) + (8 * 3600 + 0.25) / 86400);

    data.Next();
    EXPECT_TRUE(name.IsNull());
    EXPECT_EQ(name.AsString(), "");
    EXPECT_EQ(day.AsDateTime(), 0.0); // 1899-12-30 itself
    EXPECT_FALSE(day.IsNull());
    EXPECT_EQ(data.RecNo(), 4);
    data.Next();
    EXPECT_TRUE(data.Eof());
    EXPECT_EQ(data.FieldByName("ZIP").AsString(), "00501"); // the last record stays current
}

// What a typed getter gives, or the exception's message: it must match the tagged value's
// conversion whichever way the dataset hands the value over.
template <typename Get> std::string Outcome(Get get) {
    // "%.17g" prints enough digits to tell any two different doubles apart, so equal strings mean
    // equal results. An exception becomes part of the string, which lets a failing conversion be
    // compared by its message in the same way as a value.
    try {
        return Format("%.17g", double(get()));
    } catch (const std::exception &e) {
        return std::string("error: ") + e.what();
    }
}

// Each getter is tried on each column, including pairs that make little sense, such as a name read
// as a date. There the test demands that both ways fail with the same message.
TEST(CSVDataSet, TypedGettersConvertAsTheTaggedValue) {
    TScratchDir dir;
    // The halves 2.5, 3.5 and -2.5 show up a difference in rounding between the two ways,
    // 1899-12-29 lies one day before day zero, and the last row leaves N, D and B null.
    const std::string halves = dir.Write("halves.csv", "N,F,D,B\n"
                                                       "2,2.5,2024-01-01 18:00,true\n"
                                                       "-3,3.5,1899-12-29,false\n"
                                                       ",-2.5,,\n");
    for (const std::string &path : {CsvFixture("people.csv"), halves}) {
        TCSVDataSet data;
        data.SetFileName(path);
        data.Open();
        for (; !data.Eof(); data.Next()) {
            for (int i = 0; i < data.FieldCount(); ++i) {
                const TField &field = data.Fields(i);
                SCOPED_TRACE(path + " " + field.FieldName() + " record " + IntToStr(data.RecNo()));
                const TVariant value = field.Value();
                // Null is handled before the conversion, so the expected outcome for a null field
                // is 0 from each getter, or false for AsBoolean, and not an error.
                const auto viaValue = [&](auto convert) {
                    return Outcome([&] { return value.IsNull() ? 0.0 : double(convert(value)); });
                };
                // The expected value is converted to 64 bits and then cut to 32, so 3000000000 in
                // BIG is expected to come out as -1294967296 and not as an error.
                EXPECT_EQ(Outcome([&] { return field.AsInteger(); }),
                          viaValue([](const TVariant &v) { return int32_t(v.AsInt64()); }));
                EXPECT_EQ(Outcome([&] { return field.AsLargeInt(); }),
                          viaValue([](const TVariant &v) { return v.AsInt64(); }));
                EXPECT_EQ(Outcome([&] { return field.AsFloat(); }),
                          viaValue([](const TVariant &v) { return v.AsDouble(); }));
                EXPECT_EQ(Outcome([&] { return field.AsDateTime(); }),
                          viaValue([](const TVariant &v) { return v.AsDateTime(); }));
                EXPECT_EQ(Outcome([&] { return field.AsBoolean(); }),
                          viaValue([](const TVariant &v) { return v.AsBoolean(); }));
            }
        }
    }
}

TEST(CSVDataSet, SchemaDeclaresDelimiterAndTypesAndLeavesTheRestToTheData) {
    TCSVDataSet data;
    data.SetFileName(CsvFixture("orders.csv"));
    EXPECT_EQ(data.SchemaFileName(), CsvFixture("orders.csv.json"));
    data.Open();
    // Sizes count characters and not bytes: "Müller; Söhne" has 13 characters but takes 15 bytes
    // in UTF-8.
    ExpectDefs(data, {{"ID", T::ftLargeint, 0, 0},
                      {"CUSTOMER", T::ftString, 13, 0},
                      {"AMOUNT", T::ftFloat, 0, 2},
                      {"DAY", T::ftDateTime, 0, 0},
                      {"PAID", T::ftBoolean, 0, 0},
                      {"NOTE", T::ftString, 3, 0}});
    std::vector<std::string> rows;
    for (; !data.Eof(); data.Next()) {
        std::string row;
        // A null is written as "-" because its AsString is empty and could not be told from an
        // empty text.
        for (int i = 0; i < data.FieldCount(); ++i)
            row += (data.Fields(i).IsNull() ? "-" : data.Fields(i).AsString()) + "|";
        rows.push_back(row);
    }
    // AsString does not pad to the column's decimals, so 100 and 0.5 stay short although Precision
    // is 2. A date-time at midnight is written as the date alone.
    EXPECT_EQ(rows, (std::vector<std::string>{"10|Müller; Söhne|100|2023-01-15|True|7|",
                                              "11|O'Neill|0.5|2023-01-16|False|x;y|",
                                              "12|Brandão|-|-|-|-|"}));
}

TEST(CSVDataSet, FullyDeclaredTabFile) {
    TCSVDataSet data;
    data.SetFileName(CsvFixture("tabbed.csv"));
    data.Open();
    ExpectDefs(data, {{"CODE", T::ftString, 3, 0}, {"LABEL", T::ftString, 12, 0}});
    EXPECT_EQ(data.RecordCount(), -1); // nothing had to be read ahead
    EXPECT_EQ(data.FieldByName("CODE").AsString(), "007");
    // The cell holds the delimiter itself, so this passes only if a tab within quotes is taken as
    // text.
    EXPECT_EQ(data.FieldByName("LABEL").AsString(), "tab\tinside");
    data.Next();
    EXPECT_EQ(data.FieldByName("LABEL").AsString(), "say \"hi\"");
}

// Rebuilds the name that record i of big.csv must have. Every fifth one carries a non-ASCII
// letter, quotes and a line break. The longest are those with five digits, such as 30000: 4 + 7 +
// 1 + 11 = 23 characters, the size expected for NAME.
std::string BigName(int i) {
    return i % 5 == 0 ? "Zoë \"" + std::to_string(i) + "\"\nsecond line"
                      : "Name " + std::to_string(i);
}

// 30,000 records, many times the read buffer, walked twice: First after the walk reads the
// file from the start again.
TEST(CSVDataSet, LargeFileWalkedTwice) {
    TCSVDataSet data;
    data.SetFileName(CsvFixture("big.csv"));
    data.Open();
    ExpectDefs(data, {{"ID", T::ftInteger, 0, 0},
                      {"NAME", T::ftString, 23, 0},
                      {"AMOUNT", T::ftFloat, 0, 2},
                      {"FLAG", T::ftBoolean, 0, 0}});
    TField &id = data.FieldByName("ID");
    TField &name = data.FieldByName("NAME");
    TField &amount = data.FieldByName("AMOUNT");
    TField &flag = data.FieldByName("FLAG");
    // The first pass calls First straight after Open, the second after the walk has reached the
    // end; both must give the same 30,000 records.
    for (int pass = 0; pass < 2; ++pass) {
        int i = 0;
        int wrong = 0;
        for (data.First(); !data.Eof(); data.Next()) {
            ++i;
            // Mismatches are summed up so that one broken chunk does not print thousands of
            // failures. Amounts are compared in rounded hundredths to avoid binary fractions:
            // record 200 gives 200 * 7919 % 1000000 = 583800, that is 5838.00. RecNo must equal i
            // although the two-line names push the file's rows ahead of the records.
            wrong += id.AsInteger() != i || name.AsString() != BigName(i) ||
                     std::llround(amount.AsFloat() * 100) != (int64_t(i) * 7919) % 1000000 ||
                     flag.AsBoolean() != (i % 3 == 0) || data.RecNo() != i;
        }
        EXPECT_EQ(i, 30000);
        EXPECT_EQ(wrong, 0);
    }
}

// A file large enough to be split and converted on worker threads: rows "i,name i,i", every
// 1000th name quoted over two lines, so that the file's rows and the record numbers part.
struct TLargeFile {
    std::string Text = "A,B,C\n";
    // Starts at 2 because the header in Text takes row 1.
    int64_t Line = 2; // of the next row
    // The file row on which each record starts, indexed from 0: record i is at Rows[i - 1].
    std::vector<int64_t> Rows;

    // The row is noted before Line moves on, so a record over two lines is known by its first.
    // Record 1000 starts at row 1001 and has a line break in its name, which puts record 1001 at
    // row 1003. The row must come without its final line break, which is added and counted here.
    void Add(const std::string &row) {
        Text += row + "\n";
        Rows.push_back(Line);
        Line += 1 + int64_t(std::count(row.begin(), row.end(), '\n'));
    }
    static std::string Name(int i) {
        return i % 1000 ? "name " + IntToStr(i) : "name\n" + IntToStr(i);
    }
    void AddRecord(int i) {
        Add(IntToStr(i) + (i % 1000 ? "," + Name(i) : ",\"" + Name(i) + "\"") + "," + IntToStr(i));
    }
};

// What the workers find ahead comes in the file's order: the inference of every column over
// the whole file at the open, and a record's fault when the walk reaches it.
TEST(CSVDataSet, LargeFileReadAheadKeepsTheOrderOfValuesAndFaults) {
    TScratchDir dir;
    TLargeFile clean;
    // Each column's final type is settled close to the end: record 59000 brings the 38-character
    // name and a value too big for 32 bits, and the last record turns A into a float with three
    // decimals. Inference from a sample at the start, or one that lost a late chunk, would give
    // other definitions.
    for (int i = 1; i <= 60000; ++i)
        if (i == 59000)
            clean.Add("59000,a name longer than all the other names,3000000000");
        else
            clean.AddRecord(i);
    clean.Add("2.125,,"); // a float, and nulls, in the very last record
    TCSVDataSet data;
    data.SetName("src");
    data.SetFileName(dir.Write("clean.csv", clean.Text));
    data.Open();
    ExpectDefs(data,
               {{"A", T::ftFloat, 0, 3}, {"B", T::ftString, 38, 0}, {"C", T::ftLargeint, 0, 0}});
    EXPECT_EQ(data.RecordCount(), 60001);
    int wrong = 0;
    int i = 0;
    for (data.First(); !data.Eof(); data.Next()) {
        ++i;
        // These two records do not follow the pattern that the comparison below expects.
        if (i == 59000 || i == 60001)
            continue;
        wrong += data.RecNo() != i || data.FieldByName("A").AsFloat() != i ||
                 data.FieldByName("B").AsString() != TLargeFile::Name(i) ||
                 data.FieldByName("C").AsLargeInt() != i;
    }
    EXPECT_EQ(i, 60001);
    EXPECT_EQ(wrong, 0);
    // Passing the end leaves the last record current, so this reads the empty C of "2.125,,".
    EXPECT_TRUE(data.FieldByName("C").IsNull());

    // Record 40000 has a cell of the wrong type and record 50000 too few cells. Without a schema
    // the first is no fault, as "x" merely makes A a string column, so Open reports the second.
    TLargeFile faulty;
    for (int i = 1; i <= 60000; ++i)
        if (i == 40000)
            faulty.Add("x,y,1");
        else if (i == 50000)
            faulty.Add("7");
        else
            faulty.AddRecord(i);
    const std::string path = dir.Write("faulty.csv", faulty.Text);
    const std::string prefix = "src: File \"" + path + "\", row ";
    const std::string cellCount =
        prefix + IntToStr(faulty.Rows[49999]) + ": 1 cell, but the header has 3";
    data.Close();
    data.SetFileName(path);
    EXPECT_THROW_MSG(data.Open(), EDatabaseError, cellCount);

    // With each column's type and the string size declared, Open no longer has to read through the
    // file, and both faults wait until the walk gets to them. "x" now breaks the declared integer
    // type.
    dir.Write("faulty.csv.json", R"({"fields": {"A": {"type": "integer"},
        "B": {"type": "string", "size": 20}, "C": {"type": "integer"}}})");
    data.Open();
    std::vector<std::string> faults;
    // Open already stands on the first record, so the count and the sum start with it and the loop
    // adds those reached by Next.
    int records = 1;
    int64_t sum = data.FieldByName("C").AsInteger();
    while (!data.Eof()) {
        try {
            data.Next();
        } catch (const EDatabaseError &e) {
            // RecNo is still that of the last good record here. The following Next goes on behind
            // the faulty one, which is why the loop can simply continue.
            faults.push_back(IntToStr(data.RecNo()) + ": " + e.what());
            continue;
        }
        if (!data.Eof()) {
            ++records;
            sum += data.FieldByName("C").AsInteger();
        }
    }
    // RecNo does not count faulty records: before record 50000 there are 49999 others, one of them
    // faulty, which gives 49998. File rows do count the two-line names: record 40000 is at row 2 +
    // 39999 + 39 = 40040.
    EXPECT_EQ(faults, (std::vector<std::string>{"39999: " + prefix + IntToStr(faulty.Rows[39999]) +
                                                    ", column 1 (A): \"x\" is not an integer",
                                                "49998: " + cellCount}));
    EXPECT_EQ(records, 59998);
    // C equals the record's number, so the sum is that of 1 to 60000 less the two skipped records.
    // The product is about 3.6 billion and would overflow a 32-bit int without the cast.
    EXPECT_EQ(sum, int64_t(60000) * 60001 / 2 - 40000 - 50000);
}

// A fault where a chunk of the file begins leaves the walk on the last record of the chunk
// before, which must stay readable while the workers go on with the chunks after it. Records of
// 16 bytes fill the 128 KiB chunks exactly, so that every 8192nd record starts one.
TEST(CSVDataSet, TheLastGoodRecordOutlivesItsChunk) {
    TScratchDir dir;
    const auto name = [](int i) { return Format("n%07d", i); };
    // The header is 16 bytes long as well, so record i starts at byte 16 * i and record 8192 at
    // 131072, exactly 128 KiB. Changing the length of the header or of a row would move the faults
    // away from the chunk borders.
    std::string text = "IDXXXXX,NAMEXXX\n";
    for (int i = 1; i <= 100000; ++i)
        text += (i % 8192 ? Format("%06d", i) : std::string("xxxxxx")) + "," + name(i) + "\n";
    TCSVDataSet data;
    data.SetFileName(dir.Write("a.csv", text));
    dir.Write("a.csv.json", R"({"fields": {"IDXXXXX": {"type": "integer"},
        "NAMEXXX": {"type": "string", "size": 8}}})");
    data.Open();
    TField &id = data.FieldByName("IDXXXXX");
    TField &label = data.FieldByName("NAMEXXX");
    int faults = 0, wrong = 0, records = 1;
    while (!data.Eof()) {
        try {
            data.Next();
            // The Next that runs into the end brings no record and must not be counted.
            records += !data.Eof();
        } catch (const EDatabaseError &) {
            ++faults;
            // Gives the workers time to go on to later chunks. If the current record's memory were
            // reused for them, the checks below would then be likely to see it overwritten.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // After the second fault the last good record is 2 * 8192 - 1 = 16383. Its RecNo is
            // 16382, because the one faulty record before it was not counted.
            const int last = faults * 8192 - 1;
            wrong += id.AsInteger() != last || label.AsString() != name(last) ||
                     data.RecNo() != last - faults + 1;
        }
    }
    // 100000 / 8192 is 12.2, so twelve records are faulty.
    EXPECT_EQ(faults, 12);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(records, 100000 - 12);
}

// First right after the open gives the first record again; after more was read, the file is
// read anew, and so are its faults.
TEST(CSVDataSet, FirstReadsFaultsAgain) {
    TScratchDir dir;
    TCSVDataSet data;
    data.SetName("src");
    const std::string path = dir.Write("a.csv", "A\n1\nx\n2\n");
    dir.Write("a.csv.json", R"({"fields": {"A": {"type": "integer"}}})");
    data.SetFileName(path);
    data.Open();
    const std::string fault =
        "src: File \"" + path + "\", row 3, column 1 (A): \"x\" is not an integer";
    // In the first pass nothing beyond the open has been read; in the second the fault has already
    // been met once and must be raised again with the same row.
    for (int pass = 0; pass < 2; ++pass) {
        data.First();
        EXPECT_EQ(data.FieldByName("A").AsInteger(), 1);
        EXPECT_THROW_MSG(data.Next(), EDatabaseError, fault);
        EXPECT_EQ(data.FieldByName("A").AsInteger(), 1);
    }
    // Steps over the faulty row after the second pass. The value 2 is on file row 4 but is record
    // 2.
    data.Next();
    EXPECT_EQ(data.FieldByName("A").AsInteger(), 2);
    EXPECT_EQ(data.RecNo(), 2);
}

// A First that fails, the file having turned bad, leaves the walk on the record it was on.
TEST(CSVDataSet, AFailedFirstKeepsTheRecordItLeft) {
    TScratchDir dir;
    TCSVDataSet data;
    const std::string path = dir.Write("a.csv", "A\n1\n2\n3\n");
    dir.Write("a.csv.json", R"({"fields": {"A": {"type": "integer"}}})");
    data.SetFileName(path);
    data.Open();
    // Moves off the first record, so that First has to read the file again and meets the new
    // content.
    data.Next();
    // The temporary stream is destroyed at the end of this statement, which writes and closes the
    // file before First reads it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "A\nx\n";
    EXPECT_THROW(data.First(), EDatabaseError);
    // The value 2 is no longer in the file, so it can come only from the record kept in memory.
    EXPECT_EQ(data.FieldByName("A").AsInteger(), 2);
}

// Going back is refused, except to the start: First and Refresh work by leaving the dataset on a
// record it can reach by reading forward.
TEST(CSVDataSet, ForwardOnly) {
    TScratchDir dir;
    TCSVDataSet data;
    data.SetName("src");
    data.SetFileName(dir.Write("a.csv", "A\n1\n2\n"));
    data.Open();
    data.Next();
    EXPECT_THROW_MSG(data.Prior(), EDatabaseError,
                     "src: Operation not allowed on a unidirectional dataset");
    EXPECT_THROW_MSG(data.Last(), EDatabaseError,
                     "src: Operation not allowed on a unidirectional dataset");
    data.First();
    EXPECT_EQ(data.FieldByName("A").AsInteger(), 1);
    data.Refresh();
    EXPECT_EQ(data.FieldByName("A").AsInteger(), 1);
    EXPECT_THROW_MSG(data.SetFileName("b.csv"), EDatabaseError,
                     "src: Operation cannot be performed on an active dataset");
}

// The byte order mark and the spaces around a name are dropped. An empty name becomes FIELD and
// the column's position counted from 1. "Id" clashes with "id" because names ignore case, so it
// gets a 2. Columns without any value become strings of size 1.
TEST(CSVDataSet, HeaderNamesAndEmptyFiles) {
    TScratchDir dir;
    TCSVDataSet data;
    data.SetFileName(dir.Write("a.csv", "\xEF\xBB\xBF id ,,Id,name\n"));
    data.Open();
    EXPECT_TRUE(data.Eof());
    ExpectDefs(data, {{"id", T::ftString, 1, 0},
                      {"FIELD2", T::ftString, 1, 0},
                      {"Id2", T::ftString, 1, 0},
                      {"name", T::ftString, 1, 0}});
    // The file was read for the inference, so the count is a known 0 and not -1.
    EXPECT_EQ(data.RecordCount(), 0);
}

// The inference of a file is kept while its size and time stay; a changed file is read again.
TEST(CSVDataSet, InferenceIsKeptUntilTheFileChanges) {
    TScratchDir dir;
    const std::string path = dir.Write("a.csv", "N\n12\n");
    TCSVDataSet data;
    data.SetName("src");
    data.SetFileName(path);
    data.Open();
    EXPECT_EQ(data.FieldDefs()[0].DataType(), T::ftInteger);
    data.Close();

    const auto time = std::filesystem::last_write_time(path);
    dir.Write("a.csv", "N\nab\n"); // same size, time put back: seen as unchanged
    std::filesystem::last_write_time(path, time);
    // The kept inference still says integer, so the new text "ab" fails as a bad value. This error
    // is the proof that the file's types were not inferred again.
    EXPECT_THROW_MSG(data.Open(), EDatabaseError,
                     "src: File \"" + path + "\", row 2, column 1 (N): \"ab\" is not an integer");

    // Two seconds are enough to show even on file systems with coarse time stamps. The size is
    // still the same 5 bytes, so the time alone must trigger the new inference.
    std::filesystem::last_write_time(path, time + std::chrono::seconds(2));
    data.Open();
    EXPECT_EQ(data.FieldDefs()[0].DataType(), T::ftString);
    EXPECT_EQ(data.FieldByName("N").AsString(), "ab");
}

TEST(CSVDataSet, ErrorsNameTheSourceFileRowAndColumn) {
    TScratchDir dir;
    // Rows count empty lines, so "2.5" in the fourth case is at row 4 and not 3. Lengths count
    // characters: "Jürgen" has 6, though it takes 7 bytes. A long value is quoted up to its 40th
    // character and then cut with "...".
    const struct {
        const char *Csv;
        const char *Schema;  // nullptr: none
        const char *Message; // after "src: File "<path>", "
    } cases[] = {
        {"A,B\n1,2\n3\n", nullptr, "row 3: 1 cell, but the header has 2"},
        {"A,B\n1,2\n\"x\n", nullptr, "row 3: unterminated quoted cell"},
        {"A,B\n1,2,3\n", nullptr, "row 2: 3 cells, but the header has 2"},
        {"A;B\n1;7\n\n1;2.5\n", R"({"delimiter": ";", "fields": {"B": {"type": "integer"}}})",
         "row 4, column 2 (B): \"2.5\" is not an integer"},
        {"A\n3000000000\n", R"({"fields": {"A": {"type": "integer"}}})",
         "row 2, column 1 (A): \"3000000000\" does not fit a 32-bit integer"},
        {"A\n\"1,5\"\n", R"({"fields": {"A": {"type": "float", "decimals": 1}}})",
         "row 2, column 1 (A): \"1,5\" is not a number"},
        {"A\n2024-01-01T10:00\n", R"({"fields": {"A": {"type": "date"}}})",
         "row 2, column 1 (A): \"2024-01-01T10:00\" is not a date (YYYY-MM-DD)"},
        {"A\n01.02.2024\n", R"({"fields": {"A": {"type": "datetime"}}})",
         "row 2, column 1 (A): \"01.02.2024\" is not a date-time (YYYY-MM-DD hh:mm:ss)"},
        {"A\nyes\n", R"({"fields": {"A": {"type": "boolean"}}})",
         "row 2, column 1 (A): \"yes\" is not true or false"},
        {"A,B\n1,Jürgen\n", R"({"fields": {"B": {"type": "string", "size": 5}}})",
         "row 2, column 2 (B): 6 characters, more than the field's size 5"},
        {"A\n\"a very long value that goes on and on, well past forty bytes\"\n",
         R"({"fields": {"A": {"type": "integer"}}})",
         "row 2, column 1 (A): \"a very long value that goes on and on, w...\" is not an "
         "integer"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Csv);
        // The cases share one file name, and a schema left by the case before would be picked up
        // for this one. Removing a file that does not exist is no error.
        std::filesystem::remove(dir.PathOf("t.csv.json"));
        if (c.Schema)
            dir.Write("t.csv.json", c.Schema);
        const std::string path = dir.Write("t.csv", c.Csv);
        TCSVDataSet data;
        data.SetName("src");
        data.SetFileName(path);
        const std::string expected = "src: File \"" + path + "\", " + c.Message;
        try {
            data.Open();
            // Some faults are raised by Open, through the inference or the first record, others by
            // a later Next. The loop reaches both kinds, and the message must be the same in form.
            while (!data.Eof())
                data.Next();
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError &e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
}

// One dataset goes through all the failures in turn, so this also shows that a failed Open leaves
// it inactive: SetFileName would be refused otherwise.
TEST(CSVDataSet, FileAndSchemaErrors) {
    TScratchDir dir;
    TCSVDataSet data;
    data.SetName("src");
    data.SetFileName(dir.PathOf("missing.csv"));
    EXPECT_THROW_MSG(data.Open(), EDatabaseError,
                     "src: Cannot open file \"" + dir.PathOf("missing.csv") +
                         "\". No such file or directory");
    EXPECT_FALSE(data.Active());

    // Empty lines are skipped, so a file made of nothing else has no record to serve as its
    // header.
    const std::string empty = dir.Write("empty.csv", "\n\n");
    data.SetFileName(empty);
    EXPECT_THROW_MSG(data.Open(), EDatabaseError, "src: File \"" + empty + "\" has no header row");

    const std::string path = dir.Write("a.csv", "A,B\n1,2\n");
    const std::string schema = dir.Write("a.csv.json", R"({"fields": {"C": {"type": "date"}}})");
    data.SetFileName(path);
    EXPECT_THROW_MSG(data.Open(), EDatabaseError,
                     "src: Schema file \"" + schema + "\": field \"C\" is not a column of \"" +
                         path + "\"");
    // The schema changes while the CSV file does not, and the next Open must still report the new
    // schema's error.
    dir.Write("a.csv.json", R"({"fields": {"A": {"type": "text"}}})");
    EXPECT_THROW_MSG(data.Open(), EDatabaseError,
                     "src: Schema file \"" + schema +
                         "\": field \"A\": unknown type \"text\" (expected integer, largeint, "
                         "float, date, datetime, boolean or string)");
}

} // namespace
} // namespace qx
