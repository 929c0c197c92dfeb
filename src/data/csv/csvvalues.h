// The text forms of typed CSV cells, and the type a whole column of cells is given when no
// schema names it.
//
// integer  [+-]digits                       (a 64-bit range)
// float    [+-]digits[.digits][e[+-]digits] or [+-].digits[...]; decimals = digits after '.'
// date     YYYY-MM-DD
// datetime YYYY-MM-DD, 'T' or ' ', hh:mm[:ss[.fraction]]
// boolean  true or false, in any letter case
#pragma once

#include "core/types.h"
#include "data/dataset/field.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qx {

bool ParseCSVInteger(std::string_view text, int64_t &value);
bool ParseCSVFloat(std::string_view text, double &value, int &decimals);
bool ParseCSVDate(std::string_view text, TDateTime &value);
bool ParseCSVDateTime(std::string_view text, TDateTime &value); // a time part is required
bool ParseCSVBoolean(std::string_view text, bool &value);
// Characters of UTF-8 text (bytes that do not continue a sequence).
int64_t Utf8Length(std::string_view text);
// A cell as a value of a field type: a 64-bit integer, the bytes of a double (float, date,
// date-time) or 0/1 (boolean) in bits; false when the text is not of the type or does not fit
// (a 32-bit integer; for strings, more than size characters).
bool DecodeCSVCell(std::string_view cell, TFieldType type, int size, int64_t &bits);
// The cells of a record, cell i ending at text + ends[i] and each one followed by a separator
// byte, decoded by DecodeCSVCell into bits[i] (0 for an empty cell) for the count columns of
// types and sizes. The column of the first cell that does not fit, or -1.
int DecodeCSVCells(const char *text, const uint32_t *ends, size_t count, const TFieldType *types,
                   const int *sizes, int64_t *bits);

// Collects what a column's non-empty cells look like, then names the narrowest field type that
// holds them all: ftInteger, ftLargeint (beyond 32 bits), ftFloat (with the most decimals
// seen), ftDate, ftDateTime (also when dates are mixed in), ftBoolean, else ftString. Integers
// written with leading zeros ("007", zip codes) and integers beyond 64 bits stay text, so that
// no digit is lost; a column without values is text.
class TCSVColumnGuess {
public:
    void Add(std::string_view cell); // empty cells are nulls and say nothing
    // The cells of a record, cell i ending at text + ends[i] and each one followed by a
    // separator byte: cell columns[k] added to guesses[k], for k < count.
    static void AddCells(const char *text, const uint32_t *ends, const int *columns, size_t count,
                         TCSVColumnGuess *guesses);
    // Takes in what other saw: as if its cells had been added here, in any order.
    void Merge(const TCSVColumnGuess &other);
    TFieldType Type() const;
    int Decimals() const { return FDecimals; }       // for ftFloat
    int64_t MaxLength() const { return FMaxLength; } // in characters

private:
    enum TSeen : unsigned {
        sInt32 = 1,
        sInt64 = 2,
        sFloat = 4,
        sDate = 8,
        sDateTime = 16,
        sBoolean = 32,
        sText = 64
    };
    void AddCell(std::string_view cell);
    unsigned Classify(std::string_view cell);
    bool LooksLikeLast(std::string_view cell);
    // Whether the cell is of the same kind as the last one; most columns hold one kind.
    bool SameKindAsLast(std::string_view cell);

    unsigned FSeen = 0;
    unsigned FLast = 0;
    int FDecimals = 0;
    int64_t FMaxLength = 0;
};

} // namespace qx
