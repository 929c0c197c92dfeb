/*
 * Checks the small value objects that describe how a report looks: colours, frames, text margins,
 * layouts, fonts and paper sizes. The colour and equality tests use free-standing objects, while
 * the notification tests count the changes that reach an element, a font event or a page. The
 * paper test fills the shared paper manager and clears it at its end, so that its names are not
 * left behind.
 */
#include "report/model/geometry.h"

#include "report/model/factory.h"
#include "report/model/modelfixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qx::test {
namespace {

TEST(ReportColorTest, PackingAndTruncation) {
    // Red is the highest of the three bytes: 255 * 65536 + 128 * 256 + 0 = 16744448.
    EXPECT_EQ(RGBToReportColor(255, 128, 0), 16744448u);
    // Only the low 32 bits are kept, so 2^32 + 255 becomes 255.
    EXPECT_EQ(QWordToReportColor(4294967296ull + 255), 255u);
    EXPECT_EQ(QWordToReportColor(clNone), clNone);
}

TEST(ReportColorTest, DarkeningRoundsHalvesToEven) {
    struct Case {
        TQXReportColor In, Out;
    } cases[] = {
        {clDataBand, RGBToReportColor(96, 128, 164)}, // 137,183,234 -> 95.9,128.1,163.8
        {RGBToReportColor(5, 15, 25), RGBToReportColor(4, 10, 18)}, // 3.5->4, 10.5->10, 17.5->18
        {clBlack, clBlack},
    };
    // Each channel is multiplied by 0.7. Rounding halves up would turn 10.5 into 11 and fail the
    // second case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(DarkenReportColor(c.In), c.Out);
    }
    const TQXReportColor *table = DefaultBandRectangleColors();
    EXPECT_EQ(table[int(TQXReportBandType::btUnknown)], clNone);
    // The data band entry is the darkened clDataBand from the first case above.
    EXPECT_EQ(table[int(TQXReportBandType::btDataband)], RGBToReportColor(96, 128, 164));
    EXPECT_STREQ(DefaultBandNames[int(TQXReportBandType::btPageFooter)], "PageFooter");
}

TEST(ReportFrameTest, DefaultsEqualityAndWidth) {
    TQXReportFrame a, b;
    EXPECT_TRUE(a.Lines().Empty());
    EXPECT_EQ(a.Shape(), TQXReportFrameShape::fsNone);
    EXPECT_EQ(a.Pen(), TQXPenStyle::psSolid);
    EXPECT_EQ(a.Width(), 1);
    EXPECT_EQ(a.Color(), clNone);
    EXPECT_EQ(a.BackgroundColor(), clNone);
    EXPECT_TRUE(a.Equals(b));

    a.SetWidth(0);
    EXPECT_EQ(a.Width(), 0);
    // Zero is a valid width, a negative one is not, and a rejected value leaves the old one in
    // place.
    EXPECT_THROW_MSG(a.SetWidth(-1), EReportError, "Invalid line width: -1");
    EXPECT_EQ(a.Width(), 0);
    EXPECT_FALSE(a.Equals(b));

    b.SetLines({TQXReportFrameLine::flTop, TQXReportFrameLine::flRight});
    a.Assign(b);
    EXPECT_TRUE(a.Equals(b));
    // The set keeps one bit for each line; these two hold bits 0 and 3, so 1 + 8 = 9.
    EXPECT_EQ(a.Lines().Bits(), 9u);
}

TEST(ReportFrameTest, ChangesReachTheOwnerOnlyWhenValuesDiffer) {
    struct TCounting : TTestElement {
        using TTestElement::TTestElement;
        void DoChanged() override { ++Changes; }
        int Changes = 0;
    } element(nullptr);
    element.Frame()->SetColor(clRed);
    element.Frame()->SetColor(clRed);
    element.Layout()->SetHeight(5);
    element.Layout()->SetHeight(NAN);
    element.Layout()->SetHeight(NAN); // NaN never equals itself: a change again
    // The first colour counts once and its repeat not at all; height 5 and the two NaN calls add
    // three more.
    EXPECT_EQ(element.Changes, 4);
    // Changes to the frame and the layout inside an update are merged into a single notification,
    // sent by EndUpdate.
    element.BeginUpdate();
    element.Frame()->SetPen(TQXPenStyle::psDot);
    element.Layout()->SetTop(3);
    EXPECT_EQ(element.Changes, 4);
    element.EndUpdate();
    EXPECT_EQ(element.Changes, 5);
}

TEST(ReportGeometryTest, TextAlignmentAndLayoutEquality) {
    TQXReportTextAlignment alignment;
    EXPECT_FLOAT_EQ(alignment.LeftMargin(), 1.0f);
    EXPECT_FLOAT_EQ(alignment.RightMargin(), 1.0f);
    EXPECT_FLOAT_EQ(alignment.TopMargin(), 0.0f);
    EXPECT_FLOAT_EQ(alignment.BottomMargin(), 0.0f);

    TQXReportLayout a, b;
    for (TQXReportLayout *l : {&a, &b}) {
        l->SetTop(1);
        l->SetLeft(2);
        l->SetHeight(3);
    }
    a.SetWidth(4);
    b.SetWidth(5);
    EXPECT_FALSE(a.Equals(b));
    EXPECT_TRUE(a.Equals(a));
    b.Assign(a);
    EXPECT_TRUE(a.Equals(b));
}

TEST(ReportFontTest, DefaultsAndChangeEventWithoutComparison) {
    TQXReportFont font;
    EXPECT_EQ(font.Name(), "ArialMT");
    EXPECT_EQ(font.Size(), 10);
    EXPECT_EQ(font.Color(), clBlack);
    int events = 0;
    font.OnChange = [&](TQXReportFont *sender) {
        EXPECT_EQ(sender, &font);
        ++events;
    };
    // Size 10 is already the default, yet both calls and the Assign fire the event, which makes 3.
    font.SetSize(10);
    font.SetSize(10);
    TQXReportFont other;
    font.Assign(other);
    EXPECT_EQ(events, 3);
}

TEST(ReportPaperTest, RegisteredPaperSetsSizeUnknownKeepsExplicit) {
    PaperManager()->AddPaper("Letter", 215.9f, 279.4f);
    PaperManager()->AddPaper("a5", 148, 210);
    EXPECT_EQ(PaperManager()->PaperName(0), "a5"); // kept sorted ignoring case
    EXPECT_EQ(PaperManager()->IndexOfPaper("LETTER"), 1);
    EXPECT_EQ(PaperManager()->IndexOfPaper("A4"), -1);

    TQXCustomReport report(nullptr);
    auto *page = new TQXReportPage(&report);
    int sizeEvents = 0;
    page->OnPageSizeChange = [&](TQXReportCustomPage *) { ++sizeEvents; };
    page->PageSize()->SetWidth(100);
    page->PageSize()->SetHeight(200);
    // A4 is not registered here, so the explicit size stays and no event is fired; the two events
    // come from the width and the height.
    page->PageSize()->SetPaperName("A4");
    EXPECT_FLOAT_EQ(page->PageSize()->Width(), 100);
    EXPECT_EQ(sizeEvents, 2);
    // A registered name matches in any case and sets both sides with one event. The page layout
    // follows the new width.
    page->PageSize()->SetPaperName("letter");
    EXPECT_FLOAT_EQ(page->PageSize()->Width(), 215.9f);
    EXPECT_FLOAT_EQ(page->PageSize()->Height(), 279.4f);
    EXPECT_EQ(sizeEvents, 3);
    EXPECT_FLOAT_EQ(page->Layout()->Width(), 215.9f);
    PaperManager()->Clear();
}

} // namespace
} // namespace qx::test
