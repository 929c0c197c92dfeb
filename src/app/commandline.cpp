#include "app/commandline.h"

#include "app/progressline.h"
#include "core/exception.h"
#include "core/fileutils.h"
#include "pdf/pdftypes.h"

#include <ostream>

namespace qx {

namespace {

const std::string &ValueOf(const std::vector<std::string> &args, size_t &i) {
    if (i + 1 >= args.size())
        throw EArgumentError(Format("Option %s needs a value", args[i]));
    return args[++i];
}

std::pair<std::string, std::string> TableArgument(const std::string &value) {
    const size_t eq = value.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == value.size())
        throw EArgumentError(Format("Option --table needs NAME=FILE, got \"%s\"", value));
    return {value.substr(0, eq), value.substr(eq + 1)};
}

const std::string &PdfOptionArgument(const std::string &value) {
    TPDFOption option;
    if (!PDFOptionFromName(value, option))
        throw EArgumentError(Format("Unknown PDF option \"%s\" (see --help)", value));
    return value;
}

constexpr const char *cProgramName = "qxreport-cli";

void PrintError(std::ostream &err, const std::string &message) {
    err << cProgramName << ": " << message << "\n" << std::flush;
}

// Trace lines only with --trace, on standard output; expression errors as warnings on standard
// error; progress on standard error when it is a terminal, unless --quiet. The progress line
// is cleared before any other line is written.
TReportJobEvents JobEvents(const TCommandLine &cl, std::ostream &out, std::ostream &err,
                           TProgressLine *progress) {
    TReportJobEvents events;
    events.OnTrace = [&out, progress, trace = cl.Trace](const std::string &line) {
        if (!trace)
            return;
        if (progress != nullptr)
            progress->Clear();
        out << line << '\n';
        if (!out)
            throw EInOutError("I/O error 29");
    };
    events.OnExpressionError = [&err, progress](const std::string &line) {
        if (progress != nullptr)
            progress->Clear();
        PrintError(err, "warning: " + line);
    };
    if (progress != nullptr)
        events.OnProgress = [progress](const TQXReportProgress &p) { progress->Update(p); };
    return events;
}

} // namespace

TCommandLine ParseCommandLine(const std::vector<std::string> &args) {
    TCommandLine cl;
    bool defaultFonts = true;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--help" || a == "-h") {
            cl.ShowHelp = true;
        } else if (a == "--version") {
            cl.ShowVersion = true;
        } else if (a == "--design") {
            cl.Options.DesignFile = ValueOf(args, i);
        } else if (a == "--table") {
            cl.Options.Tables.push_back(TableArgument(ValueOf(args, i)));
        } else if (a == "--fonts") {
            if (defaultFonts)
                cl.Options.FontDirs.clear();
            defaultFonts = false;
            cl.Options.FontDirs.push_back(ValueOf(args, i));
        } else if (a == "--output") {
            cl.Options.OutputFile = ValueOf(args, i);
        } else if (a == "--pdf-option") {
            cl.Options.PdfOptions.push_back(PdfOptionArgument(ValueOf(args, i)));
        } else if (a == "--dump-prepared") {
            cl.Options.DumpPreparedFile = ValueOf(args, i);
        } else if (a == "--trace") {
            cl.Trace = true;
        } else if (a == "--quiet") {
            cl.Quiet = true;
        } else {
            throw EArgumentError(Format("Unknown argument \"%s\" (see --help)", a));
        }
    }
    return cl;
}

std::string VersionText() {
    return "qxreport-cli 0.1.0";
}

std::string CommandLineHelp(const std::string &programName) {
    return Format(
        "Usage: %s [--design FILE] [--table NAME=FILE]... [--fonts DIR]... [--output FILE]\n"
        "       [--pdf-option NAME]... [--dump-prepared FILE] [--trace] [--quiet] [--help]\n"
        "       [--version]\n"
        "\n"
        "Runs a banded report over dBase tables and writes it as a PDF file.\n"
        "\n"
        "  --design FILE         report design (JSON); default data/test.json\n"
        "  --table NAME=FILE     data source NAME over the dBase table FILE; repeatable.\n"
        "                        Without --table: master=data/master.dbf and\n"
        "                        detail=data/detail.dbf. Pages and bands whose stored data name\n"
        "                        is NAME get that source; the bands DataBandMasterHeader,\n"
        "                        DataBandMaster and DataBandDetail, when present, are bound to\n"
        "                        master and detail as a master/detail pair.\n"
        "  --fonts DIR           font folder searched recursively for .ttf/.otf; repeatable;\n"
        "                        default fonts\n"
        "  --output FILE         PDF file to write; default %s.pdf in the current\n"
        "                        directory. Written under a temporary name beside it and\n"
        "                        renamed when complete; a symbolic link is written through.\n"
        "                        Refused when it is not a regular file or is one of the\n"
        "                        job's inputs.\n"
        "  --pdf-option NAME     PDF option: poOutLine, poCompressText, poCompressFonts,\n"
        "                        poCompressImages, poNoEmbeddedFonts, poPageOriginAtTop,\n"
        "                        poSubsetFont, poMetadataEntry, poNoTrailerID,\n"
        "                        poUseImageTransparency; repeatable; none by default\n"
        "  --dump-prepared FILE  also write the prepared report (pages, bands, elements, text\n"
        "                        blocks with absolute positions in mm) as JSON\n"
        "  --trace               write the trace lines of aggregate variables to standard\n"
        "                        output\n"
        "  --quiet               no progress line (shown on standard error when it is a\n"
        "                        terminal)\n"
        "  --help                show this text\n"
        "  --version             show the version\n"
        "\n"
        "Relative paths are relative to the current directory. Errors go to standard error as\n"
        "\"qxreport-cli: MESSAGE\"; errors in memo expressions as \"qxreport-cli: warning: ...\".\n"
        "\n"
        "Exit status:\n"
        "  0  the PDF was written\n"
        "  1  the job failed: a missing table (\"Unable to find database file <NAME.dbf>!\" and "
        "an\n"
        "     empty line on standard output), a design or table that cannot be read, a refused\n"
        "     output, a write error\n"
        "  2  usage error: an unknown option, a missing value, a value the option cannot take\n",
        programName, ChangeFileExt(programName, ""));
}

int RunCommandLineProgram(const std::vector<std::string> &args, std::ostream &out,
                          std::ostream &err, bool errIsTerminal) {
    const std::string programName = args.empty() ? cProgramName : ExtractFileName(args[0]);
    TCommandLine cl;
    try {
        cl = ParseCommandLine(args);
    } catch (const std::exception &e) {
        PrintError(err, e.what());
        return cExitUsage;
    }
    if (cl.ShowHelp) {
        out << CommandLineHelp(programName);
        return cExitSuccess;
    }
    if (cl.ShowVersion) {
        out << VersionText() << "\n";
        return cExitSuccess;
    }
    TProgressLine progress(err);
    const bool showProgress = errIsTerminal && !cl.Quiet;
    try {
        const bool written = RunReportJob(
            cl.Options, out, JobEvents(cl, out, err, showProgress ? &progress : nullptr));
        progress.Finish();
        return written ? cExitSuccess : cExitJobFailed;
    } catch (const std::exception &e) {
        progress.Finish();
        PrintError(err, e.what());
        return cExitJobFailed;
    }
}

} // namespace qx
