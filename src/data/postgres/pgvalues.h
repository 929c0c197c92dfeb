// PostgreSQL result columns as dataset fields: the field type a column's type gives, and its
// values' text forms (DateStyle ISO, bytea_output hex) decoded into tagged values.
#pragma once

#include "core/variant.h"
#include "data/dataset/field.h"

#include <string>
#include <string_view>

namespace qx {

enum class TPGValueKind {
    Text,
    Integer,
    LargeInt,
    Currency,
    Float,
    Boolean,
    Date,
    DateTime,
    Bytes
};

struct TPGColumnType {
    TFieldType FieldType;
    TPGValueKind Kind;
    int Size = 0;      // declared length of a character type, precision of a numeric
    int Precision = 0; // declared scale of a numeric
};

// oid and typmod as the result describes the column (typmod -1 when none is declared).
TPGColumnType PGColumnType(unsigned oid, int typmod);

// False when the text is not a value of the kind that the field type can hold (numeric NaN as
// currency, an infinite date, a number out of the double range).
bool DecodePGValue(TPGValueKind kind, std::string_view text, TVariant &value);
// bytea's hex form "\x0a1b...".
bool DecodePGBytes(std::string_view text, TBytes &bytes);

// A statement parameter's text; the server converts it to the type the query gives it.
std::string PGParamText(const TVariant &value);

} // namespace qx
