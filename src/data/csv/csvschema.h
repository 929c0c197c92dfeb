// The sidecar schema of a CSV file: FILE.csv.json beside FILE.csv. Every key is optional:
//
//   {
//     "delimiter": ";",
//     "fields": {
//       "ID":     {"type": "integer"},
//       "AMOUNT": {"type": "float", "decimals": 2},
//       "NAME":   {"type": "string", "size": 40}
//     }
//   }
//
// delimiter  one ASCII character other than a double quote, CR or LF ("\t" for tab); default ","
// fields     header names (matched ignoring ASCII case) to their field:
//   type       integer (32-bit), largeint (64-bit), float, date, datetime, boolean or string
//   size       string only: the most characters a value may have (1 or more); when absent, the
//              longest value of the column
//   decimals   float only: the precision (0 to 99); when absent, the most decimals of the column
// A header column that the schema does not name gets the type the whole column suggests, as a
// file without a schema does. Unknown keys are errors, so that a misspelt key is not ignored.
#pragma once

#include "data/dataset/dberror.h"
#include "data/dataset/field.h"

#include <optional>
#include <string>
#include <vector>

namespace qx {

// Why a schema text is refused (without the file's name).
QX_DECLARE_EXCEPTION(ECSVSchemaError, EDatabaseError);

struct TCSVFieldSpec {
    std::string Name;
    TFieldType Type = TFieldType::ftString;
    std::optional<int> Size;     // ftString
    std::optional<int> Decimals; // ftFloat
};

struct TCSVSchema {
    char Delimiter = ',';
    std::vector<TCSVFieldSpec> Fields;

    const TCSVFieldSpec *Find(const std::string &name) const; // ignoring ASCII case
};

// Raises ECSVSchemaError with the reason.
TCSVSchema ParseCSVSchema(const std::string &text);
// The schema file; EDatabaseError "Schema file \"%s\": <reason>" when it cannot be read or used.
TCSVSchema ReadCSVSchemaFile(const std::string &path);

} // namespace qx
