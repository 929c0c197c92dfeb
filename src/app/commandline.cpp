#include "app/commandline.h"

#include "core/exception.h"

#include <ostream>

namespace qx {

namespace {

const std::string &ValueOf(const std::vector<std::string> &args, size_t &i) {
    if (i + 1 >= args.size()) throw EArgumentError(Format("Option %s needs a value", args[i]));
    return args[++i];
}

std::pair<std::string, std::string> TableArgument(const std::string &value) {
    const size_t eq = value.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == value.size())
        throw EArgumentError(Format("Option --table needs NAME=FILE, got \"%s\"", value));
    return {value.substr(0, eq), value.substr(eq + 1)};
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
            if (defaultFonts) cl.Options.FontDirs.clear();
            defaultFonts = false;
            cl.Options.FontDirs.push_back(ValueOf(args, i));
        } else if (a == "--output") {
            cl.Options.OutputFile = ValueOf(args, i);
        } else if (a == "--pdf-option") {
            cl.Options.PdfOptions.push_back(ValueOf(args, i));
        } else if (a == "--dump-prepared") {
            cl.Options.DumpPreparedFile = ValueOf(args, i);
        } else {
            throw EArgumentError(Format("Unknown argument \"%s\" (see --help)", a));
        }
    }
    return cl;
}

std::string VersionText() { return "qxreport-cli 0.1.0"; }

std::string CommandLineHelp(const std::string &programName) {
    return Format(
        "Usage: %s [--design FILE] [--table NAME=FILE]... [--fonts DIR]... [--output FILE]\n"
        "       [--pdf-option NAME]... [--dump-prepared FILE] [--help] [--version]\n"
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
        "  --output FILE         PDF file to write; default %s.pdf in the current directory\n"
        "  --pdf-option NAME     PDF option: poOutLine, poCompressText, poCompressFonts,\n"
        "                        poCompressImages, poNoEmbeddedFonts, poPageOriginAtTop,\n"
        "                        poSubsetFont, poMetadataEntry, poNoTrailerID,\n"
        "                        poUseImageTransparency; repeatable; none by default\n"
        "  --dump-prepared FILE  also write the prepared report (pages, bands, elements, text\n"
        "                        blocks with absolute positions in mm) as JSON\n"
        "  --help                show this text\n"
        "  --version             show the version\n"
        "\n"
        "Relative paths are relative to the current directory. Exit status 0 on success, 1 on\n"
        "failure (the message goes to standard error). A missing table prints\n"
        "\"Unable to find database file <NAME.dbf>!\" and an empty line on standard output.\n",
        programName, programName);
}

int RunCommandLineProgram(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    const std::string programName = args.empty() ? "qxreport-cli" : args[0];
    try {
        const TCommandLine cl = ParseCommandLine(args);
        if (cl.ShowHelp) {
            out << CommandLineHelp(programName);
            return 0;
        }
        if (cl.ShowVersion) {
            out << VersionText() << "\n";
            return 0;
        }
        return RunReportJob(cl.Options, out) ? 0 : 1;
    } catch (const std::exception &e) {
        err << e.what() << "\n";
        return 1;
    }
}

} // namespace qx
