// Real tables written by other software (the shared fixture folder), read through the table
// and compared with what an independent reader (dbfread) decoded from them.
#include "data/xbase/table.h"

#include "core/codepage.h"
#include "core/strutils.h"
#include "core/sysutils.h"
#include "xbase_test_util.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace qx {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// The extension is compared without regard to case, so TEST.DBF is found too. Sorting is needed
// because directory iteration has no defined order, and failures should come in the same order on
// each run.
std::vector<std::string> SharedTables() {
    std::vector<std::string> tables;
    for (const auto &entry : fs::recursive_directory_iterator(test::SharedDbfDir()))
        if (SameText(entry.path().extension().string(), ".dbf"))
            tables.push_back(entry.path().string());
    std::sort(tables.begin(), tables.end());
    return tables;
}

// Read-only mode has to be set before Open(), and it keeps the shared fixtures unchanged. An
// exception from Open() passes through to the caller, which one test relies on.
std::unique_ptr<TXBaseTable> OpenReadOnly(const std::string &path) {
    auto t = std::make_unique<TXBaseTable>();
    t->SetTableName(path);
    t->SetReadOnly(true);
    t->Open();
    return t;
}

// Turns Python codec names into code page numbers: "cp1252" gives 1252, "ascii" 20127 and
// "latin-1" 28591. An unknown name, or "cp" without a number behind it, gives 0.
int CodePageOfEncoding(const std::string &encoding) {
    if (encoding == "ascii")
        return 20127;
    if (encoding == "latin-1")
        return 28591;
    if (encoding.rfind("cp", 0) == 0)
        return StrToIntDef(encoding.substr(2), 0);
    return 0;
}

// Removes blanks and zero bytes from the end only. It is applied to both sides, so padding that
// one reader keeps and the other drops does not count as a difference.
std::string RTrim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

// A field value of ours against dbfread's; an empty result means they agree (or the field
// kind is one where dbfread's reading differs by design and is not compared).
std::string Compare(TXBaseTable &table, TField &field, const TXBaseFieldDef &def, int codePage,
                    const json &expected) {
    const TVariant v = field.Value();
    if (expected.is_object())
        return ""; // raw bytes or long texts summarised by dbfread
    // The undecoded bytes of the current record, needed for the null flags here and for the raw
    // logical character further down.
    const TBytes &record = table.ActiveBuffer()->Data;
    // dbfread ignores the null flags of Visual FoxPro.
    if (NullFlagSet(table.DbfFile()->NullFlagsField(), record, def.NullPosition))
        return "";
    const char type = def.NativeFieldType;
    auto mismatch = [&](const std::string &ours) {
        return field.FieldName() + ": ours " + ours + ", dbfread " + expected.dump();
    };
    switch (field.DataType()) {
    case TFieldType::ftString: {
        if (type == 'V')
            return "";
        // On our side null counts as empty text, so it agrees with an empty or blank string from
        // dbfread. The stored bytes are converted first because the JSON text is UTF-8.
        std::string ours = v.IsNull() ? "" : RTrim(CodePageToUtf8(codePage, v.AsString()));
        return expected.is_string() && ours == RTrim(expected.get<std::string>()) ? ""
                                                                                  : mismatch(ours);
    }
    case TFieldType::ftMemo: {
        if (!expected.is_string())
            return "";
        std::string ours = CodePageToUtf8(codePage, field.AsString());
        const std::string want = expected.get<std::string>();
        if (ours == want)
            return "";
        // dbfread cuts dBase III memos at the first 1A and dBase IV ones at the first 1F, and
        // takes the dBase IV block length (which counts the 8 header bytes) as the memo length.
        if (ours.size() > want.size() && ours.compare(0, want.size(), want) == 0 &&
            (ours[want.size()] == 0x1A || ours[want.size()] == 0x1F))
            return "";
        // Covers the block length case: a stored length of 20 stands for 12 bytes of text after
        // the 8 header bytes, but dbfread takes 20, so its text may run up to 8 past ours.
        if (want.size() > ours.size() && want.size() - ours.size() <= 8 &&
            want.compare(0, ours.size(), ours) == 0)
            return "";
        // Memos can be long, so the message gives the first differing position and at most 40
        // bytes from there. Such a cut can split a UTF-8 character; the replace handler keeps dump
        // from throwing on it.
        size_t at = 0;
        while (at < ours.size() && at < want.size() && ours[at] == want[at])
            ++at;
        return field.FieldName() + ": differs at " + std::to_string(at) + " of " +
               std::to_string(ours.size()) + "/" + std::to_string(want.size()) + ": ours " +
               json(ours.substr(at, 40)).dump(-1, ' ', false, json::error_handler_t::replace) +
               " dbfread " +
               json(want.substr(at, 40)).dump(-1, ' ', false, json::error_handler_t::replace);
    }
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftBCD: {
        if (expected.is_null())
            return v.IsNull() ? "" : mismatch(v.AsString());
        // Some numbers arrive as strings in the JSON and are parsed first.
        double want =
            expected.is_string() ? StrToFloat(expected.get<std::string>()) : expected.get<double>();
        if (v.IsNull())
            return mismatch("null");
        double got = v.AsDouble();
        // The tolerance is relative for large values and absolute below 1: 5000000 may be off by
        // 0.005, and 0.5 by 1e-9.
        return std::fabs(got - want) <= 1e-9 * std::max(1.0, std::fabs(want))
                   ? ""
                   : mismatch(FloatToStr(got));
    }
    case TFieldType::ftDate: {
        // A blank date may come out as null or as the value 0; both agree with dbfread's null.
        if (expected.is_null())
            return v.IsNull() || v.AsDateTime() == 0 ? "" : mismatch(v.AsString());
        // The "null" text equals no date, so a value missing on our side is reported as a
        // mismatch.
        std::string ours = v.IsNull() ? "null" : FormatDateTime("yyyy-mm-dd", v.AsDateTime());
        return ours == expected.get<std::string>() ? "" : mismatch(ours);
    }
    case TFieldType::ftDateTime: {
        if (type != 'T')
            return "";
        if (expected.is_null())
            return v.IsNull() ? "" : mismatch(v.AsString());
        if (v.IsNull())
            return mismatch("null");
        std::string text = expected.get<std::string>();
        int y = 0, mo = 0, d = 0, h = 0, mi = 0;
        double s = 0;
        std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%lf", &y, &mo, &d, &h, &mi, &s);
        // Before day 0, 30 December 1899, the time of day counts away from zero: 29 December 1899
        // at 06:00 is -1.25, not -0.75. That is why the time is subtracted from a negative date.
        const double date = EncodeDate(y, mo, d), time = (h * 3600 + mi * 60 + s) / 86400.0;
        const double want = date < 0 ? date - time : date + time;
        // The difference in days is turned into milliseconds, and up to 2 of them are accepted as
        // rounding.
        return std::fabs(v.AsDateTime() - want) * 86400000.0 <= 2.0
                   ? ""
                   : mismatch(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", v.AsDateTime()));
    }
    case TFieldType::ftBoolean: {
        // Looks at the stored character itself, because only T and F in either case are compared;
        // a blank, a question mark, Y or N is left out.
        const char raw = char(record[size_t(def.Offset)]);
        if (!expected.is_boolean() || std::string("TtFf").find(raw) == std::string::npos)
            return "";
        if (expected.get<bool>() && v.IsNull())
            return mismatch("null");
        if (v.IsNull())
            return "";
        return v.AsBoolean() == expected.get<bool>() || !expected.get<bool>()
                   ? ""
                   : mismatch(v.AsString());
    }
    default:
        return "";
    }
}

// A record comes either as an object keyed by name or as an array of [name, value] pairs, which
// can hold the same name twice. `occurrence` counts from 0 and matters only for the array. The
// pointer leads into `record`, so it is valid only as long as that lives; nullptr means no such
// field.
const json *FieldOf(const json &record, const std::string &name, int occurrence) {
    if (record.is_object())
        return record.contains(name) ? &record[name] : nullptr;
    int seen = 0;
    // `seen` advances only when the name matches, because && skips the right side otherwise.
    // Occurrence 1 therefore picks the second pair with that name.
    for (const json &pair : record)
        if (SameText(pair[0].get<std::string>(), name) && seen++ == occurrence)
            return &pair[1];
    return nullptr;
}

TEST(XBaseRealFiles, EveryTableOpensOrIsRejectedClearly) {
    REQUIRE_SHARED_DBF();
    int opened = 0;
    for (const std::string &path : SharedTables()) {
        SCOPED_TRACE(path);
        if (fs::path(path).filename() == "dbase_02.dbf") {
            EXPECT_THROW(OpenReadOnly(path), EXBaseError) << "dBase II layout is not a target";
            continue;
        }
        std::unique_ptr<TXBaseTable> t;
        ASSERT_NO_THROW(t = OpenReadOnly(path));
        ++opened;
        // Touch every field of every visible record.
        for (; !t->Eof(); t->Next())
            for (int i = 0; i < t->FieldCount(); ++i)
                (void)t->Fields(i).Value();
    }
    // Keeps the test from passing on an empty or half-filled fixture folder, where the loop would
    // have little or nothing to check.
    EXPECT_GT(opened, 30);
}

TEST(XBaseRealFiles, ValuesAgreeWithAnIndependentReader) {
    REQUIRE_SHARED_DBF();
    int compared = 0;
    for (const std::string &path : SharedTables()) {
        // The expected values lie beside the table: people.dbf goes with people.dbfread.json.
        // Tables without such a file are passed over.
        const std::string jsonPath = fs::path(path).replace_extension(".dbfread.json").string();
        if (!fs::exists(jsonPath))
            continue;
        json expected = json::parse(std::ifstream(jsonPath));
        // Files that dbfread could not decode, that list no records or that were dumped with
        // raw=True hold no decoded values to compare with.
        if (!expected.value("decoded", false) || !expected.contains("records_first_20"))
            continue;
        if (std::string(expected.value("options_used", "")).find("raw=True") != std::string::npos)
            continue;
        SCOPED_TRACE(path);
        auto t = OpenReadOnly(path);
        const int codePage = CodePageOfEncoding(expected.value("encoding", "ascii"));
        EXPECT_EQ(t->RecordCount(), expected["header"]["numrecords"].get<int64_t>());
        std::vector<std::string> mismatches;
        size_t row = 0;
        for (const json &record : expected["records_first_20"]) {
            ASSERT_FALSE(t->Eof()) << "row " << row;
            // Starts afresh for each row and counts how often a name has been looked up, which
            // tells FieldOf which of several equal names is meant.
            std::map<std::string, int> occurrences;
            for (int i = 0; i < t->FieldCount(); ++i) {
                TField &field = t->Fields(i);
                const TXBaseFieldDef &def =
                    t->DbfFile()->FieldDefs()[t->DbfFile()->FieldDefs().IndexOf(field.FieldName())];
                std::string stored = UpperCase(def.FieldName);
                const json *want =
                    FieldOf(record, field.FieldName(), occurrences[field.FieldName()]++);
                if (!want && record.is_array()) {
                    // Renamed duplicates (NAME2) are the second field called NAME in dbfread.
                    std::string base = field.FieldName();
                    // NAME2 finds no pair of its own, so its digits are stripped and NAME is
                    // looked up again. The first field has already raised that counter to 1, so
                    // the second NAME pair is returned.
                    while (!base.empty() && std::isdigit(static_cast<unsigned char>(base.back())))
                        base.pop_back();
                    want = FieldOf(record, base, occurrences[base]++);
                }
                if (!want)
                    continue;
                std::string m = Compare(*t, field, def, codePage, *want);
                if (!m.empty())
                    mismatches.push_back("row " + std::to_string(row) + " " + m);
                // Counts each value handed to Compare, including the kinds it does not judge.
                ++compared;
            }
            ++row;
            t->Next();
        }
        // The streamed part is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(mismatches.empty())
            << mismatches.size() << " mismatches, first: " << mismatches.front();
    }
    EXPECT_GT(compared, 1000);
}

// dbfread cannot read level-7 tables; these values were worked out from the bytes by hand.
TEST(XBaseRealFiles, LevelSevenBinaryTypes) {
    REQUIRE_SHARED_DBF();
    const std::string dir = test::SharedDbfDir() + "luads__php-xbase/";
    auto ints = OpenReadOnly(dir + "dBaseVII_int.dbf");
    std::vector<TVariant> got;
    for (; !ints->Eof(); ints->Next())
        got.push_back(ints->FieldByName("INT").Value());
    // The values include both signs and the largest 32-bit integer, so a wrong byte order or sign
    // bit would show. Comparing variants also involves the int32_t each expected value is built
    // from.
    EXPECT_EQ(got, (std::vector<TVariant>{TVariant(int32_t(1)), TVariant(int32_t(-1)),
                                          TVariant(int32_t(5000000)), TVariant(int32_t(-5000000)),
                                          TVariant(int32_t(2147483647)),
                                          TVariant(int32_t(-2147483647))}));

    auto doubles = OpenReadOnly(dir + "dBaseVII_double.dbf");
    EXPECT_EQ(doubles->CodePage(), 1252) << "DBWINUS0";
    std::vector<double> values;
    for (; !doubles->Eof(); doubles->Next())
        values.push_back(doubles->FieldByName("DOUBLE").AsFloat());
    // Compared without a tolerance: the fields hold binary doubles, so the values must come back
    // bit for bit rather than through decimal text.
    EXPECT_EQ(values, (std::vector<double>{-199.99, -74.62, 43.65, 150.48, 0.0}));

    auto stamps = OpenReadOnly(dir + "dBaseVII_ts.dbf");
    EXPECT_EQ(stamps->RecordCount(), 15);
    // RecordCount() includes the deleted records, while the open stops at the first visible one.
    EXPECT_EQ(stamps->RecNo(), 7) << "records 1 to 6 are deleted";
    EXPECT_DOUBLE_EQ(stamps->FieldByName("TS").AsDateTime(), EncodeDate(1900, 1, 1));
    // The cursor has to be moved after the switch: First() now lands on record 1, which was hidden
    // until then.
    stamps->SetShowDeleted(true);
    stamps->First();
    EXPECT_DOUBLE_EQ(stamps->FieldByName("TS").AsDateTime(), EncodeDate(1601, 1, 1));
}

// dbfread leaves the length byte in V values and does not know Q; its raw bytes show both.
TEST(XBaseRealFiles, VisualFoxProVarLengthFields) {
    REQUIRE_SHARED_DBF();
    auto t = OpenReadOnly(test::SharedDbfDir() + "Valentin-Kaiser__go-dbase/TEST.DBF");
    EXPECT_EQ(t->FieldByName("VAR_NIL").AsString(), "Test value with variable length");
    // The binary value is read through a stream and compared whole, so a leftover length byte or
    // padding at the end would fail.
    TMemoryStream bytes;
    t->FieldByName("VARBIN_NIL").SaveToStream(bytes);
    EXPECT_EQ(bytes.Bytes(), (TBytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA}));
    // Currency is an integer scaled by 10000, so the raw 123456 is 12.3456 and can be compared
    // exactly.
    EXPECT_EQ(t->FieldByName("PRICE").Value(), TVariant(TCurrency::FromRaw(123456)));
    EXPECT_EQ(t->FieldByName("DESC").AsString(), "PRODUCT DESCRIPTION");
}

} // namespace
} // namespace qx
