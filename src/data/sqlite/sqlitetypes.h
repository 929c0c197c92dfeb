// How SQLite's declared column types and stored values map to dataset field types and
// date-times; kept apart from the dataset so that the rules can be tested on their own.
#pragma once

#include "core/types.h"
#include "data/dataset/field.h"

#include <optional>
#include <string_view>

namespace qx::sqlite {

// A declared type ("VARCHAR(40)", "BIGINT", "DATETIME") by SQLite's affinity rules, refined
// for booleans and dates; nullopt when nothing is declared (an expression column).
std::optional<TFieldType> FieldTypeOfDeclared(std::string_view declared);

// The length in "CHAR(n)"/"VARCHAR(n)", 0 when none is given.
int DeclaredLength(std::string_view declared);

// The field type of a value's storage class (SQLITE_INTEGER ...), for undeclared columns.
TFieldType FieldTypeOfStorage(int storageClass);

// ISO 8601 text as SQLite's date functions read it: "YYYY-MM-DD", optionally followed by
// ' ' or 'T' and "HH:MM[:SS[.fff]]", then an optional 'Z'; or a time of day alone.
std::optional<TDateTime> ParseIsoDateTime(std::string_view text);
// SQLite's numeric date conventions: a REAL is a Julian day number, an INTEGER Unix time.
TDateTime DateTimeOfJulianDay(double julianDay);
TDateTime DateTimeOfUnixTime(int64_t seconds);

// The text a date-time parameter is bound as: "YYYY-MM-DD" for a whole day, else with
// "HH:MM:SS" and, when there are any, ".fff" milliseconds, so that it compares equal to
// dates stored as text.
std::string IsoDateTimeText(TDateTime value);

} // namespace qx::sqlite
