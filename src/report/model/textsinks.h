// Where the engine's own text lines go: the trace lines of aggregate variables and the message
// of an expression that failed inside a memo's text. Both go to standard output unless a front
// end routes them elsewhere; the routing is process-wide, like the engine's other singletons.
#pragma once

#include <functional>
#include <string>

namespace qx {

using TQXReportLineSink = std::function<void(const std::string &line)>;

// Empty (the default): standard output.
TQXReportLineSink &gReportTraceSink();
TQXReportLineSink &gReportExpressionErrorSink();

// On standard output a failed write raises EInOutError "I/O error 29".
void WriteReportTraceLine(const std::string &line);
// On standard output the line is flushed at once and a failed write is not reported.
void WriteReportExpressionError(const std::string &line);

} // namespace qx
