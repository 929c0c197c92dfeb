// The data sources of a report job: each a report data source over one dataset (a dBase table,
// a CSV file, an SQLite or a PostgreSQL query), with the files it reads, so that the job's
// output can never replace one of them.
#pragma once

#include "app/jobparams.h"
#include "app/reportjob.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qx {

class TDataSet;
class TQXReportData;
class TQXReportDatasetData;
class TJobSourceData;
class TJobDatabase;

// Raises EArgumentError for source options that do not fit together: two sources of one name,
// --sql without --database (or the reverse), --index or --filter naming no dBase source or
// given twice for one, a parameter given twice.
void CheckSourceOptions(const TReportJobOptions &options);

// The tables of a job: those given, or master=data/master.dbf and detail=data/detail.dbf when
// no source option is given.
std::vector<std::pair<std::string, std::string>> JobTables(const TReportJobOptions &options);

// A --table file read as CSV (by its extension, in any case); every other one is a dBase table.
bool IsCsvFileName(const std::string &fileName);

class TJobSource {
public:
    TJobSource(const std::string &name, std::unique_ptr<TDataSet> dataSet);
    ~TJobSource(); // the report data source goes before its dataset
    TJobSource(const TJobSource &) = delete;
    TJobSource &operator=(const TJobSource &) = delete;

    const std::string &Name() const { return FName; }
    TQXReportDatasetData *Data() const;
    TDataSet *DataSet() const { return FDataSet.get(); }
    // The files the source reads.
    const std::vector<std::string> &Inputs() const { return FInputs; }
    void AddInput(const std::string &fileName) { FInputs.push_back(fileName); }
    // Asked before the source moves to its first record: true when the query must run again
    // because the values it was bound with have changed since it last ran.
    void SetMustRerun(std::function<bool()> mustRerun);

private:
    std::string FName;
    std::unique_ptr<TDataSet> FDataSet;
    std::unique_ptr<TJobSourceData> FData;
    std::vector<std::string> FInputs;
};

// A dBase table opened read-only under a source name. The table opens tableName (a relative
// name resolves against the program's folder); fileName names the same file for the inputs.
std::unique_ptr<TJobSource> MakeTableSource(const std::string &name, const std::string &tableName,
                                            const std::string &fileName);

class TJobSources {
public:
    // Makes the sources of the options in order, tables before queries. The database is opened
    // once, for all the queries; index tags and filters are checked against their tables
    // (EDatabaseError "Unknown index tag \"%s\" for table %s", "Table %s has no production
    // index", "Bad filter for table %s: %s").
    explicit TJobSources(const TReportJobOptions &options);
    ~TJobSources();
    TJobSources(const TJobSources &) = delete;
    TJobSources &operator=(const TJobSources &) = delete;

    const std::vector<std::unique_ptr<TJobSource>> &Items() const { return FSources; }
    std::vector<TQXReportData *> Data() const;
    TJobSource *Find(const std::string &name) const; // ignoring case; nullptr when absent
    // Every file the sources read.
    std::vector<std::string> Inputs() const;
    // The values of the ":NAME" placeholders; set once the design is loaded.
    TJobParams &Params() { return FParams; }

private:
    void AddTable(const TReportJobOptions &options, const std::string &name,
                  const std::string &fileName);
    void AddQuery(const std::string &name, const std::string &query);

    TJobParams FParams;
    std::unique_ptr<TJobDatabase> FDatabase;
    std::vector<std::unique_ptr<TJobSource>> FSources;
};

} // namespace qx
