// The values the dataset adapter hands to a report, against the plain field reads they stand
// for: every field of every record, in tables of several code pages and dialects.
#include "data/reportdb/reportdatasetdata.h"

#include "../../../fuzz/data/xbase_table_input.h"

#include "core/codepage.h"
#include "core/stream.h"
#include "core/strutils.h"
#include "core/sysutils.h"
#include "data/dataset/dberror.h"
#include "data/xbase/table.h"
#include "data/xbase_test_util.h"
#include "report/model/element.h"

#include <cstring>
#include <filesystem>

namespace qx {
namespace {

using fuzz::SameValue;
using test::DbfBuilder;
using test::TScratchDir;
namespace fs = std::filesystem;

// What the adapter stands for: the field's tagged value, its text taken to the host through
// the dataset's Translate with broken bytes as U+FFFD, streams as base64.
TVariant PlainValue(TDataSet &dataSet, const TQXReportDataField &reportField) {
    // A report field whose name the dataset does not have counts as NULL and not as an error.
    TField *field = dataSet.FindField(reportField.FieldName);
    if (field == nullptr)
        return TVariant();
    // A field that cannot be read, such as a number column holding letters, may throw
    // EDatabaseError. The report is expected to see NULL there, so the reference gives NULL as
    // well.
    try {
        if (reportField.FieldKind == TQXReportFieldKind::rfkStream) {
            TMemoryStream stream;
            field->SaveToStream(stream);
            return TVariant(QXReportStreamToMIMEEncodeString(&stream));
        }
        // Only text needs converting. Numbers, dates, booleans and NULL are expected to pass
        // through unchanged.
        const TVariant value = field->Value();
        if (value.Type() != TVarType::vtString)
            return value;
        const std::string text = dataSet.Translate(value.AsString(), false);
        // Text that is already valid is returned untouched. Only broken text takes the extra pass,
        // which puts U+FFFD in place of the bad bytes.
        return TVariant(IsWellFormedUtf8(text) ? text : CodePageToUtf8(CP_UTF8, text));
    } catch (const EDatabaseError &) {
        return TVariant();
    }
}

// Walks the table twice through the adapter (the second open takes the kept file back),
// comparing the record loop's values and those fetched by name; returns the values compared.
int ExpectPlainValues(TXBaseTable &table) {
    TQXReportDatasetData data(nullptr);
    data.SetName("t");
    data.SetDataSet(&table);
    int compared = 0;
    // The table stays attached to the adapter between the passes, so the second one checks that
    // nothing from the first is left over in the values.
    for (int pass = 0; pass < 2; ++pass) {
        data.Open();
        for (data.First(); !data.Eof(); data.Next()) {
            const TQXReportDataFields *fields = data.DataFields();
            for (int i = 0; i < fields->Count(); ++i) {
                const TQXReportDataField &field = *fields->Items(i);
                SCOPED_TRACE(field.FieldName + " of record " + IntToStr(table.RecNo()));
                // The reference is read from the same table object, which the adapter has placed
                // on the current record. It must therefore be taken before Next moves on.
                const TVariant plain = PlainValue(table, field);
                EXPECT_TRUE(SameValue(field.Value, plain))
                    << "\"" << field.Value.AsString() << "\" vs \"" << plain.AsString() << "\"";
                // Fetching by name is checked apart from the record loop's stored value, as a
                // report may use either way.
                EXPECT_TRUE(SameValue(data.GetFieldValue(field.FieldName), plain));
                ++compared;
            }
        }
        data.Close();
    }
    // Callers test that this is above 0, because a table without records would otherwise pass with
    // nothing compared.
    return compared;
}

// The first record's values of the fields named, as the adapter gives them.
std::vector<TVariant> FirstRecordValues(TXBaseTable &table, const std::vector<std::string> &names) {
    // Uses an adapter of its own and relies on Open standing on the first record. It closes before
    // returning, so the same table can be walked again afterwards.
    TQXReportDatasetData data(nullptr);
    data.SetName("t");
    data.SetDataSet(&table);
    data.Open();
    std::vector<TVariant> values;
    for (const std::string &name : names)
        values.push_back(data.GetFieldValue(name));
    data.Close();
    return values;
}

// Text of every kind: ASCII, single-byte letters, bytes no code page maps, valid and cut
// UTF-8, leading blanks, none.
const char *const cTexts[] = {"plain text",
                              "caf\xE9 cr\xE8me",
                              "\x80\xFF\x81\x8D\x90",
                              "\xC3\xA9t\xC3\xA9",
                              "cut \xE4\xB8",
                              "   lead",
                              "",
                              "\x82\xA0\x93\xFA"};

// Fills text with blanks to a fixed field width counted in bytes, with right putting the text at
// the right edge as DBF numbers are. The comparison guards the unsigned subtraction: text that is
// already too long gets no blanks and is not cut.
std::string Padded(std::string text, size_t width, bool right) {
    const std::string blanks(width > text.size() ? width - text.size() : 0, ' ');
    return right ? blanks + text : text + blanks;
}

// Makes one record for each entry of cTexts. The record layout is fixed, so the widths passed to
// Padded have to match the field lengths declared here: 12, 4, 9, 12, 8 and 1.
DbfBuilder TextTable(uint8_t languageId) {
    DbfBuilder b;
    b.LanguageId = languageId;
    b.Fields = {{"NAME", 'C', 12}, {"QTY", 'N', 4}, {"PRICE", 'N', 9, 2},
                {"BIG", 'N', 12},  {"DAY", 'D', 8}, {"OK", 'L', 1}};
    // Each column mixes good values with ones that do not parse and blank ones. 98765432101 is too
    // large for a 32-bit integer, and 1.5e3 is a number with an exponent. Each list has four
    // entries, so the eight texts run through them twice.
    const char *const qty[] = {"17", "-3", "abcd", ""};
    const char *const price[] = {"123.45", "-0.50", "1.5e3", ""};
    const char *const big[] = {"12", "98765432101", "xx", ""};
    const char *const day[] = {"20240229", "", "2023xx01", "00000000"};
    const char *const ok[] = {"T", "?", "", "f"};
    for (size_t i = 0; i < std::size(cTexts); ++i) {
        const size_t k = i % 4;
        b.AddRecord(Padded(cTexts[i], 12, false) + Padded(qty[k], 4, true) +
                    Padded(price[k], 9, true) + Padded(big[k], 12, true) +
                    Padded(day[k], 8, false) + Padded(ok[k], 1, false));
    }
    return b;
}

// The same bytes are read under each language id, so a byte such as E9 means a different letter
// from case to case or no letter at all. The expected text is not written out but comes from
// PlainValue.
TEST(ReportDatasetDataValues, TextAndNumbersInEveryCodePage) {
    const struct {
        const char *Name;
        uint8_t LanguageId;
    } cases[] = {{"1252", 0x03},
                 {"437, the OEM code page", 0x01},
                 {"866", 0x26},
                 {"1251", 0xC9},
                 {"932", 0x13},
                 {"936", 0x4D},
                 {"none: the host's UTF-8", 0x00},
                 {"Mazovia, not installed", 0x69}};
    TScratchDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Declared inside the loop, so the table is gone before the next case writes t.dbf again
        // under the same name.
        TXBaseTable table;
        table.SetTableName(dir.Write("t.dbf", TextTable(c.LanguageId).Build()));
        table.SetReadOnly(true);
        EXPECT_GT(ExpectPlainValues(table), 0);
    }
}

// A translate handler sees every text, ASCII too, and what it returns is still made valid.
TEST(ReportDatasetDataValues, TranslateHandlerSeesAsciiText) {
    TScratchDir dir;
    TXBaseTable table;
    table.SetTableName(dir.Write("t.dbf", TextTable(0x03).Build()));
    table.SetReadOnly(true);
    // The handler wraps the text in angle brackets, which shows that it was called, and adds the
    // byte FF, which is never valid in UTF-8, so that its result needs repair. Empty text is
    // returned as it is.
    table.OnTranslate = [](TXBaseTable &, const std::string &source, bool) {
        return source.empty() ? source : "<" + source + "\xFF>";
    };
    EXPECT_GT(ExpectPlainValues(table), 0);
    TQXReportDatasetData data(nullptr);
    data.SetName("t");
    data.SetDataSet(&table);
    data.Open();
    // The field's trailing blanks are already gone when the handler sees the text, and the added
    // FF comes out as U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(data.GetFieldValue("NAME"), TVariant("<plain text\xEF\xBF\xBD>"));
}

// Binary numbers, date-times, currency and null bits of Visual FoxPro and dBase VII tables.
TEST(ReportDatasetDataValues, BinaryFieldsAndNullBits) {
    TScratchDir dir;
    DbfBuilder vfp;
    vfp.Version = 0x30;
    vfp.VisualFoxPro = true;
    vfp.LanguageId = 0x03;
    // N and NAME carry the flag 0x02, which makes them nullable. Their null bits are kept in the
    // hidden _NullFlags field, which must come last here because AddRecord gets the record as one
    // run of bytes in field order.
    vfp.Fields = {{"ID", 'I', 4},         {"RATE", 'B', 8},
                  {"WHEN", 'T', 8},       {"COST", 'Y', 8},
                  {"N", 'N', 5, 0, 0x02}, {"NAME", 'C', 4, 0, 0x02},
                  {"DAY", 'D', 8},        {"_NullFlags", '0', 1, 0, 0x05}};
    // The four binary fields fill 4 + 8 + 8 + 8 = 28 bytes in little-endian order. The lengths are
    // passed to std::string because the data contains zero bytes, at which a plain literal would
    // end.
    const std::string binary = std::string("\x05\x00\x00\x00", 4) +
                               std::string("\x00\x00\x00\x00\x00\x00\x04\x40", 8) +
                               std::string("\xCD\x86\x25\x00\x00\x2E\x93\x02", 8) +
                               std::string("\xF0\xD8\xFF\xFF\xFF\xFF\xFF\xFF", 8);
    vfp.AddRecord(binary + "   42caf\xE9" + "20240101" + char(0x00));
    // The same data as the first record but with both null bits set: N and NAME must read as NULL
    // although their bytes still hold 42 and a name.
    vfp.AddRecord(binary + "   42caf\xE9" + "20240101" + char(0x03));
    // All binary fields are zero and the text fields blank, while the null bits are clear, so what
    // counts as empty is left to each field's own type.
    vfp.AddRecord(std::string(28, '\0') + "     " + "    " + "        " + char(0x00));
    TXBaseTable foxTable;
    foxTable.SetTableName(dir.Write("vfp.dbf", vfp.Build()));
    foxTable.SetReadOnly(true);
    EXPECT_GT(ExpectPlainValues(foxTable), 0);
    // Checks the first record against written-out values, since ExpectPlainValues alone would miss
    // a mistake shared by the adapter and the plain read. COST is stored as a count of 1/10000, so
    // raw -10000 is -1.
    EXPECT_EQ(FirstRecordValues(foxTable, {"ID", "RATE", "COST", "N", "NAME", "DAY"}),
              (std::vector<TVariant>{TVariant(int32_t(5)), TVariant(2.5),
                                     TVariant(TCurrency::FromRaw(-10000)), TVariant(int32_t(42)),
                                     TVariant("caf\xC3\xA9"),
                                     TVariant::DateTime(EncodeDate(2024, 1, 1))}));

    DbfBuilder seven;
    seven.Version = 0x04;
    seven.Level7 = true;
    seven.LanguageName = "DB437US0";
    seven.Fields = {{"ID", '+', 4}, {"AT", '@', 8}, {"X", 'O', 8}, {"I", 'I', 4}};
    // These numbers are big-endian with the sign bit turned over: 80 00 00 07 is 7, and 7F FF FF
    // FB becomes FF FF FF FB, which is -5. The double starting with C0 turns into one starting
    // with 40, which is 2.0.
    seven.AddRecord(
        std::string("\x80\x00\x00\x07", 4) + std::string("\x42\xCC\x6B\x8F\x2A\x1C\x40\x00", 8) +
        std::string("\xC0\x00\x00\x00\x00\x00\x00\x00", 8) + std::string("\x7F\xFF\xFF\xFB", 4));
    // 24 zero bytes fill the fields of 4 + 8 + 8 + 4, giving a record in which nothing has been
    // entered.
    seven.AddRecord(std::string(24, '\0'));
    // The handling changes how the date-time field AT is read, so the whole comparison runs once
    // for each. AT is left out of the written-out values, which must be the same under both.
    for (TDateTimeHandling handling :
         {TDateTimeHandling::dtBDETimeStamp, TDateTimeHandling::dtDateTime}) {
        TXBaseTable sevenTable;
        sevenTable.SetTableName(dir.Write("seven.dbf", seven.Build()));
        sevenTable.SetReadOnly(true);
        sevenTable.SetDateTimeHandling(handling);
        EXPECT_GT(ExpectPlainValues(sevenTable), 0);
        EXPECT_EQ(
            FirstRecordValues(sevenTable, {"ID", "X", "I"}),
            (std::vector<TVariant>{TVariant(int32_t(7)), TVariant(2.0), TVariant(int32_t(-5))}));
    }
}

// Tables written by other software: every one the adapter can open.
TEST(ReportDatasetDataValues, RealTables) {
    REQUIRE_SHARED_DBF();
    std::vector<std::string> paths;
    for (const auto &entry : fs::recursive_directory_iterator(test::SharedDbfDir()))
        if (SameText(entry.path().extension().string(), ".dbf"))
            paths.push_back(entry.path().string());
    for (const char *name : {"FOXPRO.DBF", "db3memo.dbf", "vfptypes.dbf"})
        paths.push_back(test::FixturePath(name));
    // Directory iteration has no defined order, so sorting keeps the order of the tables the same
    // from run to run.
    std::sort(paths.begin(), paths.end());
    int tablesCompared = 0;
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        TXBaseTable table;
        table.SetTableName(path);
        table.SetReadOnly(true);
        // A trial open sorts out the tables that cannot be read at all. It closes again, so the
        // adapter starts from a closed table.
        try {
            table.Open();
            table.Close();
        } catch (const Exception &) {
            continue; // damaged tables have tests of their own
        }
        // The adapter refuses to open a dataset without fields, so such a table is passed over
        // here.
        if (table.FieldDefs().Count() == 0)
            continue;
        // A table without records compares nothing and is not counted.
        if (ExpectPlainValues(table) > 0)
            ++tablesCompared;
    }
    // So many tables may be skipped above that the test could pass without comparing any. This
    // sets a lower limit on those really compared.
    EXPECT_GT(tablesCompared, 20);
}

} // namespace
} // namespace qx
