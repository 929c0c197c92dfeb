/*
 * Holds a report's design, runs it into run-time pages and hands those to an exporter. A run
 * collects the data sources, validates the design, builds an expression parser and lets a layouter
 * produce the pages; the parser and the layouter live only for that run. Design and run-time pages
 * can share the one page list, so code that needs only the design first empties or filters out the
 * run-time ones. An exporter gets either the finished report or, when nothing needs the whole of
 * it, page after page during layout. Loading queues references by name and resolves them once
 * everything has been read.
 */
#include "report/model/report.h"

#include "core/strutils.h"
#include "core/sysutils.h"
#include "expr/parser.h"
#include "report/design/streamer.h"
#include "report/elements/images.h"
#include "report/layout/layouter.h"
#include "report/memo/internal/measurecontext.h"
#include "report/memo/memo.h"
#include "report/model/exporter.h"
#include "report/model/reportdata.h"
#include "report/variables/variables.h"

#include <nlohmann/json.hpp>

#include <unordered_set>

namespace qx {

// Stands in printed text for a total that is not known yet: the PageCount function returns it and
// DoProcessTwoPass replaces it in the finished text blocks.
const char *const cPageCountMarker = "~PC~";

QX_REPORT_ABSTRACT_ELEMENT_CLASS_IMPL(TQXCustomReport, TQXReportComponent, nullptr)

TQXCustomReport::TQXCustomReport(TComponent *owner) : TQXReportComponent(owner) {
    FReportData = CreateReportData();
    FImages = CreateImages();
    FVariables = CreateVariables();
    FDateCreated = Now();
}

TQXCustomReport::~TQXCustomReport() {
    // Run-time pages go first, while the page list they have to be taken off still exists.
    EmptyRTObjects();
    // The design pages and their elements go while the report's parts are still there.
    DestroyComponents();
}

std::unique_ptr<TQXReportVariables> TQXCustomReport::CreateVariables() {
    return std::make_unique<TQXReportVariables>(this);
}

std::unique_ptr<TQXReportImages> TQXCustomReport::CreateImages() {
    return std::make_unique<TQXReportImages>();
}

std::unique_ptr<TQXReportDataCollection> TQXCustomReport::CreateReportData() {
    return std::make_unique<TQXReportDataCollection>();
}

// The caller owns the result; DoPrepareReport deletes it in its cleanup.
TQXReportLayouter *TQXCustomReport::CreateLayouter() {
    return new TQXReportLayouter(this);
}

// ---- pages

int TQXCustomReport::AddPage(TQXReportCustomPage *page) {
    // The list is created with the first page, so the other methods must cope with a null FPages.
    if (!FPages)
        FPages = std::make_unique<std::vector<TQXReportCustomPage *>>();
    // A null FListedIn proves that no list holds the page, so a new page is appended without a
    // search. Otherwise the list is searched and a page already in it keeps its index, which makes
    // a repeated call harmless.
    if (page->FListedIn != nullptr) {
        const int index = IndexOfPage(page);
        if (index >= 0)
            return index;
    }
    // The first report to list the page is remembered exactly. A page that some other report
    // already lists gets cListedMany, which forces later calls to search.
    page->FListedIn = page->FListedIn == nullptr ? this : TQXReportCustomPage::cListedMany;
    FPages->push_back(page);
    return int(FPages->size()) - 1;
}

void TQXCustomReport::RemovePage(TQXReportCustomPage *page) {
    if (page->FListedIn == nullptr)
        return;
    const int index = IndexOfPage(page);
    if (index >= 0)
        FPages->erase(FPages->begin() + index);
    // With cListedMany the mark stays, because another report may still list the page.
    if (page->FListedIn == this)
        page->FListedIn = nullptr;
}

int TQXCustomReport::IndexOfPage(const TQXReportCustomPage *page) const {
    if (!FPages)
        return -1;
    // From the back: new pages are looked for most.
    for (size_t i = FPages->size(); i-- > 0;)
        if ((*FPages)[i] == page)
            return int(i);
    return -1;
}

// The new index is the page's final position: it is checked against the full count, then applied
// after the page has been taken out. Moving A to 2 in A, B, C leaves B, C and then gives B, C, A.
// A page that is not listed is ignored.
void TQXCustomReport::MovePage(TQXReportCustomPage *page, int newIndex) {
    const int index = IndexOfPage(page);
    if (index < 0)
        return;
    CheckListIndex(newIndex, PageCount());
    FPages->erase(FPages->begin() + index);
    FPages->insert(FPages->begin() + newIndex, page);
}

TQXReportCustomPage *TQXCustomReport::Pages(int index) const {
    if (!FPages)
        ReportError("Invalid page index : %d", index);
    CheckListIndex(index, PageCount());
    return (*FPages)[size_t(index)];
}

// Searches bands and their direct children in page order and returns the first match, ignoring
// case. Pages themselves and elements nested deeper are not found, and an empty name matches
// nothing, so unnamed elements are not returned by accident.
TQXReportElement *TQXCustomReport::FindRecursive(const std::string &name) const {
    if (name.empty())
        return nullptr;
    for (int p = 0; p < PageCount(); ++p) {
        TQXReportCustomPage *page = Pages(p);
        for (int b = 0; b < page->BandCount(); ++b) {
            TQXReportCustomBand *band = page->Bands(b);
            if (SameText(band->Name(), name))
                return band;
            for (int c = 0; c < band->ChildCount(); ++c)
                if (SameText(band->Child(c)->Name(), name))
                    return band->Child(c);
        }
    }
    return nullptr;
}

// ---- validation and run

void TQXCustomReport::Validate(TStringList &errors) {
    // Messages are gathered rather than thrown, so one call reports the problems of all pages
    // together.
    if (PageCount() == 0)
        errors.push_back("Need at least 1 report page.");
    for (int i = 0; i < PageCount(); ++i)
        Pages(i)->Validate(errors);
}

void TQXCustomReport::Validate() {
    TStringList errors;
    Validate(errors);
    if (errors.empty())
        return;
    std::string text;
    for (const std::string &line : errors)
        text += line + "\r\n";
    throw EInvalidReportError(
        Format("Invalid report, detected %d errors:\r\n%s", int(errors.size()), text));
}

// The order matters: old run-time pages leave the page list before anything walks it, and data
// sources are collected before validation. The expressions are released on success and on failure
// alike, since that also gives the variables their saved values back.
void TQXCustomReport::RunReport() {
    DoBeginReport();
    StartLayout();
    // Run-time pages of an earlier run would otherwise be validated as design pages.
    EmptyRTObjects();
    CollectReportData();
    Validate();
    try {
        PrepareExpressions();
        DoPrepareReport();
    } catch (...) {
        ReleaseExpressions();
        throw;
    }
    ReleaseExpressions();
    EndLayout();
    DoEndReport();
}

void TQXCustomReport::PrepareExpressions() {
    FExpr = std::make_unique<TQXExpressionParser>(nullptr);
    InitializeDefaultExpressions();
}

void TQXCustomReport::ReleaseExpressions() {
    // Without a parser no values were saved by a run, so there is nothing to restore and a second
    // call does nothing.
    if (!FExpr)
        return;
    RestoreDefaultVariables();
    FExpr.reset();
}

void TQXCustomReport::DoBeginReport() {
    if (OnBeginReport)
        OnBeginReport();
}

void TQXCustomReport::DoEndReport() {
    if (OnEndReport)
        OnEndReport();
}

// Created on demand, so measuring also works outside a run. DoPrepareReport replaces the object,
// so a reference taken before a run must not be used after it has started.
TQXMemoMeasureContext &TQXCustomReport::MeasureContext() {
    if (!FMeasureContext)
        FMeasureContext = std::make_unique<TQXMemoMeasureContext>();
    return *FMeasureContext;
}

void TQXCustomReport::DoPrepareReport() {
    FOutputPageCount = 0;
    FMeasureContext = std::make_unique<TQXMemoMeasureContext>();
    FLayouter = CreateLayouter();
    // Shared by the normal and the failing path, so the layouter and the per-run lists do not
    // outlive the run.
    auto cleanup = [this] {
        FPerDesignerPageCount.clear();
        FDataAdded.clear();
        delete FLayouter;
        FLayouter = nullptr;
    };
    try {
        FDataAdded.clear();
        // One counter for each design page, all starting at 0; RunReport has already removed old
        // run-time pages from the count.
        FPerDesignerPageCount.assign(size_t(PageCount()), 0);
        FLayouter->Execute(this);
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();
}

void TQXCustomReport::RestoreDefaultVariables() {
    for (int i = 0; i < FVariables->Count(); ++i)
        FVariables->Variable(i)->RestoreValue();
}

// Sets up the identifiers that are known before any data is opened. Data fields follow in
// InitializeExpressionVariables and variables with an expression in InitializeAggregates.
void TQXCustomReport::InitializeDefaultExpressions() {
    FExpr->Clear();
    FExpr->Identifiers().Clear();
    FExpr->SetBuiltIns(AllBuiltInCategories);
    TQXExprIdentifierDefs &identifiers = FExpr->Identifiers();
    AddBuiltinsToExpressionIdentifiers(identifiers);
    bool needsTwoPasses = false;
    for (int i = 0; i < FVariables->Count(); ++i) {
        TQXReportVariable *variable = FVariables->Variable(i);
        // Paired with RestoreValue in RestoreDefaultVariables, so values changed during the run do
        // not leak into the next one.
        variable->SaveValue();
        if (!variable->Expression().empty()) {
            // A variable with an expression gets its value from the data, so it asks for a second
            // pass. It is not registered here because InitializeAggregates adds it with a
            // different getter, GetRTExpressionValue.
            needsTwoPasses = true;
            continue;
        }
        identifiers.AddVariable(
            variable->Name(), variable->DataType(),
            TExprVariableEvent([variable](TQXExpressionResult &result, const std::string &name) {
                variable->GetRTValue(result, name);
            }));
    }
    if (needsTwoPasses)
        FTwoPass = true;
    // The result type depends on the mode: with the marker PageCount is a string, so it can be
    // joined to text but not calculated with; without it, it is an integer read from
    // FOutputPageCount at each evaluation.
    if (FUsePageCountMarker)
        identifiers.AddFunction(
            "PageCount", 'S', "",
            TExprFunctionEvent([](TQXExpressionResult &result, const TExprParameterArray &) {
                result = TQXExpressionResult::String(cPageCountMarker);
            }));
    else
        identifiers.AddFunction(
            "PageCount", 'I', "",
            TExprFunctionEvent([this](TQXExpressionResult &result, const TExprParameterArray &) {
                result = TQXExpressionResult::Integer(FOutputPageCount);
            }));
}

void TQXCustomReport::AddBuiltinsToExpressionIdentifiers(TQXExprIdentifierDefs &identifiers) {
    // The getter is captured by value because the parser calls it long after this method has
    // returned.
    auto integerFunction = [&](const char *name, auto get) {
        identifiers.AddFunction(
            name, 'I', "",
            TExprFunctionEvent([get](TQXExpressionResult &result, const TExprParameterArray &) {
                result = TQXExpressionResult::Integer(get());
            }));
    };
    auto booleanFunction = [&](const char *name, auto get) {
        identifiers.AddFunction(
            name, 'B', "",
            TExprFunctionEvent([get](TQXExpressionResult &result, const TExprParameterArray &) {
                result = TQXExpressionResult::Boolean(get());
            }));
    };
    // These three are fixed when they are registered, so a title changed during the run does not
    // reach expressions. The functions below read the report's fields at each evaluation and
    // follow the layout.
    identifiers.AddDateTimeVariable("TODAY", Date());
    identifiers.AddStringVariable("AUTHOR", FAuthor);
    identifiers.AddStringVariable("TITLE", FTitle);
    identifiers.AddFunction(
        "RecNo", 'I', "S",
        TExprFunctionEvent([this](TQXExpressionResult &result, const TExprParameterArray &args) {
            GetRecNo(result, args);
        }));
    integerFunction("PageNo", [this] { return FPageNumber; });
    integerFunction("ColNo", [this] { return FColumnNumber; });
    integerFunction("PageNoPerDesignerPage", [this] { return FPageNumberPerDesignerPage; });
    booleanFunction("InRepeatedGroupHeader", [this] { return FRTInRepeatedGroupHeader; });
    booleanFunction("InIntermediateGroupFooter", [this] { return FRTInIntermediateGroupFooter; });
    booleanFunction("IsOverflowed", [this] { return FRTIsOverflowed; });
    booleanFunction("IsGroupDetailPrinted", [this] { return FRTGroupDetailsPrinted; });
    identifiers.AddFunction(
        "FieldIsNull", 'B', "S",
        TExprFunctionEvent([this](TQXExpressionResult &result, const TExprParameterArray &args) {
            GetFieldIsNull(result, args);
        }));
}

// Without a name the record number comes from the current loop's data source, otherwise from the
// source of that name. The result is -1 when there is no such source.
void TQXCustomReport::GetRecNo(TQXExpressionResult &result,
                               const std::vector<TQXExpressionResult> &args) {
    const std::string name = args.empty() ? "" : args[0].ResString;
    TQXReportData *data = name.empty() ? FLoopData : FReportData->FindReportData(name);
    result = TQXExpressionResult::Integer(data != nullptr ? data->RecNo() : -1);
}

// The answer starts as true and stays so for an unknown source or field, so only a field that
// exists and holds a value gives false.
void TQXCustomReport::GetFieldIsNull(TQXExpressionResult &result,
                                     const std::vector<TQXExpressionResult> &args) {
    result = TQXExpressionResult::Boolean(true);
    const std::string s = args.empty() ? "" : args[0].ResString;
    std::string dataName;
    std::string fieldName = s;
    // Only the first dot separates: "Orders.Total" gives source "Orders" and field "Total", while
    // "a.b.c" gives "a" and "b.c". Without a dot the source name stays empty.
    if (const size_t dot = s.find('.'); dot != std::string::npos) {
        dataName = s.substr(0, dot);
        fieldName = s.substr(dot + 1);
    }
    TQXReportData *data = FReportData->FindReportData(dataName);
    // A bare field name is unambiguous when the report has a single data source, so that one is
    // used.
    if (data == nullptr && dataName.empty() && FReportData->Count() == 1)
        data = FReportData->Items(0)->Data;
    if (data == nullptr || data->IndexOfField(fieldName) < 0)
        return;
    result.ResBoolean = data->GetFieldValue(fieldName).IsNull();
}

namespace {
// Kinds without a case of their own are treated as strings.
TResultType ReportKindToResultType(TQXReportFieldKind kind) {
    switch (kind) {
    case TQXReportFieldKind::rfkBoolean:
        return TResultType::rtBoolean;
    case TQXReportFieldKind::rfkInteger:
        return TResultType::rtInteger;
    case TQXReportFieldKind::rfkFloat:
        return TResultType::rtFloat;
    case TQXReportFieldKind::rfkDateTime:
        return TResultType::rtDateTime;
    case TQXReportFieldKind::rfkCurrency:
        return TResultType::rtCurrency;
    default:
        return TResultType::rtString;
    }
}
} // namespace

void TQXCustomReport::RegisterDataFields(TQXReportData *data) {
    TQXReportDataFields *fields = data->DataFields();
    for (int i = 0; i < fields->Count(); ++i) {
        TQXReportDataField *field = fields->Items(i);
        // Lets a field ask the report at evaluation time whether the previous record's value is
        // wanted.
        field->OnGetUsePrevValue = [this] { return DoGetUsePrevValue(); };
        // Fields of a named source are registered as "Orders.Total", those of an unnamed one as
        // plain "Total".
        const std::string name =
            data->Name().empty() ? field->FieldName : data->Name() + "." + field->FieldName;
        field->ExprIdentierDef = &FExpr->Identifiers().AddVariable(
            name, ReportKindToResultType(field->FieldKind),
            TExprVariableEvent([field](TQXExpressionResult &result, const std::string &n) {
                field->GetRTValue(result, n);
            }));
    }
}

// Can be called repeatedly during a run: FDataAdded remembers the sources already registered, so
// their fields are not added to the parser twice. The list is cleared for each run because each
// run has a new parser.
void TQXCustomReport::InitializeExpressionVariables() {
    for (int i = 0; i < FReportData->Count(); ++i) {
        TQXReportData *data = FReportData->Items(i)->Data;
        if (data == nullptr ||
            std::find(FDataAdded.begin(), FDataAdded.end(), data) != FDataAdded.end())
            continue;
        RegisterDataFields(data);
        FDataAdded.push_back(data);
    }
}

// Expressions are initialized in both passes, but the identifiers are added only in the first, as
// the same parser serves the second. All expressions are initialized before the first identifier
// is added here.
void TQXCustomReport::InitializeAggregates(bool isFirstPass) {
    for (int i = 0; i < FVariables->Count(); ++i) {
        TQXReportVariable *variable = FVariables->Variable(i);
        if (!variable->Expression().empty())
            variable->InitializeExpression(*FExpr, FReportData.get(), isFirstPass);
    }
    if (!isFirstPass)
        return;
    TQXExprIdentifierDefs &identifiers = FExpr->Identifiers();
    for (int i = 0; i < FVariables->Count(); ++i) {
        TQXReportVariable *variable = FVariables->Variable(i);
        // Every design page registers again; the identifier of an earlier page serves.
        if (variable->Expression().empty() || identifiers.IndexOfIdentifier(variable->Name()) >= 0)
            continue;
        identifiers.AddVariable(
            variable->Name(), variable->DataType(),
            TExprVariableEvent([variable](TQXExpressionResult &result, const std::string &name) {
                variable->GetRTExpressionValue(result, name);
            }));
    }
}

// Parses the memo texts of a page ahead of their use. The identifiers must be registered by then
// if the texts refer to them.
void TQXCustomReport::CacheMemoExpressions(TQXReportCustomPage *page) {
    for (int b = 0; b < page->BandCount(); ++b) {
        TQXReportCustomBand *band = page->Bands(b);
        for (int c = 0; c < band->ChildCount(); ++c)
            if (auto *memo = ElementCast<TQXReportCustomMemo>(band->Child(c)))
                memo->ParseText();
    }
}

void TQXCustomReport::InitAggregates(TQXReportCustomPage *, TQXReportData *data) {
    FVariables->InitExpressionValues(data, FIsFirstPass);
}

// The report's variables are updated before the bands' own aggregates. The page may be null, in
// which case only the variables are updated.
void TQXCustomReport::UpdateAggregates(TQXReportCustomPage *page, TQXReportData *data) {
    FVariables->UpdateExpressionValues(data, FIsFirstPass);
    if (page == nullptr)
        return;
    const TQXReportElementClass withData = TQXReportCustomBandWithData::StaticClass();
    for (int b = 0; b < page->BandCount(); ++b) {
        TQXReportCustomBand *band = page->Bands(b);
        if (band->ClassType()->InheritsFrom(withData))
            static_cast<TQXReportCustomBandWithData *>(band)->ProcessAggregates(data);
    }
}

void TQXCustomReport::DoneAggregates(TQXReportCustomPage *, TQXReportData *data) {
    FVariables->DoneExpressionValues(data, FIsFirstPass);
}

// Calls nest: the flag goes up with the first Begin and down with the matching last End. After
// Begin, Begin, End the count is 1 and previous values are still in use.
void TQXCustomReport::RTBeginUsePrevVariableValues() {
    if (FRTUsePrevVariableValuesCount == 0)
        FRTUsePrevVariableValues = true;
    ++FRTUsePrevVariableValuesCount;
}

void TQXCustomReport::RTEndUsePrevVariableValues() {
    // A surplus End is ignored, so the count cannot become negative and spoil the next Begin.
    if (FRTUsePrevVariableValuesCount <= 0)
        return;
    if (--FRTUsePrevVariableValuesCount == 0)
        FRTUsePrevVariableValues = false;
}

// Puts the final page count into text that has already been laid out. With 12 pages, "3 of ~PC~"
// becomes "3 of 12". It must run when FOutputPageCount is final and the run-time pages still
// exist, as only pages in FRTObjects are changed.
void TQXCustomReport::DoProcessTwoPass() {
    const std::string total = IntToStr(FOutputPageCount);
    for (const auto &page : FRTObjects)
        for (int b = 0; b < page->BandCount(); ++b) {
            TQXReportCustomBand *band = page->Bands(b);
            for (int c = 0; c < band->ChildCount(); ++c) {
                auto *memo = ElementCast<TQXReportCustomMemo>(band->Child(c));
                if (memo == nullptr)
                    continue;
                const TQXTextBlockList &blocks = memo->TextBlockList();
                for (int i = 0; i < blocks.Count(); ++i) {
                    TQXTextBlock *block = blocks.Items(i);
                    block->Text = StringReplace(block->Text, cPageCountMarker, total,
                                                rfReplaceAll | rfIgnoreCase);
                }
            }
        }
}

void TQXCustomReport::ClearDataBandLastTextValues(TQXReportCustomBand *band) {
    if (band == nullptr)
        return;
    for (int c = 0; c < band->ChildCount(); ++c)
        if (auto *memo = ElementCast<TQXReportCustomMemo>(band->Child(c)))
            memo->ClearLastText();
}

void TQXCustomReport::ClearPreparedReport() {
    EmptyRTObjects();
    FVariables->ReleaseExpressionNodes();
}

// Leaves the design pages listed, in their old order. Pages listed only here lose their mark too,
// so a later RemovePage for them returns at once instead of searching.
void TQXCustomReport::EmptyRTObjects() {
    if (FRTObjects.empty())
        return;
    // Unlist all run-time pages in one pass: removing them one by one from the front of both
    // lists costs quadratic time on long reports.
    if (FPages) {
        std::unordered_set<const TQXReportCustomPage *> runTime;
        for (const auto &page : FRTObjects)
            runTime.insert(page.get());
        std::erase_if(*FPages,
                      [&](const TQXReportCustomPage *page) { return runTime.count(page) != 0; });
        for (const auto &page : FRTObjects)
            if (page->FListedIn == this)
                page->FListedIn = nullptr;
    }
    // The pages are moved to a local list first, so FRTObjects is already empty while they are
    // being destroyed.
    TQXReportRTPages pages = std::move(FRTObjects);
    FRTObjects.clear();
    for (auto &page : pages) // freed from the front, as they were made
        page.reset();
}

// Adds the sources used by pages and bands to the report's collection. Sources already there are
// skipped, so a second run or two bands sharing a source add no duplicates.
void TQXCustomReport::CollectReportData() {
    auto add = [this](TQXReportData *data) {
        if (data != nullptr && FReportData->IndexOfReportData(data) < 0)
            FReportData->AddReportData(data);
    };
    for (int p = 0; p < PageCount(); ++p) {
        TQXReportCustomPage *page = Pages(p);
        add(page->Data());
        for (int b = 0; b < page->BandCount(); ++b)
            if (auto *band = ElementCast<TQXReportCustomBandWithData>(page->Bands(b)))
                add(band->Data());
    }
}

// ---- rendering and designing

void TQXCustomReport::StartRender() {
    TQXReportComponent::StartRender();
    if (OnBeforeRenderReport)
        OnBeforeRenderReport(this);
}

void TQXCustomReport::EndRender() {
    TQXReportComponent::EndRender();
    if (OnAfterRenderReport)
        OnAfterRenderReport(this);
}

// Expects a prepared report. EndRender follows StartRender even when the exporter throws, and a
// null exporter does nothing.
void TQXCustomReport::RenderReport(TQXReportExporter *exporter) {
    if (exporter == nullptr)
        return;
    StartRender();
    try {
        exporter->SetReport(this);
        exporter->Execute();
    } catch (...) {
        EndRender();
        throw;
    }
    EndRender();
}

void TQXCustomReport::RunAndRenderReport(TQXReportExporter *exporter) {
    // The whole report is prepared first when the exporter or the report needs it. A null exporter
    // comes this way too: the report is run and RenderReport then returns at once.
    if (exporter == nullptr || NeedsPreparedReport(*exporter)) {
        RunReport();
        RenderReport(exporter);
        return;
    }
    exporter->SetReport(this);
    // From here on ReleaseOldestPage can write finished pages while the layout is still running.
    // The pointer is borrowed and is cleared on both ways out.
    FPageExporter = exporter;
    FPagesExported = 0;
    try {
        RunReport();
    } catch (...) {
        FPageExporter = nullptr;
        // Nothing has to be aborted when the run failed before the first page was handed over.
        if (FPagesExported > 0)
            exporter->AbortPages();
        throw;
    }
    FPageExporter = nullptr;
    StartRender();
    try {
        if (FPagesExported > 0)
            exporter->EndPages();
    } catch (...) {
        EndRender();
        throw;
    }
    EndRender();
}

// Page by page output drops pages before the layout ends. That rules out the page count marker,
// whose total comes last, and event handlers for rendering or printing, which may look at the
// whole report.
bool TQXCustomReport::NeedsPreparedReport(const TQXReportExporter &exporter) const {
    return !exporter.ExportsPagewise() || FUsePageCountMarker || OnBeforeRenderReport ||
           OnAfterRenderReport || HasPrintHandlers();
}

namespace {
// Searches the element and everything below it, stopping at the first handler found.
bool HasPrintHandler(const TQXReportElement &element) {
    if (element.OnBeforePrint())
        return true;
    const auto *parent = ElementCast<const TQXReportElementWithChildren>(&element);
    if (parent == nullptr)
        return false;
    for (int i = 0; i < parent->ChildCount(); ++i)
        if (HasPrintHandler(*parent->Child(i)))
            return true;
    return false;
}
} // namespace

bool TQXCustomReport::HasPrintHandlers() const {
    for (int i = 0; i < PageCount(); ++i)
        if (HasPrintHandler(*Pages(i)))
            return true;
    return false;
}

// Takes the first run-time page out of the report; it is destroyed on return, after any export.
// There must be at least one page, and FPageExporter must be set in the last pass.
void TQXCustomReport::ReleaseOldestPage(bool lastPass) {
    std::unique_ptr<TQXReportCustomPage> page = std::move(FRTObjects.front());
    FRTObjects.erase(FRTObjects.begin());
    // The current page moves down by one with the rest: index 3 becomes 2 and still means the same
    // page. A negative index means no page and stays.
    if (FRTCurPageIdx >= 0)
        --FRTCurPageIdx;
    // Pages of an earlier pass are thrown away without being written.
    if (!lastPass)
        return;
    // The counter is raised before BeginPages runs, so a failure inside BeginPages already makes
    // RunAndRenderReport call AbortPages.
    if (FPagesExported++ == 0)
        FPageExporter->BeginPages();
    FPageExporter->ExportPage(*page);
}

void TQXCustomReport::StartDesigning() {
    SetDesigning(true, true);
    for (int i = 0; i < PageCount(); ++i)
        Pages(i)->StartDesigning();
}

void TQXCustomReport::EndDesigning() {
    SetDesigning(false, true);
    for (int i = 0; i < PageCount(); ++i)
        Pages(i)->EndDesigning();
}

// ---- design file

void TQXCustomReport::AddReference(TQXReportComponent *component, const std::string &propName,
                                   const std::string &value) {
    // The two lists are parallel: entry i of one belongs to entry i of the other. The text has the
    // form "Band2.Master=Band1".
    FReferenceList.push_back(component->Name() + "." + propName + "=" + value);
    FReferenceObjects.push_back(component);
    // Asks to be told when the component is freed, so that Notification can clear the stored
    // pointer.
    FreeNotification(component);
}

// Splits each line at the first "=" and the name before it at the first dot, so the value itself
// may contain both characters. A value that names no band or element is passed on as text with a
// null object.
void TQXCustomReport::FixupReferences() {
    for (size_t i = 0; i < FReferenceList.size(); ++i) {
        const std::string &line = FReferenceList[i];
        const size_t eq = line.find('=');
        const std::string namePart = line.substr(0, eq);
        // The check is needed because npos + 1 wraps round to 0 and would return the whole line as
        // the value.
        const std::string value = eq == std::string::npos ? "" : line.substr(eq + 1);
        const size_t dot = namePart.find('.');
        const std::string componentName = namePart.substr(0, dot);
        const std::string propName = dot == std::string::npos ? "" : namePart.substr(dot + 1);
        TQXReportComponent *component = FReferenceObjects[i];
        // The owner was freed in the meantime, so an element with the same name is tried instead.
        if (component == nullptr)
            component = FindRecursive(componentName);
        if (component == nullptr)
            continue;
        component->FixupReference(propName, value, FindRecursive(value));
    }
}

void TQXCustomReport::Notification(TComponent *component, TOperation operation) {
    TQXReportComponent::Notification(component, operation);
    if (operation != TOperation::opRemove)
        return;
    for (auto &object : FReferenceObjects)
        if (object != nullptr && static_cast<TComponent *>(object) == component)
            object = nullptr;
}

void TQXCustomReport::ReadPages(TQXReportStreamer &reader) {
    TJSONData *pages = reader.FindChild("Pages");
    // Both an object with numbered keys, as WritePages makes it, and an array are accepted.
    if (pages == nullptr || !(pages->is_object() || pages->is_array()))
        return;
    reader.PushElement(pages);
    const int count = reader.ChildCount();
    for (int i = 0; i < count; ++i) {
        TJSONData *entry = reader.GetChild(i);
        if (entry == nullptr || !entry->is_object())
            continue;
        auto *page = new TQXReportPage(this);
        reader.PushElement(entry);
        page->ReadElement(reader);
        reader.PopElement();
        // Does nothing more if the page is already in the list through its owner.
        AddPage(page);
    }
    reader.PopElement();
}

void TQXCustomReport::ReadVariables(TQXReportStreamer &reader) {
    TJSONData *variables = reader.FindChild("Variables");
    if (variables == nullptr || !(variables->is_object() || variables->is_array()))
        return;
    // Existing variables are dropped only when the file has a variables node; without one they
    // stay as they are.
    FVariables->Clear();
    reader.PushElement(variables);
    const int count = reader.ChildCount();
    for (int i = 0; i < count; ++i) {
        TJSONData *entry = reader.GetChild(i);
        // Added before the entry is checked, so a malformed entry still takes its place, with the
        // variable as Add left it.
        TQXReportVariable *variable = FVariables->Add();
        if (entry == nullptr || !entry->is_object())
            continue;
        reader.PushElement(entry);
        variable->ReadElement(reader);
        reader.PopElement();
    }
    reader.PopElement();
}

// References are resolved last, because an element may refer to one that is read after it. The
// lists are emptied first so that lines from an earlier load are not applied again.
void TQXCustomReport::ReadElement(TQXReportStreamer &reader) {
    FReferenceList.clear();
    FReferenceObjects.clear();
    TJSONData *node = reader.FindChild("Report");
    if (node != nullptr && node->is_object()) {
        reader.PushElement(node);
        TQXReportComponent::ReadElement(reader);
        FTitle = reader.ReadString("Title", FTitle);
        FAuthor = reader.ReadString("Author", FAuthor);
        FTwoPass = reader.ReadBoolean("TwoPass", FTwoPass);
        FDateCreated = reader.ReadDateTime("DateCreated", Now());
        if (TJSONData *images = reader.FindChild("Images");
            images && (images->is_object() || images->is_array())) {
            reader.PushElement(images);
            FImages->ReadElement(reader);
            reader.PopElement();
        }
        ReadPages(reader);
        ReadVariables(reader);
        reader.PopElement();
    }
    FixupReferences();
}

void TQXCustomReport::WritePages(TQXReportStreamer &writer) {
    writer.PushElement("Pages");
    int index = 0;
    for (int i = 0; i < PageCount(); ++i) {
        TQXReportCustomPage *page = Pages(i);
        // Run-time pages are not part of the design; a page inside another element is
        // written there with its parent's children.
        if (page->Owner() != this || page->Parent() != nullptr)
            continue;
        // The key counts written pages only: with the second of three pages skipped, the other two
        // become "0" and "1".
        writer.PushElement(IntToStr(index++));
        page->WriteElement(writer, nullptr);
        writer.PopElement();
    }
    writer.PopElement();
}

void TQXCustomReport::WriteVariables(TQXReportStreamer &writer) {
    writer.PushElement("Variables");
    for (int i = 0; i < FVariables->Count(); ++i) {
        writer.PushElement(IntToStr(i));
        FVariables->Variable(i)->WriteElement(writer);
        writer.PopElement();
    }
    writer.PopElement();
}

// Must keep the names and nesting that ReadElement looks for; each PushElement needs its
// PopElement or later values land in the wrong node.
void TQXCustomReport::WriteElement(TQXReportStreamer &writer, TQXReportComponent *) {
    writer.PushElement("Report");
    TQXReportComponent::WriteElement(writer, nullptr);
    writer.WriteString("Title", FTitle);
    writer.WriteString("Author", FAuthor);
    writer.WriteBoolean("TwoPass", FTwoPass);
    writer.WriteDateTime("DateCreated", FDateCreated);
    writer.PushElement("Images");
    FImages->WriteElement(writer);
    writer.PopElement();
    WritePages(writer);
    WriteVariables(writer);
    writer.PopElement();
}

// Tries a whole number first and a floating-point number second, so "0" and a decimal zero are
// both zero. Text that is no number is not zero.
bool TQXCustomReport::IsStringValueZero(const std::string &s) {
    int64_t i;
    if (TryStrToInt64(s, i))
        return i == 0;
    double d;
    if (TryStrToFloat(s, d))
        return d == 0;
    return false;
}

} // namespace qx
