/*
 * Hands each line to the installed sink if there is one, otherwise prints it. Each accessor
 * returns a reference to its own function-local static, built on first use, so assigning to the
 * result installs a sink.
 */
#include "report/model/textsinks.h"

#include "core/exception.h"

#include <iostream>

namespace qx {

TQXReportLineSink &gReportTraceSink() {
    static TQXReportLineSink sink;
    return sink;
}

TQXReportLineSink &gReportExpressionErrorSink() {
    static TQXReportLineSink sink;
    return sink;
}

void WriteReportTraceLine(const std::string &line) {
    if (const TQXReportLineSink &sink = gReportTraceSink())
        return sink(line);
    std::cout << line << '\n';
    if (!std::cout)
        throw EInOutError("I/O error 29");
}

void WriteReportExpressionError(const std::string &line) {
    if (const TQXReportLineSink &sink = gReportExpressionErrorSink())
        return sink(line);
    std::cout << line << std::endl;
}

} // namespace qx
