/*
 * Turns the raw bytes of dBase and FoxPro record fields into typed values. ApplyFieldType derives
 * a definition's dataset type, size and precision from its native letter and dialect; the decoders
 * then cut the field out of a record by the definition's Offset and StoredSize, which have to be
 * set by then. DecodeField yields a variant, or just tells whether there is a value when given no
 * target. DecodeFieldScalar does the same for values that are neither text, bytes nor currency.
 * Both follow the same storage rules, so a change to one decoder or conversion helper usually
 * needs its twin changed too.
 */
#include "data/xbase/fields.h"

#include "core/bytes.h"
#include "core/exception.h"
#include "core/strutils.h"
#include "core/sysutils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace qx {

namespace {

constexpr int64_t cMSecsPerDay = 86400000;
// TDateTime of 0001-01-01.
constexpr double cDateTimeOfDay1 = -693593.0;

int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Memo pointer and OLE field sizes: Visual FoxPro keeps 4 or 10, others use 10.
int MemoPointerSize(int length, TXBaseVersion version) {
    // Any length but 10 falls back to 4, so an odd length in a file cannot produce a third pointer
    // size.
    if (version == TXBaseVersion::xVisualFoxPro)
        return length == 10 ? 10 : 4;
    return 10;
}

// Copies the bit pattern, with no numeric conversion; memcpy is the way to do this without
// breaking the aliasing rules. 0x3FF0000000000000 becomes 1.0.
double BitsToDouble(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// An empty span counts as all zero.
bool AllZero(std::span<const uint8_t> b) {
    for (uint8_t x : b)
        if (x != 0)
            return false;
    return true;
}

// The length of the first `end` bytes without their trailing blanks; padded text fields end in
// long runs of them, taken eight at a time.
size_t EndBeforeBlanks(std::span<const uint8_t> bytes, size_t end) {
    constexpr uint64_t cEightBlanks = 0x2020202020202020ull;
    // Most work is avoided for text that ends in a non-blank. `end` must not exceed the span's
    // size, and a result of 0 means the text is blank throughout.
    if (end == 0 || bytes[end - 1] != ' ')
        return end;
    while (end >= 8) {
        uint64_t word;
        // memcpy allows any alignment, and eight equal bytes read the same in either byte order.
        // For "AB" and 14 blanks, the first round drops 8 bytes, the second finds "AB" in its word
        // and stops, and the byte loop below goes from 8 to 2.
        std::memcpy(&word, bytes.data() + end - 8, sizeof word);
        if (word != cEightBlanks)
            break;
        end -= 8;
    }
    while (end > 0 && bytes[end - 1] == ' ')
        --end;
    return end;
}

bool IsStringType(TFieldType t) {
    return t == TFieldType::ftString || t == TFieldType::ftFixedChar ||
           t == TFieldType::ftWideString || t == TFieldType::ftFixedWideChar;
}

bool IsInt32Type(TFieldType t) {
    return t == TFieldType::ftSmallint || t == TFieldType::ftInteger || t == TFieldType::ftWord ||
           t == TFieldType::ftAutoInc;
}

// Truncates toward zero; NaN gives 0 and values beyond the type's range its nearest bound, since
// a file may hold any bit pattern in a float field.
template <typename I> I SaturatingCast(double d) {
    if (std::isnan(d))
        return 0;
    // The test has to be >=. The largest int64_t has no exact double and rounds up to 2^63, so
    // with > a value of exactly 2^63 would reach the cast, where it is undefined.
    if (d >= double(std::numeric_limits<I>::max()))
        return std::numeric_limits<I>::max();
    if (d <= double(std::numeric_limits<I>::min()))
        return std::numeric_limits<I>::min();
    return I(d);
}

// Scales first, then rounds to a whole raw unit, with ties going to the even neighbour in the
// default rounding mode. The saturating cast handles NaN and values out of range.
TCurrency CurrencyFromDouble(double d) {
    return TCurrency::FromRaw(
        SaturatingCast<int64_t>(std::nearbyint(d * double(TCurrency::Scale))));
}

// True for empty text as well, so the caller checks the length.
bool AllDigits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Text of the form [-]digits with at most 18 digits, which cannot overflow: what a full
// conversion gives. False for anything else.
bool TryParsePlainInteger(std::string_view text, int64_t &value) {
    const bool negative = !text.empty() && text[0] == '-';
    const size_t first = negative ? 1 : 0;
    // The first test rejects empty text and a lone minus sign. On failure `value` is untouched and
    // the caller goes on to the full conversion.
    if (text.size() == first || text.size() - first > 18)
        return false;
    int64_t digits = 0;
    for (size_t i = first; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        digits = digits * 10 + (c - '0');
    }
    value = negative ? -digits : digits;
    return true;
}

// Text of the form [-]digits[.digits] with at most 15 digits: the digits make an exact
// integer below 2^53 and the power of ten is exact, so one division rounds correctly and
// gives what a full decimal conversion gives. False for anything else.
bool TryParsePlainDecimal(std::string_view text, double &value) {
    // For "-12.50" the digits add up to 1250 with count 4 and wholeCount 2, so fraction is 2 and
    // 1250 / 100 gives 12.5, negated at the end.
    static constexpr double cPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = !text.empty() && text[0] == '-';
    uint64_t digits = 0;
    size_t count = 0;
    size_t wholeCount = std::string_view::npos; // digits before the dot, once one is seen
    for (size_t i = negative ? 1 : 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            // Leading zeros count toward the limit as well; longer text is left to the full
            // conversion.
            if (++count > 15)
                return false;
            digits = digits * 10 + uint64_t(c - '0');
        } else if (c == '.' && wholeCount == std::string_view::npos) {
            wholeCount = count;
        } else {
            return false;
        }
    }
    const bool dot = wholeCount != std::string_view::npos;
    if (!dot)
        wholeCount = count;
    const size_t fraction = count - wholeCount;
    // Needs a digit before the dot, and one after it if there is a dot. Text such as ".5" or "5."
    // is left to the full conversion.
    if (wholeCount == 0 || (dot && fraction == 0))
        return false;
    value = double(digits) / cPowersOfTen[fraction];
    // The sign is applied to the double, not to the integer, so "-0" keeps its negative zero.
    if (negative)
        value = -value;
    return true;
}

// Converts a decoded number to the dataset type that asks for it.
TVariant NumberAs(TFieldType asType, double d) {
    // The saturating casts matter here because the double may come straight from a file's bit
    // pattern. Types without a branch of their own get the double unchanged.
    if (IsInt32Type(asType))
        return TVariant(SaturatingCast<int32_t>(d));
    if (asType == TFieldType::ftLargeint)
        return TVariant(SaturatingCast<int64_t>(d));
    if (asType == TFieldType::ftBCD || asType == TFieldType::ftCurrency)
        return TVariant(CurrencyFromDouble(d));
    if (IsStringType(asType))
        return TVariant(FloatToStr(d));
    return TVariant(d);
}

// Falls back to a 64-bit integer where NumberAs falls back to a double, so large values keep all
// their digits.
TVariant IntegerAs(TFieldType asType, int64_t v) {
    if (IsInt32Type(asType))
        return TVariant(int32_t(v));
    if (asType == TFieldType::ftFloat)
        return TVariant(double(v));
    if (asType == TFieldType::ftBCD || asType == TFieldType::ftCurrency)
        return TVariant(TCurrency::FromRaw(v * TCurrency::Scale));
    if (IsStringType(asType))
        return TVariant(IntToStr(v));
    return TVariant(v);
}

// A float request gets the day number itself; other types get a variant marked as a date-time.
TVariant DateTimeAs(TFieldType asType, TDateTime d) {
    if (asType == TFieldType::ftFloat)
        return TVariant(d);
    return TVariant::DateTime(d);
}

// The scalar counterparts of the conversions above: the value they give, as TFieldScalar holds
// it; fsUnsupported where they give text or currency.
TFieldScalarResult ScalarOf(TVarType type, int64_t integer, double d, TFieldScalar &scalar) {
    // Sets both number members each time, so nothing remains from an earlier decode. Type tells
    // the reader which of the two holds the value.
    scalar.Type = type;
    scalar.Integer = integer;
    scalar.Double = d;
    return TFieldScalarResult::fsValue;
}

TFieldScalarResult BooleanScalar(bool b, TFieldScalar &scalar) {
    return ScalarOf(TVarType::vtBoolean, b ? 1 : 0, 0, scalar);
}

TFieldScalarResult NumberScalar(TFieldType asType, double d, TFieldScalar &scalar) {
    if (IsInt32Type(asType))
        return ScalarOf(TVarType::vtInteger, SaturatingCast<int32_t>(d), 0, scalar);
    if (asType == TFieldType::ftLargeint)
        return ScalarOf(TVarType::vtInt64, SaturatingCast<int64_t>(d), 0, scalar);
    if (asType == TFieldType::ftBCD || asType == TFieldType::ftCurrency || IsStringType(asType))
        return TFieldScalarResult::fsUnsupported;
    return ScalarOf(TVarType::vtDouble, 0, d, scalar);
}

TFieldScalarResult IntegerScalar(TFieldType asType, int64_t v, TFieldScalar &scalar) {
    if (IsInt32Type(asType))
        return ScalarOf(TVarType::vtInteger, int32_t(v), 0, scalar);
    if (asType == TFieldType::ftFloat)
        return ScalarOf(TVarType::vtDouble, 0, double(v), scalar);
    if (asType == TFieldType::ftBCD || asType == TFieldType::ftCurrency || IsStringType(asType))
        return TFieldScalarResult::fsUnsupported;
    return ScalarOf(TVarType::vtInt64, v, 0, scalar);
}

TFieldScalarResult DateTimeScalar(TFieldType asType, TDateTime d, TFieldScalar &scalar) {
    return ScalarOf(asType == TFieldType::ftFloat ? TVarType::vtDouble : TVarType::vtDateTime, 0, d,
                    scalar);
}

// The date-time of an '@' field's eight bytes; false when it has none.
bool DecodeTimeStamp(std::span<const uint8_t> bytes, TDateTimeHandling handling, TDateTime &d) {
    if (bytes.size() < 8 || AllZero(bytes.first(4)) || AllZero(bytes.subspan(4, 4)))
        return false;
    // The eight bytes are a big-endian double. With dtDateTime it already is the date-time;
    // otherwise it counts milliseconds and is split into day and time below.
    d = BitsToDouble(U64BEAt(bytes, 0));
    if (handling == TDateTimeHandling::dtDateTime)
        return true;
    double ms = std::round(d);
    // A file may hold any bit pattern here. The limit keeps the cast to int64_t within range, and
    // the isfinite test rejects NaN and infinities.
    if (!std::isfinite(ms) || std::fabs(ms) > 1e17)
        return false;
    int64_t total = int64_t(ms);
    int64_t day = total / cMSecsPerDay;
    int64_t msec = total % cMSecsPerDay;
    // Division truncates toward zero, so a negative total leaves a negative remainder. A total of
    // -1 gives day 0 and msec -1, corrected to day -1 and msec 86399999.
    if (msec < 0) {
        msec += cMSecsPerDay;
        --day;
    }
    d = DateTimeFromDayNumber(day, double(msec));
    return true;
}

// Decodes text-stored fields (C, D, F, N, L and text memo block numbers).
bool DecodeText(char nativeType, std::span<const uint8_t> bytes, TFieldType asType,
                TVariant *value) {
    const bool asString = IsStringType(asType);
    size_t end = EndBeforeBlanks(bytes, bytes.size());
    size_t start = 0;
    // Text keeps its leading blanks as part of the value. Other types lose them, because the
    // parsers below take no blanks in front.
    if (!asString)
        while (start < end && bytes[start] == ' ')
            ++start;
    // A blank field is null whatever its type, and `value` stays untouched. Past this point the
    // text has at least one character, so text[0] exists.
    if (start == end)
        return false;
    if (!value)
        return true;
    std::string_view text(reinterpret_cast<const char *>(bytes.data()) + start, end - start);
    switch (nativeType) {
    case 'L':
        *value =
            asString ? TVariant(std::string(text)) : TVariant(text[0] == 'T' || text[0] == 't');
        return true;
    case 'D':
        *value = asString ? TVariant(std::string(text)) : DateTimeAs(asType, ParseDbfDate(text));
        return true;
    default:
        break;
    }
    // The type asked for decides from here on, not the native letter. A blob type means the text
    // is a memo block number, which is given as a 64-bit integer.
    if (asString) {
        *value = TVariant(std::string(text));
    } else if (IsInt32Type(asType) || asType == TFieldType::ftLargeint || IsBlobFieldType(asType)) {
        *value = IntegerAs(IsBlobFieldType(asType) ? TFieldType::ftLargeint : asType,
                           ParseDbfInteger(text));
    } else if (asType == TFieldType::ftBoolean) {
        *value = TVariant(text[0] == 'T' || text[0] == 't');
    } else if (asType == TFieldType::ftDate || asType == TFieldType::ftDateTime) {
        *value = TVariant::DateTime(ParseDbfDate(text));
    } else {
        *value = NumberAs(asType, ParseDbfFloat(text));
    }
    return true;
}

// DecodeText's value as a scalar, for the types whose value is not text.
TFieldScalarResult DecodeTextScalar(char nativeType, std::span<const uint8_t> bytes,
                                    TFieldType asType, TFieldScalar &scalar) {
    // Refused before the bytes are looked at, so a blank field asked for as text gives
    // fsUnsupported and not fsNull. With text out of the way, both ends can be trimmed.
    if (IsStringType(asType))
        return TFieldScalarResult::fsUnsupported;
    size_t end = EndBeforeBlanks(bytes, bytes.size());
    size_t start = 0;
    while (start < end && bytes[start] == ' ')
        ++start;
    if (start == end)
        return TFieldScalarResult::fsNull;
    std::string_view text(reinterpret_cast<const char *>(bytes.data()) + start, end - start);
    if (nativeType == 'L')
        return BooleanScalar(text[0] == 'T' || text[0] == 't', scalar);
    if (nativeType == 'D')
        return DateTimeScalar(asType, ParseDbfDate(text), scalar);
    if (IsInt32Type(asType) || asType == TFieldType::ftLargeint)
        return IntegerScalar(asType, ParseDbfInteger(text), scalar);
    // Block numbers are passed on as ftLargeint, since IntegerScalar has no branch for the blob
    // types.
    if (IsBlobFieldType(asType))
        return IntegerScalar(TFieldType::ftLargeint, ParseDbfInteger(text), scalar);
    if (asType == TFieldType::ftBoolean)
        return BooleanScalar(text[0] == 'T' || text[0] == 't', scalar);
    if (asType == TFieldType::ftDate || asType == TFieldType::ftDateTime)
        return ScalarOf(TVarType::vtDateTime, 0, ParseDbfDate(text), scalar);
    return NumberScalar(asType, ParseDbfFloat(text), scalar);
}

} // namespace

// 'B' is missing from the FoxPro list because it holds an eight-byte double there, not a memo
// pointer.
bool TXBaseFieldDef::IsMemoLike(TXBaseVersion version) const {
    if (IsFoxProDialect(version))
        return NativeFieldType == 'G' || NativeFieldType == 'M' || NativeFieldType == 'W';
    return NativeFieldType == 'B' || NativeFieldType == 'G' || NativeFieldType == 'M';
}

TXBaseFieldDef &TXBaseFieldDefs::Items(int index) {
    CheckListIndex(index, Count());
    return *FItems[size_t(index)];
}

const TXBaseFieldDef &TXBaseFieldDefs::Items(int index) const {
    CheckListIndex(index, Count());
    return *FItems[size_t(index)];
}

// Each definition has its own allocation, so references handed out earlier stay valid when the
// list grows.
TXBaseFieldDef &TXBaseFieldDefs::Add() {
    FItems.push_back(std::make_unique<TXBaseFieldDef>());
    return *FItems.back();
}

// Ignores case; with duplicate names the lowest index wins.
int TXBaseFieldDefs::IndexOf(const std::string &name) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(FItems[size_t(i)]->FieldName, name))
            return i;
    return -1;
}

// Returns false for a letter that is unknown or not allowed in the dialect. NativeFieldType and
// Precision are already overwritten by then, so a rejected definition should not be used. Offset,
// StoredSize and the null positions are not touched here.
bool ApplyFieldType(TXBaseFieldDef &def, char typeChar, int length, int decimals,
                    TXBaseVersion version) {
    if (typeChar >= 'a' && typeChar <= 'z')
        typeChar = char(typeChar - 'a' + 'A');
    // Where char is signed this byte is negative and would not equal 0x91 without the cast.
    if (static_cast<unsigned char>(typeChar) == 0x91)
        typeChar = 'C';
    const bool fox = IsFoxProDialect(version);
    const bool vfp = version == TXBaseVersion::xVisualFoxPro;
    def.NativeFieldType = typeChar;
    def.Precision = 0;
    switch (typeChar) {
    case '+':
        if (version != TXBaseVersion::xBaseVII)
            return false;
        def.FieldType = TFieldType::ftAutoInc;
        def.Size = 4;
        break;
    case '0':
        def.FieldType = TFieldType::ftBytes;
        def.Size = length;
        def.Precision = decimals;
        break;
    case '@':
        def.FieldType = TFieldType::ftDateTime;
        def.Size = 8;
        break;
    // The same letter has two storage forms: an eight-byte double in the FoxPro dialects, a
    // ten-byte memo pointer in the others. DecodeField makes the same distinction.
    case 'B':
        def.FieldType = fox ? TFieldType::ftFloat : TFieldType::ftBlob;
        def.Size = fox ? 8 : 10;
        break;
    case 'C':
        def.FieldType = TFieldType::ftString;
        def.Size = Clamp(length, 0, fox ? 65535 : 255);
        break;
    case 'D':
        def.FieldType = TFieldType::ftDate;
        def.Size = 8;
        break;
    case 'F':
    case 'N':
        // Without decimals the type follows from the digits that fit: 4 digits reach 9999 and fit
        // 16 bits, 9 digits fit 32 bits, and 10 digits can exceed 2147483647 and need 64.
        if (decimals > 0)
            def.FieldType = TFieldType::ftFloat;
        else if (length <= 4)
            def.FieldType = TFieldType::ftSmallint;
        else if (length <= 9)
            def.FieldType = TFieldType::ftInteger;
        else
            def.FieldType = TFieldType::ftLargeint;
        def.Size = Clamp(length, 1, 20);
        // Leaves room for one digit and the decimal point: size 10 with 12 decimals gives
        // precision 8. Sizes 1 and 2 allow no decimals.
        def.Precision = Clamp(decimals, 0, def.Size - 2 < 0 ? 0 : def.Size - 2);
        break;
    case 'G':
        def.FieldType = TFieldType::ftDBaseOle;
        def.Size = MemoPointerSize(length, version);
        break;
    case 'I':
        def.FieldType = TFieldType::ftInteger;
        def.Size = 4;
        break;
    case 'L':
        def.FieldType = TFieldType::ftBoolean;
        def.Size = 1;
        break;
    case 'M':
        def.FieldType = TFieldType::ftMemo;
        def.Size = MemoPointerSize(length, version);
        break;
    case 'O':
        def.FieldType = TFieldType::ftFloat;
        def.Size = 8;
        break;
    // Accepted for both FoxPro dialects, while 'Q', 'V' and 'W' below are limited to Visual
    // FoxPro.
    case 'P':
        if (!fox)
            return false;
        def.FieldType = TFieldType::ftBlob;
        def.Size = MemoPointerSize(length, version);
        break;
    case 'Q':
        if (!vfp)
            return false;
        def.FieldType = TFieldType::ftVarBytes;
        def.Size = Clamp(length, 0, 65535);
        break;
    case 'T':
        def.FieldType = TFieldType::ftDateTime;
        def.Size = fox ? 8 : 14;
        break;
    case 'V':
        if (!vfp)
            return false;
        def.FieldType = TFieldType::ftString;
        def.Size = Clamp(length, 0, 65535);
        break;
    case 'W':
        if (!vfp)
            return false;
        def.FieldType = TFieldType::ftBlob;
        def.Size = MemoPointerSize(length, version);
        break;
    case 'Y':
        def.FieldType = TFieldType::ftBCD;
        def.Size = 8;
        def.Precision = 4;
        break;
    default:
        return false;
    }
    return true;
}

// Flags are packed eight to a byte, lowest bit first: position 10 is bit 2 of byte 1. Without a
// flags field, or with a negative position, nothing is flagged.
bool NullFlagSet(const TXBaseFieldDef *nullFlags, std::span<const uint8_t> record, int position) {
    if (!nullFlags || position < 0)
        return false;
    size_t byte = size_t(nullFlags->Offset) + size_t(position / 8);
    // The byte has to lie inside the flags field as well as inside the record; otherwise the flag
    // counts as not set.
    if (position / 8 >= nullFlags->StoredSize || byte >= record.size())
        return false;
    return (record[byte] >> (position % 8)) & 1;
}

// Undoes an encoding whose big-endian bytes sort in numeric order. Non-negative numbers have their
// sign bit flipped, negative ones all bits inverted. 1.0 is stored as 0xBFF0000000000000 and gets
// its top bit flipped back; -1.0 is stored as 0x400FFFFFFFFFFFFF, which is positive as an integer
// and is inverted.
double DecodeOrderedDouble(uint64_t bits) {
    if (int64_t(bits) > 0)
        bits = ~bits;
    else
        bits ^= uint64_t(1) << 63;
    return BitsToDouble(bits);
}

// Flipping the sign bit makes the unsigned order of the stored form match the signed order: 1 is
// stored as 0x80000001 and -1 as 0x7FFFFFFF. Zero is stored as 0x80000000, which leaves all-zero
// bytes free to mean null.
int32_t DecodeSignFlippedInt32(uint32_t bits) {
    return int32_t(bits ^ 0x80000000u);
}

int64_t ParseDbfInteger(std::string_view text) {
    int64_t quick = 0;
    if (TryParsePlainInteger(text, quick))
        return quick;
    // from_chars accepts a minus sign but no plus, so one plus is removed. A second one gives 0.
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    if (text.empty() || text[0] == '+')
        return 0;
    int64_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
    // The whole text has to be a number in range; "12.5", "12A" and overflowing digits give 0 and
    // not a partial value.
    if (ec != std::errc() || ptr != text.data() + text.size())
        return 0;
    return v;
}

double ParseDbfFloat(std::string_view text) {
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    if (text.empty())
        return 0.0;
    double quick = 0;
    if (TryParsePlainDecimal(text, quick))
        return quick;
    // from_chars also understands words such as "inf" and "nan". Ruling out other characters first
    // keeps such text from becoming a number.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return 0.0;
    double v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Text left over, as in "1.2.3", or a value out of range, as in "1e999", gives 0.
    if (ec != std::errc() || ptr != text.data() + text.size())
        return 0.0;
    return v;
}

TDateTime ParseDbfDate(std::string_view text) {
    // The usual case of eight digits takes this shorter path. An impossible date such as 19990230
    // gives 0.
    if (text.size() == 8 && AllDigits(text)) {
        auto number = [&](size_t start, size_t count) {
            int v = 0;
            for (size_t i = start; i < start + count; ++i)
                v = v * 10 + (text[i] - '0');
            return v;
        };
        TDateTime result = 0;
        return TryEncodeDate(number(0, 4), number(4, 2), number(6, 2), result) ? result : 0;
    }
    // Reads one part of irregular text and puts 1 in place of a part that is absent or not a
    // number: "1999" becomes 1999-01-01, and "1999  15", with a blank month, becomes 1999-01-15.
    auto part = [&](size_t start, size_t count) -> int {
        if (start >= text.size())
            return 1;
        std::string_view s = text.substr(start, count);
        int v = 0;
        auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
        if (s.empty() || ec != std::errc() || ptr != s.data() + s.size())
            return 1;
        return v;
    };
    TDateTime result = 0;
    if (!TryEncodeDate(part(0, 4), part(4, 2), part(6, 2), result))
        return 0;
    return result;
}

// Day 1 is 0001-01-01, hence the day - 1.
TDateTime DateTimeFromDayNumber(int64_t day, double msecOfDay) {
    double date = double(day - 1) + cDateTimeOfDay1;
    double time = msecOfDay / double(cMSecsPerDay);
    // In a TDateTime the fraction is the time of day whatever the sign, so before day 0 it is
    // subtracted. Day 693593 at 06:00 has date -1 and gives -1.25; adding would give -0.75, which
    // is another day.
    return date < 0 ? date - time : date + time;
}

// A result of 0 means no memo, which is also what a blank pointer or a field outside the record
// gives.
int64_t DecodeMemoBlock(const TXBaseFieldDef &def, std::span<const uint8_t> record,
                        TXBaseVersion version) {
    if (def.Offset < 0 || size_t(def.Offset) + size_t(def.StoredSize) > record.size())
        return 0;
    std::span<const uint8_t> bytes = record.subspan(size_t(def.Offset), size_t(def.StoredSize));
    if (def.IsBinaryMemoPointer(version))
        return int32_t(U32LEAt(bytes, 0));
    // The text block number, read as a number field would be without going through a value.
    size_t end = bytes.size() < size_t(def.Size) ? bytes.size() : size_t(def.Size);
    // Blanks are trimmed at both ends because ParseDbfInteger takes none; an all-blank pointer
    // becomes empty text and so 0.
    while (end > 0 && bytes[end - 1] == ' ')
        --end;
    size_t start = 0;
    while (start < end && bytes[start] == ' ')
        ++start;
    return ParseDbfInteger(
        std::string_view(reinterpret_cast<const char *>(bytes.data()) + start, end - start));
}

// Fills the caller's string directly, with no variant in between, and keeps leading blanks. On
// false, for a null, blank or out-of-record field, `text` is left as it was.
bool DecodeCharacterText(const TXBaseFieldDef &def, std::span<const uint8_t> record,
                         const TFieldDecodeContext &context, std::string &text) {
    if (def.Offset < 0 || size_t(def.Offset) + size_t(def.StoredSize) > record.size())
        return false;
    if (context.NullFlags && def.NullPosition >= 0 &&
        NullFlagSet(context.NullFlags, record, def.NullPosition))
        return false;
    std::span<const uint8_t> bytes = record.subspan(size_t(def.Offset), size_t(def.StoredSize));
    // A negative Size would turn into a huge size_t, so it is raised to 0 first; the smaller of
    // field size and stored bytes then limits the scan.
    const size_t end =
        EndBeforeBlanks(bytes, std::min(bytes.size(), size_t(std::max(def.Size, 0))));
    if (end == 0)
        return false;
    text.assign(reinterpret_cast<const char *>(bytes.data()), end);
    return true;
}

// False covers null, blank and fields that do not fit the record. A null `value` asks for presence
// alone, so each branch must test the pointer before writing.
bool DecodeField(const TXBaseFieldDef &def, std::span<const uint8_t> record, TFieldType asType,
                 const TFieldDecodeContext &context, TVariant *value) {
    if (def.Offset < 0 || size_t(def.Offset) + size_t(def.StoredSize) > record.size())
        return false;
    std::span<const uint8_t> bytes = record.subspan(size_t(def.Offset), size_t(def.StoredSize));
    const bool fox = IsFoxProDialect(context.Version);
    if (context.NullFlags && def.NullPosition >= 0) {
        bool isNull = NullFlagSet(context.NullFlags, record, def.NullPosition);
        // A set flag ends the matter whatever the bytes hold. When no value is wanted, the flag
        // alone answers.
        if (isNull || !value)
            return !isNull;
    }
    switch (def.NativeFieldType) {
    case '+':
    case 'I': {
        if (bytes.size() < 4)
            return false;
        // FoxPro stores a plain little-endian integer in which zero is an ordinary value. The
        // other form is big-endian with the sign bit flipped, and there four zero bytes mean null.
        if (def.NativeFieldType == 'I' && fox) {
            if (value)
                *value = IntegerAs(asType, int32_t(U32LEAt(bytes, 0)));
            return true;
        }
        if (AllZero(bytes.first(4)))
            return false;
        if (value)
            *value = IntegerAs(asType, DecodeSignFlippedInt32(U32BEAt(bytes, 0)));
        return true;
    }
    case '0':
        if (value)
            *value = TVariant(TBytes(bytes.begin(), bytes.end()));
        return true;
    case '@': {
        if (bytes.size() < 8 || AllZero(bytes.first(4)) || AllZero(bytes.subspan(4, 4)))
            return false;
        if (!value)
            return true;
        TDateTime d;
        if (!DecodeTimeStamp(bytes, context.DateTimeHandling, d))
            return false;
        *value = DateTimeAs(asType, d);
        return true;
    }
    case 'O':
        if (bytes.size() < 8 || AllZero(bytes.first(8)))
            return false;
        if (value)
            *value = NumberAs(asType, DecodeOrderedDouble(U64BEAt(bytes, 0)));
        return true;
    case 'T': {
        if (bytes.size() < 8)
            return false;
        // Two little-endian integers: a Julian day number and the milliseconds of that day. Both
        // zero means empty.
        int32_t julian = int32_t(U32LEAt(bytes, 0));
        int32_t msec = int32_t(U32LEAt(bytes, 4));
        if (julian == 0 && msec == 0)
            return false;
        // Subtracting 1721425 turns the Julian day into a count where 0001-01-01 is 1: 2451545,
        // which is 2000-01-01, becomes 730120. Widening to 64 bits first keeps the subtraction
        // from overflowing on odd file contents.
        if (value)
            *value =
                DateTimeAs(asType, DateTimeFromDayNumber(int64_t(julian) - 1721425, double(msec)));
        return true;
    }
    case 'Y':
        if (bytes.size() < 8)
            return false;
        if (value) {
            // The stored integer is already the scaled raw amount, so the default result is exact;
            // a double is made just for ftFloat.
            TCurrency c = TCurrency::FromRaw(int64_t(U64LEAt(bytes, 0)));
            if (asType == TFieldType::ftFloat)
                *value = TVariant(c.ToDouble());
            else if (IsStringType(asType))
                *value = TVariant(CurrToStr(c));
            else
                *value = TVariant(c);
        }
        return true;
    case 'Q':
    case 'V': {
        // In other dialects these letters have no length byte and are handled by the code after
        // the switch.
        if (context.Version != TXBaseVersion::xVisualFoxPro)
            break;
        size_t len = bytes.size();
        // The flag at VarLengthPosition says that the last byte holds the used length: with 10
        // stored bytes ending in 3, the value is the first 3. Without the flag the field is full.
        // The length is capped because the byte may exceed the field.
        if (NullFlagSet(context.NullFlags, record, def.VarLengthPosition) && !bytes.empty())
            len = bytes.back() < bytes.size() ? bytes.back() : bytes.size();
        if (!value)
            return true;
        // A 'V' field is text unless the caller asks for bytes; 'Q' gives bytes in either case.
        if (def.NativeFieldType == 'V' && asType != TFieldType::ftBytes &&
            asType != TFieldType::ftVarBytes)
            *value = TVariant(std::string(reinterpret_cast<const char *>(bytes.data()), len));
        else
            *value = TVariant(TBytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(len)));
        return true;
    }
    case 'B':
        if (fox) {
            if (bytes.size() < 8 || AllZero(bytes.first(8)))
                return false;
            if (value)
                *value = NumberAs(asType, BitsToDouble(U64LEAt(bytes, 0)));
            return true;
        }
        // Outside FoxPro this is a memo pointer, decoded after the switch.
        break;
    default:
        break;
    }
    // Reached by letters without a binary form of their own. A binary pointer of 0 is null;
    // pointers stored as text go on to DecodeText, where blanks mean null.
    if (def.IsBinaryMemoPointer(context.Version)) {
        int64_t block = DecodeMemoBlock(def, record, context.Version);
        if (block == 0)
            return false;
        if (value)
            *value = TVariant(block);
        return true;
    }
    // Size may have been clamped below the stored width, so the smaller of the two limits the
    // text.
    size_t len = bytes.size() < size_t(def.Size) ? bytes.size() : size_t(def.Size);
    return DecodeText(def.NativeFieldType, bytes.first(len), asType, value);
}

// Gives fsNull where DecodeField would return false, and fsUnsupported where the value needs a
// variant. `scalar` is written only with fsValue.
TFieldScalarResult DecodeFieldScalar(const TXBaseFieldDef &def, std::span<const uint8_t> record,
                                     TFieldType asType, const TFieldDecodeContext &context,
                                     TFieldScalar &scalar) {
    using R = TFieldScalarResult;
    if (def.Offset < 0 || size_t(def.Offset) + size_t(def.StoredSize) > record.size())
        return R::fsNull;
    std::span<const uint8_t> bytes = record.subspan(size_t(def.Offset), size_t(def.StoredSize));
    const bool fox = IsFoxProDialect(context.Version);
    // Tested before the type, so a flagged null is reported as fsNull even for letters that are
    // otherwise unsupported.
    if (context.NullFlags && def.NullPosition >= 0 &&
        NullFlagSet(context.NullFlags, record, def.NullPosition))
        return R::fsNull;
    switch (def.NativeFieldType) {
    case '+':
    case 'I':
        if (bytes.size() < 4)
            return R::fsNull;
        if (def.NativeFieldType == 'I' && fox)
            return IntegerScalar(asType, int32_t(U32LEAt(bytes, 0)), scalar);
        if (AllZero(bytes.first(4)))
            return R::fsNull;
        return IntegerScalar(asType, DecodeSignFlippedInt32(U32BEAt(bytes, 0)), scalar);
    case '@': {
        TDateTime d;
        if (!DecodeTimeStamp(bytes, context.DateTimeHandling, d))
            return R::fsNull;
        return DateTimeScalar(asType, d, scalar);
    }
    case 'O':
        if (bytes.size() < 8 || AllZero(bytes.first(8)))
            return R::fsNull;
        return NumberScalar(asType, DecodeOrderedDouble(U64BEAt(bytes, 0)), scalar);
    case 'T': {
        if (bytes.size() < 8)
            return R::fsNull;
        int32_t julian = int32_t(U32LEAt(bytes, 0));
        int32_t msec = int32_t(U32LEAt(bytes, 4));
        if (julian == 0 && msec == 0)
            return R::fsNull;
        return DateTimeScalar(
            asType, DateTimeFromDayNumber(int64_t(julian) - 1721425, double(msec)), scalar);
    }
    case 'B':
        // The bytes are a memo pointer in this dialect and are not examined, so the answer does
        // not tell whether there is a memo.
        if (!fox)
            return R::fsUnsupported;
        if (bytes.size() < 8 || AllZero(bytes.first(8)))
            return R::fsNull;
        return NumberScalar(asType, BitsToDouble(U64LEAt(bytes, 0)), scalar);
    // These letters are stored as text but normally stand for numbers, dates or logical values;
    // DecodeTextScalar still refuses them when text is asked for.
    case 'D':
    case 'F':
    case 'L':
    case 'N': {
        size_t len = bytes.size() < size_t(def.Size) ? bytes.size() : size_t(def.Size);
        return DecodeTextScalar(def.NativeFieldType, bytes.first(len), asType, scalar);
    }
    // Character, byte, currency and memo letters end here. A new native letter has to be added
    // both here and in DecodeField to be decoded as a scalar.
    default:
        return R::fsUnsupported;
    }
}

} // namespace qx
