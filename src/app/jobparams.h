// Report parameters given on the command line: each sets a report variable of the design,
// converted by the variable's data type, and is the value of the ":NAME" placeholders of the
// job's queries.
#pragma once

#include "core/variant.h"
#include "expr/resulttype.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qx {

class TQXReportVariables;

// The text of a parameter as a value of the given type. Booleans are true or false (any case)
// or 1 or 0; integers are 64-bit; numbers use "." and an optional exponent; dates are ISO 8601
// (YYYY-MM-DD, optionally followed by "T" or a blank and HH:MM or HH:MM:SS); currency amounts
// are decimals, rounded to four places (ties to even). Raises EConvertError naming the
// parameter, its type and the text.
TVariant ParamValue(const std::string &name, const std::string &text, TResultType type);

// The parameters' values by name, ignoring case.
class TJobParams {
public:
    // Sets every named report variable to its parameter's value. A variable with an expression
    // becomes a plain variable holding the value, so that the run shows the value given.
    // Raises EReportError for a parameter without a variable of that name.
    void Apply(TQXReportVariables &variables,
               const std::vector<std::pair<std::string, std::string>> &params);
    // nullptr when no parameter has that name.
    const TVariant *Find(const std::string &name) const;

private:
    std::map<std::string, TVariant> FValues; // by upper-case name
};

} // namespace qx
