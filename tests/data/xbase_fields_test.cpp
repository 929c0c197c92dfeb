#include "data/xbase/fields.h"

#include "core/sysutils.h"
#include "xbase_test_util.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace qx {
namespace {

using test::ToBytes;

struct DecodeCase {
    const char *Name;
    char Type;
    int Length;
    int Decimals;
    TXBaseVersion Version;
    TBytes Bytes; // the field's bytes
    bool HasValue;
    TVariant Expected;
};

TVariant Dt(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
    return TVariant::DateTime(EncodeDate(y, m, d) + EncodeTime(h, n, s, ms));
}

TBytes Rec(const TBytes &field) {
    TBytes r(field.size() + 1, ' ');
    std::copy(field.begin(), field.end(), r.begin() + 1);
    return r;
}

TBytes BE64(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    TBytes b(8);
    for (int i = 0; i < 8; ++i)
        b[size_t(i)] = uint8_t(bits >> (8 * (7 - i)));
    return b;
}

TEST(XBaseFieldDecode, FollowsTheTypeTable) {
    const auto IV = TXBaseVersion::xBaseIV, VFP = TXBaseVersion::xVisualFoxPro,
               VII = TXBaseVersion::xBaseVII, FOX = TXBaseVersion::xFoxPro;
    // 0001-01-01 is day 1: 2021-05-06 12:00 as BDE milliseconds.
    const double bdeMs = (EncodeDate(2021, 5, 6) + 693593.0 + 1.0) * 86400000.0 + 43200000.0;
    const DecodeCase cases[] = {
        {"numeric with leading blanks", 'N', 8, 2, IV, ToBytes("  -12.50"), true, TVariant(-12.5)},
        {"numeric blank is null", 'N', 8, 2, IV, ToBytes("        "), false, TVariant()},
        {"numeric letters give zero", 'N', 8, 2, IV, ToBytes("  abcdef"), true, TVariant(0.0)},
        {"numeric exponent", 'N', 10, 2, IV, ToBytes("   1.5e3  "), true, TVariant(1500.0)},
        {"N4 is smallint", 'N', 4, 0, IV, ToBytes("  -7"), true, TVariant(int32_t(-7))},
        {"N9 is integer", 'N', 9, 0, IV, ToBytes("123456789"), true, TVariant(int32_t(123456789))},
        {"N10 is largeint", 'N', 10, 0, IV, ToBytes("9876543210"), true,
         TVariant(int64_t(9876543210))},
        {"N25 decodes first 20", 'N', 25, 0, IV, ToBytes("  123456789012345678 9999"), true,
         TVariant(int64_t(123456789012345678))},
        {"N25 cut after 20 characters", 'N', 25, 0, IV, ToBytes("                 12345   "), true,
         TVariant(int64_t(123))},
        {"date leap day", 'D', 8, 0, IV, ToBytes("20200229"), true, Dt(2020, 2, 29)},
        {"date impossible leap day", 'D', 8, 0, IV, ToBytes("20190229"), true,
         TVariant::DateTime(0)},
        {"date zeros", 'D', 8, 0, IV, ToBytes("00000000"), true, TVariant::DateTime(0)},
        {"date blank", 'D', 8, 0, IV, ToBytes("        "), false, TVariant()},
        {"date unparsable parts count as 1", 'D', 8, 0, IV, ToBytes("2021xx15"), true,
         Dt(2021, 1, 15)},
        {"logical Y is false", 'L', 1, 0, IV, ToBytes("Y"), true, TVariant(false)},
        {"logical t is true", 'L', 1, 0, IV, ToBytes("t"), true, TVariant(true)},
        {"logical ? is false", 'L', 1, 0, IV, ToBytes("?"), true, TVariant(false)},
        {"logical blank", 'L', 1, 0, IV, ToBytes(" "), false, TVariant()},
        {"char keeps leading blanks", 'C', 6, 0, IV, ToBytes("  AB  "), true, TVariant("  AB")},
        {"char blank is null", 'C', 4, 0, IV, ToBytes("    "), false, TVariant()},
        {"dBase I +5", 'I', 4, 0, IV, {0x80, 0, 0, 5}, true, TVariant(int32_t(5))},
        {"dBase I -5", 'I', 4, 0, IV, {0x7F, 0xFF, 0xFF, 0xFB}, true, TVariant(int32_t(-5))},
        {"dBase I zero bytes null", 'I', 4, 0, IV, {0, 0, 0, 0}, false, TVariant()},
        {"FoxPro I 5", 'I', 4, 0, VFP, {5, 0, 0, 0}, true, TVariant(int32_t(5))},
        {"FoxPro I zero is 0", 'I', 4, 0, VFP, {0, 0, 0, 0}, true, TVariant(int32_t(0))},
        {"autoinc", '+', 4, 0, VII, {0x80, 0, 0, 9}, true, TVariant(int32_t(9))},
        {"O 2.0", 'O', 8, 0, VII, {0xC0, 0, 0, 0, 0, 0, 0, 0}, true, TVariant(2.0)},
        {"O -2.0",
         'O',
         8,
         0,
         VII,
         {0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         true,
         TVariant(-2.0)},
        {"O zero bytes null", 'O', 8, 0, VII, TBytes(8, 0), false, TVariant()},
        {"Y -1",
         'Y',
         8,
         4,
         VFP,
         {0xF0, 0xD8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         true,
         TVariant(TCurrency::FromRaw(-10000))},
        {"T noon",
         'T',
         8,
         0,
         VFP,
         {0xCD, 0x86, 0x25, 0x00, 0x00, 0x2E, 0x93, 0x02},
         true,
         Dt(2021, 5, 6, 12)},
        {"T zero null", 'T', 8, 0, VFP, TBytes(8, 0), false, TVariant()},
        {"@ BDE time stamp", '@', 8, 0, VII, BE64(bdeMs), true, Dt(2021, 5, 6, 12)},
        {"@ low half zero is null",
         '@',
         8,
         0,
         VII,
         {0x42, 0xCC, 0, 0, 0, 0, 0, 0},
         false,
         TVariant()},
        {"FoxPro B double", 'B', 8, 0, FOX, {0, 0, 0, 0, 0, 0, 0x04, 0x40}, true, TVariant(2.5)},
        {"FoxPro B zero null", 'B', 8, 0, VFP, TBytes(8, 0), false, TVariant()},
        {"null flags field raw", '0', 2, 0, VFP, {0x05, 0x80}, true, TVariant(TBytes{0x05, 0x80})},
    };
    for (const DecodeCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TXBaseFieldDef def;
        def.Offset = 1;
        def.StoredSize = c.Length;
        ASSERT_TRUE(ApplyFieldType(def, c.Type, c.Length, c.Decimals, c.Version));
        TFieldDecodeContext ctx;
        ctx.Version = c.Version;
        TVariant value;
        TBytes record = Rec(c.Bytes);
        EXPECT_EQ(DecodeField(def, record, def.FieldType, ctx, &value), c.HasValue);
        EXPECT_EQ(DecodeField(def, record, def.FieldType, ctx, nullptr), c.HasValue);
        if (c.Expected.Type() == TVarType::vtDateTime) {
            ASSERT_EQ(value.Type(), TVarType::vtDateTime);
            EXPECT_NEAR(value.AsDateTime(), c.Expected.AsDateTime(), 1e-9);
        } else if (c.HasValue) {
            EXPECT_EQ(value, c.Expected);
        }
    }
}

TEST(XBaseFieldDecode, TimeStampHandlingDateTimeReadsTheDoubleItself) {
    TXBaseFieldDef def;
    def.Offset = 1;
    def.StoredSize = 8;
    ASSERT_TRUE(ApplyFieldType(def, '@', 8, 0, TXBaseVersion::xBaseVII));
    TFieldDecodeContext ctx;
    ctx.Version = TXBaseVersion::xBaseVII;
    ctx.DateTimeHandling = TDateTimeHandling::dtDateTime;
    TVariant value;
    ASSERT_TRUE(DecodeField(def, Rec(BE64(44322.123)), def.FieldType, ctx, &value));
    EXPECT_DOUBLE_EQ(value.AsDateTime(), 44322.123);
}

TBytes LE64(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    TBytes b(8);
    for (int i = 0; i < 8; ++i)
        b[size_t(i)] = uint8_t(bits >> (8 * i));
    return b;
}

// A stored double read as a narrower type saturates; NaN gives zero.
TEST(XBaseFieldDecode, DoubleOutsideTheAskedTypeSaturates) {
    TXBaseFieldDef def;
    def.Offset = 1;
    def.StoredSize = 8;
    ASSERT_TRUE(ApplyFieldType(def, 'B', 8, 0, TXBaseVersion::xVisualFoxPro));
    TFieldDecodeContext ctx;
    ctx.Version = TXBaseVersion::xVisualFoxPro;
    const double nan = std::nan("");
    const struct {
        double Stored;
        TFieldType AsType;
        TVariant Expected;
    } cases[] = {
        {nan, TFieldType::ftInteger, TVariant(int32_t(0))},
        {1e300, TFieldType::ftInteger, TVariant(std::numeric_limits<int32_t>::max())},
        {-1e300, TFieldType::ftSmallint, TVariant(std::numeric_limits<int32_t>::min())},
        {-7.9, TFieldType::ftInteger, TVariant(int32_t(-7))},
        {nan, TFieldType::ftLargeint, TVariant(int64_t(0))},
        {1e300, TFieldType::ftLargeint, TVariant(std::numeric_limits<int64_t>::max())},
        {-1e19, TFieldType::ftLargeint, TVariant(std::numeric_limits<int64_t>::min())},
        {nan, TFieldType::ftCurrency, TVariant(TCurrency::FromRaw(0))},
        {1e300, TFieldType::ftCurrency,
         TVariant(TCurrency::FromRaw(std::numeric_limits<int64_t>::max()))},
        {-1.25, TFieldType::ftCurrency, TVariant(TCurrency::FromRaw(-12500))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Stored << " as " << int(c.AsType));
        TVariant value;
        ASSERT_TRUE(DecodeField(def, Rec(LE64(c.Stored)), c.AsType, ctx, &value));
        EXPECT_EQ(value, c.Expected);
    }
}

struct TypeCase {
    char Type;
    int Length, Decimals;
    TXBaseVersion Version;
    bool Valid;
    TFieldType FieldType;
    int Size, Precision;
};

TEST(XBaseFieldTypes, NormaliseSizesAndRejectForeignTypes) {
    const auto III = TXBaseVersion::xBaseIII, IV = TXBaseVersion::xBaseIV,
               VII = TXBaseVersion::xBaseVII, FOX = TXBaseVersion::xFoxPro,
               VFP = TXBaseVersion::xVisualFoxPro;
    const TypeCase cases[] = {
        {'N', 25, 0, IV, true, TFieldType::ftLargeint, 20, 0},
        {'N', 8, 9, IV, true, TFieldType::ftFloat, 8, 6},
        {'F', 20, 18, IV, true, TFieldType::ftFloat, 20, 18},
        {'M', 10, 0, IV, true, TFieldType::ftMemo, 10, 0},
        {'M', 4, 0, VFP, true, TFieldType::ftMemo, 4, 0},
        {'M', 7, 0, VFP, true, TFieldType::ftMemo, 4, 0},
        {'G', 10, 0, VFP, true, TFieldType::ftDBaseOle, 10, 0},
        {'B', 10, 0, IV, true, TFieldType::ftBlob, 10, 0},
        {'B', 8, 2, VFP, true, TFieldType::ftFloat, 8, 0},
        {'T', 8, 0, IV, true, TFieldType::ftDateTime, 14, 0},
        {'T', 8, 0, VFP, true, TFieldType::ftDateTime, 8, 0},
        {'Y', 8, 4, IV, true, TFieldType::ftBCD, 8, 4},
        {'c', 10, 0, IV, true, TFieldType::ftString, 10, 0},
        {char(0x91), 10, 0, IV, true, TFieldType::ftString, 10, 0},
        {'+', 4, 0, VII, true, TFieldType::ftAutoInc, 4, 0},
        {'+', 4, 0, IV, false, TFieldType::ftUnknown, 0, 0},
        {'P', 10, 0, III, false, TFieldType::ftUnknown, 0, 0},
        {'P', 10, 0, FOX, true, TFieldType::ftBlob, 10, 0},
        {'Q', 10, 0, FOX, false, TFieldType::ftUnknown, 0, 0},
        {'V', 10, 0, IV, false, TFieldType::ftUnknown, 0, 0},
        {'W', 10, 0, VFP, true, TFieldType::ftBlob, 10, 0},
        {'X', 10, 0, IV, false, TFieldType::ftUnknown, 0, 0},
    };
    for (const TypeCase &c : cases) {
        SCOPED_TRACE(std::string(1, c.Type) + std::to_string(c.Length));
        TXBaseFieldDef def;
        ASSERT_EQ(ApplyFieldType(def, c.Type, c.Length, c.Decimals, c.Version), c.Valid);
        if (!c.Valid)
            continue;
        EXPECT_EQ(def.FieldType, c.FieldType);
        EXPECT_EQ(def.Size, c.Size);
        EXPECT_EQ(def.Precision, c.Precision);
    }
}

TEST(XBaseFieldDecode, VarLengthAndNullBitsOfVisualFoxPro) {
    // Record: flag, V(6) "ab" + pad + length byte 2, Q(4) 3 bytes + length, _NULLFLAGS(1).
    TXBaseFieldDef v, q, nf;
    ApplyFieldType(v, 'V', 6, 0, TXBaseVersion::xVisualFoxPro);
    v.Offset = 1, v.StoredSize = 6, v.VarLengthPosition = 0, v.NullPosition = 1;
    ApplyFieldType(q, 'Q', 4, 0, TXBaseVersion::xVisualFoxPro);
    q.Offset = 7, q.StoredSize = 4, q.VarLengthPosition = 2;
    ApplyFieldType(nf, '0', 1, 0, TXBaseVersion::xVisualFoxPro);
    nf.Offset = 11, nf.StoredSize = 1;
    TFieldDecodeContext ctx;
    ctx.Version = TXBaseVersion::xVisualFoxPro;
    ctx.NullFlags = &nf;
    TBytes rec = {' ', 'a', 'b', 0, 0, 0, 2, 9, 8, 7, 3, 0x05};
    TVariant value;
    ASSERT_TRUE(DecodeField(v, rec, v.FieldType, ctx, &value));
    EXPECT_EQ(value, TVariant("ab"));
    ASSERT_TRUE(DecodeField(q, rec, q.FieldType, ctx, &value));
    EXPECT_EQ(value, TVariant(TBytes{9, 8, 7}));
    rec[11] = 0x03; // null bit of V set, Q's var-length bit clear
    EXPECT_FALSE(DecodeField(v, rec, v.FieldType, ctx, &value));
    EXPECT_FALSE(DecodeField(v, rec, v.FieldType, ctx, nullptr));
    ASSERT_TRUE(DecodeField(q, rec, q.FieldType, ctx, &value));
    EXPECT_EQ(value, TVariant(TBytes{9, 8, 7, 3}));
}

TEST(XBaseFieldDecode, TruncatedRecordIsNullNotACrash) {
    TXBaseFieldDef def;
    ApplyFieldType(def, 'C', 10, 0, TXBaseVersion::xBaseIV);
    def.Offset = 5;
    def.StoredSize = 10;
    TFieldDecodeContext ctx;
    ctx.Version = TXBaseVersion::xBaseIV;
    TVariant value;
    EXPECT_FALSE(DecodeField(def, TBytes{' ', 'a', 'b'}, def.FieldType, ctx, &value));
    EXPECT_EQ(DecodeMemoBlock(def, TBytes{' ', '1'}, TXBaseVersion::xBaseIV), 0);
}

TEST(XBaseLanguage, DriverIdsAndLevelSevenNamesGiveCodePages) {
    const std::pair<const char *, int> names[] = {
        {"DB437US0", 437}, {"DBWINUS0", 1252}, {"DBHEBREW", 1255},
        {"DB865DA0", 865}, {"DB125201", 1252}, {"FOXUSWIN", 1252},
        {"FOXUS437", 437}, {"ANSI", 0},        {"", 0}};
    for (const auto &[name, codePage] : names)
        EXPECT_EQ(CodePageOfLanguageName(name), codePage) << name;
    const std::pair<uint8_t, int> ids[] = {{0x00, 0},    {0x01, 437},  {0x03, 1252},
                                           {0x26, 866},  {0x4D, 936},  {0x69, 620},
                                           {0xC9, 1251}, {0xCB, 1253}, {0xFF, 0}};
    for (const auto &[id, codePage] : ids)
        EXPECT_EQ(LangId_To_CodePage(id), codePage) << int(id);
}

// Plain decimals take a shortcut that must give the correctly rounded double a full
// conversion gives, bit for bit, including the sign of zero.
TEST(XBaseFieldDecode, PlainDecimalsMatchAFullConversion) {
    uint64_t x = 88172645463325252ull;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "-0.00",
                                      "0.1",
                                      "79.19",
                                      "999999999999999",
                                      "0.000000000000001",
                                      "123456789012.345",
                                      "1234567890123456",
                                      "-99999999.99",
                                      "007.50"};
    for (int i = 0; i < 20000; ++i) {
        const int digits = int(next() % 15) + 1;
        const int fraction = int(next() % uint64_t(digits));
        std::string text = next() % 3 == 0 ? "-" : "";
        for (int d = 0; d < digits; ++d) {
            if (d == digits - fraction && fraction > 0)
                text += '.';
            text += char('0' + next() % 10);
        }
        texts.push_back(text);
    }
    for (const std::string &text : texts) {
        const double expected = std::strtod(text.c_str(), nullptr);
        const double got = ParseDbfFloat(text);
        ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text;
    }
}

TEST(XBaseFieldDecode, DatesOfEightDigits) {
    EXPECT_EQ(ParseDbfDate("20240229"), EncodeDate(2024, 2, 29));
    EXPECT_EQ(ParseDbfDate("00010101"), EncodeDate(1, 1, 1));
    EXPECT_EQ(ParseDbfDate("20230229"), 0) << "no such day";
    EXPECT_EQ(ParseDbfDate("20231301"), 0) << "no such month";
    EXPECT_EQ(ParseDbfDate("2024"), EncodeDate(2024, 1, 1)) << "missing parts count as 1";
}

// Character fields read straight as text give what the tagged value holds.
TEST(XBaseFieldDecode, CharacterTextMatchesTheStringValue) {
    TXBaseFieldDef c, nf;
    ApplyFieldType(c, 'C', 6, 0, TXBaseVersion::xVisualFoxPro);
    c.Offset = 1, c.StoredSize = 6, c.NullPosition = 0;
    ApplyFieldType(nf, '0', 1, 0, TXBaseVersion::xVisualFoxPro);
    nf.Offset = 7, nf.StoredSize = 1;
    TFieldDecodeContext ctx;
    ctx.Version = TXBaseVersion::xVisualFoxPro;
    ctx.NullFlags = &nf;
    ASSERT_TRUE(IsCharacterField(c));
    for (const std::string &field : {std::string(" ab c "), std::string("      "),
                                     std::string("abcdef"), std::string("a\0\0  ", 6)}) {
        for (uint8_t flags : {0x00, 0x01}) {
            TBytes rec = ToBytes(" " + field);
            rec.push_back(flags);
            TVariant value;
            std::string text = "left alone";
            const bool hasValue = DecodeField(c, rec, c.FieldType, ctx, &value);
            ASSERT_EQ(DecodeCharacterText(c, rec, ctx, text), hasValue) << field;
            if (hasValue) {
                EXPECT_EQ(TVariant(text), value) << field;
            }
        }
    }
    std::string text;
    EXPECT_FALSE(DecodeCharacterText(c, TBytes{' ', 'a', 'b'}, ctx, text)) << "cut record";
}

} // namespace
} // namespace qx
