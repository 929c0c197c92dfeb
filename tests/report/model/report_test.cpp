/*
 * Exercises a whole report object: validation, search by name, the identifiers built into
 * expressions, loading and saving designs as JSON, and complete runs. Designs go through
 * LoadDesign, which parses the text and lets the report read itself from a streamer. The
 * expression tests collect the data, prepare the expressions and initialise the variables, in that
 * order, before they evaluate anything, and release the expressions at the end. The run tests put
 * bands and memos on the fixture's page, call RunReport and inspect the pages it leaves in
 * RTObjects.
 */
#include "report/model/report.h"

#include "expr/parser.h"
#include "fonts/fontcache.h"
#include "report/design/streamer.h"
#include "report/layout/memorydata.h"
#include "report/model/modelfixture.h"
#include "report/variables/variables.h"
#include "support/liberation_fonts.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace qx::test {
namespace {

using ReportTest = ReportFixture;

// Reads a design text into `report`; returns whether the reader was marked modified.
bool LoadDesign(TQXCustomReport &report, const std::string &text) {
    TQXReportJSONStreamer reader(nullptr);
    reader.SetJSON(new TJSONData(TJSONData::parse(text)));
    report.ReadElement(reader);
    return reader.IsModified();
}

TEST(ReportRunTest, ReportWithoutPagesFailsValidation) {
    TQXCustomReport report(nullptr);
    bool begun = false, ended = false;
    report.OnBeginReport = [&] { begun = true; };
    report.OnEndReport = [&] { ended = true; };
    EXPECT_THROW_MSG(report.RunReport(), EInvalidReportError,
                     "Invalid report, detected 1 errors:\r\nNeed at least 1 report page.\r\n");
    // The begin event fires before validation, and the end event is skipped when validation
    // throws. The state then stays at rsLayout, whereas a completed run ends in rsDesign.
    EXPECT_TRUE(begun);
    EXPECT_FALSE(ended);
    EXPECT_EQ(report.ReportState(), TQXReportState::rsLayout);
    EXPECT_THROW_MSG(report.Pages(0), EReportError, "Invalid page index : 0");
}

TEST_F(ReportTest, ValidationCollectsEveryDesignError) {
    AddBand<TQXReportDataBand>("Data");
    // The group gets a condition so that missing data is the only thing reported for it. The child
    // band is reported because no other band has it as its ChildBand.
    AddBand<TQXReportGroupHeaderBand>("Group")->SetGroupCondition("1");
    AddBand<TQXReportChildBand>("Child");
    // Validation does not stop at the first problem: it gathers one line for each and throws once,
    // with the count in front.
    EXPECT_THROW_MSG(Report.Validate(), EInvalidReportError,
                     "Invalid report, detected 3 errors:\r\n"
                     "Band \"Data\" has no data assigned.\r\n"
                     "Band \"Group\" has no data assigned.\r\n"
                     "Child band \"Child\" is not used by other bands.\r\n");
}

TEST_F(ReportTest, FindRecursiveSearchesBandsAndTheirChildrenOnly) {
    auto *band = AddBand<TQXReportDataBand>("Detail");
    auto *memo = AddElement<TQXReportMemo>(band, "Total");
    auto *box = AddElement<TTestContainer>(band, "Box");
    AddElement<TTestElement>(box, "Deep");
    EXPECT_EQ(Report.FindRecursive("detail"), band);
    EXPECT_EQ(Report.FindRecursive("TOTAL"), memo);
    EXPECT_EQ(Report.FindRecursive("Box"), box);
    // The search ignores case and looks at the bands and their direct children. Box is found as a
    // child of the band, but Deep is one level further down, and the page itself is not searched
    // for by name.
    EXPECT_EQ(Report.FindRecursive("Deep"), nullptr);
    EXPECT_EQ(Report.FindRecursive("Page1"), nullptr);
    EXPECT_EQ(Report.FindRecursive(""), nullptr);
}

TEST_F(ReportTest, BuiltinIdentifiers) {
    // The first master record has a null NOTE and an EMPTY that holds an empty string, so that the
    // FieldIsNull cases show the two are told apart.
    TMemoryData master(
        nullptr, "master",
        {{"NOTE", TQXReportFieldKind::rfkString}, {"EMPTY", TQXReportFieldKind::rfkString}},
        {{TVariant(), TVariant("")}, {TVariant("x"), TVariant("")}});
    TMemoryData detail(nullptr, "detail", {{"N", TQXReportFieldKind::rfkInteger}},
                       {{TVariant(int32_t(1))}, {TVariant(int32_t(2))}, {TVariant(int32_t(3))}});
    master.Open();
    detail.Open();
    // One step forward puts detail on its second record, so RecNo('detail') gives 2 and detail.N +
    // 10 gives 12.
    detail.Next();
    auto *band = AddBand<TQXReportDataBand>("Data");
    band->SetData(&master);
    auto *sub = AddBand<TQXReportDataBand>("Sub");
    sub->SetData(&detail);
    auto *element = AddElement<TTestElement>(sub, "E");
    Report.SetAuthor("Ann");
    Report.SetPageNumber(3);
    // RecNo with an empty name refers to the loop data. Master is still on its first record, so it
    // gives 1, not the 2 of detail.
    Report.SetLoopData(&master);
    // The variables can only be initialised once the sources are collected and the expressions
    // prepared. ReleaseExpressions ends this phase and leaves Expr() null.
    Report.CollectReportData();
    Report.PrepareExpressions();
    Report.InitializeExpressionVariables();
    struct Case {
        const char *Expr, *Expected;
    } cases[] = {
        {"FieldIsNull('master.NOTE')", "True"},
        {"FieldIsNull('master.EMPTY')", "False"},
        {"FieldIsNull('nosuch.NOTE')", "True"},
        {"FieldIsNull('master.nofield')", "True"},
        {"RecNo('')", "1"},
        {"RecNo('detail')", "2"},
        {"RecNo('absent')", "-1"},
        {"PageNo", "3"},
        {"PageCount", "0"},
        {"AUTHOR", "Ann"},
        {"detail.N + 10", "12"},
        {"IsOverflowed", "False"},
    };
    // An unknown source or field counts as null instead of raising an error, and RecNo answers -1
    // for an unknown source. PageCount is 0 although the report has one design page, because it
    // stands for output pages and nothing has been run.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Expr);
        EXPECT_EQ(element->EvaluateExpressionAsText(c.Expr), c.Expected);
    }
    Report.ReleaseExpressions();
    EXPECT_EQ(Report.Expr(), nullptr);
}

TEST_F(ReportTest, PageCountMarkerAndUnnamedDataSources) {
    // A source with an empty name offers its fields without a prefix, so both CODE and
    // FieldIsNull('CODE') find the field.
    TMemoryData bare(nullptr, "", {{"CODE", TQXReportFieldKind::rfkString}}, {{TVariant("k")}});
    bare.Open();
    auto *band = AddBand<TQXReportDataBand>("Data");
    band->SetData(&bare);
    auto *element = AddElement<TTestElement>(band, "E");
    Report.SetUsePageCountMarker(true);
    Report.CollectReportData();
    Report.PrepareExpressions();
    Report.InitializeExpressionVariables();
    EXPECT_EQ(element->EvaluateExpressionAsText("CODE"), "k");
    EXPECT_EQ(element->EvaluateExpressionAsText("FieldIsNull('CODE')"), "False");
    // With the marker switched on, PageCount gives the text ~PC~ instead of a number, because the
    // total is not known during layout. The run in PageCountMarkerIsReplacedAfterLayout shows the
    // marker being filled in.
    EXPECT_EQ(element->EvaluateExpressionAsText("'p' + PageCount"), "p~PC~");
    Report.ReleaseExpressions();
}

TEST(ReportValueTest, IsStringValueZero) {
    const struct {
        const char *Text;
        bool Zero;
    } cases[] = {{"0", true},  {"000", true},    {"0.0", true}, {"-0", true},
                 {"1", false}, {"0.001", false}, {"", false},   {"abc", false}};
    // The text has to be a number and that number has to be zero: empty text and abc are not zero,
    // and 0.001 is not rounded down to it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(TQXCustomReport::IsStringValueZero(c.Text), c.Zero);
    }
}

// Shared by the loading test and the round-trip test. Children appears both as an array and as an
// object with numbered keys, and both forms must load. Master refers to MasterChild before that
// band has been read, so links can only be resolved after the bands exist. Two memos share the
// name Dup on purpose.
const char *const cDesign = R"({"Report": {"Name": "Rep", "Title": "T", "Author": "A",
  "TwoPass": true, "DateCreated": "00000000T143000",
  "Pages": {"0": {"Name": "Page1", "Margins": {"Top": 10, "Left": 15},
    "Children": {
      "0": {"DataBand": {"Name": "Master", "ChildBand": "MasterChild", "Layout": {"Height": 8},
             "Children": [{"Memo": {"Name": "Dup", "Text": "a"}}, {"Memo": {"Name": "Dup"}}]}},
      "1": {"ChildBand": {"Name": "MasterChild", "VisibleOnPage": "vpLastOnly"}},
      "2": {"DataBand": {"Name": "Detail", "MasterBand": "Master"}},
      "3": {"GroupHeaderBand": {"Name": "GH", "GroupCondition": "x", "ReprintedHeader": "rsPage"}},
      "4": {"GroupFooterBand": {"Name": "GF", "GroupHeader": "GH", "BandPosition": "bpStackAtBottom"}}
    }}},
  "Variables": {"0": {"Name": "V", "DataType": "rtInteger", "Value": "4"}}}})";

TEST(ReportDesignTest, LoadsPagesBandsLinksAndRenamesDuplicates) {
    TQXCustomReport report(nullptr);
    // The second Dup has to be renamed, so the loaded report no longer matches its text and the
    // reader is marked modified.
    EXPECT_TRUE(LoadDesign(report, cDesign));
    EXPECT_EQ(report.Name(), "Rep");
    EXPECT_EQ(report.Title(), "T");
    EXPECT_TRUE(report.TwoPass());
    // A zero date with 14:30 is a bare time of day, the fraction 14.5 / 24 of a day.
    EXPECT_NEAR(report.DateCreated(), 14.5 / 24, 1e-9);
    ASSERT_EQ(report.PageCount(), 1);
    TQXReportCustomPage *page = report.Pages(0);
    // The design gives no page size, so the page keeps 210 by 297. Its layout is the area inside
    // the margins: 210 - 15 on the left = 195 wide, starting at the top margin of 10.
    EXPECT_FLOAT_EQ(page->PageSize()->Width(), 210);
    EXPECT_FLOAT_EQ(page->PageSize()->Height(), 297);
    EXPECT_FLOAT_EQ(page->Layout()->Width(), 195);
    EXPECT_FLOAT_EQ(page->Layout()->Top(), 10);
    ASSERT_EQ(page->BandCount(), 5);

    auto *master = dynamic_cast<TQXReportDataBand *>(report.FindRecursive("Master"));
    ASSERT_NE(master, nullptr);
    ASSERT_EQ(master->ChildCount(), 2);
    EXPECT_EQ(master->Child(0)->Name(), "Dup");
    // The name was taken, so the memo gets its class name with a number.
    EXPECT_EQ(master->Child(1)->Name(), "Memo1");
    EXPECT_EQ(master->ChildBand(), report.FindRecursive("MasterChild")); // forward reference
    EXPECT_EQ(master->ChildBand()->VisibleOnPage(), TQXReportVisibleOnPage::vpLastOnly);
    EXPECT_FLOAT_EQ(master->Layout()->Height(), 8);
    auto *detail = dynamic_cast<TQXReportDataBand *>(report.FindRecursive("Detail"));
    EXPECT_EQ(detail->MasterBand(), master);
    auto *header = dynamic_cast<TQXReportGroupHeaderBand *>(report.FindRecursive("GH"));
    auto *footer = dynamic_cast<TQXReportGroupFooterBand *>(report.FindRecursive("GF"));
    EXPECT_EQ(footer->GroupHeader(), header);
    // The design states this link on the footer only; the header's pointer back to the footer is
    // filled in from it.
    EXPECT_EQ(header->GroupFooter(), footer);
    EXPECT_EQ(header->ReprintedHeader(), TQXReportSections{TQXReportSection::rsPage});
    // Loaded values bypass the setters' side effects.
    EXPECT_EQ(header->StartOnNewSection(), TQXReportSection::rsNone);
    EXPECT_EQ(footer->BandPosition(), TQXReportBandPosition::bpStackAtBottom);
    ASSERT_EQ(report.Variables()->Count(), 1);
    EXPECT_EQ(report.Variables()->Variable(0)->Value(), "4");
}

TEST(ReportDesignTest, InvalidNamesAreReplaced) {
    TQXCustomReport report(nullptr);
    EXPECT_TRUE(LoadDesign(report, R"({"Report": {"Pages": {"0": {"Name": "P", "Children":
        {"0": {"PageHeaderBand": {"Name": "no good", "Children": {"0": {"Shape": {}}}}}}}}}})"));
    TQXReportCustomPage *page = report.Pages(0);
    ASSERT_EQ(page->BandCount(), 1);
    // A space makes the name invalid, so the band is named after its class with a number. The
    // shape gives no name at all and ends up as UnknownName, which has no number.
    EXPECT_EQ(page->Bands(0)->Name(), "PageHeaderBand1");
    EXPECT_EQ(page->Bands(0)->Child(0)->Name(), "UnknownName");
}

TEST(ReportDesignTest, DataNamesWaitForTheirSourcesAndFramesComeFromFirstMatch) {
    TQXCustomReport report(nullptr);
    LoadDesign(report, R"({"Report": {"Pages": {"0": {"Name": "P", "Data": "master", "Children": {
        "0": {"DataBand": {"Name": "D", "Data": "detail",
              "Children": {"0": {"Memo": {"Name": "M", "Frame": {"Color": 255, "Width": 3}}}}}}}}}}})");
    TQXReportCustomPage *page = report.Pages(0);
    auto *band = dynamic_cast<TQXReportDataBand *>(page->Bands(0));
    // The names are kept as plain text while no matching source is known, so a design can load
    // before its data exists. Data() stays null until then.
    EXPECT_EQ(page->DataName(), "master");
    EXPECT_EQ(band->DataName(), "detail");
    EXPECT_EQ(band->Data(), nullptr);
    // The band has no "Frame" of its own: the lookup finds its memo's.
    EXPECT_EQ(band->Frame()->Color(), clBlue);
    EXPECT_EQ(band->Frame()->Width(), 3);

    // The second source is named in capitals to show that sources are matched ignoring case.
    TMemoryData master(nullptr, "master", {}), detail(nullptr, "DETAIL", {});
    report.ReportData()->AddReportData(&master);
    report.ReportData()->AddReportData(&detail);
    // One call on the page also restores the sources of its bands.
    page->RestoreDataFromNames();
    EXPECT_EQ(page->Data(), &master);
    EXPECT_EQ(band->Data(), &detail);
    // Collecting again finds the sources that the page and the band now use, but both are already
    // in the collection, so the count must stay at 2.
    report.CollectReportData();
    EXPECT_EQ(report.ReportData()->Count(), 2);
}

TEST(ReportDesignTest, WrittenDesignReadsBackEqual) {
    TQXCustomReport first(nullptr);
    LoadDesign(first, cDesign);
    TQXReportJSONStreamer writer(nullptr);
    writer.SetJSON(new TJSONData(TJSONData::object()));
    first.WriteElement(writer, nullptr);
    const std::string text = writer.JSON()->dump();

    TQXCustomReport second(nullptr);
    // The first load had to repair a name, this one does not: the written text already holds
    // Memo1, so the reader stays unmodified.
    EXPECT_FALSE(LoadDesign(second, text));
    ASSERT_EQ(second.PageCount(), 1);
    EXPECT_TRUE(first.Pages(0)->Equals(second.Pages(0)));
    auto *master = dynamic_cast<TQXReportDataBand *>(second.FindRecursive("Master"));
    // The two reports have bands of their own, so links are compared by name and not by pointer.
    EXPECT_EQ(master->ChildBand()->Name(), "MasterChild");
    EXPECT_EQ(
        dynamic_cast<TQXReportGroupFooterBand *>(second.FindRecursive("GF"))->GroupHeader()->Name(),
        "GH");
    EXPECT_EQ(second.Title(), "T");
    EXPECT_EQ(second.Variables()->Count(), 1);
}

TEST(ReportDesignTest, BadDesignsFailWithTheirMessages) {
    const struct {
        const char *Design, *Message;
    } cases[] = {
        {R"({"Report": {"Pages": {"0": {"Children": {"0": {"Gizmo": {}}}}}}})",
         "Unable to find registered report element <Gizmo>."},
        {R"({"Report": {"Pages": {"0": {"Name": "P", "Orientation": "poSideways"}}}})",
         "Invalid value \"poSideways\" for key \"Orientation\" of element \"P\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Design);
        TQXCustomReport report(nullptr);
        // An unknown element class or enumeration value stops the load with an exception, unlike
        // an invalid name, which is replaced.
        EXPECT_THROW_MSG(LoadDesign(report, c.Design), EReportError, c.Message);
    }
}

// Layout measures text, so the run tests fix the font to keep the results stable. The font cache
// is set up before the page's font is named; the memos in these tests set no font of their own.
void UseLiberationFonts(TQXReportCustomPage *page) {
    test::UseLiberationFontCache();
    page->Font()->SetName("LiberationSans");
}

TEST_F(ReportTest, PageCountMarkerIsReplacedAfterLayout) {
    UseLiberationFonts(Page);
    auto *title = AddBand<TQXReportTitleBand>("Title");
    title->Layout()->SetHeight(10);
    auto *memo = AddElement<TQXReportMemo>(title, "M");
    memo->Layout()->SetWidth(80);
    memo->Layout()->SetHeight(8);
    memo->SetText("[PageNo] of [PageCount] ~pc~");
    Report.SetUsePageCountMarker(true);
    Report.RunReport();
    ASSERT_EQ(Report.RTObjects().size(), 1u);
    // The design page is left as it was; the result is read from the output page, whose bands and
    // memos are separate objects.
    TQXReportCustomPage *page = Report.RTObjects()[0].get();
    auto *rtMemo = dynamic_cast<TQXReportCustomMemo *>(page->Bands(0)->Child(0));
    ASSERT_NE(rtMemo, nullptr);
    // The check joins the laid-out text blocks. [PageNo] gives 1, while [PageCount] first gives
    // the marker and becomes 1 once the layout has ended.
    std::string text;
    for (int i = 0; i < rtMemo->TextBlockList().Count(); ++i)
        text += rtMemo->TextBlockList().Items(i)->Text;
    EXPECT_EQ(text, "1 of 1 1"); // the marker typed in lower case is replaced as well
}

TEST_F(ReportTest, RunProducesPagesAndExpressionVariablesForceTwoPasses) {
    UseLiberationFonts(Page);
    // The test never opens this source; the run does so itself.
    TMemoryData data(nullptr, "master", {{"A", TQXReportFieldKind::rfkInteger}},
                     {{TVariant(int32_t(1))}, {TVariant(int32_t(2))}});
    auto *band = AddBand<TQXReportDataBand>("Data");
    band->SetData(&data);
    band->Layout()->SetHeight(10);
    auto *memo = AddElement<TQXReportMemo>(band, "M");
    memo->Layout()->SetWidth(50);
    memo->Layout()->SetHeight(5);
    memo->SetText("row [master.A]");
    // A variable with an expression needs a first pass over the data to work out its value. The
    // test does not ask for two passes, so TwoPass() is true after the run only because of this
    // variable.
    TQXReportVariable *variable = Report.Variables()->Add();
    variable->SetName("Total");
    variable->SetDataType(TResultType::rtInteger);
    variable->SetExpression("sum(master.A)");
    bool ended = false;
    Report.OnEndReport = [&] { ended = true; };
    Report.RunReport();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(Report.TwoPass());
    EXPECT_EQ(Report.ReportState(), TQXReportState::rsDesign);
    EXPECT_EQ(Report.Expr(), nullptr);
    // Although the layout runs twice, only one set of pages is left: one page with one band for
    // each of the two rows.
    ASSERT_EQ(Report.RTObjects().size(), 1u);
    EXPECT_EQ(Report.OutputPageCount(), 1);
    TQXReportCustomPage *page = Report.RTObjects()[0].get();
    ASSERT_EQ(page->BandCount(), 2);
    // The top margin of 20 and the first band's height of 10 put the second band at 30.
    EXPECT_FLOAT_EQ(page->Bands(1)->RTLayout()->Top(), 30);
    auto *rtMemo = dynamic_cast<TQXReportCustomMemo *>(page->Bands(1)->Child(0));
    ASSERT_NE(rtMemo, nullptr);
    EXPECT_EQ(rtMemo->Text(), "row 2");
    // Clearing drops the output pages only; the one design page stays, ready for another run.
    Report.ClearPreparedReport();
    EXPECT_TRUE(Report.RTObjects().empty());
    EXPECT_EQ(Report.PageCount(), 1);
}

} // namespace
} // namespace qx::test
