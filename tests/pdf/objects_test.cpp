// Numbers, units and the written forms of the generic objects.
#include "pdftest.h"

#include "support/expect_throw_msg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace qx {
namespace {

// Halves of a hundredth (0.125, -2.125) round away from zero.
TEST(PDFTypes, FloatStr) {
    // Three forms show up here. A value whose rounded hundredths are a multiple of 100 loses its
    // decimals (1.999 rounds to 200 hundredths, so "2"), other values keep exactly two (0.5 gives
    // "0.50"), and a negative that rounds to nothing also drops its sign (-0.004 gives "0").
    const struct {
        float Value;
        const char *Expected;
    } cases[] = {{10, "10"},       {0.5f, "0.50"},     {123.456f, "123.46"}, {2, "2"},
                 {1.999f, "2"},    {2.5f, "2.50"},     {-3.25f, "-3.25"},    {0.004f, "0"},
                 {-0.004f, "0"},   {-0.5f, "-0.50"},   {1e6f, "1000000"},    {0.05f, "0.05"},
                 {0.125f, "0.13"}, {-0.125f, "-0.13"}, {0.375f, "0.38"},     {-2.125f, "-2.13"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(FloatStr(c.Value), c.Expected);
    }
}

// An independent rendering of the same rule: the hundredths rounded half away from zero,
// printed with printf; out-of-range values clamped, NaN and infinities as "0".
std::string ReferenceFloatStr(float v) {
    // This test has to come before the clamp: NaN compares false with both bounds, so std::clamp
    // would hand it through and llround would get a value it cannot represent.
    if (!std::isfinite(v))
        return "0";
    // Both bounds are plus and minus 2 to the power of 31, which a float holds exactly. After the
    // clamp the hundredths reach at most 214748364800, well within a long long.
    v = std::clamp(v, -2147483648.0f, 2147483648.0f);
    // The product is formed in double because a 24-bit float mantissa times 100 fits there without
    // rounding. A tie therefore stays a tie: 0.125 becomes exactly 12.5, which llround takes away
    // from zero to 13.
    const long long hundredths = std::llround(double(v) * 100.0);
    char text[40];
    // The digits come from the absolute value and the sign is printed separately. For -0.5 the
    // hundredths are -50, and -50 / 100 is 0 in integer division, which would print without its
    // minus.
    const long long magnitude = std::llabs(hundredths);
    if (magnitude % 100 == 0)
        std::snprintf(text, sizeof text, "%s%lld", hundredths < 0 ? "-" : "", magnitude / 100);
    else
        std::snprintf(text, sizeof text, "%s%lld.%02lld", hundredths < 0 ? "-" : "",
                      magnitude / 100, magnitude % 100);
    return text;
}

// Every neighbour of the rounding ties in the page range, the digit-count steps, the bound of
// the 32-bit fast path and random bit patterns (NaN, infinities and huge values among them).
TEST(PDFTypes, FloatStrMatchesReference) {
    std::vector<float> values;
    // The range covers -2000.00 to 2000.00 in steps of a hundredth. Most ties have no exact float,
    // so the nearest float may lie on either side of the true tie; its two neighbours make sure
    // both rounding directions are exercised.
    for (int h = -200000; h <= 200000; ++h) {
        const float tie = float((h + 0.5) / 100.0);
        values.insert(values.end(), {std::nextafter(tie, -1e30f), tie, std::nextafter(tie, 1e30f),
                                     float(h / 100.0)});
    }
    // The steps are 1, 2 and 5 times the powers of ten from 1 to 1000000000. The last one,
    // 5000000000, lies beyond the 32-bit range and so also reaches the clamped case.
    for (float p = 1; p < 3e9f; p *= 10)
        for (const float v : {p, p * 2, p * 5})
            for (const float s : {v, -v})
                values.insert(values.end(), {std::nextafter(s, 0.0f), s, std::nextafter(s, 1e38f)});
    // From each bound the inner loop walks eight floats towards zero, starting with the bound
    // itself. The second value is one float beyond the bound, since bound * 2 has the same sign
    // and so points away from zero.
    for (const float bound : {2e7f, -2e7f, 2147483648.0f, -2147483648.0f})
        for (float v = bound, i = 0; i < 8; ++i, v = std::nextafter(v, 0.0f))
            values.insert(values.end(), {v, std::nextafter(bound, bound * 2)});
    // The fixed seed gives the same sequence on each run, so a failure can be reproduced.
    std::mt19937 random(17);
    for (int i = 0; i < 2000000; ++i) {
        const uint32_t bits = random();
        float v;
        // Copying the bytes is the defined way to read an integer's bits as a float; a pointer
        // cast would break the aliasing rules.
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
    }
    int mismatches = 0;
    for (const float v : values) {
        const std::string expected = ReferenceFloatStr(v);
        // The counter is raised only when the strings differ, because it stands behind the &&. Ten
        // differences are reported in detail, while the count goes on and is checked as a whole
        // below.
        if (FloatStr(v) != expected && ++mismatches <= 10)
            ADD_FAILURE() << std::hexfloat << v << ": " << FloatStr(v) << " != " << expected;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(PDFTypes, UnitConversions) {
    // An inch is 72 PDF points and 25.4 mm, which ties the expected numbers together: 1.5 inches
    // are 108 points. The comparison tolerates a few units in the last place because 25.4 and 2.54
    // have no exact float.
    EXPECT_FLOAT_EQ(mmToPDF(25.4f), 72);
    EXPECT_FLOAT_EQ(PDFTomm(72), 25.4f);
    EXPECT_FLOAT_EQ(cmToPDF(2.54f), 72);
    EXPECT_FLOAT_EQ(PDFtoCM(72), 2.54f);
    EXPECT_FLOAT_EQ(InchesToPDF(1.5f), 108);
    EXPECT_FLOAT_EQ(PDFtoInches(108), 1.5f);
    TPDFMatrix m{2, 3, -1, 10};
    // The first two members give X and the last two give Y: for the point (1, 1) these are 2 + 3 =
    // 5 and -1 + 10 = 9.
    EXPECT_FLOAT_EQ(m.Transform(1, 1).X, 5);
    EXPECT_FLOAT_EQ(m.Transform(1, 1).Y, 9);
}

TEST(PDFTypes, OptionNames) {
    TPDFOption o;
    ASSERT_TRUE(PDFOptionFromName("poSubsetFont", o));
    EXPECT_EQ(o, TPDFOption::poSubsetFont);
    EXPECT_EQ(PDFOptionName(TPDFOption::poUseImageTransparency), "poUseImageTransparency");
    // Lookup is case-sensitive, so the lower-case spelling is refused and reported through the
    // return value rather than an exception.
    EXPECT_FALSE(PDFOptionFromName("posubsetfont", o));
}

TEST(PDFObjects, WrittenForms) {
    TPDFDocument doc;
    // Each object is built with the document's address, so the document is declared first and
    // outlives the table. In names, a space and the bytes above ASCII become # and two hex digits,
    // byte by byte: the two UTF-8 bytes C3 A9 give "#C3#A9". Passing false as the last argument
    // turns this off. "Length1 3" is cut at the space instead of being escaped.
    const struct {
        const char *Name;
        TPDFObjectPtr Object;
        const char *Expected;
    } cases[] = {
        {"true", std::make_unique<TPDFBoolean>(&doc, true), "true"},
        {"integer", std::make_unique<TPDFInteger>(&doc, -42), "-42"},
        {"reference", std::make_unique<TPDFReference>(&doc, 7), "7 0 R"},
        {"escaped name", std::make_unique<TPDFName>(&doc, "A b\xC3\xA9"), "/A#20b#C3#A9"},
        {"raw name", std::make_unique<TPDFName>(&doc, "XYZ null null 1", false),
         "/XYZ null null 1"},
        {"empty name", std::make_unique<TPDFName>(&doc, ""), ""},
        {"font-program length key", std::make_unique<TPDFName>(&doc, "Length1 3"), "/Length1"},
        {"string", std::make_unique<TPDFString>(&doc, "a(b)\\c"), "(a\\(b\\)\\\\c)"},
        {"hex string", std::make_unique<TPDFRawHexString>(&doc, "0A1B"), "<0A1B>"},
        {"free form", std::make_unique<TPDFFreeFormString>(&doc, "1 0 0 1 cm"), "1 0 0 1 cm"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Object->AsString(), c.Expected);
    }
}

TEST(PDFObjects, ArraysAndDictionaries) {
    TPDFDocument doc;
    TPDFDictionary dict(&doc);
    dict.AddName("Type", "Page");
    dict.AddArray("MediaBox").AddIntArray("0 0 595 842");
    // The returned reference is to the nested dictionary inside dict, so what is added through it
    // afterwards appears in dict's own text, at the position where the key was first added.
    TPDFDictionary &resources = dict.AddDictionary("Resources");
    resources.AddArray("ProcSet").AddName("PDF");
    dict.AddInteger("Count", 2);
    EXPECT_EQ(dict.AsString(), "<<\r\n/Type /Page\r\n/MediaBox [0 0 595 842]\r\n/Resources <<\r\n"
                               "/ProcSet [/PDF]\r\n>>\r\n/Count 2\r\n>>");
    // Positions count from zero in the order of adding: Type 0, MediaBox 1, Resources 2.
    EXPECT_EQ(dict.IndexOfKey("Resources"), 2);
    EXPECT_EQ(dict.IndexOfKey("Missing"), -1);
    // FindValue answers null for an absent key, whereas ValueByName and ElementByName below throw,
    // so only FindValue suits an optional key.
    EXPECT_EQ(dict.FindValue("Missing"), nullptr);
    EXPECT_EQ(dict.LastElement()->KeyName(), "Count");
    EXPECT_EQ(dict.Count(), 4);
    EXPECT_EQ(dynamic_cast<TPDFInteger *>(dict.ValueByName("Count"))->Value(), 2);
    EXPECT_THROW_MSG(dict.ElementByName("Kids"), EPDF,
                     "Error: Dictionary element \"Kids\" not found.");
    EXPECT_THROW_MSG(dict.ValueByName("Kids"), EPDF,
                     "Error: Dictionary element \"Kids\" not found.");

    // A dictionary whose first key is empty is a wrapper of its first value.
    TPDFDictionary wrapper(&doc);
    wrapper.AddInteger("", 5);
    wrapper.AddInteger("Ignored", 6);
    // The wrapper writes neither the angle brackets nor the second entry. The leading space is the
    // separator that would otherwise follow the key.
    EXPECT_EQ(wrapper.AsString(), " 5\r\n");
}

TEST(PDFObjects, GlobalTable) {
    TPDFDocument doc;
    doc.Options = {TPDFOption::poNoTrailerID};
    doc.StartDocument();
    EXPECT_EQ(doc.GlobalXRefCount(), 4); // free entry, catalog, info, preferences
    EXPECT_EQ(doc.Catalogue(), 1);
    // Addresses are compared, so the lookup by name has to return the very table entry and not an
    // equal copy. That is what lets the Offset set through a reference below show in the written
    // line.
    EXPECT_EQ(&doc.GlobalXRefByName("Catalog"), &doc.GlobalXRefs(1));
    EXPECT_EQ(&doc.GlobalXRefByName("ViewerPreferences"), &doc.GlobalXRefs(3));
    EXPECT_THROW_MSG(doc.GlobalXRefByName("Pages"), EPDF, "Error: no global XRef named \"Pages\".");
    doc.GlobalXRefs(2).Offset = 1234;
    // The offset is padded to ten digits and the generation to five. With the two-byte line end an
    // entry is 10 + 1 + 5 + 1 + 1 + 2 = 20 bytes, the fixed size by which PDF readers index the
    // table.
    EXPECT_EQ(doc.GlobalXRefs(2).AsString(), "0000001234 00000 n\r\n");
}

TEST(PDFObjects, Compression) {
    // The buffer starts with content to show that compressing nothing clears it instead of leaving
    // old bytes behind.
    TBytes out{1, 2, 3};
    TPDFDocument::CompressStream({}, out);
    EXPECT_TRUE(out.empty());
    const TBytes source(1000, 'a');
    TPDFDocument::CompressStream(source, out);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0], 0x78); // zlib header
    TBytes raw;
    // With true as the last argument the result is a bare deflate stream. It lacks the two header
    // bytes and the four-byte checksum of the zlib format, which is why it is shorter and does not
    // begin with 0x78.
    TPDFDocument::CompressStream(source, raw, 9, true);
    EXPECT_NE(raw[0], 0x78);
    EXPECT_LT(raw.size(), out.size());
}

TEST(PDFFonts, StandardFonts) {
    for (const char *name :
         {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique", "Helvetica",
          "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Times-Roman",
          "Times-Bold", "Times-Italic", "Times-BoldItalic", "Symbol", "ZapfDingbats"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(TPDFDocument::IsStandardPDFFont(name));
        // The width table is indexed by character code, so a character literal can be used
        // directly.
        EXPECT_GT(TPDFDocument::GetStdFontCharWidthsArray(name)[' '], 0);
    }
    // Names must match exactly: a different case is not accepted, and neither is a similar
    // typeface under another name.
    EXPECT_FALSE(TPDFDocument::IsStandardPDFFont("helvetica"));
    EXPECT_FALSE(TPDFDocument::IsStandardPDFFont("Arial"));
    // The addresses are equal because both Courier styles share one width table; the font is
    // monospaced, as the 600 for a narrow "i" below also shows.
    EXPECT_EQ(&TPDFDocument::GetStdFontCharWidthsArray("Courier"),
              &TPDFDocument::GetStdFontCharWidthsArray("Courier-BoldOblique"));
    const auto &helvetica = TPDFDocument::GetStdFontCharWidthsArray("Helvetica");
    EXPECT_EQ(helvetica['A'], 667);
    EXPECT_EQ(helvetica[' '], 278);
    EXPECT_EQ(helvetica[0x80], 556); // Euro in WinAnsi
    EXPECT_EQ(TPDFDocument::GetStdFontCharWidthsArray("Times-Bold")['W'], 1000);
    EXPECT_EQ(TPDFDocument::GetStdFontCharWidthsArray("Courier")['i'], 600);
    EXPECT_THROW_MSG(TPDFDocument::GetStdFontCharWidthsArray("Arial"), EPDF,
                     "Unknown standard PDF font name <Arial>.");

    TPDFDocument doc;
    doc.StartDocument();
    EXPECT_EQ(doc.AddFont("Helvetica"), 0);
    EXPECT_EQ(doc.AddFont("Courier"), 1);
    // Adding a name again returns the index it already has, so repeated calls do not add a second
    // font.
    EXPECT_EQ(doc.AddFont("Helvetica"), 0);
    EXPECT_TRUE(doc.Fonts()[1].IsStdFont);
}

TEST(PDFFonts, NamePrefix) {
    // The index is written in the last letters as a base-26 number with A as zero: 2 ends in "AC",
    // and 26 = 1 * 26 + 0 carries into the letter before and ends in "BA".
    EXPECT_EQ(TPDFDocument::GetFontNamePrefix(0), "GRAEAA+");
    EXPECT_EQ(TPDFDocument::GetFontNamePrefix(2), "GRAEAC+");
    EXPECT_EQ(TPDFDocument::GetFontNamePrefix(25), "GRAEAZ+");
    EXPECT_EQ(TPDFDocument::GetFontNamePrefix(26), "GRAEBA+"); // stays six capital letters
}

} // namespace
} // namespace qx
