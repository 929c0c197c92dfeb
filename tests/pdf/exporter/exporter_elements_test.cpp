// Drawing of the element kinds: memos and their fonts, shapes, images, check boxes and
// elements of kinds the exporter does not know.
#include "exporttest_support.h"

#include "core/image.h"
#include "fonts/fontcache.h"
#include "report/elements/checkbox.h"
#include "report/elements/imageselement.h"
#include "report/elements/shapes.h"
#include "report/model/factory.h"
#include "support/expect_throw_msg.h"

#include <algorithm>
#include <regex>
#include <sstream>

namespace qx::test {
namespace {

// Places single elements in a band on an A4 page, exports the report and compares the drawing
// operators and their operands with positions worked out by hand. Element rectangles are given as
// top, left, width and height relative to the band, which starts at 10 mm both ways, so {5, 20,
// ...} lies 30 mm from the left and 15 mm from the top of the page. Where they are installed,
// external PDF tools then read the saved file. The last tests add element classes of their own to
// a process-wide factory, where they stay registered from one test to the next.
constexpr double cA4HeightPt = 842;
constexpr double cTol = 0.011;

// Turns a distance from the top of the page into points from its bottom: 15 mm is 42.52 points,
// which gives 799.48.
double PdfY(double mm) {
    return cA4HeightPt - Pt(mm);
}

void ExpectNear(const std::vector<double> &actual, const std::vector<double> &expected) {
    // Leaves only this helper when the sizes differ, so the loop cannot read past the shorter
    // vector.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], cTol) << "operand " << i;
}

// A4 page with one band at left 10, top 10, 190 x 50 mm.
struct TBandFixture {
    TBandFixture() { Band = Report.AddBand(Report.AddPage("A4"), {10, 10, 190, 50}); }
    TRTReport Report;
    // Not deleted here. It must not be used once the report has been destroyed.
    TQXReportCustomBand *Band;
};

TPixelImage Picture(int width, int height, TPixelColor color) {
    TPixelImage image(width, height);
    image.Fill(color);
    return image;
}

// ---- memos

struct TBBoxWord {
    std::string Text;
    // In points from the top left of the page with y running down, so YMin is the upper edge,
    // unlike the operands in the content stream.
    double XMin, YMin, XMax, YMax;
};

// Gets the words of a saved file with their boxes by matching each word element in the pdftotext
// output. The exit status is not looked at: a failed run gives no words and shows up in the
// caller's count. Character entities in the text are left as they are.
std::vector<TBBoxWord> BBoxWords(const std::string &path) {
    const TCommandResult r = RunCommand("pdftotext -bbox '" + path + "' -");
    std::vector<TBBoxWord> words;
    const std::regex word(
        R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    // The text is the fifth group of the pattern but the first member of the struct, hence the
    // order of the indexes.
    for (std::sregex_iterator it(r.Output.begin(), r.Output.end(), word), end; it != end; ++it)
        words.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]),
                         std::stod((*it)[4])});
    return words;
}

struct TFontRow {
    std::string Name, Type, Emb, Sub;
};

// Reads the table that pdffonts prints, starting below the dashed rule. As with the words above, a
// failed run shows only as missing rows.
std::vector<TFontRow> PdfFonts(const std::string &path) {
    const TCommandResult r = RunCommand("pdffonts '" + path + "'");
    std::vector<TFontRow> rows;
    std::istringstream lines(r.Output);
    std::string line;
    bool body = false;
    while (std::getline(lines, line)) {
        if (line.rfind("----", 0) == 0) {
            body = true;
            continue;
        }
        if (!body || line.empty())
            continue;
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string s; fields >> s;)
            f.push_back(s);
        // Six columns follow the type, so with the name in front fewer than seven fields cannot be
        // a font row, and the indexes counted from the end would be out of range.
        if (f.size() < 7)
            continue;
        // name type... encoding emb sub uni object generation
        std::string type;
        // The type may be several words, so the columns after it are counted from the end. A row
        // "X CID TrueType Identity-H yes no yes 5 0" has 9 fields: i runs over 1 and 2 and gives
        // "CID TrueType", f[4] is the embedded column and f[5] the subset column.
        for (size_t i = 1; i + 6 < f.size(); ++i)
            type += (type.empty() ? "" : " ") + f[i];
        rows.push_back({f[0], type, f[f.size() - 5], f[f.size() - 4]});
    }
    return rows;
}

TEST(PDFExporterMemoTest, TextBlocksAtTheirPositions) {
    TBandFixture f;
    // Absolute memo corner (30, 15); two lines.
    TQXReportMemo *memo = f.Report.AddMemo(f.Band, {5, 20, 80, 20}, "Alpha\nBravo");
    const TQXTextBlockList &blocks = memo->TextBlockList();
    ASSERT_EQ(blocks.Count(), 2);
    const std::string path = TempPdfPath("memo.pdf");
    auto exporter = f.Report.Export({}, path);

    const auto ops = ParseContent(PageContent(*exporter));
    const auto fonts = OpsNamed(ops, {"Tf"});
    // One font selection per text block, even though both lines use the same font.
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_EQ(fonts[0].Nums, std::vector<double>{10});
    const auto positions = OpsNamed(ops, {"TD"});
    ASSERT_EQ(positions.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TQXTextBlock &b = *blocks[i];
        // Text is placed by its baseline, which is the block's top plus its height. Block
        // positions are relative to the memo, so its absolute corner is added first.
        ExpectNear(positions[size_t(i)].Nums,
                   {Pt(30 + b.Pos.Left), PdfY(15 + b.Pos.Top + b.Height)});
    }

    if (!ToolAvailable("pdftotext"))
        GTEST_SKIP() << "pdftotext is not installed";
    const auto words = BBoxWords(path);
    ASSERT_EQ(words.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(words[size_t(i)].Text);
        const TQXTextBlock &b = *blocks[i];
        EXPECT_EQ(words[size_t(i)].Text, b.Text);
        // The tolerance is wider than for operands, because pdftotext reports the box of the
        // glyphs as it works them out from the font.
        EXPECT_NEAR(words[size_t(i)].XMin, Pt(30 + b.Pos.Left), 0.6);
        // pdftotext measures from the top of the page; the baseline sits inside the word box.
        const double baseline = Pt(15 + b.Pos.Top + b.Height);
        EXPECT_LT(words[size_t(i)].YMin, baseline);
        EXPECT_GT(words[size_t(i)].YMax, baseline);
        // The width in the saved file has to agree with the width the report's layout measured, to
        // within one point. A mismatch would mean that layout and PDF use different character
        // widths.
        EXPECT_NEAR(words[size_t(i)].XMax - words[size_t(i)].XMin, Pt(b.Width), 1.0);
    }
}

TEST(PDFExporterMemoTest, OneEmbeddedFontPerNameAndSubsets) {
    for (bool subset : {false, true}) {
        SCOPED_TRACE(subset ? "subset" : "whole font");
        TBandFixture f;
        // Four memos in the default font have to share one definition. Together with the serif
        // face and the bold text from the HTML tag that makes the three fonts counted below.
        for (int i = 0; i < 4; ++i)
            f.Report.AddMemo(f.Band, {float(5 + 8 * i), 5, 80, 8}, "Line " + std::to_string(i));
        f.Report.AddMemo(f.Band, {40, 100, 80, 8}, "Serif text", "LiberationSerif");
        f.Report.AddMemo(f.Band, {48, 100, 80, 8}, "<b>Heavy</b>", "",
                         {TQXReportMemoOption::moAllowHTML});
        TPDFOptions options;
        if (subset)
            options.Include(TPDFOption::poSubsetFont);
        const std::string path = TempPdfPath(subset ? "subset.pdf" : "whole.pdf");
        auto exporter = f.Report.Export(options, path);
        TPDFFontDefs &defs = exporter->Document()->Fonts();
        ASSERT_EQ(defs.Count(), 3);
        // The definition keeps the name ArialMT while its file is Liberation Sans, so name and
        // file have to be checked separately.
        EXPECT_EQ(defs[0].Name, "ArialMT");
        EXPECT_FALSE(defs[0].IsStdFont);
        EXPECT_NE(defs[0].FontFile().find("LiberationSans-Regular"), std::string::npos);
        EXPECT_EQ(defs[1].Name, "LiberationSerif");
        EXPECT_NE(defs[2].FontFile().find("LiberationSans-Bold"), std::string::npos);

        if (!ToolAvailable("pdffonts") || !ToolAvailable("qpdf"))
            GTEST_SKIP() << "poppler-utils or qpdf is not installed";
        const TCommandResult check = RunCommand("qpdf --check '" + path + "'");
        EXPECT_EQ(check.Status, 0) << check.Output;
        const auto rows = PdfFonts(path);
        ASSERT_EQ(rows.size(), 3u);
        for (const TFontRow &row : rows) {
            SCOPED_TRACE(row.Name);
            EXPECT_NE(row.Type.find("TrueType"), std::string::npos);
            EXPECT_EQ(row.Emb, "yes");
            EXPECT_EQ(row.Sub, subset ? "yes" : "no");
        }
        const TCommandResult text = RunCommand("pdftotext '" + path + "' -");
        for (const char *expected : {"Line 0", "Line 3", "Serif text", "Heavy"})
            EXPECT_NE(text.Output.find(expected), std::string::npos) << text.Output;
    }
}

TEST(PDFExporterMemoTest, FindFontIndexLookups) {
    UseLiberationFontCache();
    TQXReportExportPDF exporter(nullptr);
    TPDFDocument doc(nullptr);
    doc.StartDocument();
    // Helvetica is one of the standard PDF fonts, so it is accepted by name and marked as such
    // instead of being taken from the font cache.
    const int helvetica = exporter.FindFontIndex(doc, "Helvetica");
    EXPECT_TRUE(doc.Fonts()[helvetica].IsStdFont);
    const int mono = exporter.FindFontIndex(doc, "LiberationMono");
    EXPECT_FALSE(doc.Fonts()[mono].IsStdFont);
    EXPECT_NE(doc.Fonts()[mono].FontFile().find("LiberationMono-Regular"), std::string::npos);
    // Asking again has to return the existing index. A new definition for each request would embed
    // the same font several times.
    EXPECT_EQ(exporter.FindFontIndex(doc, "LiberationMono"), mono);
    EXPECT_EQ(exporter.FindFontIndex(doc, "Helvetica"), helvetica);
    EXPECT_EQ(doc.Fonts().Count(), 2);
    // Standard names are exact: another case is looked up in the font cache.
    EXPECT_THROW_MSG(exporter.FindFontIndex(doc, "NoSuchFace-Regular"), Exception,
                     "qxreport: Could not find the font <NoSuchFace-Regular> in the font cache.");
    EXPECT_THROW_MSG(exporter.FindFontIndex(doc, "helvetica"), Exception,
                     "qxreport: Could not find the font <helvetica> in the font cache.");
    // The two failed lookups must not leave entries behind, so the count is still that of
    // Helvetica and LiberationMono.
    EXPECT_EQ(doc.Fonts().Count(), 2);
}

TEST(PDFExporterMemoTest, BackgroundsAndLinks) {
    TBandFixture f;
    const TQXReportMemoOptions html{TQXReportMemoOption::moAllowHTML};
    TQXReportMemo *memo = f.Report.AddMemo(
        f.Band, {5, 20, 150, 10},
        R"(<font bgcolor="#FFFF00">Marked</font> see <a href="https://example.org/x">site</a>)", "",
        html);
    const TQXTextBlockList &blocks = memo->TextBlockList();
    const TQXTextBlock *marked = nullptr;
    const TQXHTTPTextBlock *link = nullptr;
    // The blocks are found by what they carry and not by index, because the layout decides how the
    // HTML is split into blocks.
    for (int i = 0; i < blocks.Count(); ++i) {
        if (blocks[i]->BGColor != clNone)
            marked = blocks[i];
        if (auto *l = dynamic_cast<const TQXHTTPTextBlock *>(blocks[i]))
            link = l;
    }
    ASSERT_NE(marked, nullptr);
    ASSERT_NE(link, nullptr);
    const std::string path = TempPdfPath("links.pdf");
    auto exporter = f.Report.Export({}, path);
    const auto ops = ParseContent(PageContent(*exporter));

    // The background is filled before the block's text, spanning descender to descender.
    const auto fills = OpsNamed(ops, {"re", "f", "BT"});
    ASSERT_GE(fills.size(), 3u);
    EXPECT_EQ(OpNames({fills[0], fills[1], fills[2]}), "re f BT");
    const double baseline = 15 + marked->Pos.Top + marked->Height;
    // The rectangle starts one descender below the baseline and is the block height plus two
    // descenders tall, so its upper edge lies one descender above the top of the block.
    ExpectNear(fills[0].Nums, {Pt(30 + marked->Pos.Left), PdfY(baseline + marked->Descender),
                               Pt(marked->Width), Pt(marked->Height + 2 * marked->Descender)});
    // The plain text and the link have no background of their own and must not add a rectangle.
    EXPECT_EQ(OpsNamed(ops, {"re"}).size(), 1u);
    const auto fillColors = OpsNamed(ops, {"rg"});
    ASSERT_FALSE(fillColors.empty());
    EXPECT_EQ(fillColors[0].Nums, (std::vector<double>{1, 1, 0}));

    const auto &annots = exporter->Document()->Pages()[0]->Annots();
    ASSERT_EQ(annots.size(), 1u);
    EXPECT_EQ(annots[0].URI, "https://example.org/x");
    EXPECT_FALSE(annots[0].Border);
    // The clickable area stands on the baseline and is one block height tall. Unlike the
    // background above, it is not widened by the descender.
    const double linkBaseline = 15 + link->Pos.Top + link->Height;
    EXPECT_NEAR(annots[0].Left, Pt(30 + link->Pos.Left), cTol);
    EXPECT_NEAR(annots[0].Bottom, PdfY(linkBaseline), cTol);
    EXPECT_NEAR(annots[0].Width, Pt(link->Width), cTol);
    EXPECT_NEAR(annots[0].Height, Pt(link->Height), cTol);

    if (!ToolAvailable("qpdf"))
        GTEST_SKIP() << "qpdf is not installed";
    const TCommandResult check = RunCommand("qpdf --check '" + path + "'");
    EXPECT_EQ(check.Status, 0) << check.Output;
    // The QDF form is uncompressed, and with object streams turned off the annotation's keys can
    // be searched for as plain text.
    const TCommandResult qdf = RunCommand("qpdf --qdf --object-streams=disable '" + path + "' -");
    EXPECT_NE(qdf.Output.find("/Annots ["), std::string::npos);
    EXPECT_NE(qdf.Output.find("/URI (https://example.org/x)"), std::string::npos);
}

TEST(PDFExporterMemoTest, MemoFrameDrawnBeforeText) {
    TBandFixture f;
    TQXReportMemo *memo = f.Report.AddMemo(f.Band, {5, 20, 80, 10}, "Boxed");
    memo->Frame()->SetShape(TQXReportFrameShape::fsRectangle);
    memo->Frame()->SetColor(clRed);
    auto exporter = f.Report.Export();
    const auto ops = OpsNamed(ParseContent(PageContent(*exporter)), {"re", "S", "BT"});
    EXPECT_EQ(OpNames(ops), "re S BT");
    // The memo starts 15 mm down and is 10 mm tall, so the rectangle's lower edge, which re starts
    // from, is at 25 mm.
    ExpectNear(ops[0].Nums, {Pt(30), PdfY(25), Pt(80), Pt(10)});
}

// ---- shapes: the box at absolute left 30, top 15, bottom 35, 40 x 20 mm

struct TSegment {
    double X1, Y1, X2, Y2; // report millimetres
};

// Pairs each m with the l after it, which works only while the two strictly alternate; a path of m
// l l would be paired wrongly. The values are taken as they stand in the content stream, in points
// from the bottom left. Only the expected segments in the test below are in millimetres, and they
// are converted there.
std::vector<TSegment> Segments(const std::vector<TContentOp> &ops) {
    std::vector<TSegment> result;
    const auto lines = OpsNamed(ops, {"m", "l"});
    for (size_t i = 0; i + 1 < lines.size(); i += 2)
        result.push_back(
            {lines[i].Nums[0], lines[i].Nums[1], lines[i + 1].Nums[0], lines[i + 1].Nums[1]});
    return result;
}

TEST(PDFExporterShapeTest, LinesAndTriangles) {
    using O = TQXReportOrientation;
    using T = TQXReportShapeType;
    // Left, centre and right, then top, middle and bottom of the box: 30 + 40 = 70 across and 15 +
    // 20 = 35 down, with the halves at 50 and 25.
    const double X = 30, C = 50, R = 70, Tp = 15, M = 25, B = 35;
    struct Case {
        T Type;
        O Orientation;
        std::vector<TSegment> Expected;
    };
    // The outline is three separate segments, the last one leading back to the first corner. Start
    // and end are compared in order, so the corners have to be listed in the order they are drawn.
    auto tri = [](double x1, double y1, double x2, double y2, double x3, double y3) {
        return std::vector<TSegment>{{x1, y1, x2, y2}, {x2, y2, x3, y3}, {x3, y3, x1, y1}};
    };
    // A line has no direction, so opposite orientations such as north and south give the same
    // segment. A triangle has its tip on the side it points to, with the opposite side as its
    // base. For the diagonal orientations the tip sits in that corner of the box and the other two
    // corners are midpoints of the far sides: north-east uses (R, Tp), (X, M) and (C, B).
    const Case cases[] = {
        {T::stLine, O::orNorth, {{C, Tp, C, B}}},
        {T::stLine, O::orSouth, {{C, Tp, C, B}}},
        {T::stLine, O::orEast, {{X, M, R, M}}},
        {T::stLine, O::orWest, {{X, M, R, M}}},
        {T::stLine, O::orNorthEast, {{R, Tp, X, B}}},
        {T::stLine, O::orSouthWest, {{R, Tp, X, B}}},
        {T::stLine, O::orSouthEast, {{X, Tp, R, B}}},
        {T::stLine, O::orNorthWest, {{X, Tp, R, B}}},
        {T::stTriangle, O::orNorth, tri(C, Tp, X, B, R, B)},
        {T::stTriangle, O::orNorthEast, tri(R, Tp, X, M, C, B)},
        {T::stTriangle, O::orEast, tri(X, Tp, R, M, X, B)},
        {T::stTriangle, O::orSouthEast, tri(C, Tp, X, M, R, B)},
        {T::stTriangle, O::orSouth, tri(X, Tp, R, Tp, C, B)},
        {T::stTriangle, O::orSouthWest, tri(C, Tp, R, M, X, B)},
        {T::stTriangle, O::orWest, tri(R, Tp, X, M, R, B)},
        {T::stTriangle, O::orNorthWest, tri(X, Tp, R, M, C, B)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Type == T::stLine ? "line " : "triangle ") +
                     std::to_string(int(c.Orientation)));
        TBandFixture f;
        auto *shape = f.Report.Add<TQXReportShape>(f.Band, {5, 20, 40, 20});
        shape->SetShapeType(c.Type);
        shape->SetOrientation(c.Orientation);
        shape->SetColor(clGreen);
        auto exporter = f.Report.Export();
        const auto ops = ParseContent(PageContent(*exporter));
        const auto segments = Segments(ops);
        ASSERT_EQ(segments.size(), c.Expected.size());
        for (size_t i = 0; i < segments.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectNear({segments[i].X1, segments[i].Y1, segments[i].X2, segments[i].Y2},
                       {Pt(c.Expected[i].X1), PdfY(c.Expected[i].Y1), Pt(c.Expected[i].X2),
                        PdfY(c.Expected[i].Y2)});
        }
        // Each side is stroked on its own, so there are as many S operators as segments, and
        // nothing is filled.
        EXPECT_EQ(OpsNamed(ops, {"S"}).size(), c.Expected.size());
        EXPECT_TRUE(OpsNamed(ops, {"f", "b", "B"}).empty());
        const auto widths = OpsNamed(ops, {"w"});
        ASSERT_EQ(widths.size(), 1u);
        EXPECT_EQ(widths[0].Nums, std::vector<double>{1});
        const auto strokes = OpsNamed(ops, {"RG"});
        ASSERT_FALSE(strokes.empty());
        // The last stroke colour set is the one the shape is drawn with. clGreen is green at half
        // strength, hence 0.5.
        EXPECT_EQ(strokes.back().Nums, (std::vector<double>{0, 0.5, 0}));
    }
}

// Bounding box (left, bottom, right, top in points) of every path point.
std::vector<double> PathBox(const std::vector<TContentOp> &ops) {
    // The limits start out reversed, so the first point replaces all four. With no points the box
    // stays inverted and cannot match an expected one.
    double l = 1e9, b = 1e9, r = -1e9, t = -1e9;
    // Control points are counted along with the end points. For an ellipse made of quarter arcs
    // they lie on the edges of its box, so the result is the exact box. For curves in general it
    // could be larger.
    for (const TContentOp &op : OpsNamed(ops, {"m", "c"}))
        for (size_t i = 0; i + 1 < op.Nums.size(); i += 2) {
            l = std::min(l, op.Nums[i]);
            r = std::max(r, op.Nums[i]);
            b = std::min(b, op.Nums[i + 1]);
            t = std::max(t, op.Nums[i + 1]);
        }
    return {l, b, r, t};
}

TEST(PDFExporterShapeTest, EllipsesCirclesAndSquares) {
    using T = TQXReportShapeType;
    struct Case {
        const char *Name;
        T Type;
        float Width, Height;
        TQXReportRect Box; // absolute box drawn, in millimetres
    };
    // Circles and squares take the shorter side of the element and are centred along the longer
    // one. In a box 40 wide and 20 tall the left edge moves from 30 to 30 + (40 - 20) / 2 = 40; in
    // the tall box the top moves from 15 to 25 in the same way. An ellipse fills the whole box.
    const Case cases[] = {
        {"ellipse", T::stEllipse, 40, 20, {15, 30, 40, 20}},
        {"circle in a wide box", T::stCircle, 40, 20, {15, 40, 20, 20}},
        {"circle in a tall box", T::stCircle, 20, 40, {25, 30, 20, 20}},
        {"circle in a square box", T::stCircle, 20, 20, {15, 30, 20, 20}},
        {"square in a wide box", T::stSquare, 40, 20, {15, 40, 20, 20}},
        {"square in a tall box", T::stSquare, 20, 40, {25, 30, 20, 20}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TBandFixture f;
        auto *shape = f.Report.Add<TQXReportShape>(f.Band, {5, 20, c.Width, c.Height});
        shape->SetShapeType(c.Type);
        auto exporter = f.Report.Export();
        const auto ops = ParseContent(PageContent(*exporter));
        EXPECT_TRUE(OpsNamed(ops, {"f", "b", "B"}).empty());
        ASSERT_EQ(OpsNamed(ops, {"S"}).size(), 1u);
        const std::vector<double> expected{Pt(c.Box.Left), PdfY(c.Box.Bottom()), Pt(c.Box.Right()),
                                           PdfY(c.Box.Top)};
        // A square is written as one re with width and height, so it is compared by operands. The
        // round shapes have only curve points, and these are reduced to their box.
        if (c.Type == T::stSquare) {
            const auto rects = OpsNamed(ops, {"re"});
            ASSERT_EQ(rects.size(), 1u);
            ExpectNear(rects[0].Nums,
                       {expected[0], expected[1], Pt(c.Box.Width), Pt(c.Box.Height)});
        } else {
            // One Bezier curve per quarter, for the circle as well as the ellipse.
            EXPECT_EQ(OpsNamed(ops, {"c"}).size(), 4u);
            ExpectNear(PathBox(ops), expected);
        }
    }
}

TEST(PDFExporterShapeTest, ColourRulesAndRoundedRectangles) {
    struct Case {
        const char *Name;
        TQXReportShapeType Type;
        TQXReportColor Color, FrameBackground;
        std::string Painting;
    };
    // The frame is painted before the shape, so the shape ends up on top of the background. A
    // shape in the background's colour would not be visible there, and it is left out just like
    // one without a colour.
    const Case cases[] = {
        {"colour equal to frame background: frame only", TQXReportShapeType::stEllipse, clYellow,
         clYellow, "re f"},
        {"no colour: frame only", TQXReportShapeType::stEllipse, clNone, clYellow, "re f"},
        {"different colour: frame, then shape", TQXReportShapeType::stEllipse, clRed, clYellow,
         "re f m c c c c S"},
        {"rounded rectangle draws nothing", TQXReportShapeType::stRoundedRect, clRed, clNone, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TBandFixture f;
        auto *shape = f.Report.Add<TQXReportShape>(f.Band, {5, 20, 40, 20});
        shape->SetShapeType(c.Type);
        shape->SetColor(c.Color);
        // The rounded rectangle keeps its frame as created, so an empty list for it means that
        // neither frame nor shape painted anything.
        if (c.FrameBackground != clNone) {
            shape->Frame()->SetShape(TQXReportFrameShape::fsRectangle);
            shape->Frame()->SetBackgroundColor(c.FrameBackground);
        }
        auto exporter = f.Report.Export();
        const auto ops = ParseContent(PageContent(*exporter));
        EXPECT_EQ(OpNames(OpsNamed(ops, {"re", "m", "c", "l", "S", "f", "b"})), c.Painting);
    }
}

// ---- images and check boxes

TEST(PDFExporterImageTest, SizeFromPictureOrElement) {
    for (bool stretched : {false, true}) {
        SCOPED_TRACE(stretched ? "stretched" : "picture size");
        TBandFixture f;
        auto *image = f.Report.Add<TQXReportImage>(f.Band, {5, 20, 10, 8});
        image->SetImage(new TPixelImage(Picture(64, 32, colBlack)));
        image->SetStretched(stretched);
        auto exporter = f.Report.Export();
        const auto ops = OpsNamed(ParseContent(PageContent(*exporter)), {"cm", "Do"});
        ASSERT_EQ(OpNames(ops), "cm Do");
        // Without stretching, one pixel counts as one millimetre: 64 x 32 pixels are drawn 64 x 32
        // mm large, well beyond the 10 x 8 mm element. Stretching fits the picture to the element
        // instead.
        const double w = stretched ? Pt(10) : Pt(64), h = stretched ? Pt(8) : Pt(32);
        // cm maps the unit square of an image to width, height and lower-left corner. That corner
        // comes from the element's box, 15 + 8 = 23 mm down, in both cases.
        ExpectNear(ops[0].Nums, {w, 0, 0, h, Pt(30), PdfY(23)});
        EXPECT_EQ(ops[1].Words, std::vector<std::string>{"/I0"});
    }
}

TEST(PDFExporterImageTest, EqualPicturesShareOneImageObject) {
    TRTReport report;
    const TPixelImage blue = Picture(8, 4, TPixelColor{0, 0, 65535, 65535});
    TPixelImage almost = blue;
    // Only the last pixel of the 8 x 4 picture differs, and only by one 8-bit step in its fourth
    // channel. A comparison that sampled pixels or skipped that channel would wrongly merge the
    // two pictures.
    almost.SetColors(7, 3, TPixelColor{0, 0, 65535, Channel8To16(254)});
    // Pages 1 and 2 show equal pictures (separate copies); page 2 also a nearly equal one.
    const TPixelImage *pictures[][2] = {{&blue, nullptr}, {&blue, &almost}};
    for (const auto &row : pictures) {
        TQXReportCustomBand *band = report.AddBand(report.AddPage("A4"), {10, 10, 190, 50});
        for (int i = 0; i < 2 && row[i] != nullptr; ++i) {
            auto *image = report.Add<TQXReportImage>(band, {5, float(20 + 30 * i), 10, 10});
            // Each element gets a picture object of its own, so sharing has to go by content;
            // comparing pointers would find nothing equal.
            image->SetImage(new TPixelImage(*row[i]));
            image->SetStretched(true);
        }
        report.Add<TQXReportImage>(band, {30, 20, 10, 10}); // no picture: nothing drawn
    }
    const std::string path = TempPdfPath("images.pdf");
    auto exporter = report.Export({}, path);
    // Three pictures are drawn but only two differ, so the document stores two.
    EXPECT_EQ(exporter->Document()->Images().Count(), 2);
    const auto page2 = OpsNamed(ParseContent(PageContent(*exporter, 1)), {"Do"});
    ASSERT_EQ(page2.size(), 2u);
    // /I0 was created for page 1 and is used again here under the same name.
    EXPECT_EQ(page2[0].Words, std::vector<std::string>{"/I0"});
    EXPECT_EQ(page2[1].Words, std::vector<std::string>{"/I1"});

    if (!ToolAvailable("pdfimages") || !ToolAvailable("qpdf"))
        GTEST_SKIP() << "poppler-utils or qpdf is not installed";
    EXPECT_EQ(RunCommand("qpdf --check '" + path + "'").Status, 0);
    const TCommandResult list = RunCommand("pdfimages -list '" + path + "'");
    // page num type width height color comp bpc enc interp object ID ...
    std::vector<std::pair<int, std::string>> rows; // page, object
    std::istringstream lines(list.Output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string s; fields >> s;)
            f.push_back(s);
        // The check for "image" skips the header, the rule and rows of other types such as masks.
        // f[0] is the page and f[10] the object number, by which sharing shows in the saved file.
        if (f.size() > 11 && f[2] == "image")
            rows.push_back({std::stoi(f[0]), f[10]});
    }
    // One row per drawing and not per stored image: one on page 1 and two on page 2.
    ASSERT_EQ(rows.size(), 3u) << list.Output;
    EXPECT_EQ(rows[0].second, rows[1].second);
    EXPECT_NE(rows[1].second, rows[2].second);
    EXPECT_EQ(rows[0].first, 1);
    EXPECT_EQ(rows[2].first, 2);
}

TEST(PDFExporterImageTest, EntriesOutliveTheReport) {
    TRTReport report;
    TQXReportCustomBand *band = report.AddBand(report.AddPage("A4"), {10, 10, 190, 50});
    report.Add<TQXReportImage>(band, {5, 20, 10, 10})
        ->SetImage(new TPixelImage(Picture(3, 3, colWhite)));
    auto exporter = report.Export();
    // Destroys the report and its elements before anything is saved. The document therefore needs
    // picture data of its own, and a reference into the elements would dangle from here on.
    report.Report.reset();
    const std::string path = TempPdfPath("late.pdf");
    exporter->SetFileName(path);
    exporter->SaveToFile();
    EXPECT_EQ(exporter->Document()->Images()[0].Width(), 3);
    if (ToolAvailable("qpdf")) {
        EXPECT_EQ(RunCommand("qpdf --check '" + path + "'").Status, 0);
    }
}

TEST(PDFExporterImageTest, CheckboxPictureWithoutFrame) {
    TBandFixture f;
    auto *box = f.Report.Add<TQXReportCheckbox>(f.Band, {5, 20, 3, 4});
    // Shape, colour and a line are all set, so a frame would surely appear if check boxes drew
    // one.
    box->Frame()->SetShape(TQXReportFrameShape::fsRectangle);
    box->Frame()->SetColor(clRed);
    box->Frame()->SetLines({TQXReportFrameLine::flTop});
    f.Report.Add<TQXReportCheckbox>(f.Band, {5, 40, 3, 3});
    auto exporter = f.Report.Export();
    const auto ops = ParseContent(PageContent(*exporter));
    // The band's own frame writes the only dash pattern; the check boxes draw no frame.
    EXPECT_EQ(OpsNamed(ops, {"d"}).size(), 1u);
    EXPECT_TRUE(OpsNamed(ops, {"re", "m", "l", "S"}).empty());
    const auto images = OpsNamed(ops, {"cm", "Do"});
    ASSERT_EQ(OpNames(images), "cm Do cm Do");
    // The picture fills the element's box of 3 x 4 mm, whose lower edge is 15 + 4 = 19 mm down.
    ExpectNear(images[0].Nums, {Pt(3), 0, 0, Pt(4), Pt(30), PdfY(19)});
    // Index 3 is the Do of the second check box. Both boxes are unchecked and show the same
    // default picture, so they share one stored image.
    EXPECT_EQ(images[3].Words, std::vector<std::string>{"/I0"});
    ASSERT_EQ(exporter->Document()->Images().Count(), 1);
    const TPixelImage *unchecked = TQXReportCustomCheckbox::GetDefaultImage(false);
    EXPECT_TRUE(exporter->Document()->Images()[0].Equals(unchecked));
}

// ---- elements of a kind the exporter does not know

class TTestBadge : public TQXReportElement {
    QX_REPORT_ELEMENT_CLASS(TTestBadge)
public:
    explicit TTestBadge(TComponent *owner) : TQXReportElement(owner) {}
    // Nothing to lay out: the element keeps the rectangle the test gives it.
    void RecalcLayout() override {}
};
QX_REPORT_ELEMENT_CLASS_IMPL(TTestBadge, TQXReportElement, "TestBadge")

class TTestPlain : public TQXReportElement {
    // Never registered with the element factory here, so the exporter finds neither a callback nor
    // a picture for it and draws just its frame.
    QX_REPORT_ELEMENT_CLASS(TTestPlain)
public:
    explicit TTestPlain(TComponent *owner) : TQXReportElement(owner) {}
    void RecalcLayout() override {}
};
QX_REPORT_ELEMENT_CLASS_IMPL(TTestPlain, TQXReportElement, "TestPlain")

class TTestHooked : public TQXReportElement {
    // Gets a callback for the PDF exporter in its test, which then takes over the drawing.
    QX_REPORT_ELEMENT_CLASS(TTestHooked)
public:
    explicit TTestHooked(TComponent *owner) : TQXReportElement(owner) {}
    void RecalcLayout() override {}
};
QX_REPORT_ELEMENT_CLASS_IMPL(TTestHooked, TQXReportElement, "TestHooked")

TEST(PDFExporterUnknownElementTest, ElementsOfMixedKindsEachDrawnByTheirOwnKind) {
    // Known and unknown kinds alternate on purpose: a drawing routine remembered from the previous
    // element would show up as a wrong operator in the sequence.
    TBandFixture f;
    f.Report.AddMemo(f.Band, {2, 5, 80, 6}, "One");
    f.Report.Add<TQXReportShape>(f.Band, {10, 5, 20, 10})
        ->SetShapeType(TQXReportShapeType::stEllipse);
    auto *plain = f.Report.Add<TTestPlain>(f.Band, {10, 30, 10, 10});
    plain->Frame()->SetShape(TQXReportFrameShape::fsRectangle);
    plain->Frame()->SetColor(clBlue);
    f.Report.AddMemo(f.Band, {22, 5, 80, 6}, "Two");
    f.Report.Add<TQXReportShape>(f.Band, {30, 5, 20, 10})
        ->SetShapeType(TQXReportShapeType::stSquare);
    auto exporter = f.Report.Export();
    const auto ops = OpsNamed(ParseContent(PageContent(*exporter)), {"Tj", "c", "re"});
    // In order: the first memo, the four curves of the ellipse, the frame of the plain element,
    // the second memo and the square.
    ASSERT_EQ(OpNames(ops), "Tj c c c c re Tj re");
    ExpectNear(ops[5].Nums, {Pt(40), PdfY(30), Pt(10), Pt(10)});
    // The square has a side of 10 in a box 20 wide, so it is centred at left 10 + 5 + 5 = 20, with
    // its lower edge at 10 + 30 + 10 = 50.
    ExpectNear(ops[7].Nums, {Pt(20), PdfY(50), Pt(10), Pt(10)});
}

TEST(PDFExporterUnknownElementTest, ElementExporterCallbackGetsTheBandOffset) {
    // Static, because the callback stays registered after the test has ended and must not refer to
    // locals that are gone by then.
    static TQXReportPoint offset;
    static int calls = 0;
    // The factory is shared by the whole process, so the class is added only if it is not there
    // yet.
    if (gElementFactory()->IndexOfElementClass(TTestHooked::StaticClass()) < 0)
        gElementFactory()
            ->RegisterClass("TestHooked", TTestHooked::StaticClass())
            ->AddRenderer(
                TQXReportExportPDF::StaticClass(),
                [](const TQXReportPoint &at, TQXReportElement *, TQXReportExporter *, int dpi) {
                    offset = at;
                    ++calls;
                    EXPECT_EQ(dpi, 72);
                });
    TBandFixture f;
    f.Report.Add<TTestHooked>(f.Band, {5, 20, 30, 12});
    auto exporter = f.Report.Export();
    EXPECT_EQ(calls, 1);
    // Band top plus the element's height, and the band's left.
    EXPECT_FLOAT_EQ(offset.Top, 22);
    // The offset is 10 + 12 = 22 down and 10 across. The element's own top of 5 and left of 20 are
    // not part of it, so a callback has to take them from the element.
    EXPECT_FLOAT_EQ(offset.Left, 10);
    // With a callback in place the exporter must not add a picture of the element as well.
    EXPECT_TRUE(OpsNamed(ParseContent(PageContent(*exporter)), {"Do"}).empty());
}

TEST(PDFExporterUnknownElementTest, PictureFromImageRenderer) {
    if (gElementFactory()->IndexOfElementClass(TTestBadge::StaticClass()) < 0)
        gElementFactory()
            ->RegisterClass("TestBadge", TTestBadge::StaticClass())
            ->SetImageRenderer([](TQXReportElement *, TPixelImage *image) {
                image->Fill(TPixelColor{65535, 0, 0, 65535});
            });
    TBandFixture f;
    // 25.4 x 12.7 mm is one inch by half an inch, which gives round numbers in points and in
    // pixels.
    auto *badge = f.Report.Add<TTestBadge>(f.Band, {5, 20, 25.4f, 12.7f});
    badge->Frame()->SetShape(TQXReportFrameShape::fsRectangle);
    badge->Frame()->SetColor(clBlue);
    f.Report.Add<TTestBadge>(f.Band, {30, 20, 25.4f, 12.7f}); // the same picture again
    auto *plain = f.Report.Add<TTestPlain>(f.Band, {5, 100, 10, 10});
    plain->Frame()->SetShape(TQXReportFrameShape::fsRectangle);
    plain->Frame()->SetColor(clBlue);
    const std::string path = TempPdfPath("unknown.pdf");
    auto exporter = f.Report.Export({}, path);

    const auto ops = OpsNamed(ParseContent(PageContent(*exporter)), {"re", "S", "cm", "Do"});
    // Only the first badge has a frame, drawn before its picture. The second one gives just a
    // picture, and the plain element at the end just a frame.
    ASSERT_EQ(OpNames(ops), "re S cm Do cm Do re S");
    ExpectNear(ops[0].Nums, {Pt(30), PdfY(27.7), Pt(25.4), Pt(12.7)});
    // 72 dots per inch: the picture is 72 x 36 pixels, drawn over the element's box.
    ExpectNear(ops[2].Nums, {72, 0, 0, 36, Pt(30), PdfY(27.7)});
    // The second badge starts 30 mm below the band's top, so its lower edge is at 10 + 30 + 12.7 =
    // 52.7 mm.
    ExpectNear(ops[4].Nums, {72, 0, 0, 36, Pt(30), PdfY(52.7)});
    ExpectNear(ops[6].Nums, {Pt(110), PdfY(25), Pt(10), Pt(10)});
    TPDFImages &images = exporter->Document()->Images();
    // The picture is rendered for each badge, but equal pixels end up in one stored image.
    ASSERT_EQ(images.Count(), 1);
    EXPECT_EQ(images[0].Width(), 72);
    EXPECT_EQ(images[0].Height(), 36);
    // The last pixel of the 72 x 36 picture, which shows that the renderer's fill reached the far
    // corner.
    EXPECT_EQ(images[0].Image()->Colors(71, 35), (TPixelColor{65535, 0, 0, 65535}));
    if (ToolAvailable("qpdf")) {
        EXPECT_EQ(RunCommand("qpdf --check '" + path + "'").Status, 0);
    }
}

} // namespace
} // namespace qx::test
