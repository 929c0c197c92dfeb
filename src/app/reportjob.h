// The report job shared by the window program and the command-line program: tables in,
// design loaded and bound, report run, PDF out.
#pragma once

#include "core/component.h"
#include "report/model/progress.h"
#include "report/model/textsinks.h"

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace qx {

class TQXCustomReport;

// Fills a report from a JSON design file. A file that is not JSON, or that nests deeper than
// cMaxDesignNesting, raises EReportError naming the file; a top-level value that is not an
// object raises EInvalidCast.
void LoadReportDesign(TComponent *streamerOwner, TQXCustomReport *report,
                      const std::string &fileName);

struct TReportJobOptions {
    std::string DesignFile = "data/test.json";
    // Data source name and table file (dBase, or CSV by the extension .csv). Without tables and
    // queries: master=data/master.dbf, detail=data/detail.dbf.
    std::vector<std::pair<std::string, std::string>> Tables;
    // sqlite:PATH, a postgresql:// (or postgres://) URI or a libpq keyword string.
    std::string Database;
    // Data source name and its query on Database, or "@" and the file that holds the query.
    std::vector<std::pair<std::string, std::string>> Queries;
    // dBase source name and a tag of its production index / a dBase filter expression.
    std::vector<std::pair<std::string, std::string>> Indexes;
    std::vector<std::pair<std::string, std::string>> Filters;
    // Report variable name and its value as text; also the value of ":NAME" in the queries.
    std::vector<std::pair<std::string, std::string>> Params;
    std::vector<std::string> FontDirs{"fonts"};
    std::string OutputFile; // empty: the program's name + ".pdf" in the current directory
    std::vector<std::string> PdfOptions;
    std::string DumpPreparedFile;
};

// What a front end sees of a running job besides its result. Empty members keep the engine's
// defaults: trace lines and expression errors on standard output, no progress.
struct TReportJobEvents {
    TQXReportLineSink OnTrace;
    TQXReportLineSink OnExpressionError;
    TQXReportProgressEvent OnProgress;
};

// The window program's job. Returns false after writing the missing-table message (and the
// empty line) to `out`; true once the PDF is written and `showMessage("File created.")` returned.
bool RunWindowReportJob(TComponent *form, std::ostream &out,
                        const std::function<void(const std::string &)> &showMessage);

// Both jobs write their outputs through TOutputFile: an output that is not a regular file, or
// that is one of the job's inputs, is refused before the run, and a failed run leaves the
// previous file as it was.

// The command-line job. Returns false after writing the missing-table message to `out`.
// Every other failure is an exception; no PDF (and no partial one) is left behind then.
bool RunReportJob(const TReportJobOptions &options, std::ostream &out,
                  const TReportJobEvents &events = {});

// Writes the line and the empty line the job prints for a missing table file.
void WriteMissingTable(std::ostream &out, const std::string &fileName);

} // namespace qx
