// Command-line parsing of qxreport-cli.
#pragma once

#include "app/reportjob.h"

#include <string>
#include <vector>

namespace qx {

struct TCommandLine {
    TReportJobOptions Options;
    bool ShowHelp = false;
    bool ShowVersion = false;
};

// Raises EArgumentError with a message naming the offending argument.
TCommandLine ParseCommandLine(const std::vector<std::string> &args);
std::string CommandLineHelp(const std::string &programName);
std::string VersionText();

// Runs the whole program: parse, job, exit status (0 success, 1 failure with the message on err).
int RunCommandLineProgram(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

} // namespace qx
