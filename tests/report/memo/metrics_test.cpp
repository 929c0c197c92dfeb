// The memo's own text measurement against the font cache it stands in for: widths, the fit of
// a line, and the lines of whole paragraphs must come out exactly as when every prefix is
// measured with the font cache.
#include "report/memo/internal/memometrics.h"

#include "../../../fuzz/report_memo_metrics/metrics_input.h"

#include "core/sysutils.h"
#include "fonts/fontcache.h"
#include "report/memo/memo.h"
#include "report/model/bands.h"
#include "report/model/page.h"
#include "report/model/report.h"
#include "support/fuzz_replay.h"
#include "support/liberation_fonts.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace qx {
namespace {

// Fixture for the tests that measure text. The font cache is set up once per suite, before its
// first test, because the font lookups in every one of these tests go through the shared
// gTTFontCache().
class MemoMetricsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::UseLiberationFontCache(); }
    TQXFontCacheItem &Font(const char *name = "LiberationSans") {
        TQXFontCacheItem *item = gTTFontCache().FindFont(name);
        EXPECT_NE(item, nullptr);
        return *item;
    }
};

// ASCII, Latin, CJK, a character beyond the basic plane, and malformed UTF-8: a stray
// continuation byte, a truncated sequence, an overlong form, an encoded surrogate, bytes that
// start nothing, a code point past U+10FFFF.
const std::vector<std::string> kTexts = {
    "",
    "Hello, World",
    "Größe: 12,50 €",
    "日本語のテキスト",
    "emoji \xF0\x9F\x98\x80 face",
    "stray \x80\xBF bytes",
    "cut \xE2\x82",
    "overlong \xC0\x80 \xE0\x80\x80",
    "surrogate \xED\xA0\x80",
    "\xF8\xFF\xFE",
    "beyond \xF4\x90\x80\x80",
    "\xC3(",
};

TEST_F(MemoMetricsTest, WidthsEqualTheFontCache) {
    for (const char *font : {"LiberationSans", "LiberationSerif-Bold", "LiberationMono"}) {
        TQXFontCacheItem &item = Font(font);
        // Zero and negative sizes are included so that equality also holds where a width vanishes
        // or the scale changes sign.
        for (float size : {0.0f, 1.0f, 7.5f, 10.0f, 72.0f, -9.0f}) {
            const TQXMemoMetrics metrics(item, size);
            for (const std::string &text : kTexts) {
                SCOPED_TRACE(std::string(font) + " " + std::to_string(size) + " " + text);
                // The comparison is exact, with no tolerance: a difference of one step could move
                // a line break.
                EXPECT_EQ(metrics.TextWidth(text), item.TextWidth(text, size));
                // Units must be additive: the characters' units, taken one by one, have to sum to
                // the units of the whole text. The walk uses Utf8CharLength, so malformed bytes
                // are split the same way here as in the reference line breaker.
                int64_t sum = 0;
                for (size_t i = 0; i < text.size();) {
                    const size_t len = Utf8CharLength(text, i);
                    sum += metrics.CharUnits(std::string_view(text).substr(i, len));
                    i += len;
                }
                EXPECT_EQ(sum, metrics.Units(text));
                // TextHeight fills descender, so it has to run before the second comparison.
                // Height() and Descender() take no text, so one pair of values must match the font
                // cache for every text, the empty one included.
                float descender = 0;
                EXPECT_EQ(metrics.Height(), item.TextHeight(text, size, descender));
                EXPECT_EQ(metrics.Descender(), descender);
            }
        }
    }
}

TEST_F(MemoMetricsTest, FitIsExactlyTheWidthsThatFit) {
    TQXFontCacheItem &item = Font();
    for (float size : {0.0f, 3.0f, 10.0f, 11.0f, -10.0f}) {
        const TQXMemoMetrics metrics(item, size);
        for (double available : {-5.0, 0.0, 1.0, 37.0, 100.0, 377.0, 1000.0, 123457.0}) {
            SCOPED_TRACE(std::to_string(size) + " " + std::to_string(available));
            const TQXLineFit fit = metrics.FitFor(available);
            // Every sum near either edge of the range, and sums spread over a long line.
            std::vector<int64_t> sums;
            // Each edge adds the seven sums from edge - 3 to edge + 3, which exposes a bound that
            // is off by one. Very large or very negative edges are skipped, so adding d can't
            // overflow.
            for (int64_t edge : {fit.Min, fit.Max, int64_t(0)})
                for (int64_t d = -3; d <= 3; ++d)
                    if (edge > -1000 && edge < (int64_t(1) << 40))
                        sums.push_back(edge + d);
            // A coarse sweep of 301 sums, from 0 to 2991900, checks the range far away from its
            // edges.
            for (int64_t w = 0; w < 3000000; w += 9973)
                sums.push_back(w);
            for (int64_t w : sums) {
                if (w >= 0) {
                    EXPECT_EQ(fit.Fits(w), double(metrics.Pixels(w)) <= available) << w;
                }
            }
        }
    }
}

// The one-line check reads eight bytes at a time: every length around the word size, with a
// line break or a non-ASCII character at every position, must give the plain answer.
TEST_F(MemoMetricsTest, OneLineCheckMatchesCharacterByCharacter) {
    const TQXMemoMetrics metrics(Font(), 10.0f);
    const std::vector<std::string> specials = {"\n", "\r", "\xC3\xA9", "\x80", "\xE2\x82\xAC"};
    // Lengths 0 to 25 lie on both sides of 8, 16 and 24. Length 0 yields only the empty text,
    // since there is no position to replace.
    for (size_t length = 0; length <= 25; ++length) {
        const std::string plain = std::string("Hex bolt M8 x 40, zinc plated").substr(0, length);
        std::vector<std::string> texts = {plain};
        // One byte is replaced by the whole special, so the text may grow. With length 8 and the
        // three-byte character at position 7, the result is 10 bytes and the character straddles
        // the first eight-byte boundary.
        for (const std::string &special : specials)
            for (size_t at = 0; at < length; ++at)
                texts.push_back(plain.substr(0, at) + special + plain.substr(at + 1));
        for (const std::string &text : texts) {
            const int64_t width = metrics.Units(text);
            const bool oneLine = text.find_first_of("\r\n") == std::string::npos;
            // Besides the default range, these put the width at the top of the range, one above
            // it, one below the bottom, and beyond a range half as wide. For the empty text the
            // width is 0, so the third range, 0 to -1, holds nothing.
            for (const TQXLineFit &fit :
                 {TQXLineFit{}, TQXLineFit{0, width}, TQXLineFit{0, width - 1},
                  TQXLineFit{width + 1, width + 100}, TQXLineFit{0, width / 2}}) {
                SCOPED_TRACE(testing::PrintToString(text) + " fit " + std::to_string(fit.Min) +
                             ".." + std::to_string(fit.Max));
                // Starting from -1 reveals a successful call that never stored the width. After a
                // failed call the value is not checked.
                int64_t units = -1;
                const bool fits = metrics.FitsOnOneLine(text, fit, units);
                EXPECT_EQ(fits, oneLine && fit.Fits(width));
                if (fits) {
                    EXPECT_EQ(units, width);
                }
            }
        }
    }
}

// The line breaking rules measured the slow way: every candidate prefix with the font cache,
// counting down from the longest.
std::vector<std::string> ReferenceLines(const std::string &text, double available,
                                        TQXFontCacheItem &item, float size) {
    auto width = [&](std::string_view s) { return double(item.TextWidth(std::string(s), size)); };
    std::vector<std::string> lines;
    // Breaks one paragraph into lines. An empty paragraph adds nothing, so "a\n\nb" gives two
    // lines, not three.
    auto flush = [&](std::string_view s) {
        while (!s.empty() && width(s) > available) {
            // ends[i] is the byte offset just past character i, so a break can only fall between
            // characters. It is rebuilt on each pass because s has lost its front.
            std::vector<size_t> ends;
            for (size_t i = 0; i < s.size(); i += Utf8CharLength(s, i))
                ends.push_back(i + Utf8CharLength(s, i));
            auto prefix = [&](size_t n) { return n == 0 ? size_t(0) : ends[n - 1]; };
            auto space = [&](size_t n) { return n > 0 && s[ends[n - 1] - 1] == ' '; };
            // The loop condition has already shown that the whole rest is too wide, so the search
            // starts one character shorter. s is not empty here, so the subtraction can't wrap.
            size_t n = ends.size() - 1;
            while (n > 0 && width(s.substr(0, prefix(n))) > available)
                --n;
            const size_t fitting = n;
            // Go back to the last space that fits and keep it at the end of the line. If "Hex
            // bolt" has room for "Hex bo", n goes from 6 to 4, giving "Hex " and leaving "bolt".
            while (n > 0 && !space(n))
                --n;
            // No space fits, so the word is not cut: the line runs on past the available width to
            // the next space or the end. "WWWW a" with room for two letters gives "WWWW " and then
            // "a". At least one character is taken, so the outer loop always advances, even when
            // the available width is negative.
            if (n == 0) {
                n = fitting;
                do {
                    ++n;
                } while (n < ends.size() && !space(n));
            }
            lines.emplace_back(s.substr(0, prefix(n)));
            s.remove_prefix(prefix(n));
        }
        // The rest may be empty when an overlong word consumed it all; no blank line is added
        // then.
        if (!s.empty())
            lines.emplace_back(s);
    };
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\r' || text[i] == '\n') {
            flush(std::string_view(text).substr(start, i - start));
            // "\r\n" counts as one break. For "x\r\ny", "x" is flushed at index 1 and the next
            // paragraph starts at index 3.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    flush(std::string_view(text).substr(start));
    return lines;
}

TEST_F(MemoMetricsTest, MemoLinesEqualPrefixByPrefixMeasurement) {
    TQXCustomReport report(nullptr);
    auto *page = new TQXReportPage(&report);
    auto *band = new TQXReportDataBand(page);
    auto *memo = new TQXReportMemo(band);
    // Must name the same font as the default of Font(), which measures the expected lines.
    memo->Font()->SetName("LiberationSans");

    // Joined at random, these also form cases not listed: "\r" directly before "\n", longer runs
    // of spaces around the empty word, and a truncated sequence running into the next word.
    const std::vector<std::string> words = {"a",
                                            "the",
                                            "Hex",
                                            "bolt",
                                            "M8",
                                            "zinc-plated",
                                            "Größe",
                                            "日本語",
                                            "\xF0\x9F\x98\x80",
                                            "WWWWWWWWWWWWWWWWWWWWWW",
                                            "\xE2\x82",
                                            "x\r\ny",
                                            "\n",
                                            "\r",
                                            ",",
                                            "",
                                            "iiiiiiii"};
    // The fixed seed, with plain remainders instead of library distributions, gives the same texts
    // on every platform.
    std::mt19937 random(20261221);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const int count = int(random() % 40);
        for (int i = 0; i < count; ++i) {
            text += words[random() % words.size()];
            text += std::string(random() % 3, ' ');
        }
        // Widths run from -5.0 to 84.9 in steps of 0.1, so zero, negative and smaller-than-margin
        // widths all occur.
        const float width = float(random() % 900) / 10.0f - 5.0f;
        const int size = int(random() % 20) + 1;
        memo->Font()->SetSize(size);
        SCOPED_TRACE(text + " | width " + std::to_string(width) + " size " + std::to_string(size));
        std::vector<std::string> lines;
        memo->WrapText(text, lines, width);
        const double dpi = gTTFontCache().DPI();
        const TQXReportTextAlignment *margins = memo->TextAlignment();
        // Takes the margins off the width and converts it from millimetres to whole pixels. The
        // result can be negative, and then each word lands on its own line.
        const double available = RoundHalfEven(
            dpi / cMMperInch * (width - margins->LeftMargin() - margins->RightMargin()));
        // A width of exactly zero yields no lines, although the reference would still break the
        // text into words. The test is on the width before margins are taken off.
        const std::vector<std::string> expected =
            text.empty() || width == 0 ? std::vector<std::string>()
                                       : ReferenceLines(text, available, Font(), float(size));
        EXPECT_EQ(lines, expected);
    }
}

// A plain TEST, so the fixture's suite setup is not run on its behalf.
TEST(MemoMetricsRegressions, ReplayKeptInputs) {
    test_support::ReplayRegressionInputs("report_memo_metrics", RunMemoMetricsInput);
}

} // namespace
} // namespace qx
