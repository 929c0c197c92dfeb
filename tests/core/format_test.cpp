// Format hands its arguments to printf formatting through a type-erased list; every kind of
// argument must format exactly as printf formatting of the original type does.
#include "core/exception.h"

#include <gtest/gtest.h>

#include <fmt/printf.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace qx {
namespace {

// The text, or the error's message when the conversion does not suit the type.
template <typename F> std::string Outcome(F &&format) {
    // Only formatting errors become text, so another kind of exception still fails the test.
    try {
        return format();
    } catch (const fmt::format_error &e) {
        return std::string("error: ") + e.what();
    }
}

// Taken by value, so a string literal arrives as a const char pointer.
template <typename T> void ExpectSameAsPrintf(const char *format, T value) {
    SCOPED_TRACE(format);
    // Both sides go through Outcome, so a conversion that does not suit the type passes only if
    // both fail with the same message.
    EXPECT_EQ(Outcome([&] { return Format(format, value); }),
              Outcome([&] { return fmt::sprintf(format, value); }));
}

TEST(Format, EveryArgumentKindFormatsAsItsOwnType) {
    // The width of the type must survive: with %x, -1 gives eight f digits as an int but sixteen
    // as int64_t.
    for (const char *spec : {"%d", "%x", "%u", "%5d", "%.2d", "%s"}) {
        ExpectSameAsPrintf(spec, -1);
        ExpectSameAsPrintf(spec, int64_t(-1));
        ExpectSameAsPrintf(spec, uint32_t(4000000000u));
        ExpectSameAsPrintf(spec, uint64_t(18000000000000000000ull));
        ExpectSameAsPrintf(spec, int16_t(-7));
        ExpectSameAsPrintf(spec, uint8_t(200));
        ExpectSameAsPrintf(spec, size_t(42));
    }
    for (const char *spec : {"%c", "%d", "%s"})
        ExpectSameAsPrintf(spec, 'A');
    for (const char *spec : {"%d", "%s"})
        ExpectSameAsPrintf(spec, true);
    // 0.1f holds about 0.1000000015, which shows only with %.10f. Negative zero must keep its
    // sign.
    for (const char *spec : {"%f", "%6.3f", "%g", "%e", "%s", "%.10f"}) {
        ExpectSameAsPrintf(spec, 0.1f);
        ExpectSameAsPrintf(spec, 1234.5678);
        ExpectSameAsPrintf(spec, -0.0);
    }
    // The bar after %-10s makes the padding on the right visible, and %.3s cuts the text to three
    // characters.
    for (const char *spec : {"%s", "%10s", "%-10s|", "%.3s"}) {
        ExpectSameAsPrintf(spec, "text");
        ExpectSameAsPrintf(spec, std::string("a string"));
        ExpectSameAsPrintf(spec, std::string_view("a view"));
    }
}

TEST(Format, MixedArgumentsAndNone) {
    EXPECT_EQ(Format("Cannot open file \"%s\". %s", "a.dbf", std::string("No such file")),
              "Cannot open file \"a.dbf\". No such file");
    // 2.500 has five characters, so the width of 6 puts one space before it.
    EXPECT_EQ(Format("%s:%d:%6.3f:%c", std::string_view("x"), 7, 2.5, 'z'), "x:7: 2.500:z");
    // Without arguments the text is still formatted, so %% becomes a single percent sign.
    EXPECT_EQ(Format("100%% plain"), "100% plain");
}

TEST(Format, MismatchedSpecificationsFailAsPrintfFormattingDoes) {
    // The second %d has no argument, and below a number conversion is given text.
    EXPECT_THROW(Format("%d %d", 1), fmt::format_error);
    EXPECT_THROW(Format("%d", "text"), fmt::format_error);
}

} // namespace
} // namespace qx
