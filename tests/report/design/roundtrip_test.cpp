// A report holding every element kind with values off their defaults is written, read into a
// fresh report and written again: every key must come back as it went out.
#include "designfixture.h"

#include "core/sysutils.h"
#include "report/elements/checkbox.h"
#include "report/elements/images.h"
#include "report/elements/imageselement.h"
#include "report/elements/shapes.h"
#include "report/layout/memorydata.h"
#include "report/memo/memo.h"
#include "report/model/bands.h"
#include "report/model/page.h"
#include "report/variables/variables.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>

namespace qx::test {
namespace {

using Sections = TQXReportSections;

// Gives a frame values that EveryObjectWritesItsKeys repeats as literals, so a change here must be
// made there too. The page, the page header band and TotalMemo share this frame.
void SetFrameOffDefault(TQXReportElement *element) {
    TQXReportFrame *frame = element->Frame();
    frame->SetColor(0x112233);
    frame->SetPen(TQXPenStyle::psDashDot);
    frame->SetWidth(3);
    frame->SetShape(TQXReportFrameShape::fsRoundedRect);
    // The two lines are written as one number, 9, which is the bits 8 and 1 together, and not as
    // names the way the section and option sets are.
    frame->SetLines({TQXReportFrameLine::flTop, TQXReportFrameLine::flRight});
    frame->SetBackgroundColor(0x445566);
}

// The fractions passed in this test, 12.5, 1.5 and 2.25, have exact binary forms, so the later
// checks can compare floats with plain equality instead of a tolerance.
void SetLayout(TQXReportElement *element, float left, float top, float width, float height) {
    element->Layout()->SetLeft(left);
    element->Layout()->SetTop(top);
    element->Layout()->SetWidth(width);
    element->Layout()->SetHeight(height);
}

// Builds the full design into `report`; `master` and `detail` are the data sources it uses.
class FullDesign {
public:
    // The order of the calls is part of the test. Bands and elements are written under "Children"
    // by position, and the key test looks them up by fixed index. Adding, removing or moving an
    // AddBand or AddElement call shifts those indexes and the expected count of 14 bands.
    FullDesign(TQXCustomReport &report, TQXReportData *master, TQXReportData *detail) {
        report.SetName("FullReport");
        report.SetTitle("Every kind");
        report.SetAuthor("Design tests");
        report.SetTwoPass(true);
        // A leap day with a different number in each time part, expected in the design as
        // 20240229T131415. That text ends at the seconds, and the milliseconds here are zero.
        report.SetDateCreated(EncodeDate(2024, 2, 29) + EncodeTime(13, 14, 15, 0));

        // Takes index 0 and is expected to be written as an empty object, so the picture below
        // gets index 1. An item dropped on the way would shift the picture and break the image
        // reference of "Logo".
        report.Images()->AddImageItem(); // an item without picture
        auto *picture = new TPixelImage(2, 1);
        // One red and one blue pixel at the full 16-bit channel value, so swapped pixels or
        // swapped red and blue channels make the image comparison fail.
        picture->SetColors(0, 0, TPixelColor{65535, 0, 0, 65535});
        picture->SetColors(1, 0, TPixelColor{0, 0, 65535, 65535});
        report.Images()->AddImageItem()->SetImage(picture);

        TQXReportVariable *total = report.Variables()->Add();
        total->SetName("Total");
        // The type decides how the value is written: the float set as "1.5" is expected as "
        // 1.5000000000000000E+000", with a leading space, and not as the text given here.
        total->SetDataType(TResultType::rtFloat);
        total->SetValue("1.5");
        total->SetExpression("SUM(master.Amount)");
        total->SetResetValueExpression("0");
        total->SetResetType(TQXReportResetType::rtGroup);
        TQXReportVariable *counter = report.Variables()->Add();
        counter->SetName("Counter");
        counter->SetDataType(TResultType::rtInteger);
        counter->SetValue("7");
        // No reset expression is set for this variable, yet the read-back test expects "PageNo"
        // from the copy.
        counter->SetResetType(TQXReportResetType::rtPage);

        // The page has to exist before the first AddBand call, because AddBand makes Page the
        // parent of each band.
        Page = new TQXReportPage(&report);
        Page->SetName("Page1");
        SetFrameOffDefault(Page);
        Page->SetVisibleExpr("PageNo() > 0");
        Page->SetStretchMode(TQXReportStretchMode::smMaxHeight);
        // Landscape does not swap the stored paper size: width 250 and height 300 are expected
        // back unchanged, and only the page's layout is turned.
        Page->SetOrientation(TQXReportPaperOrientation::poLandscape);
        Page->PageSize()->SetPaperName("Folio");
        Page->PageSize()->SetWidth(250);
        Page->PageSize()->SetHeight(300);
        Page->Font()->SetName("CourierNewPSMT");
        Page->Font()->SetSize(12);
        Page->Font()->SetColor(0x123456);
        // Four different margins, so that a side read into the wrong place changes a value. The
        // memo's text margins below are chosen in the same way.
        Page->Margins()->SetTop(1);
        Page->Margins()->SetLeft(2);
        Page->Margins()->SetBottom(3);
        Page->Margins()->SetRight(4);

        // Bands that refer to others come first, so that reading meets forward references.
        PageHeader = AddBand<TQXReportPageHeaderBand>(report, "PH");
        // Starts from the page's font and then changes name, size and colour. The page must still
        // come back with CourierNewPSMT and the band with TimesNewRomanPSMT, so the two fonts have
        // to be separate objects.
        PageHeader->SetFont(*Page->Font());
        PageHeader->Font()->SetName("TimesNewRomanPSMT");
        PageHeader->Font()->SetSize(9);
        PageHeader->Font()->SetColor(0x00AA00);
        PageHeader->SetBandPosition(TQXReportBandPosition::bpStackAtBottom);
        PageHeader->SetVisibleOnPage(TQXReportVisibleOnPage::vpNotOnFirstAndLast);
        PageHeader->SetKeepTogetherWithChildren(false);
        PageHeader->SetVisible(false);
        PageHeader->SetVisibleExpr("1 = 1");
        PageHeader->SetStretchMode(TQXReportStretchMode::smActualHeight);
        SetFrameOffDefault(PageHeader);
        // Replaces the 100 by 10 layout that AddBand gave this band.
        SetLayout(PageHeader, 0, 0, 200, 12.5f);

        // With the page header at 0, the bands now get indexes 1 to 13 in this order: DetailBand
        // 1, GF 2, InnerGroup 3, OuterGroup 4, MasterBand 5, RT 6, CH 7, DH 8, DF 9, CF 10, SUM
        // 11, PF 12, Continuation 13.
        Detail = AddBand<TQXReportDataBand>(report, "DetailBand");
        GroupFooter = AddBand<TQXReportGroupFooterBand>(report, "GF");
        InnerGroup = AddBand<TQXReportGroupHeaderBand>(report, "InnerGroup");
        OuterGroup = AddBand<TQXReportGroupHeaderBand>(report, "OuterGroup");
        Master = AddBand<TQXReportDataBand>(report, "MasterBand");
        Title = AddBand<TQXReportTitleBand>(report, "RT");
        ColumnHeader = AddBand<TQXReportColumnHeaderBand>(report, "CH");
        DataHeader = AddBand<TQXReportDataHeaderBand>(report, "DH");
        DataFooter = AddBand<TQXReportDataFooterBand>(report, "DF");
        ColumnFooter = AddBand<TQXReportColumnFooterBand>(report, "CF");
        Summary = AddBand<TQXReportSummaryBand>(report, "SUM");
        PageFooter = AddBand<TQXReportPageFooterBand>(report, "PF");
        Child = AddBand<TQXReportChildBand>(report, "Continuation");

        // The links are set only after all bands exist. Each of the next four points from a lower
        // index to a higher one, 0 to 13, 1 to 5, 2 to 3 and 3 to 4, so the reader meets every
        // reference before its target has been read.
        PageHeader->SetChildBand(Child);
        Detail->SetMasterBand(Master);
        GroupFooter->SetGroupHeader(InnerGroup);
        InnerGroup->SetParentGroupHeader(OuterGroup);
        InnerGroup->SetGroupCondition("master.Region");
        InnerGroup->SetStartOnNewSection(TQXReportSection::rsColumn);
        // The section sets of this group differ from one another where they can, so that most
        // mix-ups between two of the keys show as a wrong value.
        InnerGroup->SetOverflowedFooterNeedsReprintedHeader({TQXReportSection::rsPage});
        InnerGroup->SetReprintedHeader({TQXReportSection::rsPage, TQXReportSection::rsColumn});
        InnerGroup->SetIntermediateFooter({TQXReportSection::rsColumn});
        InnerGroup->SetOverflowWithFirstDataBand({TQXReportSection::rsColumn});
        OuterGroup->SetGroupCondition("master.Country");
        // An empty set is a value of its own here: it must be written as an empty text, not left
        // out, and must come back empty.
        OuterGroup->SetOverflowWithFirstDataBand({});
        Summary->SetStartNewPage(true);
        // The element type is spelled out because the pointers have different classes, from which
        // a plain braced list could not deduce one type. Title, summary, page header, page footer
        // and child band get no data source.
        for (TQXReportCustomBandWithData *band :
             std::initializer_list<TQXReportCustomBandWithData *>{
                 Detail, GroupFooter, InnerGroup, OuterGroup, ColumnHeader, DataHeader, DataFooter,
                 ColumnFooter})
            band->SetData(detail);
        Master->SetData(master);
        Page->SetData(master);

        // The memos are children 0 and 1 of the page header, and the key test finds them by these
        // positions.
        Memo = AddElement<TQXReportMemo>(report, PageHeader, "TotalMemo");
        SetFrameOffDefault(Memo);
        SetLayout(Memo, 1.5f, 2.25f, 60, 8);
        Memo->SetVisibleExpr("Total > 0");
        Memo->SetStretchMode(TQXReportStretchMode::smActualHeightStretchOnly);
        Memo->SetText("Total: [Total]");
        Memo->SetCullThreshold(40);
        Memo->Font()->SetName("CourierNewPSMT");
        Memo->Font()->SetSize(14);
        Memo->Font()->SetColor(0x0000FF);
        Memo->SetLineSpacing(1.5f);
        Memo->SetLinkColor(0x0000AA);
        // Written as the option names joined by commas, in the order given here.
        Memo->SetOptions({TQXReportMemoOption::moHideZeros, TQXReportMemoOption::moAllowHTML,
                          TQXReportMemoOption::moResetAggregateOnColumn});
        Memo->TextAlignment()->SetHorizontal(TQXReportHorzTextAlignment::taCentered);
        Memo->TextAlignment()->SetVertical(TQXReportVertTextAlignment::tlBottom);
        Memo->TextAlignment()->SetLeftMargin(2);
        Memo->TextAlignment()->SetRightMargin(3);
        Memo->TextAlignment()->SetTopMargin(4);
        Memo->TextAlignment()->SetBottomMargin(5);

        // Gets no font of its own, so it has to follow the page header's font. Its design object
        // must therefore hold no "FontName", and the copy must still report TimesNewRomanPSMT.
        ParentFontMemo = AddElement<TQXReportMemo>(report, PageHeader, "PlainMemo");
        ParentFontMemo->SetText("plain");

        Shape = AddElement<TQXReportShape>(report, Master, "Arrow");
        SetLayout(Shape, 5, 1, 10, 10);
        Shape->SetShapeType(TQXReportShapeType::stTriangle);
        Shape->SetOrientation(TQXReportOrientation::orSouthWest);
        Shape->SetCornerRadius(2.5f);
        Shape->SetColor(0xABCDEF);

        Image = AddElement<TQXReportImage>(report, Master, "Logo");
        SetLayout(Image, 20, 1, 30, 15);
        // Points to the second item of the report's image list, the one with the 2 by 1 picture.
        // The design stores this number under the key "ImageIndex".
        Image->SetImageID(1);
        Image->SetStretched(true);
        Image->SetFieldName("master.Photo");

        Checkbox = AddElement<TQXReportCheckbox>(report, Detail, "Active");
        SetLayout(Checkbox, 0, 0, 4, 4);
        Checkbox->SetExpression("detail.Active");
    }

    // Creates a band directly on Page, where its position follows from the order of the calls. The
    // layout is only a starting value that a caller may replace.
    template <typename T> T *AddBand(TQXCustomReport &report, const std::string &name) {
        auto *band = new T(&report);
        band->SetName(name);
        band->SetParent(Page);
        SetLayout(band, 0, 0, 100, 10);
        band->SetKeepTogetherWithChildren(false);
        return band;
    }
    // Works like AddBand but takes the parent from the caller and leaves the layout alone, so an
    // element without a SetLayout call keeps the layout it was constructed with.
    template <typename T>
    T *AddElement(TQXCustomReport &report, TQXReportElement *parent, const std::string &name) {
        auto *element = new T(&report);
        element->SetName(name);
        element->SetParent(parent);
        return element;
    }

    // These are plain pointers to objects built for the report passed to the constructor. They let
    // the tests compare the copy with the originals, and they may be used only while that report
    // is alive.
    TQXReportPage *Page;
    TQXReportPageHeaderBand *PageHeader;
    TQXReportDataBand *Detail, *Master;
    TQXReportGroupFooterBand *GroupFooter;
    TQXReportGroupHeaderBand *InnerGroup, *OuterGroup;
    TQXReportTitleBand *Title;
    TQXReportColumnHeaderBand *ColumnHeader;
    TQXReportDataHeaderBand *DataHeader;
    TQXReportDataFooterBand *DataFooter;
    TQXReportColumnFooterBand *ColumnFooter;
    TQXReportSummaryBand *Summary;
    TQXReportPageFooterBand *PageFooter;
    TQXReportChildBand *Child;
    TQXReportMemo *Memo, *ParentFontMemo;
    TQXReportShape *Shape;
    TQXReportImage *Image;
    TQXReportCheckbox *Checkbox;
};

// Returns the member names without their values, sorted, so a comparison finds missing and extra
// keys but ignores their order. An empty object gives an empty set.
std::set<std::string> Keys(const TJSONData &object) {
    std::set<std::string> keys;
    for (const auto &member : object.items())
        keys.insert(member.key());
    return keys;
}

// The object of child `index` of a page or band object, checking its type name.
const TJSONData &ChildObject(const TJSONData &container, int index, const std::string &type) {
    // "Children" is an object keyed by position as text, "0", "1" and so on, not an array. A
    // missing index makes at() throw, which fails the test.
    const TJSONData &entry = container.at("Children").at(std::to_string(index));
    // Each entry wraps the child in a single member named after its type, as in
    // {"DataBand":{...}}.
    EXPECT_EQ(entry.size(), 1u);
    // The result refers into `container`, so the document has to outlive it. Another type name
    // under this index makes at() throw.
    return entry.at(type);
}

// Keys expected on the page, on bands and on memos, shapes, images and checkboxes alike. The key
// test adds to them what each kind writes besides.
const std::set<std::string> cElementKeys = {"Name",    "Layout",      "Frame",
                                            "Visible", "VisibleExpr", "StretchMode"};
// Keys that bands have in addition. The page has none of them, and a memo shares only
// "UseParentFont", which its own list names again.
const std::set<std::string> cBandKeys = {"UseParentFont", "BandPosition", "VisibleOnPage",
                                         "KeepTogetherWithChildren"};

// Unites the common and the own keys of one object. A key named in several parts counts once.
std::set<std::string> Join(std::initializer_list<std::set<std::string>> parts) {
    std::set<std::string> all;
    for (const auto &part : parts)
        all.insert(part.begin(), part.end());
    return all;
}

// Each test gets its own fixture, with a filled Original and an empty Copy. Both data sources
// serve both reports, so the tests can check a binding by comparing pointers.
class DesignRoundTrip : public ::testing::Test {
protected:
    DesignRoundTrip() : Design(Original, &MasterData, &DetailData) {}

    // A fresh report that knows the data sources by name, as a job binds them.
    void ReadIntoCopy(const TJSONData &json) {
        // The data sources must be registered before reading, because the design names them only
        // as "master" and "detail". Original needs no such step, as its page and bands were given
        // the pointers directly.
        Copy.ReportData()->AddReportData(&MasterData);
        Copy.ReportData()->AddReportData(&DetailData);
        // A complete design must load without the reader being marked as modified.
        EXPECT_FALSE(ReadDesign(Copy, json));
    }
    // Looks an element up by name at any depth of the copy. An unknown name and an element of
    // another class both give null, and the failure message then shows the name.
    template <typename T> T *Find(const std::string &name) {
        auto *element = dynamic_cast<T *>(Copy.FindRecursive(name));
        EXPECT_NE(element, nullptr) << name;
        return element;
    }

    // The order of the members matters. Design is built last, from Original and both data sources,
    // and the reports are destroyed before the data sources that their bands refer to.
    TMemoryData MasterData{nullptr, "master", {}};
    TMemoryData DetailData{nullptr, "detail", {}};
    TQXCustomReport Original{nullptr};
    TQXCustomReport Copy{nullptr};
    FullDesign Design;
};

// Checks the written document by itself, against literal keys and values. An error that writer and
// reader share would cancel out in a round trip but shows here.
TEST_F(DesignRoundTrip, EveryObjectWritesItsKeys) {
    const TJSONData json = WriteDesign(Original);
    ASSERT_EQ(Keys(json), std::set<std::string>{"Report"});
    const TJSONData &report = json.at("Report");
    // The set stands in parentheses because the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ(Keys(report), (std::set<std::string>{"Name", "Title", "Author", "TwoPass",
                                                   "DateCreated", "Images", "Pages", "Variables"}));
    EXPECT_EQ(report.at("DateCreated"), "20240229T131415");
    // The item without a picture keeps its place as an empty object, so the picture stays at "1".
    EXPECT_EQ(report.at("Images").at("0"), TJSONData::object());
    const std::string png = report.at("Images").at("1").at("ImageData");
    // The picture is stored as hexadecimal text. Its first 16 digits are the 8 bytes of the PNG
    // signature. The pixels are compared after reading back, in the next test.
    EXPECT_EQ(png.substr(0, 16), "89504E470D0A1A0A");
    // The raw string needs the delimiter `json` because the expression contains a closing
    // parenthesis followed by a quote, which would end a plain raw string early.
    const TJSONData expected1 = TJSONData::parse(R"json({"Name":"Total","DataType":"rtFloat",
        "Value":" 1.5000000000000000E+000","Expression":"SUM(master.Amount)","ResetValueExpression":"0",
        "ResetType":"rtGroup"})json");
    EXPECT_EQ(report.at("Variables").at("0"), expected1);

    const TJSONData &page = report.at("Pages").at("0");
    EXPECT_EQ(Keys(page),
              Join({cElementKeys,
                    {"Orientation", "PageSize.PaperName", "PageSize.Width", "PageSize.Height",
                     "FontName", "FontSize", "FontColor", "Data", "Margins", "Children"}}));
    // These are the values of SetFrameOffDefault in decimal: 0x112233 is 17 * 65536 + 34 * 256 +
    // 51 = 1122867, and 0x445566 is 68 * 65536 + 85 * 256 + 102 = 4478310.
    const TJSONData expected2 = TJSONData::parse(R"({"Color":1122867,"Pen":"psDashDot",
        "Width":3,"Shape":"fsRoundedRect","Lines":9,"BackgroundColor":4478310})");
    EXPECT_EQ(page.at("Frame"), expected2);
    EXPECT_EQ(page.at("Margins"),
              TJSONData::parse(R"({"Top":1.0,"Left":2.0,"Bottom":3.0,"Right":4.0})"));
    EXPECT_EQ(page.at("Children").size(), 14u);

    struct Case {
        // Position among the page's children, as given by the order of the AddBand calls.
        int Index;
        const char *Type;
        // What this band writes beyond the element and band keys.
        std::set<std::string> OwnKeys;
    };
    // A key is listed only where the band has something to store: "MasterBand" at 1 but not at 5,
    // which has no master, and "Children" at 0, 1 and 5, the bands that hold elements. Not every
    // index is covered; 4 is looked at separately below.
    const Case cases[] = {
        {0, "PageHeaderBand", {"FontName", "FontSize", "FontColor", "ChildBand", "Children"}},
        {1, "DataBand", {"Data", "MasterBand", "Children"}},
        {2, "GroupFooterBand", {"Data", "GroupHeader"}},
        {3,
         "GroupHeaderBand",
         {"Data", "GroupCondition", "StartOnNewSection", "ReprintedHeader", "IntermediateFooter",
          "OverflowedFooterNeedsReprintedHeader", "OverflowWithFirstDataBand",
          "ParentGroupHeader"}},
        {5, "DataBand", {"Data", "Children"}},
        {6, "ReportTitleBand", {}},
        {7, "ColumnHeaderBand", {"Data"}},
        {11, "ReportSummaryBand", {"StartNewPage"}},
        {13, "ChildBand", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Type);
        // The sets are compared as a whole, so a key that a band begins to write has to be added
        // to its case.
        EXPECT_EQ(Keys(ChildObject(page, c.Index, c.Type)),
                  Join({cElementKeys, cBandKeys, c.OwnKeys}));
    }
    const TJSONData &inner = ChildObject(page, 3, "GroupHeaderBand");
    // Section sets are written as names joined by commas without spaces. A set with one section
    // has no comma.
    EXPECT_EQ(inner.at("ReprintedHeader"), "rsPage,rsColumn");
    EXPECT_EQ(inner.at("IntermediateFooter"), "rsColumn");
    EXPECT_EQ(inner.at("OverflowedFooterNeedsReprintedHeader"), "rsPage");
    EXPECT_EQ(ChildObject(page, 4, "GroupHeaderBand").at("OverflowWithFirstDataBand"), "");

    const TJSONData &header = ChildObject(page, 0, "PageHeaderBand");
    const TJSONData &memo = ChildObject(header, 0, "Memo");
    EXPECT_EQ(Keys(memo),
              Join({cElementKeys,
                    {"Text", "CullThreshold", "UseParentFont", "FontName", "FontSize", "FontColor",
                     "LineSpacing", "LinkColor", "Options", "TextAlignment"}}));
    EXPECT_EQ(memo.at("Options"), "moHideZeros,moAllowHTML,moResetAggregateOnColumn");
    const TJSONData expected4 =
        TJSONData::parse(R"({"Horizontal":"taCentered","Vertical":"tlBottom",
                  "LeftMargin":2.0,"RightMargin":3.0,"TopMargin":4.0,"BottomMargin":5.0})");
    EXPECT_EQ(memo.at("TextAlignment"), expected4);
    // Child 1 is PlainMemo, which takes its font from the band, so no font name may be stored for
    // it.
    EXPECT_FALSE(ChildObject(header, 1, "Memo").contains("FontName"));

    const TJSONData &master = ChildObject(page, 5, "DataBand");
    EXPECT_EQ(Keys(ChildObject(master, 0, "Shape")),
              Join({cElementKeys, {"ShapeType", "Orientation", "CornerRadius", "Color"}}));
    // The key is "ImageIndex" although the property is called ImageID; designs depend on the
    // written name.
    EXPECT_EQ(Keys(ChildObject(master, 1, "Image")),
              Join({cElementKeys, {"ImageIndex", "Stretched", "FieldName"}}));
    EXPECT_EQ(ChildObject(master, 1, "Image").at("ImageIndex"), 1);
    EXPECT_EQ(Keys(ChildObject(ChildObject(page, 1, "DataBand"), 0, "Checkbox")),
              Join({cElementKeys, {"Expression"}}));
}

// Checks the copy value by value, mostly against literals, so a failure names the property that
// was lost. Links between bands are also checked from the far side, which the design was never
// told about.
TEST_F(DesignRoundTrip, ReadingBackRestoresEveryValue) {
    const TJSONData json = WriteDesign(Original);
    ReadIntoCopy(json);

    EXPECT_EQ(Copy.Name(), "FullReport");
    EXPECT_EQ(Copy.Title(), "Every kind");
    EXPECT_EQ(Copy.Author(), "Design tests");
    EXPECT_TRUE(Copy.TwoPass());
    EXPECT_DOUBLE_EQ(Copy.DateCreated(), Original.DateCreated());
    // This has to be an ASSERT: the following lines index into the list and must not run when it
    // is shorter.
    ASSERT_EQ(Copy.Images()->Count(), 2);
    EXPECT_EQ(Copy.Images()->Images(0)->Image(), nullptr);
    ASSERT_NE(Copy.Images()->Images(1)->Image(), nullptr);
    // Compares the two pictures by content. They are separate objects, one built by FullDesign and
    // one decoded from the design.
    EXPECT_TRUE(*Copy.Images()->Images(1)->Image() == *Original.Images()->Images(1)->Image());

    ASSERT_EQ(Copy.Variables()->Count(), 2);
    const TQXReportVariable *total = Copy.Variables()->Variable(0);
    EXPECT_EQ(total->Name(), "Total");
    EXPECT_EQ(total->DataType(), TResultType::rtFloat);
    EXPECT_DOUBLE_EQ(total->AsFloat(), 1.5);
    EXPECT_EQ(total->Expression(), "SUM(master.Amount)");
    EXPECT_EQ(total->ResetValueExpression(), "0");
    EXPECT_EQ(total->ResetType(), TQXReportResetType::rtGroup);
    const TQXReportVariable *counter = Copy.Variables()->Variable(1);
    EXPECT_EQ(counter->AsInteger(), 7);
    EXPECT_EQ(counter->ResetType(), TQXReportResetType::rtPage);
    // FullDesign gave this variable no reset expression, so the text must not be expected to be
    // empty.
    EXPECT_EQ(counter->ResetValueExpression(), "PageNo");

    ASSERT_EQ(Copy.PageCount(), 1);
    TQXReportCustomPage *page = Copy.Pages(0);
    EXPECT_EQ(page->Name(), "Page1");
    EXPECT_EQ(page->Owner(), &Copy);
    EXPECT_EQ(page->Report(), &Copy);
    EXPECT_TRUE(page->Frame()->Equals(*Design.Page->Frame()));
    EXPECT_EQ(page->VisibleExpr(), "PageNo() > 0");
    EXPECT_EQ(page->StretchMode(), TQXReportStretchMode::smMaxHeight);
    EXPECT_EQ(page->Orientation(), TQXReportPaperOrientation::poLandscape);
    EXPECT_EQ(page->PageSize()->PaperName(), "Folio");
    // The paper size is kept as it was set, 250 by 300, even though the page is landscape.
    EXPECT_EQ(page->PageSize()->Width(), 250);
    EXPECT_EQ(page->PageSize()->Height(), 300);
    EXPECT_EQ(page->Font()->Name(), "CourierNewPSMT");
    EXPECT_EQ(page->Font()->Size(), 12);
    EXPECT_EQ(page->Font()->Color(), 0x123456u);
    // Compares pointers: the name in the design must lead to the very object that ReadIntoCopy
    // registered.
    EXPECT_EQ(page->Data(), &MasterData);
    EXPECT_EQ(page->Margins()->Top(), 1);
    EXPECT_EQ(page->Margins()->Left(), 2);
    EXPECT_EQ(page->Margins()->Bottom(), 3);
    EXPECT_EQ(page->Margins()->Right(), 4);
    // Landscape 300 x 250 paper less the margins.
    EXPECT_EQ(page->Layout()->Width(), 300 - 2 - 4);
    // In landscape the paper's width of 250 becomes the page height, so 250 - 1 - 3 leaves 246,
    // and the width checked before it is 300 - 2 - 4 = 294.
    EXPECT_EQ(page->Layout()->Height(), 250 - 1 - 3);
    ASSERT_EQ(page->BandCount(), 14);
    // Comparing by index also proves that the order of the bands survives, though they refer to
    // bands that are read later.
    for (int i = 0; i < page->BandCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(page->Bands(i)->ClassName(), Design.Page->Bands(i)->ClassName());
        EXPECT_EQ(page->Bands(i)->Name(), Design.Page->Bands(i)->Name());
        EXPECT_EQ(page->Bands(i)->Owner(), &Copy);
        EXPECT_EQ(page->Bands(i)->KeepTogetherWithChildren(),
                  Design.Page->Bands(i)->KeepTogetherWithChildren());
    }
    EXPECT_TRUE(Design.Page->Equals(page));

    auto *header = Find<TQXReportPageHeaderBand>("PH");
    EXPECT_FALSE(header->UseParentFont());
    EXPECT_EQ(header->Font()->Name(), "TimesNewRomanPSMT");
    EXPECT_EQ(header->Font()->Size(), 9);
    EXPECT_EQ(header->Font()->Color(), 0x00AA00u);
    EXPECT_EQ(header->BandPosition(), TQXReportBandPosition::bpStackAtBottom);
    EXPECT_EQ(header->VisibleOnPage(), TQXReportVisibleOnPage::vpNotOnFirstAndLast);
    EXPECT_FALSE(header->Visible());
    EXPECT_EQ(header->VisibleExpr(), "1 = 1");
    EXPECT_EQ(header->StretchMode(), TQXReportStretchMode::smActualHeight);
    EXPECT_EQ(header->Layout()->Height(), 12.5f);
    auto *child = Find<TQXReportChildBand>("Continuation");
    EXPECT_EQ(header->ChildBand(), child); // forward reference
    // FullDesign set only the link from the header to its child. The way back has to be restored
    // along with it, and with one child in the chain the parent and the main band are the same.
    EXPECT_EQ(child->ParentBand(), header);
    EXPECT_EQ(child->MainBand(), header);
    // A child band of a page header spans the page like its main band.
    EXPECT_FALSE(child->IsColumnType());

    auto *master = Find<TQXReportDataBand>("MasterBand");
    auto *detail = Find<TQXReportDataBand>("DetailBand");
    EXPECT_EQ(detail->MasterBand(), master); // forward reference
    EXPECT_EQ(master->MasterBand(), nullptr);
    EXPECT_EQ(master->Data(), &MasterData);
    EXPECT_EQ(detail->Data(), &DetailData);
    auto *inner = Find<TQXReportGroupHeaderBand>("InnerGroup");
    auto *outer = Find<TQXReportGroupHeaderBand>("OuterGroup");
    auto *footer = Find<TQXReportGroupFooterBand>("GF");
    EXPECT_EQ(footer->GroupHeader(), inner); // forward reference
    // Only the footer was given its header, so this link must follow from resolving that
    // reference. The same holds for the outer group's child below.
    EXPECT_EQ(inner->GroupFooter(), footer);
    EXPECT_EQ(inner->ParentGroupHeader(), outer); // forward reference
    EXPECT_EQ(outer->ChildGroupHeader(), inner);
    EXPECT_EQ(inner->GroupCondition(), "master.Region");
    EXPECT_EQ(inner->StartOnNewSection(), TQXReportSection::rsColumn);
    EXPECT_EQ(inner->ReprintedHeader(),
              (Sections{TQXReportSection::rsPage, TQXReportSection::rsColumn}));
    EXPECT_EQ(inner->IntermediateFooter(), Sections{TQXReportSection::rsColumn});
    EXPECT_EQ(inner->OverflowedFooterNeedsReprintedHeader(), Sections{TQXReportSection::rsPage});
    EXPECT_EQ(inner->OverflowWithFirstDataBand(), Sections{TQXReportSection::rsColumn});
    EXPECT_EQ(outer->OverflowWithFirstDataBand(), Sections{});
    EXPECT_EQ(outer->GroupCondition(), "master.Country");
    EXPECT_TRUE(Find<TQXReportSummaryBand>("SUM")->StartNewPage());
    // Looking the bands up by their common base class lets one loop cover five different band
    // classes.
    for (const char *name : {"CH", "DH", "DF", "CF", "GF", "InnerGroup"})
        EXPECT_EQ(Find<TQXReportCustomBandWithData>(name)->Data(), &DetailData) << name;

    auto *memo = Find<TQXReportMemo>("TotalMemo");
    EXPECT_EQ(memo->Parent(), header);
    // The whole comparison comes first; the single checks after it show which value differs.
    EXPECT_TRUE(memo->Equals(Design.Memo));
    EXPECT_EQ(memo->Layout()->Left(), 1.5f);
    EXPECT_EQ(memo->Layout()->Top(), 2.25f);
    EXPECT_EQ(memo->VisibleExpr(), "Total > 0");
    EXPECT_EQ(memo->StretchMode(), TQXReportStretchMode::smActualHeightStretchOnly);
    EXPECT_EQ(memo->Text(), "Total: [Total]");
    EXPECT_EQ(memo->CullThreshold(), 40);
    EXPECT_FALSE(memo->UseParentFont());
    EXPECT_EQ(memo->Font()->Name(), "CourierNewPSMT");
    EXPECT_EQ(memo->Font()->Size(), 14);
    EXPECT_EQ(memo->Font()->Color(), 0x0000FFu);
    EXPECT_EQ(memo->LineSpacing(), 1.5f);
    EXPECT_EQ(memo->LinkColor(), 0x0000AAu);
    EXPECT_EQ(memo->Options(), Design.Memo->Options());
    EXPECT_EQ(memo->TextAlignment()->Horizontal(), TQXReportHorzTextAlignment::taCentered);
    EXPECT_EQ(memo->TextAlignment()->Vertical(), TQXReportVertTextAlignment::tlBottom);
    EXPECT_EQ(memo->TextAlignment()->LeftMargin(), 2);
    EXPECT_EQ(memo->TextAlignment()->RightMargin(), 3);
    EXPECT_EQ(memo->TextAlignment()->TopMargin(), 4);
    EXPECT_EQ(memo->TextAlignment()->BottomMargin(), 5);
    auto *plain = Find<TQXReportMemo>("PlainMemo");
    EXPECT_TRUE(plain->UseParentFont());
    // The memo has no font in the design, so this name can only come from its parent, which must
    // have its own font restored for it.
    EXPECT_EQ(plain->Font()->Name(), "TimesNewRomanPSMT"); // the band's font

    auto *shape = Find<TQXReportShape>("Arrow");
    EXPECT_EQ(shape->ShapeType(), TQXReportShapeType::stTriangle);
    EXPECT_EQ(shape->Orientation(), TQXReportOrientation::orSouthWest);
    EXPECT_EQ(shape->CornerRadius(), 2.5f);
    EXPECT_EQ(shape->Color(), 0xABCDEFu);
    auto *image = Find<TQXReportImage>("Logo");
    EXPECT_EQ(image->ImageID(), 1);
    EXPECT_TRUE(image->Stretched());
    EXPECT_EQ(image->FieldName(), "master.Photo");
    // The index alone is not enough: it has to lead to the picture in the copy's own image list,
    // recognised here by its width of 2.
    ASSERT_NE(image->GetImage(), nullptr);
    EXPECT_EQ(image->GetImage()->Width(), 2);
    auto *checkbox = Find<TQXReportCheckbox>("Active");
    EXPECT_EQ(checkbox->Parent(), detail);
    EXPECT_EQ(checkbox->Expression(), "detail.Active");
}

// Finds values that the reader loses or alters even if no check names them, since they change the
// second document. A value that is never written is missing from both documents and passes here,
// so the key test has to catch it.
TEST_F(DesignRoundTrip, WritingTheCopyGivesTheSameDocument) {
    const TJSONData first = WriteDesign(Original);
    ReadIntoCopy(first);
    EXPECT_EQ(WriteDesign(Copy), first);
}

} // namespace
} // namespace qx::test
