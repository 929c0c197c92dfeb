/*
 * Checks how the raw bytes of an xBase record become typed values, mostly through tables of cases.
 * A test fills a TXBaseFieldDef with ApplyFieldType, sets the field's place in the record, and
 * hands both to DecodeField with a context holding the dialect, the date-time handling and, for
 * Visual FoxPro, the null flags field. Two faster routes, DecodeCharacterText and
 * DecodeFieldScalar, are held to the answers of DecodeField. The text parsers for numbers and
 * dates and the code page lookups are also tested directly.
 */
#include "data/xbase/fields.h"

#include "../../fuzz/data/xbase_table_input.h"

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

using fuzz::SameValue;
using test::ToBytes;

// One field and what it should decode to. Expected goes unread when HasValue is false, so null
// cases leave it as an empty TVariant.
struct DecodeCase {
    const char *Name;
    char Type;
    int Length;
    int Decimals;
    // The same letter and bytes can mean different things by dialect: four zero bytes in an 'I'
    // field are null for dBase but the number 0 for Visual FoxPro.
    TXBaseVersion Version;
    TBytes Bytes; // the field's bytes
    bool HasValue;
    TVariant Expected;
};

// Adding the time to the day holds for dates from 1899-12-30 on; before that the day is negative
// and the time would have to be subtracted.
TVariant Dt(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
    return TVariant::DateTime(EncodeDate(y, m, d) + EncodeTime(h, n, s, ms));
}

// Puts a blank flag byte in front of the field, as in a real record, which is why the definitions
// used with it have Offset 1.
TBytes Rec(const TBytes &field) {
    TBytes r(field.size() + 1, ' ');
    std::copy(field.begin(), field.end(), r.begin() + 1);
    return r;
}

// Shifting the bits out, highest byte first, gives the same bytes on any host byte order. For i =
// 0 the shift is 56, so 2.0 starts with 0x40.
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
    // Binary samples, worked out: dBase 'I' flips the sign bit, so 80 00 00 05 is 5 and four zero
    // bytes are free to mean null. 'O' flips the sign bit of a positive double and all bits of a
    // negative one, so -2.0 (C0 00...) is stored as 3F FF.... 'Y' is a little-endian count of
    // 1/10000, so raw -10000 is -1. 'T' holds the Julian day 0x002586CD = 2459341, then 0x02932E00
    // = 43200000 ms, which is noon.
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
        {"char padded past a word", 'C', 20, 0, IV, ToBytes("ab" + std::string(18, ' ')), true,
         TVariant("ab")},
        {"char blanks inside a word kept", 'C', 17, 0, IV,
         ToBytes(" a b    c" + std::string(8, ' ')), true, TVariant(" a b    c")},
        {"char of 16 blanks is null", 'C', 16, 0, IV, ToBytes(std::string(16, ' ')), false,
         TVariant()},
        {"char of eight with one blank", 'C', 8, 0, IV, ToBytes("abcdefg "), true,
         TVariant("abcdefg")},
        {"numeric padded past a word", 'N', 19, 0, IV, ToBytes("   42" + std::string(14, ' ')),
         true, TVariant(int64_t(42))},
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
        // ApplyFieldType must leave Offset and StoredSize as they are, since DecodeField relies on
        // them afterwards. StoredSize is the width in the record and may exceed the usable size:
        // an N field of 25 is decoded from its first 20 characters.
        def.Offset = 1;
        def.StoredSize = c.Length;
        // A failed ASSERT leaves the whole test, so the cases after it do not run; the EXPECT
        // checks let the loop go on.
        ASSERT_TRUE(ApplyFieldType(def, c.Type, c.Length, c.Decimals, c.Version));
        TFieldDecodeContext ctx;
        ctx.Version = c.Version;
        TVariant value;
        TBytes record = Rec(c.Bytes);
        EXPECT_EQ(DecodeField(def, record, def.FieldType, ctx, &value), c.HasValue);
        // A null output pointer asks only whether there is a value, and the answer must match the
        // one given with a variable to fill.
        EXPECT_EQ(DecodeField(def, record, def.FieldType, ctx, nullptr), c.HasValue);
        // Date-times are fractions of a day and carry rounding, so they are compared within 1e-9
        // of a day. The type is asserted first, so that a number which merely converts to the
        // right date does not pass. An impossible date such as 20190229 also comes through here:
        // it has a value, day 0, and is not null.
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
    // The table test leaves this at its default, under which the same eight bytes count as BDE
    // milliseconds. Here they are the date-time itself, with no shift of epoch or scale.
    ctx.DateTimeHandling = TDateTimeHandling::dtDateTime;
    TVariant value;
    // 44322 is 2021-05-06 and .123 of a day is a little before three in the morning. No arithmetic
    // is expected on the way, hence the tight comparison below.
    ASSERT_TRUE(DecodeField(def, Rec(BE64(44322.123)), def.FieldType, ctx, &value));
    EXPECT_DOUBLE_EQ(value.AsDateTime(), 44322.123);
}

// The counterpart of BE64 with the lowest byte first, the order of a FoxPro 'B' field: 2.5 is
// 0x4004000000000000 and comes out as six zero bytes, then 04 40.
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
    // Fractions are cut toward zero, so -7.9 gives -7. A smallint is carried in an int32_t, and
    // its limit here is that of int32_t, not of 16 bits. Currency scales by 10000, so -1.25
    // becomes raw -12500, and a value too large for the scaled 64-bit number stops at its limit.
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
        // The type asked for differs from the field's own ftFloat; the conversion happens inside
        // DecodeField, which still reports a value for NaN.
        ASSERT_TRUE(DecodeField(def, Rec(LE64(c.Stored)), c.AsType, ctx, &value));
        EXPECT_EQ(value, c.Expected);
    }
}

// One declaration as a table header might give it and the definition it should turn into.
// FieldType, Size and Precision are not looked at when Valid is false.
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
    // Sizes are corrected, not refused: N of 25 shrinks to 20, and a Visual FoxPro memo of 7
    // becomes 4 while 10 stays. Decimals are held to the length less two, so N(8,9) gets 6 and
    // F(20,18) keeps 18. The dialect decides the meaning of a letter: 'B' is a blob in dBase IV
    // but a double in Visual FoxPro, and 'T' has size 14 in the first and 8 in the second. Letters
    // foreign to the dialect are rejected, such as '+' before level 7 or 'Q' in plain FoxPro.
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
        // For a rejected type only the return value counts; nothing is promised here about what is
        // left in def.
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
    // VarLengthPosition and NullPosition are bit numbers within the null flags field, counted from
    // the lowest bit. V uses bit 0 for its length and bit 1 for null, and Q uses bit 2 for its
    // length.
    v.Offset = 1, v.StoredSize = 6, v.VarLengthPosition = 0, v.NullPosition = 1;
    ApplyFieldType(q, 'Q', 4, 0, TXBaseVersion::xVisualFoxPro);
    q.Offset = 7, q.StoredSize = 4, q.VarLengthPosition = 2;
    ApplyFieldType(nf, '0', 1, 0, TXBaseVersion::xVisualFoxPro);
    nf.Offset = 11, nf.StoredSize = 1;
    TFieldDecodeContext ctx;
    ctx.Version = TXBaseVersion::xVisualFoxPro;
    // The context refers to the definition of the flags field, so nf has to stay alive while ctx
    // is used, and its Offset must point at the flags byte of the record being decoded.
    ctx.NullFlags = &nf;
    // Offsets: flag 0, V 1 to 6, Q 7 to 10, flags 11. The flags 0x05 set bits 0 and 2, so both
    // fields are shorter than their width and their last byte is the length: 2 for V, giving "ab",
    // and 3 for Q, giving 9, 8, 7.
    TBytes rec = {' ', 'a', 'b', 0, 0, 0, 2, 9, 8, 7, 3, 0x05};
    TVariant value;
    ASSERT_TRUE(DecodeField(v, rec, v.FieldType, ctx, &value));
    EXPECT_EQ(value, TVariant("ab"));
    ASSERT_TRUE(DecodeField(q, rec, q.FieldType, ctx, &value));
    EXPECT_EQ(value, TVariant(TBytes{9, 8, 7}));
    rec[11] = 0x03; // null bit of V set, Q's var-length bit clear
    EXPECT_FALSE(DecodeField(v, rec, v.FieldType, ctx, &value));
    EXPECT_FALSE(DecodeField(v, rec, v.FieldType, ctx, nullptr));
    // With its bit clear, Q fills its whole width, so the last byte, 3, is data and no longer a
    // length.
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
    // The field starts at offset 5 but the record has three bytes. Decoding has to compare the
    // offset and size with the record's length before it reads, and then reports null.
    EXPECT_FALSE(DecodeField(def, TBytes{' ', 'a', 'b'}, def.FieldType, ctx, &value));
    // The memo lookup has no separate way to say null; a record too short gives block 0.
    EXPECT_EQ(DecodeMemoBlock(def, TBytes{' ', '1'}, TXBaseVersion::xBaseIV), 0);
}

TEST(XBaseLanguage, DriverIdsAndLevelSevenNamesGiveCodePages) {
    // The code page is taken from the digits in the name where there are some, and all four count:
    // DB125201 is 1252, not 125. Names without digits, such as DBHEBREW or FOXUSWIN, have to be
    // known as such. 0 means that no code page is given.
    const std::pair<const char *, int> names[] = {
        {"DB437US0", 437}, {"DBWINUS0", 1252}, {"DBHEBREW", 1255},
        {"DB865DA0", 865}, {"DB125201", 1252}, {"FOXUSWIN", 1252},
        {"FOXUS437", 437}, {"ANSI", 0},        {"", 0}};
    for (const auto &[name, codePage] : names)
        EXPECT_EQ(CodePageOfLanguageName(name), codePage) << name;
    const std::pair<uint8_t, int> ids[] = {{0x00, 0},    {0x01, 437},  {0x03, 1252},
                                           {0x26, 866},  {0x4D, 936},  {0x69, 620},
                                           {0xC9, 1251}, {0xCB, 1253}, {0xFF, 0}};
    // The cast makes a failure print the id as a number; a uint8_t would be printed as a
    // character.
    for (const auto &[id, codePage] : ids)
        EXPECT_EQ(LangId_To_CodePage(id), codePage) << int(id);
}

// Plain decimals take a shortcut that must give the correctly rounded double a full
// conversion gives, bit for bit, including the sign of zero.
TEST(XBaseFieldDecode, PlainDecimalsMatchAFullConversion) {
    // A fixed seed gives the same texts on each run, so a failure can be repeated. The seed must
    // not be 0, because shifts and exclusive-ors would then yield 0 for ever.
    uint64_t x = 88172645463325252ull;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    // Picked for the edges: signed zeros, leading zeros, and lengths around the limit. A number of
    // 15 digits always lies below 2^53 and is exact in a double; one of 16 digits may not be.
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
        // One to 15 digits, with the fraction always shorter than the whole, so at least one digit
        // stands before the point. With 5 digits and a fraction of 2 the point goes in ahead of d
        // = 3, as in 123.45.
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
        // Compares the bytes because == treats 0.0 and -0.0 as equal and would miss a lost sign.
        ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text;
    }
}

// Integer text: one leading '+' allowed, anything unparsable or out of range gives 0.
TEST(XBaseFieldDecode, IntegersParseWholeTextOrGiveZero) {
    // Only one plus is dropped and the rest is then read as a signed number: "+-5" leaves "-5",
    // while "++5" leaves "+5" and fails. Both ends of int64_t still parse, but one past the
    // maximum gives 0 and does not saturate as a stored double does. Leading zeros do not count
    // toward the range.
    const struct {
        const char *Text;
        int64_t Expected;
    } cases[] = {{"0", 0},
                 {"-0", 0},
                 {"007", 7},
                 {"-123", -123},
                 {"+5", 5},
                 {"+-5", -5},
                 {"++5", 0},
                 {"--5", 0},
                 {"-", 0},
                 {"+", 0},
                 {"", 0},
                 {"1 2", 0},
                 {"12a", 0},
                 {"1.5", 0},
                 {"999999999999999999", 999999999999999999},
                 {"-999999999999999999", -999999999999999999},
                 {"9223372036854775807", std::numeric_limits<int64_t>::max()},
                 {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
                 {"9223372036854775808", 0},
                 {"00000000000000000000000012", 12}};
    for (const auto &c : cases)
        EXPECT_EQ(ParseDbfInteger(c.Text), c.Expected) << c.Text;
}

TEST(XBaseFieldDecode, DatesOfEightDigits) {
    EXPECT_EQ(ParseDbfDate("20240229"), EncodeDate(2024, 2, 29));
    // The earliest date lies far before day zero and so is a negative number, which must not be
    // mistaken for a failure.
    EXPECT_EQ(ParseDbfDate("00010101"), EncodeDate(1, 1, 1));
    // Parts that can be read but form no real date give 0, which is also the number of 1899-12-30.
    // This differs from a part that is missing, which counts as 1.
    EXPECT_EQ(ParseDbfDate("20230229"), 0) << "no such day";
    EXPECT_EQ(ParseDbfDate("20231301"), 0) << "no such month";
    EXPECT_EQ(ParseDbfDate("2024"), EncodeDate(2024, 1, 1)) << "missing parts count as 1";
}

// Character fields read straight as text give what the tagged value holds.
TEST(XBaseFieldDecode, CharacterTextMatchesTheStringValue) {
    TXBaseFieldDef c, nf;
    ApplyFieldType(c, 'C', 6, 0, TXBaseVersion::xVisualFoxPro);
    // NullPosition 0 makes the lowest bit of the flags byte, at offset 7, the null bit of this
    // field.
    c.Offset = 1, c.StoredSize = 6, c.NullPosition = 0;
    ApplyFieldType(nf, '0', 1, 0, TXBaseVersion::xVisualFoxPro);
    nf.Offset = 7, nf.StoredSize = 1;
    TFieldDecodeContext ctx;
    ctx.Version = TXBaseVersion::xVisualFoxPro;
    ctx.NullFlags = &nf;
    ASSERT_TRUE(IsCharacterField(c));
    // The samples cover blanks around text, blanks alone, a full field and embedded zero bytes.
    // The last needs the explicit length 6, because a string built from the bare literal would end
    // at the first zero byte; the sixth character is the literal's own terminator.
    for (const std::string &field : {std::string(" ab c "), std::string("      "),
                                     std::string("abcdef"), std::string("a\0\0  ", 6)}) {
        for (uint8_t flags : {0x00, 0x01}) {
            TBytes rec = ToBytes(" " + field);
            rec.push_back(flags);
            TVariant value;
            // Starts with text that no sample contains, so a decoder that returns true without
            // writing its output fails the comparison below.
            std::string text = "left alone";
            const bool hasValue = DecodeField(c, rec, c.FieldType, ctx, &value);
            ASSERT_EQ(DecodeCharacterText(c, rec, ctx, text), hasValue) << field;
            if (hasValue) {
                EXPECT_EQ(TVariant(text), value) << field;
            }
        }
    }
    std::string text;
    // The field needs bytes 1 to 6 and the record ends after byte 2, so even the part that is
    // there is not handed out.
    EXPECT_FALSE(DecodeCharacterText(c, TBytes{' ', 'a', 'b'}, ctx, text)) << "cut record";
}

// The kinds of value the scalar route is held to. Strings, bytes and currency are left out, so a
// field that decodes to one of those may be declined.
bool IsScalarType(TVarType t) {
    return t == TVarType::vtBoolean || t == TVarType::vtInteger || t == TVarType::vtInt64 ||
           t == TVarType::vtDouble || t == TVarType::vtDateTime;
}

// The scalar decoding gives what the tagged value holds, for every field type read as every
// dataset type, and it takes every such value it can.
TEST(XBaseFieldDecode, ScalarsMatchTheTaggedValue) {
    const auto III = TXBaseVersion::xBaseIII, VFP = TXBaseVersion::xVisualFoxPro,
               VII = TXBaseVersion::xBaseVII, FOX = TXBaseVersion::xFoxPro;
    // These take bit patterns, not doubles, so that NaN and negative zero reach the record exactly
    // as written.
    auto le64 = [](uint64_t v) {
        TBytes b(8);
        for (int i = 0; i < 8; ++i)
            b[size_t(i)] = uint8_t(v >> (8 * i));
        return b;
    };
    auto be64 = [](uint64_t v) {
        TBytes b(8);
        for (int i = 0; i < 8; ++i)
            b[size_t(i)] = uint8_t(v >> (8 * (7 - i)));
        return b;
    };
    // The same moment as in the table test, 693594 being 693593 + 1, plus half a millisecond: both
    // routes have to treat the fraction alike.
    const double bdeMs = (EncodeDate(2021, 5, 6) + 693594.0) * 86400000.0 + 43200000.5;
    uint64_t bdeBits, hugeBits;
    const double huge = 1e300;
    std::memcpy(&bdeBits, &bdeMs, 8);
    std::memcpy(&hugeBits, &huge, 8);
    const uint64_t nanBits = 0x7FF8000000000001ull, negZeroBits = 0x8000000000000000ull;
    // The samples carry no expected results, because DecodeField serves as the reference. They mix
    // ordinary values with blanks, letters, numbers out of range such as 1e400, zero bytes and
    // NaN, where two routes are most likely to part. A new sample needs nothing more than its
    // bytes.
    const struct {
        char Type;
        int Length, Decimals;
        TXBaseVersion Version;
        std::vector<TBytes> Samples;
    } fields[] = {
        {'N',
         8,
         2,
         III,
         {ToBytes("  -12.50"), ToBytes("        "), ToBytes("  abcdef"), ToBytes(" 1.5e3  "),
          ToBytes("+0000.25"), ToBytes("   -0.00"), ToBytes("1e400   "), ToBytes("  .5    "),
          ToBytes("   T    ")}},
        {'N',
         4,
         0,
         III,
         {ToBytes("  -7"), ToBytes("    "), ToBytes(" +12"), ToBytes("++12"), ToBytes("12 3"),
          ToBytes("9999")}},
        {'N',
         20,
         0,
         III,
         {ToBytes("   12345678901234567"), ToBytes("99999999999999999999"),
          ToBytes("-9223372036854775808"), ToBytes("                   ")}},
        {'F', 10, 3, III, {ToBytes("  3.14159 "), ToBytes("-1.5E-3   ")}},
        {'D',
         8,
         0,
         III,
         {ToBytes("20200229"), ToBytes("        "), ToBytes("2021xx15"), ToBytes("00000000"),
          ToBytes(" 2021   ")}},
        {'L', 1, 0, III, {ToBytes("T"), ToBytes("f"), ToBytes("?"), ToBytes(" ")}},
        {'C', 6, 0, III, {ToBytes("  12  "), ToBytes("      "), ToBytes("T     ")}},
        {'I', 4, 0, VFP, {{5, 0, 0, 0}, {0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF}}},
        {'I', 4, 0, VII, {{0x80, 0, 0, 5}, {0, 0, 0, 0}, {0x7F, 0xFF, 0xFF, 0xFB}}},
        {'+', 4, 0, VII, {{0x80, 0, 0, 9}, {0, 0, 0, 0}}},
        {'O',
         8,
         0,
         VII,
         {be64(0xC000000000000000ull), TBytes(8, 0), be64(nanBits), be64(0x8000000000000000ull)}},
        {'B',
         8,
         0,
         FOX,
         {le64(0x4004000000000000ull), TBytes(8, 0), le64(nanBits), le64(hugeBits)}},
        {'B', 8, 0, VFP, {le64(negZeroBits), le64(0xFFF0000000000000ull)}},
        {'T',
         8,
         0,
         VFP,
         {{0xCD, 0x86, 0x25, 0x00, 0x00, 0x2E, 0x93, 0x02},
          TBytes(8, 0),
          {0, 0, 0, 0, 1, 0, 0, 0}}},
        {'@',
         8,
         0,
         VII,
         {be64(bdeBits), be64(hugeBits), be64(nanBits), {0x42, 0xCC, 0, 0, 0, 0, 0, 0}}},
        {'Y', 8, 4, VFP, {{0xF0, 0xD8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}},
        {'M', 10, 0, III, {ToBytes("        12"), ToBytes("          ")}},
        {'M', 4, 0, VFP, {{7, 0, 0, 0}}},
    };
    const TDateTimeHandling handlings[] = {TDateTimeHandling::dtBDETimeStamp,
                                           TDateTimeHandling::dtDateTime};
    for (const auto &f : fields) {
        TXBaseFieldDef def;
        def.Offset = 1;
        def.StoredSize = f.Length;
        ASSERT_TRUE(ApplyFieldType(def, f.Type, f.Length, f.Decimals, f.Version)) << f.Type;
        // The letters whose scalar values DecodeFieldScalar may not decline. 'B' joins them only
        // in the FoxPro dialects, where it is a double; in dBase it refers to a blob. For the
        // others, such as 'C', 'M' and 'Y', declining is allowed, but an answer that is given must
        // still be right.
        const bool covered = std::string("NFDLI+OT@").find(f.Type) != std::string::npos ||
                             (f.Type == 'B' && IsFoxProDialect(f.Version));
        for (const TBytes &sample : f.Samples) {
            const TBytes record = Rec(sample);
            // Walks the dataset types by number, which needs the values of TFieldType to run from
            // 0 without gaps up to cFieldTypeCount.
            for (int t = 0; t < cFieldTypeCount; ++t) {
                for (TDateTimeHandling handling : handlings) {
                    const TFieldType asType = TFieldType(t);
                    SCOPED_TRACE(testing::Message()
                                 << f.Type << " " << std::string(sample.begin(), sample.end())
                                 << " as " << FieldTypeName(asType) << " " << int(handling));
                    TFieldDecodeContext ctx;
                    ctx.Version = f.Version;
                    ctx.DateTimeHandling = handling;
                    TVariant value;
                    // Runs first, since hasValue and value are what each outcome of the switch is
                    // judged against.
                    const bool hasValue = DecodeField(def, record, asType, ctx, &value);
                    TFieldScalar scalar;
                    switch (DecodeFieldScalar(def, record, asType, ctx, scalar)) {
                    case TFieldScalarResult::fsNull:
                        EXPECT_FALSE(hasValue);
                        break;
                    case TFieldScalarResult::fsValue:
                        ASSERT_TRUE(hasValue);
                        EXPECT_TRUE(SameValue(scalar.ToVariant(), value))
                            << scalar.ToVariant().AsString() << " vs " << value.AsString();
                        break;
                    // Declining is a failure only if the letter is covered, there is a value, and
                    // that value is of a scalar kind. A date field read as a string, for example,
                    // may be left to DecodeField.
                    case TFieldScalarResult::fsUnsupported:
                        EXPECT_FALSE(covered && hasValue && IsScalarType(value.Type()))
                            << "a scalar value left to the tagged path";
                        break;
                    }
                }
            }
        }
    }
}

// The null bit of a nullable field, or a record too short for the field, gives no scalar.
TEST(XBaseFieldDecode, ScalarOfANullOrCutFieldIsNull) {
    TXBaseFieldDef n, nf;
    ApplyFieldType(n, 'N', 4, 0, TXBaseVersion::xVisualFoxPro);
    // The null bit is bit 1 here, so 0x02 marks the field null.
    n.Offset = 1, n.StoredSize = 4, n.NullPosition = 1;
    ApplyFieldType(nf, '0', 1, 0, TXBaseVersion::xVisualFoxPro);
    nf.Offset = 5, nf.StoredSize = 1;
    TFieldDecodeContext ctx;
    ctx.Version = TXBaseVersion::xVisualFoxPro;
    ctx.NullFlags = &nf;
    TFieldScalar scalar;
    TBytes rec = ToBytes("   42");
    rec.push_back(0x02);
    EXPECT_EQ(DecodeFieldScalar(n, rec, n.FieldType, ctx, scalar), TFieldScalarResult::fsNull);
    // Now only bit 0 is set, which is not this field's bit. The value must come through, which
    // shows that the position is used and not just whether the flags byte is zero.
    rec.back() = 0x01;
    ASSERT_EQ(DecodeFieldScalar(n, rec, n.FieldType, ctx, scalar), TFieldScalarResult::fsValue);
    EXPECT_EQ(scalar.ToVariant(), TVariant(int32_t(42)));
    // Three bytes hold neither the whole field nor the flags byte at offset 5, so the lookup of
    // the null bit has to cope with a short record too.
    EXPECT_EQ(DecodeFieldScalar(n, ToBytes("  4"), n.FieldType, ctx, scalar),
              TFieldScalarResult::fsNull);
}

} // namespace
} // namespace qx
