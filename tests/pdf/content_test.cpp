// The content-stream text of every drawing operation.
#include "pdftest.h"

#include "support/expect_throw_msg.h"

#include <functional>

namespace qx {
namespace {

using test::TestDocument;

// Draw receives a page to write on, and Expected is the complete content of that page afterwards,
// so an extra operator fails the case just as a missing one does.
struct ContentCase {
    const char *Name;
    std::function<void(TPDFPage &)> Draw;
    const char *Expected;
};

TEST(PDFContent, OperatorsWriteTheirExactText) {
    // Colour parts are divided by 256 and written with two decimals, or none for a whole number:
    // 0x20 is 32 / 256 = 0.125, written 0.13. Dash lengths grow with the pen width: the
    // dash-dot-dot pen at width 2 gives 10 6 1.60 6 1.60 6, which is 5, 3, 0.8, 3, 0.8 and 3 times
    // the width.
    const ContentCase cases[] = {
        {"fill colour rounds 255/256 to 1", [](TPDFPage &p) { p.SetColor(0xFF8000, false); },
         "1 0.50 0 rg\r\n"},
        {"each part from its own byte", [](TPDFPage &p) { p.SetColor(0x102030, true); },
         "0.06 0.13 0.19 RG\r\n"},
        {"equal colours are written once",
         [](TPDFPage &p) {
             p.SetColor(0x000080, true);
             p.SetColor(0x000080, true);
         },
         "0 0 0.50 RG\r\n"},
        {"stroke then fill of one colour",
         [](TPDFPage &p) {
             p.SetColor(0x000080, true);
             // Stroke and fill colours are remembered apart, so the same value has to be written
             // again for the other kind.
             p.SetColor(0x000080, false);
         },
         "0 0 0.50 RG\r\n0 0 0.50 rg\r\n"},
        {"colours of equal text are written once",
         [](TPDFPage &p) {
             p.SetColor(0x000000, false);
             // The comparison is made on the written text, not on the number: 1 / 256 rounds to 0,
             // so this call adds nothing.
             p.SetColor(0x000001, false);
         },
         "0 0 0 rg\r\n"},
        {"a colour object in between makes the colour be written again",
         [](TPDFPage &p) {
             p.SetColor(0x000080, false);
             // An object added directly also updates the remembered colour. Without that, the next
             // SetColor would be taken for a repeat and the drawing would stay red.
             p.AddObject(p.Document()->CreateColor(0xFF0000, false));
             p.SetColor(0x000080, false);
         },
         "0 0 0.50 rg\r\n1 0 0 rg\r\n0 0 0.50 rg\r\n"},
        {"a restored graphics state makes the colour be written again",
         [](TPDFPage &p) {
             p.SetColor(0x000080, false);
             // The rotation wraps the rectangle in q and Q, and the Q makes the page forget its
             // remembered colour, even though this one was set before the q.
             p.DrawRect(0, 0, 1, 1, 1, true, false, 180);
             p.SetColor(0x000080, false);
         },
         "0 0 0.50 rg\r\nq\r\n-1 0 0 -1 0.0000 0.0000 cm\r\n0 0 1 1 re\r\nf\r\nQ\r\n0 0 0.50 "
         "rg\r\n"},
        {"solid pen", [](TPDFPage &p) { p.SetPenStyle(TPDFPenStyle::ppsSolid, 1); }, "[] 0 d\r\n"},
        {"dotted pen", [](TPDFPage &p) { p.SetPenStyle(TPDFPenStyle::ppsDot, 1); },
         "[0.80 4] 0 d\r\n"},
        {"dash pen", [](TPDFPage &p) { p.SetPenStyle(TPDFPenStyle::ppsDash, 0.5); },
         "[2.50 2.50] 0 d\r\n"},
        {"dash-dot-dot pen", [](TPDFPage &p) { p.SetPenStyle(TPDFPenStyle::ppsDashDotDot, 2); },
         "[10 6 1.60 6 1.60 6] 0 d\r\n"},
        {"stroked line", [](TPDFPage &p) { p.DrawLine(1, 2, 30.5, 40, 1.5); },
         "1 J\r\n1.50 w\r\n1 2 m\r\n30.50 40 l\r\nS\r\n"},
        {"line without stroke", [](TPDFPage &p) { p.DrawLine(1, 2, 3, 4, 1, false); },
         "1 J\r\n1 w\r\n3 4 l\r\n"},
        {"filled rectangle has no width",
         [](TPDFPage &p) { p.DrawRect(10, 20, 30, 40, 2, true, false); },
         "10 20 30 40 re\r\nf\r\n"},
        {"stroked and filled rectangle",
         [](TPDFPage &p) { p.DrawRect(10, 20, 30, 40, 2, true, true); },
         "1 J\r\n2 w\r\n10 20 30 40 re\r\nb\r\n"},
        {"equal widths are written once",
         [](TPDFPage &p) {
             p.DrawRect(0, 0, 1, 1, 2, false, true);
             // Neither the line cap nor the width is repeated, because both are still in force
             // from the first rectangle.
             p.DrawRect(0, 0, 1, 1, 2, false, true);
         },
         "1 J\r\n2 w\r\n0 0 1 1 re\r\nS\r\n0 0 1 1 re\r\nS\r\n"},
        {"unpainted rectangle ends its path",
         [](TPDFPage &p) { p.DrawRect(0, 0, 1, 1, 1, false, false); }, "0 0 1 1 re\r\nn\r\n"},
        {"rotated rectangle", [](TPDFPage &p) { p.DrawRect(10, 20, 30, 40, 1, true, false, 30); },
         "q\r\n0.866 0.5 -0.5 0.866 10.0000 20.0000 cm\r\n0 0 30 40 re\r\nf\r\nQ\r\n"},
        {"stroked ellipse", [](TPDFPage &p) { p.DrawEllipse(0, 0, 20, 10, 1, false, true); },
         "1 J\r\n1 w\r\n0 5 m\r\n0 2.24 4.48 0 10 0 c\r\n15.52 0 20 2.24 20 5 c\r\n"
         "20 7.76 15.52 10 10 10 c\r\n4.48 10 0 7.76 0 5 c\r\nS\r\n"},
        {"image", [](TPDFPage &p) { p.DrawImage(10, 20, 30, 40, 3); },
         "q\r\n30 0 0 40 10 20 cm\r\n/I3 Do\r\nQ\r\n"},
        {"rotated image", [](TPDFPage &p) { p.DrawImage(1.5, 2, 30, 40, 0, -90); },
         "q\r\n0 -1 1 0 1.5000 2.0000 cm\r\nq\r\n30 0 0 40 0 0 cm\r\n/I0 Do\r\nQ\r\nQ\r\n"},
        {"push and pop",
         [](TPDFPage &p) {
             p.AddObject(std::make_unique<TPDFPushGraphicsStack>(p.Document()));
             p.AddObject(std::make_unique<TPDFPopGraphicsStack>(p.Document()));
         },
         "q\r\nQ\r\n"},
        {"width after a pop is written again",
         [](TPDFPage &p) {
             // The width is set between q and Q, so a viewer drops it at the Q. The second
             // rectangle must write cap and width again, although the page has just used the same
             // values.
             p.DrawRect(0, 0, 1, 1, 2, false, true, 45);
             p.DrawRect(0, 0, 1, 1, 2, false, true);
         },
         "q\r\n0.7071 0.7071 -0.7071 0.7071 0.0000 0.0000 cm\r\n1 J\r\n2 w\r\n0 0 1 1 re\r\nS\r\n"
         "Q\r\n1 J\r\n2 w\r\n0 0 1 1 re\r\nS\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // A new document for each case keeps a remembered colour or width from reaching the next
        // one.
        TestDocument t;
        c.Draw(*t.Page);
        EXPECT_EQ(t.Content(), c.Expected);
    }
}

TEST(PDFContent, StandardFontText) {
    // Text is turned from UTF-8 into WinAnsi bytes, and a character without such a byte becomes a
    // question mark. Unrotated text is placed with TD, rotated text with a full matrix in Tm; at
    // 90 degrees cosine 0 and sine 1 give 0 1 -1 0. In the line cases 667 * 12 / 1540 is 5.20, and
    // the expected 3.90 is three quarters of it; 4.12 is half of three quarters of 10.98.
    const ContentCase cases[] = {
        {"plain, with escapes", [](TPDFPage &p) { p.WriteText(10, 20, "a(b)\\"); },
         "/F0 12 Tf\r\nBT\r\n10 20 TD\r\n(a\\(b\\)\\\\) Tj\r\nET\r\n"},
        {"WinAnsi bytes",
         [](TPDFPage &p) { p.WriteText(0, 0, "\xC3\xA9\xE2\x82\xAC\xE4\xB8\x80"); },
         "/F0 12 Tf\r\nBT\r\n0 0 TD\r\n(\xE9\x80?) Tj\r\nET\r\n"},
        {"rotated", [](TPDFPage &p) { p.WriteText(10, 20, "x", 90); },
         "/F0 12 Tf\r\nBT\r\n0 1 -1 0 10 20 Tm\r\n(x) Tj\r\nET\r\n"},
        // Helvetica "A" at 12 pt: width 667 * 12 / 1540, cap constant 1409 * 12 / 1540.
        {"underline in the fill colour",
         [](TPDFPage &p) {
             // The underline is a stroked path, so the fill colour has to be written once more as
             // a stroke colour, RG. It stands inside its own q and Q and does not disturb the
             // page's stroke colour.
             p.SetColor(0xFF0000, false);
             p.WriteText(10, 20, "A", 0, true);
         },
         "/F0 12 Tf\r\n1 0 0 rg\r\nBT\r\n10 20 TD\r\n(A) Tj\r\nET\r\n"
         "q 1 0 0 1 10 20 cm\r\n0.69 w 1 0 0 RG\r\n0 -1.5 m 3.90 -1.5 l S\r\nQ\r\n"},
        {"rotated underline", [](TPDFPage &p) { p.WriteText(10, 20, "A", 90, true); },
         "/F0 12 Tf\r\nBT\r\n0 1 -1 0 10 20 Tm\r\n(A) Tj\r\nET\r\n"
         "q 0 1 -1 0 10 20 cm\r\n0.69 w 0 0 0 RG\r\n0 -1.5 m 3.90 -1.5 l S\r\nQ\r\n"},
        {"strike-through", [](TPDFPage &p) { p.WriteText(10, 20, "A", 0, false, true); },
         "/F0 12 Tf\r\nBT\r\n10 20 TD\r\n(A) Tj\r\nET\r\n"
         "q 1 0 0 1 10 20 cm\r\n0.69 w 0 0 0 RG\r\n0 4.12 m 3.90 4.12 l S\r\nQ\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TestDocument t;
        t.Page->SetFont(t.Doc.AddFont("Helvetica"), 12);
        // The colour is set inside some cases; the font selection comes first in all.
        c.Draw(*t.Page);
        EXPECT_EQ(t.Content(), c.Expected);
    }
}

TEST(PDFContent, PagesDrawnInTurnsKeepTheirOwnCommands) {
    TestDocument t;
    TPDFPage &first = *t.Page;
    // The reference to the first page is used after this call, so adding a page must not move the
    // existing ones.
    TPDFPage &second = *t.Doc.Pages().AddPage();
    first.SetColor(0xFF0000, false);
    first.DrawRect(0, 0, 1, 1, 2, true, true);
    second.SetColor(0x00FF00, false);
    second.DrawRect(0, 0, 1, 1, 3, false, true);
    // Back on the first page its own last colour and width still count, also for objects.
    first.AddObject(t.Doc.CreateColor(0xFF0000, false));
    first.DrawRect(0, 0, 2, 2, 2, false, true);
    // The second page still remembers its green although the first was drawn on in between, so
    // this call writes nothing.
    second.SetColor(0x00FF00, false);
    EXPECT_EQ(t.Content(), "1 0 0 rg\r\n1 J\r\n2 w\r\n0 0 1 1 re\r\nb\r\n0 0 2 2 re\r\nS\r\n");
    EXPECT_EQ(second.AsString(), "0 1 0 rg\r\n1 J\r\n3 w\r\n0 0 1 1 re\r\nS\r\n");
    EXPECT_FALSE(first.HasImages());
    // Drawing an image sets the flag on this page alone.
    first.DrawImage(0, 0, 1, 1, 0);
    EXPECT_TRUE(first.HasImages());
    EXPECT_FALSE(second.HasImages());
}

TEST(PDFContent, TextNeedsAFont) {
    TestDocument t;
    // A new page has no font, and WriteText must refuse with a clear message instead of using a
    // null font.
    EXPECT_THROW_MSG(t.Page->WriteText(0, 0, "x"), EPDF,
                     "No Font was set - please use SetFont() first.");
}

TEST(PDFContent, CoordinatePipeline) {
    // Millimetres with the origin at the top: Y = 0 is the top edge of A4 (842 pt).
    TestDocument top({TPDFOption::poPageOriginAtTop}, TPDFUnitOfMeasure::uomMillimeters);
    // 25.4 mm is one inch, so 72 pt. Y is measured from the top: 10 mm is 28.35 pt, and 842 -
    // 28.35 = 813.65.
    top.Page->DrawLine(0, 0, 25.4f, 10, 1);
    EXPECT_EQ(top.Content(), "1 J\r\n1 w\r\n0 842 m\r\n72 813.65 l\r\nS\r\n");

    TestDocument inches({}, TPDFUnitOfMeasure::uomInches);
    inches.Page->DrawRect(1, 2, 0.5f, 0.25f, 1, true, false);
    EXPECT_EQ(inches.Content(), "72 144 36 18 re\r\nf\r\n");

    // The exporter's own matrix: Y downwards in millimetres, whatever the options.
    TestDocument own({}, TPDFUnitOfMeasure::uomMillimeters);
    TPDFMatrix m = own.Page->Matrix();
    // This element scales Y and _21 shifts it, so y becomes height - y. The matrix works in the
    // page's unit before the conversion to points, which is why the shift is the paper height in
    // millimetres. The size of the rectangle is only converted, not mirrored, and stays positive.
    m._11 = -1;
    m._21 = own.Page->GetPaperHeight();
    own.Page->SetMatrix(m);
    own.Page->DrawRect(0, 0, 10, 10, 1, true, false);
    EXPECT_EQ(own.Content(), "0 842 28.35 28.35 re\r\nf\r\n");

    TestDocument cm({}, TPDFUnitOfMeasure::uomCentimeters);
    // 2.54 cm is 72 pt, and the image size of 1 cm becomes 28.35 pt in the scaling part of the
    // matrix.
    cm.Page->DrawImage(2.54f, 0, 1, 1, 0);
    EXPECT_EQ(cm.Content(), "q\r\n28.35 0 0 28.35 72 0 cm\r\n/I0 Do\r\nQ\r\n");
}

TEST(PDFContent, PageGeometry) {
    TestDocument t({}, TPDFUnitOfMeasure::uomMillimeters);
    TPDFPage &p = *t.Page;
    EXPECT_EQ(p.Paper().H, 842);
    EXPECT_EQ(p.Paper().W, 595);
    EXPECT_FLOAT_EQ(p.GetPaperHeight(), float(842 * 25.4 / 72));
    // Turning the page swaps width and height, and the printable area follows the new shape.
    p.SetOrientation(TPDFPaperOrientation::ppoLandscape);
    EXPECT_EQ(p.Paper().H, 595);
    EXPECT_EQ(p.Paper().W, 842);
    EXPECT_EQ(p.Paper().Printable.T, 11);
    EXPECT_EQ(p.Paper().Printable.L, 10);
    EXPECT_EQ(p.Paper().Printable.R, 822);
    EXPECT_EQ(p.Paper().Printable.B, 586);
    // The orientation outlives a change of paper: Letter is 612 by 792 pt, and on this landscape
    // page 792 becomes the width.
    p.SetPaperType(TPDFPaperType::ptLetter);
    EXPECT_EQ(p.Paper().H, 612);
    EXPECT_EQ(p.Paper().W, 792);
    p.SetPaperType(TPDFPaperType::ptCustom); // keeps the last size
    EXPECT_EQ(p.Paper().W, 792);
    p.SetUnitOfMeasure(TPDFUnitOfMeasure::uomInches);
    // Paper() stays in points whatever the unit; GetPaperHeight() converts, here 612 / 72 = 8.5
    // inches.
    EXPECT_FLOAT_EQ(p.GetPaperHeight(), 612.0f / 72);
}

TEST(PDFContent, NewPagesTakeTheDocumentDefaults) {
    TPDFDocument doc;
    // The defaults are set before the page is added, because AddPage takes them over at that
    // moment.
    doc.DefaultPaperType = TPDFPaperType::ptA5;
    doc.DefaultOrientation = TPDFPaperOrientation::ppoLandscape;
    doc.UnitOfMeasure = TPDFUnitOfMeasure::uomCentimeters;
    doc.StartDocument();
    TPDFPage *page = doc.Pages().AddPage();
    EXPECT_EQ(page->PaperType(), TPDFPaperType::ptA5);
    // A5 is 420 by 595 pt upright; the landscape default swaps the two.
    EXPECT_EQ(page->Paper().W, 595);
    EXPECT_EQ(page->Paper().H, 420);
    EXPECT_EQ(page->UnitOfMeasure(), TPDFUnitOfMeasure::uomCentimeters);
    EXPECT_EQ(page->LastFont(), nullptr);
    // Page indexes start at 0, so with a single page 1 is already out of range.
    EXPECT_THROW_MSG(doc.Pages().Pages(1), EPDF, "Invalid page index: 1");
}

} // namespace
} // namespace qx
