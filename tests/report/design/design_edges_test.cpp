// The corners of the design format: defaults, fallbacks, tolerated and rejected values.
#include "designfixture.h"

#include "core/sysutils.h"
#include "report/elements/images.h"
#include "report/elements/imageselement.h"
#include "report/elements/shapes.h"
#include "report/layout/memorydata.h"
#include "report/memo/memo.h"
#include "report/model/bands.h"
#include "report/model/page.h"
#include "report/variables/variables.h"
#include "support/expect_throw_msg.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>

namespace qx::test {
namespace {

// Page keys that would otherwise be looked up in the page's bands and elements.
const std::string cPageKeys =
    R"("Frame":{},"StretchMode":"smDontStretch","Orientation":"poPortrait","FontColor":0,)";

// A name that is missing or belongs to another class records a failure, yet the function still
// returns nullptr: EXPECT_NE does not stop the test, and ASSERT_NE cannot be used in a function
// that returns a value. T must match the element's class or one of its bases, so the lookup also
// checks the kind of element.
template <typename T> T *Find(TQXCustomReport &report, const std::string &name) {
    auto *element = dynamic_cast<T *>(report.FindRecursive(name));
    EXPECT_NE(element, nullptr) << name;
    return element;
}

// Writes two uppercase digits per byte, high half first, so 0x89 becomes "89" and the text is
// twice as long as the data. The image test feeds this form to the reader and compares the written
// form with it.
std::string Hex(const TBytes &bytes) {
    static const char *digits = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// With no size keys the page falls back to 210 by 297. The expected layout then follows from the
// margins of 10 on each side: 210 - 10 - 10 = 190 wide and 277 high.
TEST(DesignPage, MissingPageSizeGivesA4Portrait) {
    TQXCustomReport report(nullptr);
    ReadDesignText(report, R"({"Report":{"Pages":{"0":{"Name":"P",
        "Margins":{"Top":10,"Left":10,"Bottom":10,"Right":10}}}}})");
    ASSERT_EQ(report.PageCount(), 1);
    TQXReportCustomPage *page = report.Pages(0);
    EXPECT_EQ(page->PageSize()->Width(), 210);
    EXPECT_EQ(page->PageSize()->Height(), 297);
    EXPECT_EQ(page->PageSize()->PaperName(), "A4");
    EXPECT_EQ(page->Orientation(), TQXReportPaperOrientation::poPortrait);
    EXPECT_EQ(page->Font()->Name(), "ArialMT");
    EXPECT_EQ(page->Font()->Size(), 10);
    // The page's layout is the printable area, computed rather than read.
    EXPECT_EQ(page->Layout()->Width(), 190);
    EXPECT_EQ(page->Layout()->Height(), 277);
}

// A paper name that is not recognised is kept as text and does not replace the stored 100 by 150
// with a default size. The design has no margins, so the computed layout starts at 0 and covers
// the whole page; the stored Layout of 50, 50, 5, 5 leaves no trace.
TEST(DesignPage, UnknownPaperNameKeepsStoredSizeAndLayoutIsNotRead) {
    TQXCustomReport report(nullptr);
    ReadDesignText(report, R"({"Report":{"Pages":{"0":{"Name":"P",
        "Layout":{"Left":50,"Top":50,"Width":5,"Height":5},
        "PageSize.PaperName":"NoSuchPaper","PageSize.Width":100,"PageSize.Height":150}}}})");
    TQXReportCustomPage *page = report.Pages(0);
    EXPECT_EQ(page->PageSize()->PaperName(), "NoSuchPaper");
    EXPECT_EQ(page->PageSize()->Width(), 100);
    EXPECT_EQ(page->PageSize()->Height(), 150);
    EXPECT_EQ(page->Layout()->Left(), 0);
    EXPECT_EQ(page->Layout()->Width(), 100);
    EXPECT_EQ(page->Layout()->Height(), 150);
}

// The band has no Frame key of its own, so the reader looks for one among its children. Both memos
// have one, and the different colours, 255 and 1, show which was taken: the first in order wins.
TEST(DesignBand, MissingFrameIsFoundInTheFirstChildMemo) {
    TQXCustomReport report(nullptr);
    ReadDesignText(report, PageDesign(R"({"0":{"DataBand":{"Name":"Band",
        "Children":{"0":{"Memo":{"Name":"M1","Frame":{"Color":255,"Lines":5,"Width":2,
            "Pen":"psDot","Shape":"fsRectangle","BackgroundColor":65280}}},
                    "1":{"Memo":{"Name":"M2","Frame":{"Color":1}}}}}}})"));
    auto *band = Find<TQXReportDataBand>(report, "Band");
    TQXReportFrame *frame = band->Frame();
    EXPECT_EQ(frame->Color(), 255u);
    // Lines is a sum of bits. Here 5 is 1 + 4, which selects two of the four sides.
    EXPECT_EQ(frame->Lines(),
              (TQXReportFrameLines{TQXReportFrameLine::flTop, TQXReportFrameLine::flLeft}));
    EXPECT_EQ(frame->Width(), 2);
    EXPECT_EQ(frame->Pen(), TQXPenStyle::psDot);
    EXPECT_EQ(frame->Shape(), TQXReportFrameShape::fsRectangle);
    EXPECT_EQ(frame->BackgroundColor(), 65280u);
    // The memo still has its own frame after the band has used the same values, so the lookup does
    // not take the frame away from the child.
    EXPECT_TRUE(frame->Equals(*Find<TQXReportMemo>(report, "M1")->Frame()));
}

// The stored text is a date and a time joined by "T". A date of all zeros stands for a bare time,
// so 14:30 gives just the day fraction, about 0.604. A key that is absent, or text that does not
// parse as a real date in this form, gives the moment of loading and no error.
TEST(DesignReport, DateCreated) {
    struct Case {
        const char *Text;   // nullptr: key absent
        TDateTime Expected; // -1: the moment of loading
    };
    const Case cases[] = {
        {"00000000T143000", EncodeTime(14, 30, 0, 0)},
        {"20240229T131415", EncodeDate(2024, 2, 29) + EncodeTime(13, 14, 15, 0)},
        {"", 0},
        {nullptr, -1},
        {"20241301T000000", -1}, // month 13
        {"2024-01-01", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text == nullptr ? "absent" : c.Text);
        TJSONData design = TJSONData::parse(R"({"Report":{"Name":"R"}})");
        if (c.Text != nullptr)
            design["Report"]["DateCreated"] = c.Text;
        TQXCustomReport report(nullptr);
        report.SetDateCreated(1); // the reader must not keep the value it had
        // The exact moment of loading cannot be known beforehand, so two clock readings enclose
        // it. The value 1 set above lies far before this range, so a reader that left it alone
        // would fail the lower bound.
        const TDateTime before = Now();
        ReadDesign(report, design);
        const TDateTime after = Now();
        // Zero is a valid expected date here, so the comparison has to include it; negative values
        // mark the cases that expect the current time.
        if (c.Expected >= 0) {
            // The unit is a day, so 1e-9 is about 0.09 milliseconds. That absorbs floating-point
            // rounding but still catches an error of one second, which is about 1.2e-5.
            EXPECT_NEAR(report.DateCreated(), c.Expected, 1e-9);
        } else {
            EXPECT_GE(report.DateCreated(), before);
            EXPECT_LE(report.DateCreated(), after);
        }
    }
}

// Days before 30 December 1899 count negative while their time of day still counts forward.
TEST(DesignReport, DateCreatedBefore1900WritesBackAsRead) {
    // For the first text, day -1 at 06:00, plain addition gives -1 + 0.25 = -0.75, which by the
    // rule above means day 0 at 18:00. The right value is -1.25. The last text sits one second
    // after midnight on a day with a large negative count, where a time cut off and not rounded
    // could lose that second.
    for (const char *text : {"18991229T060000", "18000101T143000", "15191201T000001"}) {
        SCOPED_TRACE(text);
        TJSONData design = TJSONData::parse(R"({"Report":{"Name":"R"}})");
        design["Report"]["DateCreated"] = text;
        TQXCustomReport report(nullptr);
        ReadDesign(report, design);
        // The text is compared, not the number, so an error in reading shows up unless writing
        // makes exactly the opposite one.
        EXPECT_EQ(WriteDesign(report)["Report"]["DateCreated"], std::string(text));
    }
}

// Options are one comma-separated string. Blanks around a name are dropped, and an unknown name is
// skipped without ending the list: moDisableExpressions is still set although it follows
// moNoSuchOption.
TEST(DesignMemo, OptionsAcceptBlanksAndIgnoreUnknownNames) {
    using O = TQXReportMemoOption;
    struct Case {
        const char *Text;
        TQXReportMemoOptions Expected;
    };
    const Case cases[] = {
        {"moHideZeros, moSuppressRepeated", {O::moHideZeros, O::moSuppressRepeated}},
        {"moAllowHTML,moNoSuchOption,moDisableExpressions",
         {O::moAllowHTML, O::moDisableExpressions}},
        {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        TJSONData design = TJSONData::parse(PageDesign(
            R"({"0":{"DataBand":{"Name":"B","Children":{"0":{"Memo":{"Name":"M"}}}}}})"));
        // The text is put into the parsed tree and not pasted into the JSON source, so it needs no
        // escaping. The path follows the nesting that PageDesign builds: page "0", its first
        // child, then that band's first child.
        design["Report"]["Pages"]["0"]["Children"]["0"]["DataBand"]["Children"]["0"]["Memo"]
              ["Options"] = c.Text;
        TQXCustomReport report(nullptr);
        ReadDesign(report, design);
        EXPECT_EQ(Find<TQXReportMemo>(report, "M")->Options(), c.Expected);
    }
}

// Children may be an object with the keys "0", "1" and so on, or a plain array. Both forms
// describe the same two bands, with arrays used at both levels in the second, and must give the
// same order, classes and names.
TEST(DesignChildren, ArrayLoadsLikeObject) {
    const char *forms[] = {
        R"({"0":{"PageHeaderBand":{"Name":"H","Children":{"0":{"Memo":{"Name":"A"}},
            "1":{"Shape":{"Name":"B"}}}}},"1":{"PageFooterBand":{"Name":"F"}}})",
        R"([{"PageHeaderBand":{"Name":"H","Children":[{"Memo":{"Name":"A"}},
            {"Shape":{"Name":"B"}}]}},{"PageFooterBand":{"Name":"F"}}])",
    };
    for (const char *children : forms) {
        SCOPED_TRACE(children);
        TQXCustomReport report(nullptr);
        // The result tells whether loading had to change the design, as when a name is replaced.
        // Reading the array form does not count as such a change.
        EXPECT_FALSE(ReadDesignText(report, PageDesign(children)));
        TQXReportCustomPage *page = report.Pages(0);
        // This has to be an ASSERT, because the lines below index into the bands and would run
        // past the end if loading had produced fewer.
        ASSERT_EQ(page->BandCount(), 2);
        EXPECT_EQ(page->Bands(0)->ClassName(), "TQXReportPageHeaderBand");
        EXPECT_EQ(page->Bands(1)->Name(), "F");
        ASSERT_EQ(page->Bands(0)->ChildCount(), 2);
        EXPECT_EQ(page->Bands(0)->Child(0)->ClassName(), "TQXReportMemo");
        EXPECT_EQ(page->Bands(0)->Child(1)->Name(), "B");
        // The report owns elements at every depth. The shape sits inside a band, but its owner is
        // still the report and not that band.
        EXPECT_EQ(page->Bands(0)->Child(1)->Owner(), &report);
    }
}

// A page stored among another page's children is created like every page of the report, but
// is written only where it was found, so the written design reads back as itself.
TEST(DesignChildren, PageInsideAPageIsWrittenOnce) {
    TQXCustomReport report(nullptr);
    // Both pages carry the keys that a page would otherwise look for further down. The outer page
    // therefore takes nothing from Inner or from band B, and the second reading starts from the
    // same values.
    ReadDesignText(report, PageDesign(R"({"0":{"Page":{"Name":"Inner","Frame":{},
        "StretchMode":"smDontStretch","Children":{"0":{"DataBand":{"Name":"B"}}}}}})",
                                      cPageKeys));
    // The source has one entry under Pages, yet the report counts two, since the nested page joins
    // the report's page list as well as being a child of the first page.
    ASSERT_EQ(report.PageCount(), 2);
    EXPECT_EQ(report.Pages(1)->Parent(), report.Pages(0));
    const TJSONData written = WriteDesign(report);
    // Writing the page list as it stands would store Inner twice, once here and once among the
    // children, and the next load would then create an extra page.
    EXPECT_EQ(written["Report"]["Pages"].size(), 1u);
    TQXCustomReport again(nullptr);
    ReadDesign(again, written);
    EXPECT_EQ(again.PageCount(), 2);
    // The two written forms are compared with each other and not with the source text, which
    // leaves out keys that the writer may fill in.
    EXPECT_EQ(WriteDesign(again), written);
}

TEST(DesignImages, ImageDataIsAPngStream) {
    TPixelImage picture(3, 2);
    picture.Fill(TPixelColor{0, 65535, 0, 65535});
    const std::string png = Hex(picture.SaveToBytes());
    // Sixteen hex digits are eight bytes, the length of the signature that opens a PNG stream. If
    // the fixture's own data were in another format, the rest of the test would prove nothing, so
    // it stops here.
    ASSERT_EQ(png.substr(0, 16), "89504E470D0A1A0A");
    TJSONData design = TJSONData::parse(R"({"Report":{"Name":"R","Images":{}}})");
    // This must be a reference: the assignments below have to land in the design, and a copy would
    // leave its Images empty.
    TJSONData &images = design["Report"]["Images"];
    images["0"]["ImageData"] = png;
    images["1"]["ImageData"] = "";
    images["2"] = TJSONData::object();
    images["3"]["ImageData"] = "00112233"; // not a picture
    TQXCustomReport report(nullptr);
    ReadDesign(report, design);
    // All four entries are counted though only the first yields a picture. An entry that cannot be
    // decoded keeps its place and raises no error, so the entries after it do not move to other
    // positions.
    ASSERT_EQ(report.Images()->Count(), 4);
    ASSERT_NE(report.Images()->Images(0)->Image(), nullptr);
    // The pictures are compared by value, because the report holds an image decoded from the
    // stream and not the one created above.
    EXPECT_TRUE(*report.Images()->Images(0)->Image() == picture);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(report.Images()->Images(i)->Image(), nullptr) << i;
    // Items without picture are written as empty objects.
    const TJSONData written = WriteDesign(report);
    EXPECT_EQ(written["Report"]["Images"]["1"], TJSONData::object());
    EXPECT_EQ(written["Report"]["Images"]["0"]["ImageData"].get<std::string>().substr(0, 16),
              "89504E470D0A1A0A");
}

// The flag is followed upwards: M takes its font from band B, and B takes its own from the page,
// so both end with PageFont at size 11. The memo named Own turns the flag off, and its three
// stored font values then count.
TEST(DesignFonts, FontKeysAreIgnoredWhileUseParentFont) {
    TQXCustomReport report(nullptr);
    ReadDesignText(report, PageDesign(R"({"0":{"DataBand":{"Name":"B","UseParentFont":true,
        "FontName":"Ignored","FontSize":30,
        "Children":{"0":{"Memo":{"Name":"M","UseParentFont":true,"FontName":"AlsoIgnored",
                                 "FontSize":40,"FontColor":255}},
                    "1":{"Memo":{"Name":"Own","UseParentFont":false,"FontName":"Own",
                                 "FontSize":8,"FontColor":255}}}}}})",
                                      cPageKeys + R"("FontName":"PageFont","FontSize":11,)"));
    auto *band = Find<TQXReportDataBand>(report, "B");
    EXPECT_TRUE(band->UseParentFont());
    EXPECT_EQ(band->Font()->Name(), "PageFont");
    EXPECT_EQ(band->Font()->Size(), 11);
    auto *memo = Find<TQXReportMemo>(report, "M");
    EXPECT_TRUE(memo->UseParentFont());
    EXPECT_EQ(memo->Font()->Name(), "PageFont");
    EXPECT_EQ(memo->Font()->Size(), 11);
    // The stored 255 is ignored like the name and size. Black matches the FontColor of 0 that the
    // page gets from cPageKeys.
    EXPECT_EQ(memo->Font()->Color(), clBlack);
    auto *own = Find<TQXReportMemo>(report, "Own");
    EXPECT_FALSE(own->UseParentFont());
    EXPECT_EQ(own->Font()->Name(), "Own");
    EXPECT_EQ(own->Font()->Size(), 8);
    EXPECT_EQ(own->Font()->Color(), 255u);
}

// The first holder of a name keeps it, and a later one gets its class stem and the next free
// number. Names are compared without regard to case, so "TOTAL" clashes with "Total" even across
// classes. When "Memo1" itself is doubled, the second becomes "Memo2". A name with a blank in it
// is replaced too, but a missing name gives "UnknownName" and does not count as a change.
TEST(DesignNames, DuplicateAndInvalidNamesAreReplaced) {
    struct Case {
        const char *Children;
        std::vector<std::string> Names; // of the first band's children
        bool Modified;
    };
    const Case cases[] = {
        {R"({"0":{"Memo":{"Name":"Total"}},"1":{"Memo":{"Name":"Total"}}})",
         {"Total", "Memo1"},
         true},
        {R"({"0":{"Memo":{"Name":"Total"}},"1":{"Shape":{"Name":"TOTAL"}}})",
         {"Total", "Shape1"},
         true},
        {R"({"0":{"Memo":{"Name":"Memo1"}},"1":{"Memo":{"Name":"Memo1"}}})",
         {"Memo1", "Memo2"},
         true},
        {R"({"0":{"Memo":{"Name":"not valid"}}})", {"Memo1"}, true},
        {R"({"0":{"Memo":{}}})", {"UnknownName"}, false},
        {R"({"0":{"Memo":{"Name":"A"}},"1":{"Memo":{"Name":"B"}}})", {"A", "B"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Children);
        TQXCustomReport report(nullptr);
        const std::string band =
            R"({"0":{"DataBand":{"Name":"B0","Children":)" + std::string(c.Children) + "}}}";
        // ReadDesignText returns true when at least one name was replaced, so a caller can tell
        // that the report no longer matches the stored design.
        EXPECT_EQ(ReadDesignText(report, PageDesign(band)), c.Modified);
        TQXReportCustomBand *first = report.Pages(0)->Bands(0);
        // Stopping here keeps Child(i) within range. The cast is needed because ChildCount is
        // compared as an int while size() is unsigned.
        ASSERT_EQ(first->ChildCount(), int(c.Names.size()));
        for (size_t i = 0; i < c.Names.size(); ++i)
            EXPECT_EQ(first->Child(int(i))->Name(), c.Names[i]);
    }
}

TEST(DesignReferences, BandLinksResolveInEitherOrder) {
    // Every link appears once before and once after the band it names.
    const std::string children = R"({
        "0":{"DataBand":{"Name":"Detail1","MasterBand":"Master"}},
        "1":{"DataBand":{"Name":"Master","HeaderBand":"Head","FooterBand":"Foot",
                         "ChildBand":"Cont","Data":"master"}},
        "2":{"DataBand":{"Name":"Detail2","MasterBand":"Master"}},
        "3":{"DataHeaderBand":{"Name":"Head"}},
        "4":{"DataFooterBand":{"Name":"Foot"}},
        "5":{"ChildBand":{"Name":"Cont"}},
        "6":{"PageHeaderBand":{"Name":"PH","ChildBand":"Cont2"}},
        "7":{"ChildBand":{"Name":"Cont2","ChildBand":"Cont3"}},
        "8":{"ChildBand":{"Name":"Cont3"}},
        "9":{"GroupFooterBand":{"Name":"InnerFoot","GroupHeader":"Inner"}},
        "10":{"GroupHeaderBand":{"Name":"Inner","ParentGroupHeader":"Outer"}},
        "11":{"GroupHeaderBand":{"Name":"Outer"}},
        "12":{"GroupHeaderBand":{"Name":"Innermost","ParentGroupHeader":"Inner"}},
        "13":{"GroupFooterBand":{"Name":"OuterFoot","GroupHeader":"Outer"}}})";
    // The report keeps a pointer to this object, as the Data() checks below show. Declared before
    // the report, it is destroyed after it, so the pointer stays valid for the report's whole
    // life.
    TMemoryData data(nullptr, "master", {});
    TQXCustomReport report(nullptr);
    report.ReportData()->AddReportData(&data);
    // An empty page "Data" keeps the page from taking the master band's name.
    EXPECT_FALSE(ReadDesignText(report, PageDesign(children, cPageKeys + R"("Data":"",)")));
    auto *master = Find<TQXReportDataBand>(report, "Master");
    // Detail1 stands before Master and Detail2 after it. A link to a band that does not exist yet
    // cannot be set while its owner is being read, so the name has to be held until the bands have
    // been created.
    EXPECT_EQ(Find<TQXReportDataBand>(report, "Detail1")->MasterBand(), master);
    EXPECT_EQ(Find<TQXReportDataBand>(report, "Detail2")->MasterBand(), master);
    EXPECT_EQ(master->HeaderBand(), Find<TQXReportDataHeaderBand>(report, "Head"));
    EXPECT_EQ(master->FooterBand(), Find<TQXReportDataFooterBand>(report, "Foot"));
    EXPECT_EQ(master->ChildBand(), Find<TQXReportChildBand>(report, "Cont"));
    EXPECT_EQ(master->Data(), &data);
    // Linked data headers and footers take the data band's source.
    EXPECT_EQ(master->HeaderBand()->Data(), &data);
    EXPECT_EQ(master->FooterBand()->Data(), &data);
    auto *cont2 = Find<TQXReportChildBand>(report, "Cont2");
    auto *cont3 = Find<TQXReportChildBand>(report, "Cont3");
    auto *pageHeader = Find<TQXReportPageHeaderBand>(report, "PH");
    EXPECT_EQ(pageHeader->ChildBand(), cont2);
    EXPECT_EQ(cont2->ChildBand(), cont3);
    // Child bands form a chain, PH to Cont2 to Cont3. MainBand goes back to the head of the chain
    // and not just one step, so for Cont3 it is the page header and not Cont2.
    EXPECT_EQ(cont3->MainBand(), pageHeader);
    auto *inner = Find<TQXReportGroupHeaderBand>(report, "Inner");
    auto *outer = Find<TQXReportGroupHeaderBand>(report, "Outer");
    auto *innermost = Find<TQXReportGroupHeaderBand>(report, "Innermost");
    EXPECT_EQ(Find<TQXReportGroupFooterBand>(report, "InnerFoot")->GroupHeader(), inner);
    EXPECT_EQ(Find<TQXReportGroupFooterBand>(report, "OuterFoot")->GroupHeader(), outer);
    // The design stores this link on the footer alone. Setting the footer's GroupHeader must also
    // fill in the header's side, or the two would disagree.
    EXPECT_EQ(inner->GroupFooter(), Find<TQXReportGroupFooterBand>(report, "InnerFoot"));
    EXPECT_EQ(inner->ParentGroupHeader(), outer);
    EXPECT_EQ(innermost->ParentGroupHeader(), inner);
    // The nesting is Outer, Inner, Innermost, stored purely as links from child to parent. The
    // downward links checked here are derived from those.
    EXPECT_EQ(outer->ChildGroupHeader(), inner);
    EXPECT_EQ(inner->ChildGroupHeader(), innermost);
}

// A link is set when the name belongs to a band of the kind the link needs. Here MasterBand names
// a memo, HeaderBand a child band, ChildBand a data band and ParentGroupHeader a group footer,
// while "Nobody" does not exist. Each leaves its link null, and loading goes on without an error.
TEST(DesignReferences, NamesOfTheWrongKindOrOfNothingLeaveLinksEmpty) {
    const std::string children = R"({
        "0":{"DataBand":{"Name":"D","MasterBand":"Memo9","HeaderBand":"Cont",
                         "FooterBand":"Nobody","ChildBand":"D2"}},
        "1":{"DataBand":{"Name":"D2","Children":{"0":{"Memo":{"Name":"Memo9"}}}}},
        "2":{"ChildBand":{"Name":"Cont"}},
        "3":{"GroupFooterBand":{"Name":"GF","GroupHeader":"D2"}},
        "4":{"GroupHeaderBand":{"Name":"GH","ParentGroupHeader":"GF"}}})";
    TQXCustomReport report(nullptr);
    ReadDesignText(report, PageDesign(children));
    auto *band = Find<TQXReportDataBand>(report, "D");
    EXPECT_EQ(band->MasterBand(), nullptr);
    EXPECT_EQ(band->HeaderBand(), nullptr);
    EXPECT_EQ(band->FooterBand(), nullptr);
    EXPECT_EQ(band->ChildBand(), nullptr);
    EXPECT_EQ(Find<TQXReportGroupFooterBand>(report, "GF")->GroupHeader(), nullptr);
    EXPECT_EQ(Find<TQXReportGroupHeaderBand>(report, "GH")->ParentGroupHeader(), nullptr);
}

// An element type that is not registered ends the load with an exception, even after a valid
// sibling. The message gives the type key, Barcode, and not the element's name.
TEST(DesignErrors, UnknownElementTypeStopsLoading) {
    TQXCustomReport report(nullptr);
    EXPECT_THROW_MSG(ReadDesignText(report, PageDesign(R"({"0":{"DataBand":{"Name":"B",
            "Children":{"0":{"Memo":{"Name":"M"}},"1":{"Barcode":{"Name":"X"}}}}}})")),
                     EReportError, "Unable to find registered report element <Barcode>.");
}

// Enumeration values are matched with their exact case, so "taleftjustified" is refused although
// taLeftJustified is a member. The message gives the innermost key and the nearest named element:
// a bad Pen inside Frame is reported as "Pen" of "B", with no mention of Frame.
TEST(DesignErrors, EnumerationValueThatIsNoMemberNamesKeyValueAndElement) {
    struct Case {
        const char *Design;
        const char *Message;
    };
    const Case cases[] = {
        {R"({"0":{"DataBand":{"Name":"B","Children":{"0":{"Shape":{"Name":"S",
            "ShapeType":"stHexagon"}}}}}})",
         R"(Invalid value "stHexagon" for key "ShapeType" of element "S")"},
        {R"({"0":{"DataBand":{"Name":"B","Children":{"0":{"Shape":{"Name":"S",
            "Orientation":"orUp"}}}}}})",
         R"(Invalid value "orUp" for key "Orientation" of element "S")"},
        {R"({"0":{"DataBand":{"Name":"B","StretchMode":"smStretch"}}})",
         R"(Invalid value "smStretch" for key "StretchMode" of element "B")"},
        {R"({"0":{"DataBand":{"Name":"B","BandPosition":"bpTop"}}})",
         R"(Invalid value "bpTop" for key "BandPosition" of element "B")"},
        {R"({"0":{"PageFooterBand":{"Name":"F","VisibleOnPage":"vpallpages"}}})",
         R"(Invalid value "vpallpages" for key "VisibleOnPage" of element "F")"},
        {R"({"0":{"GroupHeaderBand":{"Name":"G","StartOnNewSection":"rsSheet"}}})",
         R"(Invalid value "rsSheet" for key "StartOnNewSection" of element "G")"},
        {R"({"0":{"DataBand":{"Name":"B","Frame":{"Pen":"psSolidly"}}}})",
         R"(Invalid value "psSolidly" for key "Pen" of element "B")"},
        {R"({"0":{"DataBand":{"Name":"B","Frame":{"Shape":"fsStar"}}}})",
         R"(Invalid value "fsStar" for key "Shape" of element "B")"},
        {R"({"0":{"DataBand":{"Name":"B","Children":{"0":{"Memo":{"Name":"M",
            "TextAlignment":{"Horizontal":"taleftjustified"}}}}}}})",
         R"(Invalid value "taleftjustified" for key "Horizontal" of element "M")"},
        {R"({"0":{"DataBand":{"Name":"B","Children":{"0":{"Memo":{"Name":"M",
            "TextAlignment":{"Vertical":"tlMiddle"}}}}}}})",
         R"(Invalid value "tlMiddle" for key "Vertical" of element "M")"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Message);
        TQXCustomReport report(nullptr);
        // cPageKeys matters for the message. Without it the page would look for keys such as
        // StretchMode in its bands, could meet the bad value first, and the error could then name
        // the page and not the band.
        EXPECT_THROW_MSG(ReadDesignText(report, PageDesign(c.Design, cPageKeys)), EReportError,
                         c.Message);
    }
    // The page's own key is tested apart from the table because cPageKeys already holds a valid
    // Orientation, which would put the same key in the page twice.
    TQXCustomReport report(nullptr);
    EXPECT_THROW_MSG(ReadDesignText(report, PageDesign("{}", R"("Orientation":"poSideways",)")),
                     EReportError,
                     R"(Invalid value "poSideways" for key "Orientation" of element "Page1")");
}

// Unlike the enumerations of elements, type names here ignore case, and unknown ones fall back to
// rtString and rtNone without an error. Reading also replaces the old list: "Stale" is gone and
// three variables remain.
TEST(DesignVariables, TypeNamesIgnoreCaseAndUnknownNamesFallBack) {
    TQXCustomReport report(nullptr);
    report.Variables()->Add()->SetName("Stale");
    ReadDesignText(report, R"({"Report":{"Name":"R","Variables":{
        "0":{"Name":"A","DataType":"RTINTEGER","Value":"42","ResetType":"RTCOLUMN",
             "ResetValueExpression":"x"},
        "1":{"Name":"B","DataType":"rtWhatever","Value":"text","ResetType":"rtSometimes",
             "ResetValueExpression":"y"},
        "2":{"Name":"C","Value":"7"}}}})");
    ASSERT_EQ(report.Variables()->Count(), 3);
    const TQXReportVariable *a = report.Variables()->Variable(0);
    EXPECT_EQ(a->DataType(), TResultType::rtInteger);
    EXPECT_EQ(a->AsInteger(), 42);
    EXPECT_EQ(a->ResetType(), TQXReportResetType::rtColumn);
    // A reset type of rtColumn brings its own expression, so the stored "x" is replaced by
    // "ColNo". Variable B falls back to rtNone and keeps its stored "y".
    EXPECT_EQ(a->ResetValueExpression(), "ColNo");
    const TQXReportVariable *b = report.Variables()->Variable(1);
    EXPECT_EQ(b->DataType(), TResultType::rtString);
    EXPECT_EQ(b->AsString(), "text");
    EXPECT_EQ(b->ResetType(), TQXReportResetType::rtNone);
    EXPECT_EQ(b->ResetValueExpression(), "y");
    EXPECT_EQ(report.Variables()->Variable(2)->AsString(), "7");
}

// Each case reads a design in which one value has the wrong JSON type: the default is used.
TEST(DesignTypes, WrongJsonTypesFallBackToDefaults) {
    struct Case {
        const char *Name;
        std::string Design;
        // Each case brings its own checks as a function, since the cases look at different
        // classes. An ASSERT inside one ends that function alone, and the loop goes on to the next
        // case.
        std::function<void(TQXCustomReport &)> Check;
    };
    // This opening part leaves five braces unclosed. A case that uses it adds the memo's object
    // and then closes those five.
    const std::string memoIn = R"({"0":{"DataBand":{"Name":"B","Children":{"0":{"Memo":)";
    const Case cases[] = {
        {"report keys",
         R"({"Report":{"Name":7,"Title":[1],"Author":null,"TwoPass":"true","DateCreated":5,
             "Images":"none","Pages":3,"Variables":true}})",
         [](TQXCustomReport &r) {
             EXPECT_EQ(r.Name(), "UnknownName");
             EXPECT_EQ(r.Title(), "");
             // The string "true" is not converted to a boolean. The same strictness holds for
             // numbers in quotes, such as the page width "300" below, which gives the default 210.
             EXPECT_FALSE(r.TwoPass());
             EXPECT_EQ(r.Images()->Count(), 0);
             EXPECT_EQ(r.PageCount(), 0);
         }},
        {"page keys",
         PageDesign("{}", R"("PageSize.Width":"300","PageSize.Height":true,"FontSize":"12",
             "FontName":12,"Margins":[1,2,3,4],)"),
         [](TQXCustomReport &r) {
             TQXReportCustomPage *page = r.Pages(0);
             EXPECT_EQ(page->PageSize()->Width(), 210);
             EXPECT_EQ(page->PageSize()->Height(), 297);
             EXPECT_EQ(page->Font()->Size(), 10);
             EXPECT_EQ(page->Font()->Name(), "ArialMT");
             EXPECT_EQ(page->Margins()->Top(), 0);
         }},
        {"element keys",
         PageDesign(memoIn + R"({"Name":"M","Layout":{"Top":"5","Left":2,"Width":null,
             "Height":[3]},"Frame":"thick","Visible":"no","VisibleExpr":false,
             "StretchMode":1}}}}}})"),
         [](TQXCustomReport &r) {
             auto *memo = Find<TQXReportMemo>(r, "M");
             EXPECT_EQ(memo->Layout()->Top(), 0);
             // The fallback works key by key: Left is a proper number and is kept, although Top,
             // Width and Height beside it have wrong types.
             EXPECT_EQ(memo->Layout()->Left(), 2);
             EXPECT_EQ(memo->Layout()->Height(), 0);
             EXPECT_EQ(memo->Frame()->Width(), 1);
             EXPECT_TRUE(memo->Visible());
             EXPECT_EQ(memo->VisibleExpr(), "");
             EXPECT_EQ(memo->StretchMode(), TQXReportStretchMode::smDontStretch);
         }},
        {"memo keys",
         PageDesign(memoIn + R"({"Name":"M","Text":42,"CullThreshold":"40","LineSpacing":"2",
             "LinkColor":"red","Options":["moHideZeros"],"UseParentFont":"false",
             "TextAlignment":"centre"}}}}}})"),
         [](TQXCustomReport &r) {
             auto *memo = Find<TQXReportMemo>(r, "M");
             EXPECT_EQ(memo->Text(), "");
             EXPECT_EQ(memo->CullThreshold(), 75);
             EXPECT_EQ(memo->LineSpacing(), 1.0f);
             EXPECT_EQ(memo->LinkColor(), 255u);
             EXPECT_TRUE(memo->Options().Empty());
             EXPECT_TRUE(memo->UseParentFont());
             EXPECT_EQ(memo->TextAlignment()->Horizontal(),
                       TQXReportHorzTextAlignment::taLeftJustified);
         }},
        {"band keys", PageDesign(R"({"0":{"DataBand":{"Name":"B","UseParentFont":0,"MasterBand":5,
             "KeepTogetherWithChildren":"no","VisibleOnPage":2,"Children":"none"}},
             "1":{"ReportSummaryBand":{"Name":"S","StartNewPage":"yes"}}})"),
         [](TQXCustomReport &r) {
             auto *band = Find<TQXReportDataBand>(r, "B");
             EXPECT_TRUE(band->UseParentFont());
             EXPECT_EQ(band->MasterBand(), nullptr);
             EXPECT_TRUE(band->KeepTogetherWithChildren());
             EXPECT_EQ(band->VisibleOnPage(), TQXReportVisibleOnPage::vpAll);
             EXPECT_EQ(band->ChildCount(), 0);
             EXPECT_FALSE(Find<TQXReportSummaryBand>(r, "S")->StartNewPage());
         }},
        {"shape and image keys", PageDesign(R"({"0":{"DataBand":{"Name":"B","Children":{
             "0":{"Shape":{"Name":"S","CornerRadius":"3","Color":"blue"}},
             "1":{"Image":{"Name":"I","ImageIndex":"0","Stretched":1,"FieldName":2}}}}}})"),
         [](TQXCustomReport &r) {
             auto *shape = Find<TQXReportShape>(r, "S");
             // A newly built shape supplies the expected defaults, so this case stays right if the
             // constructor's values change.
             const TQXReportShape fresh(nullptr);
             EXPECT_EQ(shape->CornerRadius(), fresh.CornerRadius());
             EXPECT_EQ(shape->Color(), fresh.Color());
             auto *image = Find<TQXReportImage>(r, "I");
             // The string "0" must not be taken as index 0, which would show the first image; -1
             // is the value when no image has been chosen.
             EXPECT_EQ(image->ImageID(), -1);
             EXPECT_FALSE(image->Stretched());
             EXPECT_EQ(image->FieldName(), "");
         }},
        {"entries that are not objects are skipped",
         PageDesign(R"({"0":5,"1":{},"2":{"PageFooterBand":{"Name":"F"}}})"),
         [](TQXCustomReport &r) {
             // Skipped entries leave no gap. The footer is stored under "2" but becomes band 0,
             // because the number 5 and the empty object create nothing.
             ASSERT_EQ(r.Pages(0)->BandCount(), 1);
             EXPECT_EQ(r.Pages(0)->Bands(0)->Name(), "F");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TQXCustomReport report(nullptr);
        ReadDesignText(report, c.Design);
        c.Check(report);
    }
}

// JSON has no infinity: a stored number too large for a float must not come back as null.
TEST(DesignValues, NumbersBeyondFloatRangeWriteBackAsNumbers) {
    TQXCustomReport report(nullptr);
    ReadDesignText(report, PageDesign(R"({"0":{"DataBand":{"Name":"B",
        "Layout":{"Height":1e39,"Width":-1e40}}}})",
                                      cPageKeys));
    // The round trip through text is essential. In memory an infinite value still counts as a
    // number in the JSON tree; it turns into null when dump() writes it, so checking the tree
    // directly would miss the loss.
    const TJSONData written =
        TJSONData::parse(WriteDesign(report).dump())["Report"]["Pages"]["0"]["Children"]["0"];
    for (const char *key : {"Height", "Width"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(written["DataBand"]["Layout"][key].is_number());
    }
}

// Integer keys are checked against the 32-bit range and are not cut down. 4294967296 is 2^32 and
// would silently become 0 if its upper bits were dropped, and -2147483649 is one below the lowest
// value. The first number is too large even for a 64-bit integer, so the parser holds it as a
// double and the message shows 1e+20.
TEST(DesignValues, IntegerKeysOutOfRangeStopLoadingNamingKeyAndElement) {
    const struct {
        const char *Keys;
        const char *Message;
    } cases[] = {
        {R"("Frame":{"Width":99999999999999999999})",
         R"(Number 1e+20 out of range for key "Width" of element "Memo1")"},
        {R"("CullThreshold":4294967296)",
         R"(Number 4294967296 out of range for key "CullThreshold" of element "Memo1")"},
        {R"("UseParentFont":false,"FontSize":-2147483649)",
         R"(Number -2147483649 out of range for key "FontSize" of element "Memo1")"},
    };
    for (const auto &c : cases) {
        // The FontSize case turns UseParentFont off first, because font keys are ignored while it
        // is on and the bad number might then go unnoticed.
        SCOPED_TRACE(c.Keys);
        TQXCustomReport report(nullptr);
        EXPECT_THROW_MSG(ReadDesignText(report, PageDesign(R"({"0":{"DataBand":{"Name":"B",
            "Children":{"0":{"Memo":{"Name":"Memo1",)" + std::string(c.Keys) +
                                                           "}}}}}}")),
                         EReportError, c.Message);
    }
}

// Colours follow a different rule from other integer keys: upper bits are dropped without an
// error. 4294967551 is 2^32 + 255, so 255 remains. Lines is 15 = 1 + 2 + 4 + 8, which selects all
// four sides.
TEST(DesignValues, ColoursKeepTheLow32BitsAndLinesAreABitMask) {
    TQXCustomReport report(nullptr);
    ReadDesignText(report, PageDesign(R"({"0":{"DataBand":{"Name":"B",
        "Frame":{"Color":4294967551,"BackgroundColor":2147483648,"Lines":15},
        "Children":{"0":{"Shape":{"Name":"S","Color":16711680}}}}}})"));
    auto *band = Find<TQXReportDataBand>(report, "B");
    EXPECT_EQ(band->Frame()->Color(), 255u);
    EXPECT_EQ(band->Frame()->BackgroundColor(), clNone);
    EXPECT_EQ(band->Frame()->Lines(),
              (TQXReportFrameLines{TQXReportFrameLine::flTop, TQXReportFrameLine::flBottom,
                                   TQXReportFrameLine::flLeft, TQXReportFrameLine::flRight}));
    EXPECT_EQ(Find<TQXReportShape>(report, "S")->Color(), 0xFF0000u);
    const TJSONData written = WriteDesign(report);
    const TJSONData &frame = written["Report"]["Pages"]["0"]["Children"]["0"]["DataBand"]["Frame"];
    // The reduced colour is what gets written, so the larger number in the source does not come
    // back.
    EXPECT_EQ(frame["Color"], 255);
    // The value needs the 32nd bit and must be written as a positive number; passing it through a
    // signed 32-bit integer would give -2147483648.
    EXPECT_EQ(frame["BackgroundColor"], 2147483648u);
    EXPECT_EQ(frame["Lines"], 15);
}

} // namespace
} // namespace qx::test
