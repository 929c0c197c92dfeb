/*
 * Tests report bands together with the page that holds them: sizes and columns, links between
 * bands, visibility per page, group changes, print flags, validation and run-time copies. The
 * tests work on a fixture that supplies a report and a page, and AddBand or a constructor given
 * the page registers a band there, which gives it width, data and font. Links between bands are
 * set afterwards, in either order. Copies start with PrepareObject on the page, whose result is
 * then the target for PrepareObject on its bands.
 */
#include "report/model/bands.h"

#include "core/exception.h"
#include "report/layout/memorydata.h"
#include "report/model/modelfixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qx::test {
namespace {

using PageTest = ReportFixture;
using BandTest = ReportFixture;

TEST_F(PageTest, PrintableAreaFollowsPaperMarginsAndOrientation) {
    EXPECT_FLOAT_EQ(Page->Layout()->Left(), 20);
    EXPECT_FLOAT_EQ(Page->Layout()->Top(), 20);
    EXPECT_FLOAT_EQ(Page->Layout()->Width(), 170);
    EXPECT_FLOAT_EQ(Page->Layout()->Height(), 257);
    // The change of orientation alone must refresh the layout: width and height swap at once, with
    // no further call.
    Page->SetOrientation(TQXReportPaperOrientation::poLandscape);
    EXPECT_FLOAT_EQ(Page->Layout()->Width(), 257);
    EXPECT_FLOAT_EQ(Page->Layout()->Height(), 170);
}

TEST_F(PageTest, BandWidthsFollowColumnsAndChainHeads) {
    auto *title = AddBand<TQXReportTitleBand>("Title");
    auto *data = AddBand<TQXReportDataBand>("Data");
    auto *footer = AddBand<TQXReportPageFooterBand>("Footer");
    auto *footerChild = AddBand<TQXReportChildBand>("FooterChild");
    auto *dataChild = AddBand<TQXReportChildBand>("DataChild");
    auto *nextChild = AddBand<TQXReportChildBand>("NextChild");
    footer->SetChildBand(footerChild);
    // At this moment dataChild has no head, so nextChild cannot know its column type yet. Linking
    // dataChild to data later has to pass the type down the whole chain.
    dataChild->SetChildBand(nextChild); // chained before its head is known
    data->SetChildBand(dataChild);
    Page->SetColumnGap(10);
    // Two columns with a gap of 10 give (170 - 10) / 2 = 80 for column bands. Title and page
    // footer keep the full 170, and child bands follow the head of their chain, which is why
    // footerChild is 170 and dataChild is 80.
    Page->SetColumnCount(2);
    struct Case {
        TQXReportCustomBand *Band;
        float Width;
        bool Column;
    } cases[] = {
        {title, 170, false},       {data, 80, true},      {footer, 170, false},
        {footerChild, 170, false}, {dataChild, 80, true}, {nextChild, 80, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Band->Name());
        EXPECT_FLOAT_EQ(c.Band->Layout()->Width(), c.Width);
        EXPECT_EQ(c.Band->IsColumnType(), c.Column);
    }
    EXPECT_EQ(nextChild->MainBand(), data);
    EXPECT_EQ(footerChild->ParentBand(), footer);
    // Out of range values are clamped and not refused: the column count to at least 1 and the gap
    // to at least 0. With one column the data band is back to the full 170.
    Page->SetColumnCount(0);
    EXPECT_EQ(Page->ColumnCount(), 1);
    Page->SetColumnGap(-3);
    EXPECT_FLOAT_EQ(Page->ColumnGap(), 0);
    EXPECT_FLOAT_EQ(data->Layout()->Width(), 170);
}

TEST_F(PageTest, BandsFollowChildrenAndPageData) {
    TMemoryData data(nullptr, "master", {});
    Page->SetData(&data);
    auto *header = AddBand<TQXReportPageHeaderBand>("Header");
    auto *band = AddBand<TQXReportDataBand>("Data");
    // The constructor has to do the registration by itself here, including the page's data and the
    // band width, since no helper runs afterwards.
    auto *direct = new TQXReportGroupHeaderBand(Page); // constructed on the page itself
    auto *memo = AddElement<TQXReportMemo>(band, "Memo1");
    ASSERT_EQ(Page->BandCount(), 3);
    EXPECT_EQ(Page->Bands(0), header);
    EXPECT_EQ(Page->Bands(2), direct);
    EXPECT_EQ(band->Data(), &data);
    EXPECT_EQ(direct->Data(), &data);
    EXPECT_FLOAT_EQ(direct->Layout()->Width(), 170);
    EXPECT_EQ(Page->FindBand(TQXReportCustomBandWithData::StaticClass()), band);
    EXPECT_EQ(Page->FindMainDataLoop(), &data);
    EXPECT_EQ(memo->GetReportPage(), Page);
    // A deleted band removes itself from the page. The group header that remains still has the
    // page's data, yet it does not count as a main data loop, so the lookup returns null.
    delete band;
    EXPECT_EQ(Page->BandCount(), 2);
    EXPECT_EQ(Page->FindMainDataLoop(), nullptr);
}

TEST_F(PageTest, BandsConstructedOnAColumnPageTakeTheirFinalClassWidthOnce) {
    TMemoryData data(nullptr, "master", {});
    Page->SetData(&data);
    Page->SetColumnGap(10);
    Page->SetColumnCount(2);
    // These bands join the page while they are being constructed. In C++ a virtual call made from
    // a base constructor does not reach the derived class, so a width that depends on the class
    // has to be right once the whole object exists.
    auto *title = new TQXReportTitleBand(Page);
    auto *detail = new TQXReportCustomDataBand(Page);
    auto *summary = new TQXReportCustomSummaryBand(Page);
    auto *columnFooter = new TQXReportColumnFooterBand(Page);
    auto *pageFooter = new TQXReportCustomPageFooterBand(Page);
    struct Case {
        TQXReportCustomBand *Band;
        float Width;
        bool Column;
    } cases[] = {{title, 170, false},
                 {detail, 80, true},
                 {summary, 170, false},
                 {columnFooter, 80, true},
                 {pageFooter, 170, false}};
    // Both counts are checked because a band sits in the band list and in the child list.
    // Registering one twice, once in a base class and again in a derived one, would show here.
    ASSERT_EQ(Page->BandCount(), 5);
    ASSERT_EQ(Page->ChildCount(), 5);
    for (int i = 0; i < 5; ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.Band->ClassName());
        EXPECT_EQ(Page->Bands(i), c.Band);
        EXPECT_EQ(Page->Child(i), c.Band);
        EXPECT_FLOAT_EQ(c.Band->Layout()->Width(), c.Width);
        EXPECT_EQ(c.Band->IsColumnType(), c.Column);
    }
    EXPECT_EQ(detail->Data(), &data);
    EXPECT_EQ(columnFooter->Data(), &data);
    EXPECT_EQ(columnFooter->BandPosition(), TQXReportBandPosition::bpStackAtBottom);
    EXPECT_EQ(title->Report(), &Report);
}

TEST_F(PageTest, FontFlowsToBandsUntilTheyTakeTheirOwn) {
    auto *own = AddBand<TQXReportDataBand>("Own");
    auto *shared = AddBand<TQXReportDataBand>("Shared");
    // From here on own keeps its font name "ArialMT" when the page font changes, while shared
    // follows the page.
    own->Font()->SetSize(14); // any change of the band's font ends parent-font use
    EXPECT_FALSE(own->UseParentFont());
    Page->Font()->SetName("LiberationSans");
    EXPECT_EQ(shared->Font()->Name(), "LiberationSans");
    EXPECT_TRUE(shared->UseParentFont());
    EXPECT_EQ(own->Font()->Name(), "ArialMT");
    // Switching back takes over the page font as a whole: the name changes and the size returns
    // from 14 to the page's 10.
    own->SetUseParentFont(true);
    EXPECT_EQ(own->Font()->Name(), "LiberationSans");
    EXPECT_EQ(own->Font()->Size(), 10);
}

TEST_F(BandTest, BandParentMustBeAPage) {
    auto *band = AddBand<TQXReportDataBand>("Band1");
    auto *other = AddBand<TQXReportDataBand>("Band2");
    // The new parent is checked before the old one is given up, so after the exception the band
    // still belongs to its page.
    EXPECT_THROW_MSG(band->SetParent(other), EReportError,
                     "TQXReportDataBand (Band2) is not a TQXReportCustomPage.");
    EXPECT_EQ(band->Parent(), Page);
}

TEST_F(BandTest, BandLinkCyclesAreRefused) {
    auto *data = AddBand<TQXReportDataBand>("Data");
    auto *c1 = AddBand<TQXReportChildBand>("C1");
    auto *c2 = AddBand<TQXReportChildBand>("C2");
    data->SetChildBand(c1);
    c1->SetChildBand(c2);
    const char *message = "ChildBand circular reference detected and not allowed.";
    // The chain is data, c1, c2. Linking c2 to c1 would close a loop, and a walk along the chain
    // would not end. The refusal comes before anything is stored, so c2 still has no child
    // afterwards.
    EXPECT_THROW_MSG(c2->SetChildBand(c1), EReportError, message);
    EXPECT_THROW_MSG(c2->SetChildBand(c2), EReportError, message);
    EXPECT_EQ(c2->ChildBand(), nullptr);
    c1->SetChildBand(c2); // the present child: nothing happens
    EXPECT_EQ(c1->ChildBand(), c2);
    // Deleting a linked band clears the link in the band that pointed to it, which would otherwise
    // keep a dangling pointer.
    delete c2;
    EXPECT_EQ(c1->ChildBand(), nullptr);

    auto *detail = AddBand<TQXReportDataBand>("Detail");
    detail->SetMasterBand(data);
    // Master links follow the same rule as child links: detail already depends on data, so the
    // reverse link is refused, and so is a link to itself.
    EXPECT_THROW_MSG(data->SetMasterBand(detail), EReportError,
                     "MasterBand circular reference detected and not allowed.");
    EXPECT_THROW_MSG(data->SetMasterBand(data), EReportError,
                     "MasterBand circular reference detected and not allowed.");
    EXPECT_EQ(data->MasterBand(), nullptr);
}

TEST_F(BandTest, VisibilityPerPage) {
    using V = TQXReportVisibleOnPage;
    auto *footer = AddBand<TQXReportPageFooterBand>("Footer");
    // Page numbers 1..3 of a design page that produced 3 pages in the first pass.
    struct Case {
        V Rule;
        const char *OnePass; // pages 1, 2, 3 in a first (or only) pass
        const char *TwoPass; // pages 1, 2, 3 in the second pass
    } cases[] = {
        {V::vpAll, "111", "111"},
        {V::vpFirstOnly, "100", "100"},
        {V::vpLastOnly, "011", "001"},
        {V::vpFirstAndLastOnly, "111", "101"},
        {V::vpNotOnFirst, "011", "011"},
        {V::vpNotOnLast, "111", "110"},
        {V::vpNotOnFirstAndLast, "011", "010"},
    };
    // The count is stored per design page, so the index set next selects the 3.
    Report.PerDesignerPageCount() = {3};
    Report.SetRTCurDsgnPageIdx(0);
    for (const Case &c : cases) {
        footer->SetVisibleOnPage(c.Rule);
        for (bool firstPass : {true, false}) {
            const char *pattern = firstPass ? c.OnePass : c.TwoPass;
            Report.SetIsFirstPass(firstPass);
            for (int n = 1; n <= 3; ++n) {
                // The expression !firstPass + 1 prints 1 for the first pass and 2 for the second.
                SCOPED_TRACE(testing::Message()
                             << int(c.Rule) << " pass " << !firstPass + 1 << " page " << n);
                Report.SetPageNumberPerDesignerPage(n);
                EXPECT_EQ(footer->EvaluateVisibility(), pattern[n - 1] == '1');
            }
        }
        // Page number 0 means that no page number applies, and the band is shown whatever the rule
        // says.
        Report.SetPageNumberPerDesignerPage(0);
        EXPECT_TRUE(footer->EvaluateVisibility());
    }
    footer->SetVisible(false);
    Report.SetPageNumberPerDesignerPage(1);
    EXPECT_FALSE(footer->EvaluateVisibility());
}

TEST_F(BandTest, GroupConditionChangeDetection) {
    TMemoryData data(nullptr, "d", {{"K", TQXReportFieldKind::rfkString}},
                     {{TVariant("a")}, {TVariant("a")}, {TVariant("b")}});
    data.Open();
    Page->SetData(&data);
    auto *outer = AddBand<TQXReportGroupHeaderBand>("Outer");
    auto *inner = AddBand<TQXReportGroupHeaderBand>("Inner");
    // The outer condition is a constant, so a change of the outer group can only come from the
    // start or the end of the data. The inner one follows the field K, with the values a, a, b.
    outer->SetGroupCondition("'same'");
    inner->SetGroupCondition("d.K");
    inner->SetParentGroupHeader(outer);
    EXPECT_EQ(outer->ChildGroupHeader(), inner);
    // The conditions are evaluated as expressions over the data, so the data is collected and the
    // expressions are prepared and given their variables before the first evaluation.
    Report.CollectReportData();
    Report.PrepareExpressions();
    Report.InitializeExpressionVariables();

    struct Step {
        // On the first record both groups count as changed. The second record repeats "a", the
        // third brings "b" and changes just the inner group, and the fourth step moves past the
        // last record, which ends both groups although the outer condition is constant.
        bool Initial, OuterChanged, InnerChanged;
    } steps[] = {
        {true, true, true}, {false, false, false}, {false, false, true}, {false, true, true}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        if (i > 0)
            data.Next();
        outer->EvaluateGroupCondition(); // delegates to the innermost group
        EXPECT_EQ(inner->IsInitialGroupChange(), steps[i].Initial);
        EXPECT_EQ(outer->GroupChanged(), steps[i].OuterChanged);
        EXPECT_EQ(inner->GroupChanged(), steps[i].InnerChanged);
    }
    // The end is marked by a single FF byte. Valid UTF-8 text does not contain that byte, so even
    // an unchanged last value still differs from it.
    EXPECT_EQ(inner->GroupConditionValue(), std::string(1, '\xFF')); // at the end
    EXPECT_TRUE(outer->NeedsPrevVariables());
    inner->ResetGroupConditionValues();
    EXPECT_EQ(inner->LastGroupConditionValue(), "");
    Report.ReleaseExpressions();
    // inner already has outer as its parent group, so the opposite link would close a loop.
    EXPECT_THROW_MSG(outer->SetParentGroupHeader(inner), EReportError,
                     "ParentGroupHeader circular reference detected and not allowed.");
}

TEST_F(BandTest, GroupSectionSettersKeepTheirRules) {
    using S = TQXReportSection;
    auto *header = AddBand<TQXReportGroupHeaderBand>("Header");
    EXPECT_EQ(header->OverflowWithFirstDataBand(), (TQXReportSections{S::rsPage, S::rsColumn}));
    // The two settings move together. Turning off keeping together empties the section set, and
    // storing a set that is not empty turns it on again.
    header->SetKeepTogetherWithChildren(false);
    EXPECT_TRUE(header->OverflowWithFirstDataBand().Empty());
    header->SetOverflowWithFirstDataBand({S::rsColumn});
    EXPECT_TRUE(header->KeepTogetherWithChildren());
    // The argument selects the section: false asks about rsColumn, which is in the set, and true
    // asks about rsPage.
    EXPECT_TRUE(header->NeedsOverflowWithFirstDataBand(false));

    // A footer that overflows can only ask for a header in sections where the header is reprinted
    // at all. Adding sections to the footer's set therefore adds them to ReprintedHeader, and
    // reducing ReprintedHeader to {rsPage} and then to nothing cuts the footer's set in the same
    // way.
    header->SetOverflowedFooterNeedsReprintedHeader({S::rsPage, S::rsColumn});
    EXPECT_EQ(header->ReprintedHeader(), (TQXReportSections{S::rsPage, S::rsColumn}));
    header->SetReprintedHeader({S::rsPage});
    EXPECT_EQ(header->OverflowedFooterNeedsReprintedHeader(), TQXReportSections{S::rsPage});
    header->SetReprintedHeader({});
    EXPECT_TRUE(header->OverflowedFooterNeedsReprintedHeader().Empty());

    header->SetIntermediateFooter({S::rsPage});
    EXPECT_FALSE(header->NeedsIntermediateFooter(true)); // flag not yet set by printing
    // The section set alone is not enough. Printing the header sets the flag that allows
    // intermediate footers, and then the set decides: rsPage answers true and rsColumn false.
    header->BeforePrintWithChilds();
    EXPECT_TRUE(header->NeedsIntermediateFooter(true));
    EXPECT_FALSE(header->NeedsIntermediateFooter(false));

    // The text has a fixed order that does not depend on how the set was written. Reading accepts
    // commas and spaces as separators and skips unknown names.
    EXPECT_EQ(SectionsToString({S::rsColumn, S::rsPage}), "rsPage,rsColumn");
    EXPECT_EQ(StringToSections("rsColumn, bogus rsPage"),
              (TQXReportSections{S::rsPage, S::rsColumn}));
}

TEST_F(BandTest, StackedGroupFooterMakesHeaderStartNewSection) {
    using S = TQXReportSection;
    struct Case {
        int Columns;
        S Before, After;
    } cases[] = {
        {1, S::rsNone, S::rsPage}, {2, S::rsNone, S::rsColumn}, {1, S::rsColumn, S::rsColumn}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Columns);
        Page->SetColumnCount(uint8_t(c.Columns));
        // Both bands are made anew for each case, so no section value carries over. The footer is
        // declared last and is therefore destroyed first. It joins the page because the choice of
        // section depends on the page's column count.
        TQXReportGroupHeaderBand header(nullptr);
        TQXReportGroupFooterBand footer(nullptr);
        footer.SetParent(Page);
        header.SetStartOnNewSection(c.Before);
        footer.SetGroupHeader(&header);
        EXPECT_EQ(header.GroupFooter(), &footer);
        // A footer at the bottom uses up the rest of its section, so the next header has to start
        // a new one. The header gets rsPage with one column and rsColumn with two. A section that
        // was already chosen is kept, as the third case shows with rsColumn on a page with one
        // column.
        footer.SetBandPosition(TQXReportBandPosition::bpStackAtBottom);
        EXPECT_EQ(header.StartOnNewSection(), c.After);
        EXPECT_FALSE(footer.NeedsUpdateYPos());
    }
}

TEST_F(BandTest, GroupPrintHooksMoveDetailFlags) {
    auto *header = AddBand<TQXReportGroupHeaderBand>("H");
    auto *footer = AddBand<TQXReportGroupFooterBand>("F");
    footer->SetGroupHeader(header);
    header->SetDetailsPrinted(true);
    // A header printed for a new group starts with no details printed, so the flag left from
    // before is cleared.
    header->BeforePrintWithChilds();
    EXPECT_FALSE(header->DetailsPrinted());
    header->SetDetailsPrinted(true);
    Report.SetRTInRepeatedGroupHeader(true);
    // In a repeated header the group is still running. The header's flag is handed to the report,
    // and after printing the header still counts as one that may need reprinting.
    header->BeforePrintWithChilds(); // a repeated header keeps the state
    EXPECT_TRUE(Report.RTGroupDetailsPrinted());
    header->AfterPrintWithChilds();
    EXPECT_TRUE(header->NeedsReprintedHeader());

    Report.SetRTInIntermediateGroupFooter(true);
    // An intermediate footer does not end the group and leaves the flags alone. The same call
    // without that state ends the group and clears both the header's flag and the report's.
    footer->AfterPrintWithChilds();
    EXPECT_TRUE(header->NeedsReprintedHeader());
    Report.SetRTInIntermediateGroupFooter(false);
    footer->AfterPrintWithChilds();
    EXPECT_FALSE(header->NeedsReprintedHeader());
    EXPECT_FALSE(Report.RTGroupDetailsPrinted());

    // Begin and end calls are counted. After two begins and one end, previous values are still in
    // use, and only the second end switches them off.
    footer->BeginRuntimeProcessing();
    footer->BeginRuntimeProcessing();
    footer->EndRuntimeProcessing();
    EXPECT_TRUE(Report.DoGetUsePrevValue());
    footer->EndRuntimeProcessing();
    EXPECT_FALSE(Report.DoGetUsePrevValue());
    // The footer must lose its pointer when the header goes, just as with child links.
    delete header;
    EXPECT_EQ(footer->GroupHeader(), nullptr);
}

TEST_F(BandTest, ValidationMessages) {
    AddBand<TQXReportDataBand>("Data");
    AddBand<TQXReportGroupHeaderBand>("Group");
    AddBand<TQXReportChildBand>("Loose");
    auto *used = AddBand<TQXReportChildBand>("Used");
    AddBand<TQXReportTitleBand>("Title")->SetChildBand(used);
    // This band is given the report and no page, so it is validated by its own call below, which
    // adds its messages to the same list.
    TQXReportDataBand orphan(&Report);
    orphan.SetName("Orphan");
    TStringList errors;
    Report.Validate(errors);
    orphan.Validate(errors);
    // The messages come in band order, and one band can add several: the group header lacks both
    // data and an expression. "Used" is absent because the title refers to it, and the title
    // itself needs no data.
    const TStringList expected = {
        "Band \"Data\" has no data assigned.",
        "Band \"Group\" has no data assigned.",
        "Group header \"Group\" needs a group expression",
        "Child band \"Loose\" is not used by other bands.",
        "No page for band \"Orphan\".",
        "Band \"Orphan\" has no data assigned.",
    };
    EXPECT_EQ(errors, expected);
}

TEST_F(BandTest, PrepareObjectCopiesBandWithVisibleChildren) {
    auto *band = AddBand<TQXReportGroupHeaderBand>("G");
    band->SetGroupCondition("x");
    band->SetVisibleOnPage(TQXReportVisibleOnPage::vpNotOnLast);
    band->Layout()->SetHeight(12);
    band->SetVisible(false); // bands are always copied
    AddElement<TTestElement>(band, "Shown")->Layout()->SetTop(4);
    AddElement<TTestElement>(band, "Hidden")->SetVisible(false);

    // Passing null makes the copy a page of its own, held here by the unique_ptr. It has the plain
    // class TQXReportCustomPage whatever the design page is, and it counts as a page of the report
    // until it is deleted.
    std::unique_ptr<TQXReportElement> rtPage(Page->PrepareObject(nullptr));
    auto *page = dynamic_cast<TQXReportCustomPage *>(rtPage.get());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->ClassType(), TQXReportCustomPage::StaticClass());
    EXPECT_EQ(page->Report(), &Report);
    EXPECT_EQ(Report.PageCount(), 2);
    EXPECT_FLOAT_EQ(page->RTLayout()->Width(), 170);
    // The copy has no margins of its own. The offset is carried by the bands, whose run-time Left
    // is 20.
    EXPECT_FLOAT_EQ(page->Margins()->Left(), 0);

    auto *copy = dynamic_cast<TQXReportGroupHeaderBand *>(band->PrepareObject(page));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(page->BandCount(), 1);
    EXPECT_EQ(copy->GroupCondition(), "x");
    EXPECT_EQ(copy->VisibleOnPage(), TQXReportVisibleOnPage::vpNotOnLast);
    EXPECT_FLOAT_EQ(copy->RTLayout()->Left(), 20);
    EXPECT_FLOAT_EQ(copy->RTLayout()->Height(), 12);
    // The copy refers back to its design band as the main band. Its only child is the visible
    // element, with the Top of 4 carried over.
    EXPECT_EQ(copy->MainBand(), band);
    ASSERT_EQ(copy->ChildCount(), 1);
    EXPECT_FLOAT_EQ(copy->Child(0)->RTLayout()->Top(), 4);

    copy->SetStretchMode(TQXReportStretchMode::smActualHeight);
    copy->Child(0)->RTLayout()->SetHeight(20);
    // The height follows the lowest edge of the children: 4 + 20 = 24. Only the run-time layout
    // grows, and the design height stays 12.
    copy->RecalcLayout();
    EXPECT_FLOAT_EQ(copy->RTLayout()->Height(), 24);
    EXPECT_FLOAT_EQ(copy->Layout()->Height(), 12);
    // A child hidden after copying is removed by the next recalculation, so RecalcLayout can make
    // pointers to children invalid.
    copy->Child(0)->SetVisible(false);
    copy->RecalcLayout();
    EXPECT_EQ(copy->ChildCount(), 0);
    auto *second = dynamic_cast<TQXReportCustomBand *>(band->PrepareObject(page));
    // The first band starts at the printable top of 20 and the second at 20 + 12 = 32.
    page->CalcPrintPosition(); // stacked from the printable top by design heights
    EXPECT_FLOAT_EQ(copy->RTLayout()->Top(), 20);
    EXPECT_FLOAT_EQ(second->RTLayout()->Top(), 32);
    rtPage.reset();
    EXPECT_EQ(Report.PageCount(), 1);
}

// What a run-time band shows of its design band, for comparing two ways of copying it.
std::string DescribeCopy(TQXReportCustomBand &band) {
    std::string text = band.ClassName();
    // Linked bands and data are written by name, with "-" for none, so that two copies can be
    // compared as text and a mismatch is readable in the test output.
    text += " main=" + (band.MainBand() ? band.MainBand()->Name() : std::string("-"));
    text += " child=" + (band.ChildBand() ? band.ChildBand()->Name() : std::string("-"));
    text += Format(" column=%d onpage=%d position=%d stretch=%d visible=%d expr=%s",
                   band.IsColumnType(), int(band.VisibleOnPage()), int(band.BandPosition()),
                   int(band.StretchMode()), band.Visible(), band.VisibleExpr());
    text += Format(" font=%s/%d/%u parentfont=%d", band.Font()->Name(), band.Font()->Size(),
                   unsigned(band.Font()->Color()), band.UseParentFont());
    text += Format(" frame=%u width=%d layout=%g,%g,%g,%g", unsigned(band.Frame()->Color()),
                   band.Frame()->Width(), band.Layout()->Left(), band.Layout()->Top(),
                   band.Layout()->Width(), band.Layout()->Height());
    // The parts from here on depend on the class. They are added only when the cast succeeds, so
    // one function serves all kinds of bands.
    if (auto *data = ElementCast<TQXReportCustomBandWithData>(&band))
        text += " data=" + (data->Data() ? data->Data()->Name() : std::string("-"));
    if (auto *header = ElementCast<TQXReportCustomGroupHeaderBand>(&band))
        text += Format(" group=%s section=%d reprint=%s intermediate=%s overflowed=%s first=%s",
                       header->GroupCondition(), int(header->StartOnNewSection()),
                       SectionsToString(header->ReprintedHeader()),
                       SectionsToString(header->IntermediateFooter()),
                       SectionsToString(header->OverflowedFooterNeedsReprintedHeader()),
                       SectionsToString(header->OverflowWithFirstDataBand()));
    if (auto *summary = ElementCast<TQXReportCustomSummaryBand>(&band))
        text += Format(" newpage=%d", summary->StartNewPage());
    return text;
}

TEST_F(BandTest, RunTimeCopyLeavesWhatCreateAndAssignLeave) {
    TMemoryData data(nullptr, "master", {});
    Page->SetData(&data);
    Page->SetColumnCount(2);
    Page->Font()->SetName("Page Font");
    Page->Font()->SetSize(13);
    auto *child = AddBand<TQXReportChildBand>("Child");
    struct Case {
        // Each band is made by a function called inside the loop, after the run-time page exists.
        // The group and summary cases also set properties of their own classes. Values such as the
        // empty overflow set differ from the defaults, so a property that the copy forgets shows
        // up in the comparison.
        std::function<TQXReportCustomBand *()> Make;
        bool OwnFont;
    } cases[] = {
        {[&] { return AddBand<TQXReportDataBand>("Data"); }, false},
        {[&] { return AddBand<TQXReportDataBand>("OwnFontData"); }, true},
        {[&] { return AddBand<TQXReportColumnFooterBand>("ColumnFooter"); }, false},
        {[&] { return AddBand<TQXReportPageFooterBand>("PageFooter"); }, true},
        {[&] {
             auto *header = AddBand<TQXReportGroupHeaderBand>("Group");
             header->SetGroupCondition("master.KEY");
             header->SetStartOnNewSection(TQXReportSection::rsColumn);
             header->SetReprintedHeader({TQXReportSection::rsPage});
             header->SetIntermediateFooter({TQXReportSection::rsColumn});
             header->SetOverflowedFooterNeedsReprintedHeader({TQXReportSection::rsPage});
             header->SetOverflowWithFirstDataBand({});
             return header;
         },
         false},
        {[&] {
             auto *summary = AddBand<TQXReportSummaryBand>("Summary");
             summary->SetStartNewPage(true);
             return summary;
         },
         true},
    };
    std::unique_ptr<TQXReportElement> rtPage(Page->PrepareObject(nullptr));
    auto *page = ElementCast<TQXReportCustomPage>(rtPage.get());
    ASSERT_NE(page, nullptr);
    for (const Case &c : cases) {
        TQXReportCustomBand *band = c.Make();
        SCOPED_TRACE(band->Name());
        band->SetChildBand(child);
        band->SetVisibleOnPage(TQXReportVisibleOnPage::vpFirstAndLastOnly);
        band->SetBandPosition(TQXReportBandPosition::bpStackAtBottom);
        band->SetStretchMode(TQXReportStretchMode::smActualHeightShrinkOnly);
        band->SetVisibleExpr("1 = 1");
        band->Frame()->SetWidth(3);
        band->Layout()->SetHeight(17);
        band->Layout()->SetWidth(77); // not what the page gives its bands
        // Changing the size ends the use of the page font. Bands without this step must show the
        // page's size 13 in their copies, the others 21.
        if (c.OwnFont)
            band->Font()->SetSize(21);
        // The same band is copied in two ways: directly with PrepareObject, and by creating an
        // empty band of the same class on the page and assigning to it. Both must give the same
        // description, so a property added to Assign also has to reach PrepareObject.
        auto *copied = ElementCast<TQXReportCustomBand>(band->PrepareObject(page));
        ASSERT_NE(copied, nullptr);
        auto *assigned = ElementCast<TQXReportCustomBand>(band->ClassType()->Create(page));
        ASSERT_NE(assigned, nullptr);
        assigned->Assign(*band);
        EXPECT_EQ(copied->Parent(), page);
        EXPECT_EQ(DescribeCopy(*copied), DescribeCopy(*assigned));
        // Joining the run-time page would normally set a width. The copy has to keep the band's
        // own 77 instead.
        EXPECT_FLOAT_EQ(copied->Layout()->Width(), 77);
        EXPECT_EQ(copied->UseParentFont(), !c.OwnFont);
        EXPECT_EQ(copied->Font()->Size(), c.OwnFont ? 21 : 13);
        // Only the direct copy is checked for its link to the design band and for a run-time
        // layout, which are not part of the compared description.
        EXPECT_EQ(copied->DesignSource(), band);
        EXPECT_NE(copied->RTLayout(), nullptr);
    }
}

} // namespace
} // namespace qx::test
