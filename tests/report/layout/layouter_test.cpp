/*
 * Lays out small reports and compares the result with one string per page, such as PH@10 T@20,
 * where each band's label is followed by its top in millimetres, or by left and top with
 * Pages(true). A test usually adds bands and in-memory sources to a TLayoutFixture, links the
 * bands, calls Run and then reads the pages. The printable area used in the sums below runs from
 * 10 to 110 and is 80 wide; a band that would end below the limit goes on to the next column or
 * page, and footers raise that limit.
 */
#include "report/layout/layouter.h"

#include "report/layout/layoutfixture.h"

#include <gtest/gtest.h>

namespace qx::test {
namespace {

using Pages = std::vector<std::string>;
using K = TQXReportFieldKind;

TEST(Layouter, PageWithoutDataHoldsAllPageBandsOnce) {
    TLayoutFixture f;
    TMemoryData *unused = f.Names1("unused", {});
    f.Band<TQXReportPageHeaderBand>("PH", 10);
    f.Band<TQXReportTitleBand>("T", 15);
    f.Band<TQXReportColumnHeaderBand>("CH", 5, unused);
    f.Band<TQXReportSummaryBand>("S", 10);
    f.Band<TQXReportPageFooterBand>("PF", 10);
    f.Run();
    EXPECT_EQ(f.Pages(), (Pages{"PH@10 T@20 CH@35 S@40 PF@100"}));
}

TEST(Layouter, BandsOverflowToNewPagesAboveThePageFooter) {
    TLayoutFixture f;
    TMemoryData *m = f.Names1("master", {"1", "2", "3", "4", "5", "6"});
    f.Band<TQXReportPageHeaderBand>("PH", 10);
    f.Band<TQXReportTitleBand>("T", 10);
    // After header and title, records start at 30, 50 and 70; a fourth would end at 110, below the
    // footer's top at 100. Page 2 has no title and starts its records at 20.
    f.Band<TQXReportDataBand>("D", 20, m);
    f.Band<TQXReportPageFooterBand>("PF", 10);
    f.Run();
    // Title on the first page only; 80 mm left below header and title, 10 kept for the footer.
    EXPECT_EQ(f.Pages(),
              (Pages{"PH@10 T@20 D@30 D@50 D@70 PF@100", "PH@10 D@20 D@40 D@60 PF@100"}));
    EXPECT_EQ(f.Report->OutputPageCount(), 2);
}

TEST(Layouter, EveryMasterRecordRunsAllDetailRecords) {
    TLayoutFixture f;
    TMemoryData *m = f.Names1("master", {"M1", "M2"});
    TMemoryData *d = f.Names1("detail", {"a", "b", "c"});
    auto *master = f.Band<TQXReportDataBand>("M", 10, m);
    // Header and footer of the detail source print around each detail loop, not once per page: 3 +
    // 3 * 5 + 4 = 22 mm between one master band and the next.
    f.Band<TQXReportDataHeaderBand>("DH", 3, d);
    f.Band<TQXReportDataBand>("Dt", 5, d)->SetMasterBand(master);
    f.Band<TQXReportDataFooterBand>("DF", 4, d);
    f.Run();
    EXPECT_EQ(f.Pages(), (Pages{"M@10 DH@20 Dt@23 Dt@28 Dt@33 DF@38 "
                                "M@42 DH@52 Dt@55 Dt@60 Dt@65 DF@70"}));
    // The detail source is closed after each master record and opened again for the next.
    EXPECT_EQ(d->CloseCount(), 2);
    EXPECT_EQ(d->OpenCount(), 2);
}

TEST(Layouter, DetailLoopsRunByDisplayPosition) {
    TLayoutFixture f;
    TMemoryData *m = f.Names1("master", {"M1", "M2"});
    TMemoryData *a = f.Names1("a", {"x"});
    TMemoryData *b = f.Names1("b", {"y", "z"});
    auto *master = f.Band<TQXReportDataBand>("M", 10, m);
    auto *da = f.Band<TQXReportDataBand>("A", 5, a);
    auto *db = f.Band<TQXReportDataBand>("B", 5, b);
    da->SetMasterBand(master);
    db->SetMasterBand(master);
    // Creation order would print A first; the position puts both records of B, at 20 and 25,
    // before A at 30.
    da->SetDisplayPosition(2);
    db->SetDisplayPosition(1);
    f.Run();
    EXPECT_EQ(f.Pages(), (Pages{"M@10 B@20 B@25 A@30 M@35 B@45 B@50 A@55"}));
}

TEST(Layouter, DetailBandsNestToAnyDepth) {
    TLayoutFixture f;
    TMemoryData *m = f.Names1("m", {"1", "2"});
    TMemoryData *d = f.Names1("d", {"1", "2"});
    TMemoryData *s = f.Names1("s", {"1"});
    auto *master = f.Band<TQXReportDataBand>("M", 10, m);
    auto *detail = f.Band<TQXReportDataBand>("D", 5, d);
    detail->SetMasterBand(master);
    // S hangs below D, which hangs below M, so the sources d and s are run again for each record
    // above them. One record of M takes 10 + 2 * (5 + 2) = 24 mm, from 10 to 34.
    f.Band<TQXReportDataBand>("S", 2, s)->SetMasterBand(detail);
    f.Run();
    EXPECT_EQ(f.Pages(), (Pages{"M@10 D@20 S@25 D@27 S@32 M@34 D@44 S@49 D@51 S@56"}));
}

// A report with one source, grouped by its NAME field, with one data band and the header and
// footer of the group. Footer stays null when withFooter is false, so only tests that ask for a
// footer may use it.
struct TCity {
    TLayoutFixture F;
    TMemoryData *Data;
    TQXReportGroupHeaderBand *Header;
    TQXReportGroupFooterBand *Footer = nullptr;

    explicit TCity(const std::vector<std::string> &cities, float dataHeight = 10,
                   bool withFooter = true) {
        Data = F.Names1("master", cities);
        Header = F.Band<TQXReportGroupHeaderBand>("GH", 10, Data);
        Header->SetGroupCondition("master.NAME");
        F.Band<TQXReportDataBand>("D", dataHeight, Data);
        if (!withFooter)
            return;
        Footer = F.Band<TQXReportGroupFooterBand>("GF", 5, Data);
        Footer->SetGroupHeader(Header);
    }
};

TEST(Layouter, GroupFootersCloseEndedGroupsAndAllGroupsAtTheEnd) {
    TCity c({"A", "A", "B"});
    // These two bands are created last but still enclose the groups: DH prints above the first
    // group header and DF below the last group footer.
    c.F.Band<TQXReportDataHeaderBand>("DH", 3, c.Data);
    c.F.Band<TQXReportDataFooterBand>("DF", 4, c.Data);
    c.F.Run();
    EXPECT_EQ(c.F.Pages(), (Pages{"DH@10 GH@13 D@23 D@33 GF@43 GH@48 D@58 GF@68 DF@73"}));
}

TEST(Layouter, NestedGroupsPrintFootersInnermostFirst) {
    TLayoutFixture f;
    // From record 2 to record 3 only LAND changes while CITY stays B. The inner group ends all the
    // same, because its parent does, and its footer prints before the outer one.
    TMemoryData *m = f.Data("m", {{"LAND", K::rfkString}, {"CITY", K::rfkString}},
                            {{"X", "A"}, {"X", "B"}, {"Y", "B"}});
    auto *outer = f.Band<TQXReportGroupHeaderBand>("GO", 5, m);
    outer->SetGroupCondition("m.LAND");
    auto *inner = f.Band<TQXReportGroupHeaderBand>("GI", 5, m);
    inner->SetGroupCondition("m.CITY");
    inner->SetParentGroupHeader(outer);
    f.Band<TQXReportDataBand>("D", 10, m);
    f.Band<TQXReportGroupFooterBand>("FI", 2, m)->SetGroupHeader(inner);
    f.Band<TQXReportGroupFooterBand>("FO", 3, m)->SetGroupHeader(outer);
    f.Run();
    EXPECT_EQ(f.Pages(), (Pages{"GO@10 GI@15 D@20 FI@30 GI@32 D@37 FI@47 FO@49 "
                                "GO@52 GI@57 D@62 FI@72 FO@74"}));
}

TEST(Layouter, GroupFooterShowsTheLastRecordOfItsGroup) {
    TCity c({"A", "B"});
    std::vector<std::string> seen;
    c.Footer->SetOnBeforePrint([&](TQXReportElement *sender) {
        c.F.Names[sender] = "GF";
        // A group's end shows only once the next record has been read, so the footer has to look
        // at PrevValue to find A while B is already current.
        seen.push_back(c.Data->DataFields()->FieldByName("NAME")->PrevValue.AsString());
    });
    c.F.Run();
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "B"}));
}

TEST(Layouter, StartOnNewSectionStartsEachLaterGroupOnANewPage) {
    TCity c({"A", "A", "B"});
    c.Header->SetStartOnNewSection(TQXReportSection::rsPage);
    c.F.Run();
    EXPECT_EQ(c.F.Pages(), (Pages{"GH@10 D@20 D@30 GF@40", "GH@10 D@20 GF@30"}));
}

TEST(Layouter, StartOnNewSectionColumnMovesToTheNextColumn) {
    TCity c({"A", "B", "C"});
    c.F.Page->SetColumnCount(2);
    c.F.Page->SetColumnGap(10);
    // Each column is (80 - 10) / 2 = 35 wide, so the second starts at 10 + 35 + 10 = 55. Group C
    // finds no third column and opens a new page.
    c.Header->SetStartOnNewSection(TQXReportSection::rsColumn);
    c.F.Run();
    EXPECT_EQ(c.F.Pages(true), (Pages{"GH@10,10 D@10,20 GF@10,30 GH@55,10 D@55,20 GF@55,30",
                                      "GH@10,10 D@10,20 GF@10,30"}));
}

TEST(Layouter, ReprintedHeaderRepeatsWhileTheGroupContinues) {
    TCity c({"A", "A", "A", "A", "A", "A"}, 20, false);
    c.Header->SetReprintedHeader({TQXReportSection::rsPage});
    std::vector<bool> repeated;
    c.Header->SetOnBeforePrint([&](TQXReportElement *sender) {
        c.F.Names[sender] = "GH";
        // The flag is true only while the header is being repeated, so a handler can tell the
        // second printing from the first.
        repeated.push_back(c.F.Report->RTInRepeatedGroupHeader());
    });
    c.F.Run();
    EXPECT_EQ(c.F.Pages(), (Pages{"GH@10 D@20 D@40 D@60 D@80", "GH@10 D@20 D@40"}));
    EXPECT_EQ(repeated, (std::vector<bool>{false, true}));
}

TEST(Layouter, HeaderOfANewGroupMovesWithItsFirstDataBand) {
    // A's header and four records end at 100, which leaves 10 mm: enough for the header of B and
    // for nothing else.
    TCity c({"A", "A", "A", "A", "B"}, 20, false);
    c.Header->SetReprintedHeader({TQXReportSection::rsPage});
    c.F.Run();
    // B's header fits at the bottom of page 1 but its record does not: both move, and the
    // header is not repeated in addition.
    EXPECT_EQ(c.F.Pages(), (Pages{"GH@10 D@20 D@40 D@60 D@80", "GH@10 D@20"}));
}

TEST(Layouter, HeaderThatStaysBehindIsNotPrintedTwice) {
    // Moving with the first record only across pages: between columns the header of B stays
    // at the bottom of column 1 and is not printed again above its record in column 2.
    TCity c({"A", "A", "A", "B"}, 25, false);
    c.F.Page->SetColumnCount(2);
    c.F.Page->SetColumnGap(10);
    // With rsPage alone, a column break does not take the header along. It prints from 95 to 105,
    // and the record of 25 mm moves on without it.
    c.Header->SetOverflowWithFirstDataBand({TQXReportSection::rsPage});
    c.F.Run();
    EXPECT_EQ(c.F.Pages(true), (Pages{"GH@10,10 D@10,20 D@10,45 D@10,70 GH@10,95 D@55,10"}));
}

TEST(Layouter, OverflowedFooterRepeatsTheHeaderOnlyWhenAsked) {
    for (const bool reprint : {false, true}) {
        SCOPED_TRACE(reprint ? "reprinted" : "not reprinted");
        TCity c({"A", "A", "A", "A"}, 20);
        // After four records only 10 mm are left, so a footer of 20 moves to page 2. No record of
        // the group follows there, and ReprintedHeader alone does not bring the header back.
        c.Footer->Layout()->SetHeight(20);
        c.Header->SetReprintedHeader({TQXReportSection::rsPage});
        if (reprint)
            c.Header->SetOverflowedFooterNeedsReprintedHeader({TQXReportSection::rsPage});
        c.F.Run();
        EXPECT_EQ(c.F.Pages(),
                  (Pages{"GH@10 D@20 D@40 D@60 D@80", reprint ? "GH@10 GF@20" : "GF@10"}));
    }
}

TEST(Layouter, ReprintedHeaderForColumnsRepeatsAtTheTopOfEveryColumn) {
    TCity c({"A", "A", "A", "A", "A"}, 30, false);
    c.F.Page->SetColumnCount(2);
    c.F.Page->SetColumnGap(10);
    c.Header->SetReprintedHeader({TQXReportSection::rsColumn});
    c.F.Run();
    EXPECT_EQ(c.F.Pages(true),
              (Pages{"GH@10,10 D@10,20 D@10,50 D@10,80 GH@55,10 D@55,20 D@55,50"}));
}

TEST(Layouter, ErrorInADetailLoopClosesTheDetailSourceAndPropagates) {
    TLayoutFixture f;
    TMemoryData *m = f.Names1("m", {"1", "2"});
    TMemoryData *d = f.Names1("d", {"a", "b"});
    d->FailAfter = 0;
    auto *master = f.Band<TQXReportDataBand>("M", 10, m);
    f.Band<TQXReportDataBand>("D", 5, d)->SetMasterBand(master);
    try {
        f.Run();
        FAIL() << "no error";
    } catch (const EReportError &e) {
        EXPECT_STREQ(e.what(), "data source failed");
    }
    // The loop closes its source on the way out, once, and the error text reaches the caller
    // unchanged.
    EXPECT_FALSE(d->IsOpened());
    EXPECT_EQ(d->CloseCount(), 1);
}

TEST(Layouter, IntermediateFooterKeepsItsSpaceAndPrintsOnEveryPage) {
    TCity c({"A", "A", "A", "A", "A", "A"}, 20);
    c.Footer->Layout()->SetHeight(10);
    // The footer now also prints where a page break cuts the group. Page 1 keeps 10 mm for it
    // below the fourth record, which ends at 100.
    c.Header->SetIntermediateFooter({TQXReportSection::rsPage});
    std::vector<bool> intermediate;
    c.Footer->SetOnBeforePrint([&](TQXReportElement *sender) {
        c.F.Names[sender] = "GF";
        intermediate.push_back(c.F.Report->RTInIntermediateGroupFooter());
    });
    c.F.Run();
    EXPECT_EQ(c.F.Pages(), (Pages{"GH@10 D@20 D@40 D@60 D@80 GF@100", "D@10 D@30 GF@50"}));
    // Measured copies see the flag too; the last call is the footer that closes the group.
    ASSERT_FALSE(intermediate.empty());
    EXPECT_TRUE(intermediate.front());
    EXPECT_FALSE(intermediate.back());
}

struct TChainCase {
    const char *Name;
    bool KeepTogether;
    Pages Expected;
};

// A band and its child take 30 + 25 = 55, so two pairs need 110 and miss the 100 available. Kept
// together, each pair gets a page; otherwise D still fits at 65 and its child opens page 2.
TEST(Layouter, ChainsThatDoNotFitMoveWholeOrBandByBand) {
    const TChainCase cases[] = {
        {"kept together", true, {"D@10 C@40", "D@10 C@40", "D@10 C@40"}},
        {"band by band", false, {"D@10 C@40 D@65", "C@10 D@35 C@65"}},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.Name);
        TLayoutFixture f;
        TMemoryData *m = f.Names1("m", {"1", "2", "3"});
        auto *d = f.Band<TQXReportDataBand>("D", 30, m);
        auto *child = f.Band<TQXReportChildBand>("C", 25);
        d->SetChildBand(child);
        d->SetKeepTogetherWithChildren(tc.KeepTogether);
        f.Run();
        EXPECT_EQ(f.Pages(), tc.Expected);
    }
}

TEST(Layouter, BandsTallerThanAColumnRunPastTheBottomAndLayoutEnds) {
    TLayoutFixture f;
    TMemoryData *m = f.Names1("m", {"1", "2"});
    f.Band<TQXReportPageHeaderBand>("PH", 10);
    // Band and child need 120 mm where 90 are free. The pair already starts right below the page
    // header, so another break would gain nothing; it prints past 110 and the layout goes on to
    // its end.
    auto *d = f.Band<TQXReportDataBand>("D", 60, m);
    d->SetChildBand(f.Band<TQXReportChildBand>("C", 60));
    f.Band<TQXReportDataFooterBand>("DF", 150, m);
    f.Run();
    EXPECT_EQ(f.Pages(), (Pages{"PH@10 D@20 C@80", "PH@10 D@20 C@80", "PH@10 DF@20"}));
}

TEST(Layouter, ColumnsFillLeftToRightWithColumnFootersAbovePageFooter) {
    TLayoutFixture f;
    TMemoryData *m = f.Names1("m", {"1", "2", "3", "4", "5"});
    f.Page->SetColumnCount(2);
    f.Page->SetColumnGap(10);
    f.Band<TQXReportPageHeaderBand>("PH", 10);
    f.Band<TQXReportDataBand>("D", 30, m);
    // The column footer ends where the page footer starts, at 100, so records must end by 95: two
    // fit, a third would reach 110.
    f.Band<TQXReportColumnFooterBand>("CF", 5, m);
    f.Band<TQXReportPageFooterBand>("PF", 10);
    f.Run();
    EXPECT_EQ(f.Pages(true),
              (Pages{"PH@10,10 D@10,20 D@10,50 CF@10,95 D@55,20 D@55,50 PF@10,100 CF@55,95",
                     "PH@10,10 D@10,20 PF@10,100 CF@10,95"}));
    std::vector<float> widths;
    for (const auto &page : f.Report->RTObjects())
        for (int i = 0; i < page->BandCount(); ++i)
            widths.push_back(page->Bands(i)->RTLayout()->Width());
    EXPECT_FLOAT_EQ(widths[0], 80); // page header: the whole printable width
    EXPECT_FLOAT_EQ(widths[1], 35); // data band: one column
}

TEST(Layouter, StackedGroupFooterGoesToTheBottomAndStartsGroupsOnNewPages) {
    TCity c({"A", "B"});
    // Reaches beyond the footer: through the link made by TCity, the header's StartOnNewSection
    // becomes rsPage as well. The footer then sits at 110 - 5 = 105.
    c.Footer->SetBandPosition(TQXReportBandPosition::bpStackAtBottom);
    EXPECT_EQ(c.Header->StartOnNewSection(), TQXReportSection::rsPage);
    c.F.Run();
    EXPECT_EQ(c.F.Pages(), (Pages{"GH@10 D@20 GF@105", "GH@10 D@20 GF@105"}));
}

struct TSummaryCase {
    const char *Name;
    int Records;
    bool StartNewPage;
    Pages Expected;
};

TEST(Layouter, SummaryMovesToANewPageOnlyWhenAskedOrWhenItDoesNotFit) {
    const TSummaryCase cases[] = {
        {"fits", 2, false, {"D@10 D@30 S@50 PF@100"}},
        {"own page", 2, true, {"D@10 D@30 PF@100", "S@10 PF@100"}},
        {"does not fit", 4, false, {"D@10 D@30 D@50 D@70 PF@100", "S@10 PF@100"}},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.Name);
        TLayoutFixture f;
        TMemoryData *m = f.Names1("m", std::vector<std::string>(size_t(tc.Records), "x"));
        f.Band<TQXReportDataBand>("D", 20, m);
        // Two records end at 50, so 15 mm more fit above the footer at 100; four records end at
        // 90, and the summary would reach 105.
        f.Band<TQXReportSummaryBand>("S", 15)->SetStartNewPage(tc.StartNewPage);
        f.Band<TQXReportPageFooterBand>("PF", 10);
        f.Run();
        EXPECT_EQ(f.Pages(), tc.Expected);
    }
}

TEST(Layouter, LastPageOnlyFooterDependsOnTheSecondPass) {
    for (const bool twoPass : {false, true}) {
        SCOPED_TRACE(twoPass ? "two passes" : "one pass");
        TLayoutFixture f;
        TMemoryData *m = f.Names1("m", std::vector<std::string>(11, "x"));
        f.Band<TQXReportDataBand>("D", 20, m);
        f.Band<TQXReportPageFooterBand>("PF", 10)->SetVisibleOnPage(
            TQXReportVisibleOnPage::vpLastOnly);
        // One pass cannot know which page is the last, and there the footer prints from page 2 on,
        // giving 5 + 4 + 2 records. The second pass knows the count from the first, so pages 1 and
        // 2 hold five records each.
        f.Report->SetTwoPass(twoPass);
        f.Run();
        const Pages expected =
            twoPass ? Pages{"D@10 D@30 D@50 D@70 D@90", "D@10 D@30 D@50 D@70 D@90", "D@10 PF@100"}
                    : Pages{"D@10 D@30 D@50 D@70 D@90", "D@10 D@30 D@50 D@70 PF@100",
                            "D@10 D@30 PF@100"};
        EXPECT_EQ(f.Pages(), expected);
        EXPECT_EQ(f.Report->OutputPageCount(), 3);
    }
}

TEST(Layouter, SecondPassKnowsThePageCount) {
    TLayoutFixture f;
    TMemoryData *m = f.Names1("m", std::vector<std::string>(7, "x"));
    f.Band<TQXReportDataBand>("D", 30, m);
    // Printed on the last page only, decided by an expression over the page count.
    f.Band<TQXReportPageFooterBand>("PF", 10)->SetVisibleExpr("PageNo = PageCount");
    std::vector<int> counts;
    // PageCount is 0 all through the first pass, so the expression is false for each page. In the
    // second pass it is 3, and only page 3 gets a footer.
    f.Report->SetTwoPass(true);
    f.Band<TQXReportPageHeaderBand>("PH", 5)->SetOnBeforePrint([&](TQXReportElement *sender) {
        f.Names[sender] = "PH";
        counts.push_back(f.Report->OutputPageCount());
    });
    f.Run();
    EXPECT_EQ(f.Pages(),
              (Pages{"PH@10 D@15 D@45 D@75", "PH@10 D@15 D@45 D@75", "PH@10 D@15 PF@100"}));
    EXPECT_EQ(counts, (std::vector<int>{0, 0, 0, 3, 3, 3}));
}

TEST(Layouter, PageNumbersRunOnAcrossDesignPages) {
    TLayoutFixture f;
    TQXReportCustomPage *second = f.AddPage();
    TMemoryData *m = f.Names1("m", {"1", "2", "3", "4", "5", "6"});
    std::vector<std::pair<int, int>> numbers;
    for (TQXReportCustomPage *page : {f.Page, second}) {
        auto *header = f.Band<TQXReportPageHeaderBand>("PH", 10, nullptr, page);
        header->SetOnBeforePrint([&](TQXReportElement *sender) {
            f.Names[sender] = "PH";
            // The first number counts output pages across the report, the second starts again with
            // each design page: output page 3 is page 1 of the second one.
            numbers.emplace_back(f.Report->PageNumber(), f.Report->PageNumberPerDesignerPage());
        });
    }
    f.Band<TQXReportDataBand>("D", 30, m);
    f.Run();
    EXPECT_EQ(f.Pages(), (Pages{"PH@10 D@20 D@50 D@80", "PH@10 D@20 D@50 D@80", "PH@10"}));
    EXPECT_EQ(numbers, (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 1}}));
}

TEST(Layouter, EmptyDataYieldsOnePageWithoutDataOrGroupBands) {
    TLayoutFixture f;
    TMemoryData *m = f.Names1("m", {});
    f.Band<TQXReportPageHeaderBand>("PH", 10);
    f.Band<TQXReportDataHeaderBand>("DH", 5, m);
    auto *header = f.Band<TQXReportGroupHeaderBand>("GH", 5, m);
    header->SetGroupCondition("m.NAME");
    f.Band<TQXReportDataBand>("D", 5, m);
    f.Band<TQXReportGroupFooterBand>("GF", 5, m)->SetGroupHeader(header);
    f.Band<TQXReportDataFooterBand>("DF", 5, m);
    f.Band<TQXReportPageFooterBand>("PF", 10);
    f.Run();
    // Without a record no loop prints, and the headers and footers tied to the source are left out
    // with it; only bands of the page itself remain.
    EXPECT_EQ(f.Pages(), (Pages{"PH@10 PF@100"}));
}

TEST(Layouter, PageLevelDataLaysTheWholePageOutPerRecord) {
    TLayoutFixture f;
    TMemoryData *pages = f.Names1("pages", {"P1", "P2", "P3"});
    TMemoryData *m = f.Names1("m", {"1", "2"});
    // Each record of this source runs the page again, so m is gone through three times and each
    // run starts on a new page, however much room is left.
    f.Page->SetData(pages);
    f.Band<TQXReportTitleBand>("T", 5);
    f.Band<TQXReportDataBand>("D", 10, m);
    f.Band<TQXReportPageFooterBand>("PF", 10);
    f.Run();
    // One footer per page, and the title on the design page's first page only.
    EXPECT_EQ(f.Pages(), (Pages{"T@10 D@15 D@25 PF@100", "D@10 D@20 PF@100", "D@10 D@20 PF@100"}));
}

TEST(Layouter, TwoMasterBandsOnOneSourceAreRefused) {
    TLayoutFixture f;
    TMemoryData *m = f.Names1("m", {"1"});
    f.Band<TQXReportDataBand>("D1", 10, m);
    f.Band<TQXReportDataBand>("D2", 10, m);
    try {
        f.Run();
        FAIL() << "no error";
    } catch (const EReportError &e) {
        EXPECT_STREQ(e.what(), "A report page may not have more than one master databand.");
    }
}

TEST(Layouter, LoopRequestedWithoutLoopIsAnInternalError) {
    TQXReportLayouter layouter(nullptr);
    try {
        layouter.GetCurrentLoop();
        FAIL() << "no error";
    } catch (const EReportError &e) {
        EXPECT_STREQ(e.what(), "Internal error: Loop requested and none available!");
    }
}

class TBrokenStackLayouter : public TQXReportLayouter {
public:
    using TQXReportLayouter::TQXReportLayouter;

protected:
    // Takes the loop off the stack as usual but hands back null, so the caller finds that the
    // popped loop is not the one it was running.
    TLoopData *PopLoop() override {
        TQXReportLayouter::PopLoop();
        return nullptr;
    }
};

class TBrokenStackReport : public TQXCustomReport {
public:
    using TQXCustomReport::TQXCustomReport;

protected:
    TQXReportLayouter *CreateLayouter() override { return new TBrokenStackLayouter(this); }
};

TEST(Layouter, PoppingAnotherLoopIsAConsistencyError) {
    TLayoutFixture f;
    // Replacing the report leaves f.Page pointing at a page of the old one, so a new page has to
    // be added before any band is.
    f.Report = std::make_unique<TBrokenStackReport>(nullptr);
    f.Page = f.AddPage();
    f.Band<TQXReportDataBand>("D", 10, f.Names1("m", {"1"}));
    try {
        f.Run();
        FAIL() << "no error";
    } catch (const EReportError &e) {
        EXPECT_STREQ(e.what(), "Internal consistency error: Popped loop is not current loop!");
    }
}

} // namespace
} // namespace qx::test
