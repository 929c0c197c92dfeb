/*
 * Builds the data sources of a report job from its options and ties each query to the values its
 * placeholders need. TJobSources makes dBase and CSV tables first, then opens one database and
 * makes the queries over it; each source pairs a dataset with the report data object that reads
 * it. When a query asks for a placeholder, its bindings take the value from the job's parameters
 * or from the current record of another source, and remember the latter. Moving a query to its
 * first record compares the remembered values with the current ones and reopens the query if one
 * differs. CheckSourceOptions tests the options by themselves, without opening a file or a
 * database.
 */
#include "app/jobsources.h"

#include "core/exception.h"
#include "core/fileutils.h"
#include "core/stream.h"
#include "core/strutils.h"
#include "data/csv/csvdataset.h"
#include "data/dataset/dberror.h"
#include "data/postgres/pgdataset.h"
#include "data/reportdb/reportdatasetdata.h"
#include "data/sql/placeholders.h"
#include "data/sqlite/sqlitedataset.h"
#include "data/xbase/parser.h"
#include "data/xbase/table.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

namespace qx {

// The report data source of a job source. A query bound to its master's fields runs again
// when it is moved to its first record after the master moved: the layouter opens every
// source before the run, before the master may be on the record the detail belongs to.
class TJobSourceData : public TQXReportDatasetData {
public:
    using TQXReportDatasetData::TQXReportDatasetData;
    // Stays empty for tables and CSV files, so DoFirst tests it before calling it; AddQuery sets
    // it for queries.
    std::function<bool()> MustRerun;

protected:
    void DoFirst() override {
        // The dataset must be active before MustRerun is asked: the comparison is with the values
        // of an earlier run, and a closed dataset has no result to replace.
        if (MustRerun && DataSet() != nullptr && DataSet()->Active() && MustRerun()) {
            // Reopening runs the query with the master's present values. It has to come before the
            // inherited DoFirst, which would otherwise position on the first row of the old
            // result.
            DataSet()->Close();
            DataSet()->Open();
        }
        TQXReportDatasetData::DoFirst();
    }
};

// The database of a job's queries: one connection shared by all of them, for one snapshot.
class TJobDatabase {
public:
    virtual ~TJobDatabase() = default;
    // Returns a new dataset with its connection, text and resolver set, but not opened here. The
    // resolver supplies a placeholder's value from its name.
    virtual std::unique_ptr<TDataSet> NewQuery(const std::string &sql,
                                               TSqlParamResolver resolver) const = 0;
    virtual std::vector<std::string> Inputs() const = 0;
};

namespace {

using TNamedValues = std::vector<std::pair<std::string, std::string>>;

class TJobSQLiteDatabase : public TJobDatabase {
public:
    // The database is opened on construction, so a failure to open it surfaces while the job's
    // sources are being made, before a query exists.
    explicit TJobSQLiteDatabase(const std::string &path)
        : FPath(path), FDatabase(TSQLiteDatabase::Open(path)) {}

    std::unique_ptr<TDataSet> NewQuery(const std::string &sql,
                                       TSqlParamResolver resolver) const override {
        auto query = std::make_unique<TSQLiteDataSet>(nullptr);
        query->SetDatabase(FDatabase);
        query->SetSQL(sql);
        query->SetParamResolver(std::move(resolver));
        return query;
    }

    // The database file and the journal files beside it.
    std::vector<std::string> Inputs() const override {
        std::vector<std::string> inputs{FPath};
        // Only the journal files present at the time of the call are listed: for "a.db" with a
        // write-ahead log that is "a.db" and "a.db-wal". A later call can give a different list.
        for (const char *suffix : {"-journal", "-wal", "-shm"})
            if (FileExists(FPath + suffix))
                inputs.push_back(FPath + suffix);
        return inputs;
    }

private:
    std::string FPath;
    std::shared_ptr<TSQLiteDatabase> FDatabase;
};

class TJobPGDatabase : public TJobDatabase {
public:
    explicit TJobPGDatabase(const std::string &conninfo)
        : FConnection(TPGConnection::Connect(conninfo)) {}

    std::unique_ptr<TDataSet> NewQuery(const std::string &sql,
                                       TSqlParamResolver resolver) const override {
        auto query = std::make_unique<TPGDataSet>(nullptr);
        query->SetConnection(FConnection);
        query->SetSQL(sql);
        query->SetParamResolver(std::move(resolver));
        return query;
    }

    // The rows come over the connection, so there is no database file to name.
    std::vector<std::string> Inputs() const override { return {}; }

private:
    std::shared_ptr<TPGConnection> FConnection;
};

constexpr std::string_view cSQLitePrefix = "sqlite:";

// sqlite:PATH; anything else is for libpq, a URI or a keyword string.
std::unique_ptr<TJobDatabase> OpenDatabase(const std::string &url) {
    // The prefix counts only at the very start and in lower case: "sqlite:data/a.db" opens the
    // path "data/a.db", while "SQLITE:a.db" is passed whole to libpq.
    if (url.rfind(cSQLitePrefix, 0) == 0)
        return std::make_unique<TJobSQLiteDatabase>(url.substr(cSQLitePrefix.size()));
    return std::make_unique<TJobPGDatabase>(url);
}

// The values of a query's placeholders: report parameters by name, and the current record of
// another source for "SOURCE.FIELD". The master values handed out are kept, to tell when the
// query must run again.
class TQueryBindings {
public:
    TQueryBindings(std::string source, const TJobSources &sources, const TJobParams &params)
        : FSource(std::move(source)), FSources(sources), FParams(params) {}

    // A dot decides the kind of placeholder. "YEAR" is looked up among the parameters; "ORDERS.ID"
    // reads field ID of source ORDERS. Only the first dot splits, so "A.B.C" means field "B.C" of
    // source A.
    TVariant Resolve(const std::string &name) {
        const size_t dot = name.find('.');
        if (dot == std::string::npos) {
            // Parameter values are not recorded in FMasterValues, so they play no part in deciding
            // whether to run the query again.
            if (const TVariant *value = FParams.Find(name))
                return *value;
            DatabaseError(
                Format("Unknown placeholder \":%s\": no --param %s is given", name, name));
        }
        TVariant value = FieldValue(name, name.substr(0, dot), name.substr(dot + 1));
        // Stored only after the field was read without an error, and overwritten on each call, so
        // that the map holds the values last handed to the query.
        FMasterValues[name] = value;
        return value;
    }

    // Reads each recorded master field again and stops at the first difference: bound with ID 1
    // while the master is now on ID 2 gives true. With no recorded field the answer is false, so a
    // query using parameters alone is not repeated. A null recorded while the master was closed or
    // empty counts as a value like the others.
    bool MustRerun() const {
        return std::any_of(FMasterValues.begin(), FMasterValues.end(), [this](const auto &used) {
            const size_t dot = used.first.find('.');
            return FieldValue(used.first, used.first.substr(0, dot), used.first.substr(dot + 1)) !=
                   used.second;
        });
    }

private:
    // Null while the source has no current record (closed, or empty).
    TVariant FieldValue(const std::string &placeholder, const std::string &sourceName,
                        const std::string &fieldName) const {
        // The source is looked up by name on each call and not kept, so a query may refer to a
        // source that comes later in the list.
        const TJobSource *source = FSources.Find(sourceName);
        if (source == nullptr)
            DatabaseError(Format("Unknown placeholder \":%s\": there is no source %s", placeholder,
                                 sourceName));
        if (SameText(sourceName, FSource))
            DatabaseError(Format("Unknown placeholder \":%s\": a query cannot read its own fields",
                                 placeholder));
        TQXReportDatasetData *data = source->Data();
        // This test comes before the field lookup, so a wrong field name is reported only when the
        // source is open and has records.
        if (!data->IsOpened() || source->DataSet()->IsEmpty())
            return TVariant();
        const int index = data->IndexOfField(fieldName);
        if (index < 0)
            DatabaseError(Format("Unknown placeholder \":%s\": source %s has no field %s",
                                 placeholder, sourceName, fieldName));
        // Binary values as their bytes; the report sees them as base64 text.
        if (data->DataFields()->Items(index)->FieldKind == TQXReportFieldKind::rfkStream)
            return source->DataSet()->FieldByName(fieldName).Value();
        return data->GetFieldValue(fieldName);
    }

    std::string FSource;
    // References, not copies: the TJobSources that owns the query must outlive these bindings, and
    // parameters set after the query was made are still seen.
    const TJobSources &FSources;
    const TJobParams &FParams;
    // Keyed by the whole placeholder, such as "ORDERS.ID", which MustRerun splits again at its
    // first dot.
    std::map<std::string, TVariant> FMasterValues;
};

// A text starting with "@" names a file holding the SQL; other text, including an empty one, is
// the SQL itself. The file is read once, when the source is made.
std::string QueryText(const std::string &name, const std::string &query) {
    if (query.empty() || query[0] != '@')
        return query;
    try {
        TFileStream file(query.substr(1), fmOpenRead | fmShareDenyWrite);
        const TBytes bytes = file.ReadAll();
        return std::string(bytes.begin(), bytes.end());
    } catch (const EStreamError &e) {
        // Turned into a database error that starts with the source's name, so the message tells
        // which query's file could not be read.
        throw EDatabaseError(name + ": " + e.what());
    }
}

// Returns a pointer into options, valid only while that vector is unchanged; nullptr means the
// option was not given, which callers keep apart from an empty value. The first match wins, and
// CheckSourceOptions refuses duplicates for indexes and filters.
const std::string *OptionFor(const TNamedValues &options, const std::string &name) {
    for (const auto &[source, value] : options)
        if (SameText(source, name))
            return &value;
    return nullptr;
}

// The table must be open, since its file object and index definitions are read here; AddTable
// opens it first.
void CheckIndexTag(TXBaseTable &table, const std::string &name, const std::string &tag) {
    if (table.DbfFile()->MdxFile() == nullptr)
        throw EDatabaseError(Format("Table %s has no production index", name));
    const std::vector<TXBaseIndexDef> &defs = table.IndexDefs();
    if (std::none_of(defs.begin(), defs.end(),
                     [&](const TXBaseIndexDef &def) { return SameText(def.IndexFile, tag); }))
        throw EDatabaseError(Format("Unknown index tag \"%s\" for table %s", tag, name));
}

// Compiled as the table compiles its filter, so that the table's own message can be shown
// where opening the table would drop the filter.
void CheckFilter(TXBaseTable &table, const std::string &name, const std::string &filter) {
    TXBaseParser parser(*table.DbfFile());
    parser.SetStringFieldMode(TStringFieldMode::smAnsiTrim);
    parser.SetPartialMatch(true);
    try {
        parser.ParseExpression(filter);
    } catch (const std::exception &e) {
        throw EDatabaseError(Format("Bad filter for table %s: %s", name, e.what()));
    }
    // An expression can parse and still be no condition: a product of two numbers has a value but
    // cannot select records.
    if (parser.ResultType() != TExpressionType::etBoolean)
        throw EDatabaseError(
            Format("Bad filter for table %s: the expression is not a condition", name));
}

// The files a table brings along: its memo file and its index files, found as the dBase engine
// finds them, by the table's name with another extension in any case.
std::vector<std::string> TableCompanions(const std::string &tableFile) {
    namespace fs = std::filesystem;
    const fs::path table(tableFile);
    // A bare file name has no parent path, and an empty path cannot be listed, so the current
    // directory is named explicitly.
    const fs::path folder = table.has_parent_path() ? table.parent_path() : fs::path(".");
    std::vector<std::string> companions;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty loop and so no
    // companions, instead of an exception.
    for (const auto &entry : fs::directory_iterator(folder, ec)) {
        const fs::path name = entry.path().filename();
        const std::string ext = name.extension().string();
        // Both stem and extension are compared without case, so "Orders.dbf" finds "ORDERS.MDX".
        // The table's own file does not match; the caller adds it.
        if (SameText(name.stem().string(), table.stem().string()) &&
            (SameText(ext, ".dbt") || SameText(ext, ".fpt") || SameText(ext, ".mdx") ||
             SameText(ext, ".ndx")))
            companions.push_back(entry.path().string());
    }
    return companions;
}

std::unique_ptr<TJobSource> MakeCsvSource(const std::string &name, const std::string &fileName) {
    auto csv = std::make_unique<TCSVDataSet>(nullptr);
    csv->SetFileName(fileName);
    // Asked for after the file name is set and before the dataset is moved into the source, since
    // csv is null from then on.
    const std::string schema = csv->SchemaFileName();
    auto source = std::make_unique<TJobSource>(name, std::move(csv));
    source->AddInput(fileName);
    if (!schema.empty())
        source->AddInput(schema);
    return source;
}

// dBase's dotted logical operators (.AND., .OR., .NOT.) as the table's expression engine
// spells them; string constants stay as they are.
std::string WithPlainLogicalOperators(const std::string &filter) {
    // Copies the text one character at a time, replacing an operator together with both its dots
    // by the word between blanks: "A=1.AND.B=2" becomes "A=1 AND B=2". A dot that starts no
    // operator, as in 1.5, is copied.
    std::string plain;
    char quote = 0;
    for (size_t i = 0; i < filter.size(); ++i) {
        const char c = filter[i];
        // Only the character that opened a string closes it, so a double quote inside single
        // quotes is plain text. If a string is never closed, the rest is copied unchanged.
        if (quote == 0 && (c == '\'' || c == '"'))
            quote = c;
        else if (c == quote)
            quote = 0;
        const char *op = nullptr;
        if (quote == 0 && c == '.')
            for (const char *word : {"AND", "OR", "NOT"})
                if (SameText(std::string_view(filter).substr(i, strlen(word) + 2),
                             std::string(".") + word + "."))
                    op = word;
        if (op == nullptr) {
            plain += c;
            continue;
        }
        plain += std::string(" ") + op + " ";
        // Skips the word and one dot; the loop's own increment skips the other. For ".AND." that
        // is 4 + 1 = 5 characters.
        i += strlen(op) + 1;
    }
    return plain;
}

} // namespace

// FData gets a plain pointer to the dataset, which this object owns; the two share the source's
// name.
TJobSource::TJobSource(const std::string &name, std::unique_ptr<TDataSet> dataSet)
    : FName(name), FDataSet(std::move(dataSet)), FData(std::make_unique<TJobSourceData>(nullptr)) {
    FDataSet->SetName(name);
    FData->SetName(name);
    FData->SetDataSet(FDataSet.get());
}

// Defined here because destroying the two pointers needs the complete types, which the header only
// declares.
TJobSource::~TJobSource() {
    FData.reset();
    FDataSet.reset();
}

// The conversion to the base class pointer also needs the complete TJobSourceData.
TQXReportDatasetData *TJobSource::Data() const {
    return FData.get();
}

void TJobSource::SetMustRerun(std::function<bool()> mustRerun) {
    FData->MustRerun = std::move(mustRerun);
}

std::unique_ptr<TJobSource> MakeTableSource(const std::string &name, const std::string &tableName,
                                            const std::string &fileName) {
    auto table = std::make_unique<TXBaseTable>(nullptr);
    table->SetTableName(tableName);
    table->SetReadOnly(true); // a report only reads its tables
    auto source = std::make_unique<TJobSource>(name, std::move(table));
    source->AddInput(fileName);
    // The companions are collected once, now; files that appear beside the table later are not
    // among the inputs.
    for (const std::string &companion : TableCompanions(fileName))
        source->AddInput(companion);
    return source;
}

bool IsCsvFileName(const std::string &fileName) {
    return SameText(ExtractFileExt(fileName), ".csv");
}

// The default pair applies only when neither tables nor queries are given, so a job with queries
// alone gets no tables.
std::vector<std::pair<std::string, std::string>> JobTables(const TReportJobOptions &options) {
    if (options.Tables.empty() && options.Queries.empty())
        return {{"master", "data/master.dbf"}, {"detail", "data/detail.dbf"}};
    return options.Tables;
}

// Names are compared in upper case throughout, because the lookups by name ignore case too:
// "Orders" and "ORDERS" would be the same source.
void CheckSourceOptions(const TReportJobOptions &options) {
    std::set<std::string> sources, tables;
    // Tables and queries share one set of names, since a placeholder or Find gives only a name and
    // not its kind.
    auto add = [&](const std::string &name) {
        if (!sources.insert(UpperCase(name)).second)
            throw EArgumentError(Format("Two sources are named %s", name));
    };
    // Going through JobTables includes the default tables, so an index or a filter may name
    // "master" without a table option.
    for (const auto &[name, file] : JobTables(options)) {
        add(name);
        if (!IsCsvFileName(file))
            tables.insert(UpperCase(name));
    }
    for (const auto &[name, query] : options.Queries)
        add(name);
    if (!options.Queries.empty() && options.Database.empty())
        throw EArgumentError("Option --sql needs --database");
    if (options.Queries.empty() && !options.Database.empty())
        throw EArgumentError("Option --database needs at least one --sql");
    auto checkTableOptions = [&](const TNamedValues &values, const char *option) {
        std::set<std::string> seen;
        for (const auto &[name, value] : values) {
            // The set holds dBase tables only, so an index or filter for a CSV file or a query is
            // refused here as well.
            if (tables.count(UpperCase(name)) == 0)
                throw EArgumentError(
                    Format("Option %s names %s, which is no dBase table of the job", option, name));
            if (!seen.insert(UpperCase(name)).second)
                throw EArgumentError(Format("Option %s is given twice for %s", option, name));
        }
    };
    checkTableOptions(options.Indexes, "--index");
    checkTableOptions(options.Filters, "--filter");
    std::set<std::string> params;
    for (const auto &[name, value] : options.Params)
        if (!params.insert(UpperCase(name)).second)
            throw EArgumentError(Format("Option --param is given twice for %s", name));
}

// The database has to be open before the first AddQuery, which uses it without a test. Without
// queries it stays null.
TJobSources::TJobSources(const TReportJobOptions &options) {
    for (const auto &[name, file] : JobTables(options))
        AddTable(options, name, file);
    if (!options.Queries.empty())
        FDatabase = OpenDatabase(options.Database);
    for (const auto &[name, query] : options.Queries)
        AddQuery(name, query);
}

// The query datasets work over the shared connection, so the sources go before the database.
TJobSources::~TJobSources() {
    FSources.clear();
    FDatabase.reset();
}

void TJobSources::AddTable(const TReportJobOptions &options, const std::string &name,
                           const std::string &fileName) {
    if (IsCsvFileName(fileName)) {
        FSources.push_back(MakeCsvSource(name, fileName));
        return;
    }
    // The command line's names are relative to the current directory.
    std::unique_ptr<TJobSource> source = MakeTableSource(name, ExpandFileName(fileName), fileName);
    // The cast holds because MakeTableSource always builds its source over a TXBaseTable.
    auto &table = static_cast<TXBaseTable &>(*source->DataSet());
    const std::string *tag = OptionFor(options.Indexes, name);
    const std::string *filterOption = OptionFor(options.Filters, name);
    const std::string filter =
        filterOption != nullptr ? WithPlainLogicalOperators(*filterOption) : "";
    // The table is opened once without index or filter, just for the checks, so a bad option
    // raises its own message now. It is closed again before the options are set, and is added to
    // the list closed.
    if (tag != nullptr || filterOption != nullptr) {
        table.Open();
        if (tag != nullptr)
            CheckIndexTag(table, name, *tag);
        if (filterOption != nullptr)
            CheckFilter(table, name, filter);
        table.Close();
    }
    if (tag != nullptr)
        table.SetIndexName(*tag);
    // The option's presence decides, not its text, so an empty filter is checked and set like any
    // other.
    if (filterOption != nullptr) {
        table.SetFilter(filter);
        table.SetFiltered(true);
    }
    FSources.push_back(std::move(source));
}

void TJobSources::AddQuery(const std::string &name, const std::string &query) {
    // One bindings object is shared by the resolver and the rerun test: the values recorded by the
    // first are those the second compares. Both lambdas hold it, so it lives as long as either.
    auto bindings = std::make_shared<TQueryBindings>(name, *this, FParams);
    auto source = std::make_unique<TJobSource>(
        name, FDatabase->NewQuery(QueryText(name, query), [bindings](const std::string &param) {
            return bindings->Resolve(param);
        }));
    source->SetMustRerun([bindings] { return bindings->MustRerun(); });
    // For "@daily.sql" the input is "daily.sql", the same name QueryText opened.
    if (!query.empty() && query[0] == '@')
        source->AddInput(query.substr(1));
    FSources.push_back(std::move(source));
}

// In the order of the options, tables before queries. The pointers stay owned by the sources and
// are valid only while this object lives.
std::vector<TQXReportData *> TJobSources::Data() const {
    std::vector<TQXReportData *> data;
    for (const auto &source : FSources)
        data.push_back(source->Data());
    return data;
}

TJobSource *TJobSources::Find(const std::string &name) const {
    for (const auto &source : FSources)
        if (SameText(source->Name(), name))
            return source.get();
    return nullptr;
}

std::vector<std::string> TJobSources::Inputs() const {
    std::vector<std::string> inputs;
    for (const auto &source : FSources)
        inputs.insert(inputs.end(), source->Inputs().begin(), source->Inputs().end());
    // Null when the job has no queries. The database's files are added once, here, and not by each
    // query's source.
    if (FDatabase)
        for (const std::string &input : FDatabase->Inputs())
            inputs.push_back(input);
    return inputs;
}

} // namespace qx
