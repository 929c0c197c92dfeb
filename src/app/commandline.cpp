/*
 * Turns the program's arguments into job options, runs the job and maps the outcome to an exit
 * status. RunCommandLineProgram first calls ParseCommandLine, whose exceptions end in the usage
 * status, then answers help or version, and otherwise starts RunReportJob, whose exceptions end in
 * the job-failed status. The small argument helpers refuse malformed values while the command line
 * is still being read, before any job starts. JobEvents connects the job's callbacks to the two
 * output streams and to a progress line that they share.
 */
#include "app/commandline.h"

#include "app/jobsources.h"
#include "app/progressline.h"
#include "core/exception.h"
#include "core/fileutils.h"
#include "pdf/pdftypes.h"

#include <ostream>

namespace qx {

namespace {

// Moves i onto the value, so the loop in ParseCommandLine goes on behind it. The next argument is
// taken whatever it looks like: in "--design --quiet" the design file becomes "--quiet" and the
// quiet flag is not set. The returned reference points into args.
const std::string &ValueOf(const std::vector<std::string> &args, size_t &i) {
    if (i + 1 >= args.size())
        throw EArgumentError(Format("Option %s needs a value", args[i]));
    return args[++i];
}

// NAME=VALUE of an option; form is what the option needs, as its message shows it.
std::pair<std::string, std::string> NamedArgument(const std::string &option,
                                                  const std::string &value, const char *form,
                                                  bool mayBeEmpty = false) {
    // The split is at the first '=', so later ones belong to the value: "q=select a from t where
    // b=1" gives the name q and the whole query with its own '='. A '=' at position 0 means an
    // empty name and is refused. An empty value as in "x=" passes only with mayBeEmpty, which
    // --param sets.
    const size_t eq = value.find('=');
    if (eq == std::string::npos || eq == 0 || (eq + 1 == value.size() && !mayBeEmpty))
        throw EArgumentError(Format("Option %s needs %s, got \"%s\"", option, form, value));
    return {value.substr(0, eq), value.substr(eq + 1)};
}

// The value is not shown: it may hold a password.
const std::string &DatabaseArgument(const std::string &value) {
    // The prefix "sqlite:" has 7 characters, so the size test demands at least one character of
    // path. The other two forms are checked more loosely: a URI by its scheme alone, a keyword
    // string by a '=' anywhere, as in "dbname=sales". Nothing is opened here, so a database that
    // does not exist passes this point.
    const bool sqlite = value.rfind("sqlite:", 0) == 0 && value.size() > 7;
    const bool uri = value.rfind("postgresql://", 0) == 0 || value.rfind("postgres://", 0) == 0;
    const bool keywords = value.find('=') != std::string::npos;
    if (!sqlite && !uri && !keywords)
        throw EArgumentError("Option --database needs sqlite:PATH, a postgresql:// URI or a libpq "
                             "keyword string");
    return value;
}

// The lookup serves only to refuse an unknown name during parsing, which makes it a usage error
// and not a failed job. The option found is dropped and the name itself is handed on as text.
const std::string &PdfOptionArgument(const std::string &value) {
    TPDFOption option;
    if (!PDFOptionFromName(value, option))
        throw EArgumentError(Format("Unknown PDF option \"%s\" (see --help)", value));
    return value;
}

// Error lines carry this fixed name even when the program is started under another one; the help
// text uses the name from args[0] and falls back to this one when args is empty.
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
    // The handlers keep references to out and err and a bare pointer to the progress line, so
    // these three must live until the job has ended. The trace flag is copied, so cl is not needed
    // for it later.
    events.OnTrace = [&out, progress, trace = cl.Trace](const std::string &line) {
        if (!trace)
            return;
        if (progress != nullptr)
            progress->Clear();
        out << line << '\n';
        // The stream is tested after each line, so a failed write raises an error out of the
        // handler and trace lines do not vanish unnoticed. As '\n' does not flush, a failure of a
        // buffered stream may show only at a later line.
        if (!out)
            throw EInOutError("I/O error 29");
    };
    events.OnExpressionError = [&err, progress](const std::string &line) {
        if (progress != nullptr)
            progress->Clear();
        PrintError(err, "warning: " + line);
    };
    // With a null progress pointer the handler stays unset, and the other two handlers skip their
    // Clear call.
    if (progress != nullptr)
        events.OnProgress = [progress](const TQXReportProgress &p) { progress->Update(p); };
    return events;
}

} // namespace

// Starts at index 1 because args[0] is the program name. Repeatable options append to their lists
// in the order given, while a single-valued one such as --design or --output keeps its last value.
TCommandLine ParseCommandLine(const std::vector<std::string> &args) {
    TCommandLine cl;
    // True while FontDirs still holds the folders that the options start with. The first --fonts
    // empties that list and later ones add to it, so "--fonts a --fonts b" searches a and b
    // without the defaults.
    bool defaultFonts = true;
    for (size_t i = 1; i < args.size(); ++i) {
        // This reference stays on the option while ValueOf moves i to the value, so messages built
        // from it still name the option.
        const std::string &a = args[i];
        if (a == "--help" || a == "-h") {
            // Reading goes on after --help, so an unknown argument behind it still throws and the
            // help text is not shown.
            cl.ShowHelp = true;
        } else if (a == "--version") {
            cl.ShowVersion = true;
        } else if (a == "--design") {
            cl.Options.DesignFile = ValueOf(args, i);
        } else if (a == "--table") {
            cl.Options.Tables.push_back(NamedArgument(a, ValueOf(args, i), "NAME=FILE"));
        } else if (a == "--database") {
            cl.Options.Database = DatabaseArgument(ValueOf(args, i));
        } else if (a == "--sql") {
            cl.Options.Queries.push_back(
                NamedArgument(a, ValueOf(args, i), "NAME=QUERY or NAME=@FILE"));
        } else if (a == "--index") {
            cl.Options.Indexes.push_back(NamedArgument(a, ValueOf(args, i), "NAME=TAG"));
        } else if (a == "--filter") {
            cl.Options.Filters.push_back(NamedArgument(a, ValueOf(args, i), "NAME=EXPR"));
        } else if (a == "--param") {
            cl.Options.Params.push_back(NamedArgument(a, ValueOf(args, i), "NAME=VALUE", true));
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
    // Done after the loop, when the options are complete, so that their order does not matter:
    // --sql may stand before --database. Help and version run no job and need no usable sources.
    if (!cl.ShowHelp && !cl.ShowVersion)
        CheckSourceOptions(cl.Options);
    return cl;
}

std::string VersionText() {
    return "qxreport-cli 0.1.0";
}

// The text is a format string with two places: the program name in the usage line, and the same
// name without its extension in front of ".pdf" for the default output. A percent sign added to
// the text would therefore not be plain text. Options, defaults and exit statuses are written out
// by hand and have to be kept in step with ParseCommandLine and the job.
std::string CommandLineHelp(const std::string &programName) {
    return Format(
        "Usage: %s [--design FILE] [--table NAME=FILE]... [--database URL]\n"
        "       [--sql NAME=QUERY|NAME=@FILE]... [--index NAME=TAG]... [--filter NAME=EXPR]...\n"
        "       [--param NAME=VALUE]... [--fonts DIR]... [--output FILE] [--pdf-option NAME]...\n"
        "       [--dump-prepared FILE] [--trace] [--quiet] [--help] [--version]\n"
        "\n"
        "Runs a banded report over dBase tables, CSV files or SQL queries and writes it as a\n"
        "PDF file.\n"
        "\n"
        "  --design FILE         report design (JSON); default data/test.json\n"
        "  --table NAME=FILE     data source NAME over the dBase table FILE, or over the CSV\n"
        "                        file FILE when it ends in .csv (with the schema FILE.json\n"
        "                        beside it, when there is one); repeatable\n"
        "  --database URL        the database of the --sql sources: sqlite:PATH, a\n"
        "                        postgresql:// (or postgres://) URI or a libpq keyword string\n"
        "                        such as \"host=db dbname=sales\"; one connection and one\n"
        "                        snapshot for all queries\n"
        "  --sql NAME=QUERY      data source NAME over the result of QUERY on --database;\n"
        "                        NAME=@FILE reads the query from FILE; repeatable. :NAME in a\n"
        "                        query is the value of --param NAME; :SOURCE.FIELD is FIELD of\n"
        "                        the current record of the source SOURCE (in a detail query:\n"
        "                        its master), and the query runs again for every master record.\n"
        "                        Values are bound as statement parameters, never put into the\n"
        "                        SQL text\n"
        "  --index NAME=TAG      read the dBase source NAME in the order of the tag TAG of its\n"
        "                        production index (.mdx)\n"
        "  --filter NAME=EXPR    keep only the records of the dBase source NAME for which the\n"
        "                        dBase expression EXPR is true, e.g. \"REGION = 'East' AND\n"
        "                        CREDIT > 100\" (.AND., .OR., .NOT. are read too)\n"
        "  --param NAME=VALUE    set the report variable NAME of the design to VALUE, converted\n"
        "                        by the variable's type (true/false, integer, number, date\n"
        "                        YYYY-MM-DD[THH:MM[:SS]], currency, string); a variable with an\n"
        "                        expression then holds VALUE instead; repeatable\n"
        "  --fonts DIR           font folder searched recursively for .ttf/.otf; repeatable;\n"
        "                        default fonts\n"
        "  --output FILE         PDF file to write; default %s.pdf in the current\n"
        "                        directory. Written under a temporary name beside it and\n"
        "                        renamed when complete; a symbolic link is written through.\n"
        "                        Refused when it is not a regular file or is one of the\n"
        "                        job's inputs (design, tables with their memo and index files,\n"
        "                        CSV files and schemas, the SQLite file, query files, fonts).\n"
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
        "Without --table and --sql the sources are master=data/master.dbf and\n"
        "detail=data/detail.dbf. Pages and bands whose stored data name is NAME get the source\n"
        "NAME; the bands DataBandMasterHeader, DataBandMaster and DataBandDetail, when present,\n"
        "are bound to master and detail (else the first and second source) as a master/detail\n"
        "pair.\n"
        "\n"
        "Relative paths are relative to the current directory. Errors go to standard error as\n"
        "\"qxreport-cli: MESSAGE\"; errors in memo expressions as \"qxreport-cli: warning: ...\".\n"
        "A password in --database is never shown.\n"
        "\n"
        "Exit status:\n"
        "  0  the PDF was written\n"
        "  1  the job failed: a missing table (\"Unable to find database file <NAME.dbf>!\" and "
        "an\n"
        "     empty line on standard output), a design, table, CSV file or query that cannot be\n"
        "     read, a database that cannot be opened, an unknown index tag, a bad filter, a\n"
        "     parameter without its report variable or with a value of the wrong type, a\n"
        "     refused output, a write error; no PDF is written then\n"
        "  2  usage error: an unknown option, a missing value, a value the option cannot take,\n"
        "     two sources of one name, --sql without --database, --index or --filter for a\n"
        "     source that is no dBase table\n",
        programName, ChangeFileExt(programName, ""));
}

int RunCommandLineProgram(const std::vector<std::string> &args, std::ostream &out,
                          std::ostream &err, bool errIsTerminal) {
    // argc may be 0, which leaves args empty, so args[0] must not be read unchecked.
    const std::string programName = args.empty() ? cProgramName : ExtractFileName(args[0]);
    TCommandLine cl;
    // Parsing has a try block of its own because its failures return cExitUsage, while the same
    // exception type thrown by the job below returns cExitJobFailed.
    try {
        cl = ParseCommandLine(args);
    } catch (const std::exception &e) {
        PrintError(err, e.what());
        return cExitUsage;
    }
    // Help wins when both --help and --version are given. Both go to out, not to err, and return
    // before a job is started.
    if (cl.ShowHelp) {
        out << CommandLineHelp(programName);
        return cExitSuccess;
    }
    if (cl.ShowVersion) {
        out << VersionText() << "\n";
        return cExitSuccess;
    }
    // Declared outside the try block so that the handler below can finish it too, and so that it
    // outlives the callbacks that point to it. It is handed to the job only when err is a terminal
    // and --quiet is absent; otherwise nothing updates it.
    TProgressLine progress(err);
    const bool showProgress = errIsTerminal && !cl.Quiet;
    try {
        const bool written = RunReportJob(
            cl.Options, out, JobEvents(cl, out, err, showProgress ? &progress : nullptr));
        progress.Finish();
        // A false result is a failure without an exception: the status is cExitJobFailed and no
        // message is added here.
        return written ? cExitSuccess : cExitJobFailed;
    } catch (const std::exception &e) {
        // The progress line is finished before the message is printed, so that the two do not
        // share a line on the terminal.
        progress.Finish();
        PrintError(err, e.what());
        return cExitJobFailed;
    }
}

} // namespace qx
