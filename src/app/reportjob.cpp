#include "app/reportjob.h"

#include "app/jobsources.h"
#include "app/outputfile.h"
#include "app/prepareddump.h"
#include "core/exception.h"
#include "core/fileutils.h"
#include "core/stream.h"
#include "core/strutils.h"
#include "data/reportdb/reportdatasetdata.h"
#include "fonts/fontcache.h"
#include "pdf/exporter/reportexportpdf.h"
#include "report/design/streamer.h"
#include "report/model/bands.h"
#include "report/model/report.h"
#include "report/model/reportdata.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace qx {

void WriteMissingTable(std::ostream &out, const std::string &fileName) {
    out << "Unable to find database file <" << fileName << ">!\n\n";
    out.flush();
    if (!out)
        throw EInOutError("I/O error 29"); // the run-time library's write-fault error
}

void LoadReportDesign(TComponent *streamerOwner, TQXCustomReport *report,
                      const std::string &fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    const TBytes bytes = file.ReadAll();
    auto json = std::make_unique<TJSONData>(ParseDesign(
        std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()), fileName));
    if (!json->is_object())
        throw EInvalidCast("Invalid type cast");
    TQXReportJSONStreamer streamer(streamerOwner);
    streamer.SetJSON(json.release());
    streamer.SetOwnsJSON(true);
    streamer.SetFileName(fileName);
    report->ReadElement(streamer);
}

namespace {

TQXReportElement *FindBand(TQXCustomReport &report, const std::string &name) {
    TQXReportElement *element = report.FindRecursive(name);
    if (element == nullptr)
        ReportError("The report design has no band named \"%s\"", name);
    return element;
}

template <typename T>
T *BandAs(TQXReportElement *element, const std::string &name, const char *kind) {
    T *band = ElementCast<T>(element);
    if (band == nullptr)
        ReportError("The element \"%s\" is not a %s", name, kind);
    return band;
}

// The window program's binding: header and master band to the master source, the detail band
// to the detail source with the master band as its master.
void BindMasterDetail(TQXCustomReport &report, TQXReportData *master, TQXReportData *detail) {
    const char *withData = "band that takes a data source";
    BandAs<TQXReportCustomBandWithData>(FindBand(report, "DataBandMasterHeader"),
                                        "DataBandMasterHeader", withData)
        ->SetData(master);
    auto *masterBand = BandAs<TQXReportCustomDataBand>(FindBand(report, "DataBandMaster"),
                                                       "DataBandMaster", "data band");
    masterBand->SetData(master);
    auto *detailBand = BandAs<TQXReportCustomDataBand>(FindBand(report, "DataBandDetail"),
                                                       "DataBandDetail", "data band");
    detailBand->SetData(detail);
    detailBand->SetMasterBand(masterBand);
}

void PrepareFontCache(const std::vector<std::string> &dirs) {
    TQXFontCacheList &cache = gTTFontCache();
    for (const std::string &dir : dirs)
        cache.SearchPath().push_back(IncludeTrailingPathDelimiter(dir));
    cache.BuildFontCache();
}

// The job's sources are in the report's data list while the design is read, so that the data
// names stored with bands resolve (the list is otherwise filled only when the run starts).
void OfferDataSources(TQXCustomReport &report, const std::vector<TQXReportData *> &sources) {
    for (TQXReportData *data : sources)
        report.ReportData()->AddReportData(data);
}

// Pages and bands whose stored data name is one of the job's sources get that source.
void BindByStoredNames(TQXCustomReport &report, const TJobSources &sources) {
    auto find = [&](const std::string &name) -> TQXReportData * {
        const TJobSource *source = name.empty() ? nullptr : sources.Find(name);
        return source != nullptr ? source->Data() : nullptr;
    };
    for (int p = 0; p < report.PageCount(); ++p) {
        TQXReportCustomPage *page = report.Pages(p);
        if (TQXReportData *data = find(page->DataName()))
            page->SetData(data);
        for (int b = 0; b < page->ChildCount(); ++b) {
            auto *band = ElementCast<TQXReportCustomBandWithData>(page->Child(b));
            if (band == nullptr)
                continue;
            if (TQXReportData *data = find(band->DataName()))
                band->SetData(data);
        }
    }
}

// The source of that name, else the one at that position (nullptr when there are fewer).
TQXReportData *MasterDetailSource(const TJobSources &sources, const std::string &name,
                                  size_t position) {
    if (const TJobSource *source = sources.Find(name))
        return source->Data();
    return position < sources.Items().size() ? sources.Items()[position]->Data() : nullptr;
}

// A design that names any of the window program's three bands is bound as that program binds
// it, so a missing one is reported by name.
bool HasAnyBand(TQXCustomReport &report, std::initializer_list<const char *> names) {
    for (const char *name : names)
        if (report.FindRecursive(name) != nullptr)
            return true;
    return false;
}

TPDFOptions ParsePdfOptions(const std::vector<std::string> &names) {
    TPDFOptions options;
    for (const std::string &name : names) {
        TPDFOption option;
        if (!PDFOptionFromName(name, option))
            throw EArgumentError(Format("Unknown PDF option \"%s\"", name));
        options.Include(option);
    }
    return options;
}

// Every file the job reads: the design, the sources' files and the fonts of the cache (built
// before this is called).
std::vector<std::string> JobInputs(const std::string &designFile,
                                   const std::vector<std::string> &sourceFiles) {
    std::vector<std::string> inputs{designFile};
    inputs.insert(inputs.end(), sourceFiles.begin(), sourceFiles.end());
    const TQXFontCacheList &cache = gTTFontCache();
    for (int i = 0; i < cache.Count(); ++i)
        inputs.push_back(cache.Items(i)->FileName());
    return inputs;
}

// Writes the PDF through the output file, with the exporter's default options unless options
// are given; the exporter is kept by the caller for its cleanup. With `run` the report runs
// first, streaming its pages into the PDF when nothing else needs them.
void WritePdf(TQXCustomReport &report, TOutputFile &output,
              const std::optional<TPDFOptions> &options,
              std::unique_ptr<TQXReportExportPDF> &exporter, bool run) {
    output.Write([&](const std::string &temporary) {
        exporter = std::make_unique<TQXReportExportPDF>(nullptr);
        exporter->SetFileName(temporary);
        if (options)
            exporter->SetOptions(*options);
        if (run)
            report.RunAndRenderReport(exporter.get());
        else
            report.RenderReport(exporter.get());
    });
}

// Routes the engine's lines and progress to a job's events for the job's duration.
class TJobEventsScope {
public:
    explicit TJobEventsScope(const TReportJobEvents &events)
        : FTrace(std::exchange(gReportTraceSink(), events.OnTrace)),
          FExpressionError(std::exchange(gReportExpressionErrorSink(), events.OnExpressionError)),
          FProgress(std::exchange(gReportProgressHandler(), events.OnProgress)) {}
    ~TJobEventsScope() {
        gReportTraceSink() = std::move(FTrace);
        gReportExpressionErrorSink() = std::move(FExpressionError);
        gReportProgressHandler() = std::move(FProgress);
    }
    TJobEventsScope(const TJobEventsScope &) = delete;
    TJobEventsScope &operator=(const TJobEventsScope &) = delete;

private:
    TQXReportLineSink FTrace;
    TQXReportLineSink FExpressionError;
    TQXReportProgressEvent FProgress;
};

} // namespace

bool RunWindowReportJob(TComponent *form, std::ostream &out,
                        const std::function<void(const std::string &)> &showMessage) {
    const std::string masterFile = "data/master.dbf";
    const std::string detailFile = "data/detail.dbf";
    if (!FileExists(masterFile)) {
        WriteMissingTable(out, "master.dbf");
        return false;
    }
    if (!FileExists(detailFile)) {
        WriteMissingTable(out, "detail.dbf");
        return false;
    }
    const std::string designFile = "data/test.json";
    TOutputFile pdf(ApplicationTitle() + ".pdf");
    // Declared in reverse order of the cleanup: exporter, report, master, detail.
    std::unique_ptr<TJobSource> detail;
    std::unique_ptr<TJobSource> master = MakeTableSource("master", masterFile, masterFile);
    detail = MakeTableSource("detail", detailFile, detailFile);
    std::unique_ptr<TQXCustomReport> report = std::make_unique<TQXCustomReport>(form);
    std::unique_ptr<TQXReportExportPDF> exporter;
    OfferDataSources(*report, {master->Data(), detail->Data()});
    LoadReportDesign(form, report.get(), designFile);
    BindMasterDetail(*report, master->Data(), detail->Data());
    PrepareFontCache({"fonts"});
    std::vector<std::string> tableFiles = master->Inputs();
    tableFiles.insert(tableFiles.end(), detail->Inputs().begin(), detail->Inputs().end());
    pdf.RefuseInputs(JobInputs(designFile, tableFiles));
    WritePdf(*report, pdf, std::nullopt, exporter, true);
    showMessage("File created.");
    return true;
}

bool RunReportJob(const TReportJobOptions &options, std::ostream &out,
                  const TReportJobEvents &events) {
    const TJobEventsScope routed(events);
    CheckSourceOptions(options);
    for (const auto &[name, file] : JobTables(options))
        if (!FileExists(file)) {
            WriteMissingTable(out, ExtractFileName(file));
            return false;
        }
    const std::string output =
        options.OutputFile.empty() ? ApplicationTitle() + ".pdf" : options.OutputFile;
    TOutputFile pdf(output);
    std::optional<TOutputFile> dump;
    if (!options.DumpPreparedFile.empty()) {
        dump.emplace(options.DumpPreparedFile);
        dump->RefuseSameTarget(pdf);
    }
    TJobSources sources(options);
    const TPDFOptions pdfOptions = ParsePdfOptions(options.PdfOptions);

    TComponent owner(nullptr);
    std::unique_ptr<TQXCustomReport> report = std::make_unique<TQXCustomReport>(&owner);
    OfferDataSources(*report, sources.Data());
    LoadReportDesign(&owner, report.get(), options.DesignFile);
    BindByStoredNames(*report, sources);
    if (HasAnyBand(*report, {"DataBandMasterHeader", "DataBandMaster", "DataBandDetail"}))
        BindMasterDetail(*report, MasterDetailSource(sources, "master", 0),
                         MasterDetailSource(sources, "detail", 1));
    sources.Params().Apply(*report->Variables(), options.Params);
    PrepareFontCache(options.FontDirs);
    const std::vector<std::string> inputs = JobInputs(options.DesignFile, sources.Inputs());
    pdf.RefuseInputs(inputs);
    if (dump)
        dump->RefuseInputs(inputs);
    // The dump needs every page after the run; without it the pages stream into the PDF.
    if (dump) {
        report->RunReport();
        dump->Write([&](const std::string &temporary) { WritePreparedReport(*report, temporary); });
    }
    std::unique_ptr<TQXReportExportPDF> exporter;
    WritePdf(*report, pdf, pdfOptions, exporter, !dump);
    return true;
}

} // namespace qx
