// Command-line parsing of qxreport-cli.
#pragma once

#include "app/reportjob.h"

#include <string>
#include <vector>

namespace qx {

struct TCommandLine {
    TReportJobOptions Options;
    bool Trace = false; // aggregate trace lines on standard output
    bool Quiet = false; // no progress line
    bool ShowHelp = false;
    bool ShowVersion = false;
};

// Raises EArgumentError with a message naming the offending argument (an unknown option, a
// missing value, a value the option cannot take such as an unknown PDF option name).
TCommandLine ParseCommandLine(const std::vector<std::string> &args);
std::string CommandLineHelp(const std::string &programName);
std::string VersionText();

constexpr int cExitSuccess = 0;
constexpr int cExitJobFailed = 1; // anything found while running, a missing table among them
constexpr int cExitUsage = 2;     // the command line itself

// Runs the whole program: parse, job, exit status; errors go to err as "qxreport-cli: MESSAGE".
// Progress is shown on err only when errIsTerminal (and not --quiet).
int RunCommandLineProgram(const std::vector<std::string> &args, std::ostream &out,
                          std::ostream &err, bool errIsTerminal = false);

} // namespace qx
