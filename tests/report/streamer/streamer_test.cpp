/*
 * Checks the streamer that reads and writes report designs as JSON, and ParseDesign, which turns
 * design text into JSON and reports numbers too large to hold. Reading tests start from a text
 * parsed by Reader, while writing tests push an element, write into it and then read it back or
 * dump the whole tree. The streamer keeps a stack of entered elements, and reads, writes and child
 * access apply to the innermost one. Wrong types mostly fall back to the caller's default, whereas
 * numbers out of range and unknown enumeration names throw.
 */
#include "report/design/streamer.h"

#include "core/sysutils.h"
#include "support/expect_throw_msg.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

using namespace qx;

namespace {
// The caller owns the returned streamer; the tests hold it in a unique_ptr.
TQXReportJSONStreamer *Reader(const char *text) {
    auto *s = new TQXReportJSONStreamer(nullptr);
    s->SetJSON(new TJSONData(TJSONData::parse(text)));
    return s;
}

enum class TColour { cRed, cGreen };
const TEnumName<TColour> cColourNames[] = {{TColour::cRed, "cRed"}, {TColour::cGreen, "cGreen"}};
} // namespace

TEST(JSONStreamer, ReadersFallBackToDefaultsOnWrongTypes) {
    std::unique_ptr<TQXReportJSONStreamer> s(
        Reader(R"({"i":5,"f":2.5,"s":"x","b":true,"big":18446744073709551615,"wrong":"5"})"));
    EXPECT_EQ(s->ReadInteger("i", 0), 5);
    // A number in quotes is not converted: the JSON type must fit, or the default is returned. An
    // integer is accepted as a float but not as a string.
    EXPECT_EQ(s->ReadInteger("wrong", 7), 7);
    EXPECT_DOUBLE_EQ(s->ReadFloat("f", 0), 2.5);
    EXPECT_DOUBLE_EQ(s->ReadFloat("i", 0), 5.0);
    EXPECT_EQ(s->ReadString("s", "d"), "x");
    EXPECT_EQ(s->ReadString("i", "d"), "d");
    EXPECT_TRUE(s->ReadBoolean("b", false));
    // This is 2^64 - 1, which would not survive a detour through a signed integer or a double.
    EXPECT_EQ(s->ReadQWord("big", 0), UINT64_MAX);
    EXPECT_EQ(s->ReadString("absent", "def"), "def");
}

TEST(JSONStreamer, FindChildSearchesNestedObjectsDepthFirstButNotArrays) {
    std::unique_ptr<TQXReportJSONStreamer> s(
        Reader(R"({"a":[{"Frame":1}],"b":{"c":{"Frame":2}},"d":{"Frame":3}})"));
    ASSERT_NE(s->FindChild("Frame"), nullptr);
    // The Frame inside the array a is passed over. The search then goes down through b and c and
    // finds 2 before it gets to d, which holds 3.
    EXPECT_EQ(*s->FindChild("Frame"), 2);
    EXPECT_EQ(s->FindChild("none"), nullptr);
}

TEST(JSONStreamer, DateTimesUseTheCompactFormWithZeroDate) {
    TQXReportJSONStreamer w(nullptr);
    w.PushElement("Report");
    w.WriteDateTime("Time", EncodeTime(14, 30, 0, 0));
    w.WriteDateTime("When", EncodeDate(2024, 1, 31) + EncodeTime(23, 59, 59, 0));
    // A time without a date is written with eight zeros for the day, and reading accepts them and
    // gives back the bare time.
    EXPECT_EQ(w.ReadString("Time", ""), "00000000T143000");
    EXPECT_EQ(w.ReadString("When", ""), "20240131T235959");
    EXPECT_DOUBLE_EQ(w.ReadDateTime("Time", -1), EncodeTime(14, 30, 0, 0));
    EXPECT_DOUBLE_EQ(w.ReadDateTime("When", -1),
                     EncodeDate(2024, 1, 31) + EncodeTime(23, 59, 59, 0));
    w.WriteString("Bad", "2024-01-31");
    w.WriteString("Empty", "");
    // Text in another date form gives the default, here -1, but empty text gives 0 whatever the
    // default is.
    EXPECT_DOUBLE_EQ(w.ReadDateTime("Bad", -1), -1);
    EXPECT_DOUBLE_EQ(w.ReadDateTime("Empty", -1), 0);
}

TEST(JSONStreamer, StreamsAreUpperCaseHexPairs) {
    TQXReportJSONStreamer w(nullptr);
    w.PushElement("X");
    // The three bytes become 89, 50 (the code of P) and 0A; the last shows that a leading zero is
    // kept.
    TMemoryStream in(TBytes{0x89, 'P', 0x0A});
    w.WriteStream("Data", in);
    EXPECT_EQ(w.ReadString("Data", ""), "89500A");
    TMemoryStream out;
    EXPECT_TRUE(w.ReadStream("Data", out));
    EXPECT_EQ(out.Bytes(), in.Bytes());
    w.WriteString("Empty", "");
    w.WriteString("Odd", "ABC");
    TMemoryStream none;
    // Empty text and an odd number of digits both fail, and the target stays empty: not even the
    // complete pair AB is written.
    EXPECT_FALSE(w.ReadStream("Empty", none));
    EXPECT_FALSE(w.ReadStream("Odd", none));
    EXPECT_EQ(none.Size(), 0);
}

TEST(JSONStreamer, NavigationAndDifferenceWriting) {
    TQXReportJSONStreamer w(nullptr);
    w.PushElement("Report");
    // The Diff methods skip a value equal to its default, so Same never appears in the output.
    w.WriteIntegerDiff("Same", 3, 3);
    w.WriteIntegerDiff("Changed", 4, 3);
    // NaN is not equal to itself, so it counts as different and is written. JSON has no NaN, which
    // is why the dump shows null.
    w.WriteFloatDiff("NaN", std::nan(""), std::nan(""));
    w.PushElement("Pages");
    w.WriteString("Name", "Page1");
    // After a write this is the key just written, not the element that was entered.
    EXPECT_EQ(w.CurrentElementName(), "Name");
    w.PopElement();
    // Changed, NaN and Pages are the three children; an index past the end gives null.
    EXPECT_EQ(w.ChildCount(), 3);
    EXPECT_EQ(w.GetChildName(2), "Pages");
    EXPECT_EQ(w.GetChild(5), nullptr);
    w.PopElement();
    // Two elements were pushed and both are popped by now, so a third pop has nothing to remove.
    EXPECT_THROW_MSG(w.PopElement(), EReportError, "Element stack is empty");
    EXPECT_EQ(w.JSON()->dump(), R"({"Report":{"Changed":4,"NaN":null,"Pages":{"Name":"Page1"}}})");
}

TEST(JSONStreamer, EnumerationsByMemberName) {
    std::unique_ptr<TQXReportJSONStreamer> s(Reader(R"({"Good":"cGreen","Bad":"Green","Num":1})"));
    EXPECT_EQ(ReadEnum(*s, "Good", TColour::cRed, cColourNames, "Shape1"), TColour::cGreen);
    EXPECT_EQ(ReadEnum(*s, "Absent", TColour::cGreen, cColourNames, "Shape1"), TColour::cGreen);
    // Only strings are matched against the names. The number 1 is not taken as the value of cGreen
    // but gives the default, whereas an unknown string throws.
    EXPECT_EQ(ReadEnum(*s, "Num", TColour::cRed, cColourNames, "Shape1"), TColour::cRed);
    EXPECT_THROW_MSG(ReadEnum(*s, "Bad", TColour::cRed, cColourNames, "Shape1"), EReportError,
                     "Invalid value \"Green\" for key \"Bad\" of element \"Shape1\"");
}

// A number that the key's integer type cannot hold is an error naming the key and the element
// (the innermost object entered that has a "Name"), and the design file when it is known.
TEST(JSONStreamer, IntegersOutOfRangeNameKeyElementAndFile) {
    std::unique_ptr<TQXReportJSONStreamer> s(Reader(
        R"({"Name":"Memo1","huge":99999999999999999999,"u32":3000000000,"n32":-3000000000,
            "u64":18446744073709551615,"whole":7.0,"Layout":{"Width":1e300}})"));
    struct Case {
        const char *Key;
        std::function<void()> Read;
        const char *Number;
    };
    // The value of huge is too large for any 64-bit integer, so the JSON library holds it as a
    // double and the message shows 1e+20. The others are held as integers and appear digit for
    // digit.
    const Case cases[] = {
        {"huge", [&] { s->ReadInteger("huge", 0); }, "1e+20"},
        {"huge", [&] { s->ReadInt64("huge", 0); }, "1e+20"},
        {"huge", [&] { s->ReadQWord("huge", 0); }, "1e+20"},
        {"u32", [&] { s->ReadInteger("u32", 0); }, "3000000000"},
        {"n32", [&] { s->ReadInteger("n32", 0); }, "-3000000000"},
        {"u64", [&] { s->ReadInt64("u64", 0); }, "18446744073709551615"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Key);
        EXPECT_THROW_MSG(c.Read(), EReportError,
                         std::string("Number ") + c.Number + " out of range for key \"" + c.Key +
                             "\" of element \"Memo1\"");
    }
    // The values that were too large for 32 bits fit here, and 7.0 passes as an integer because it
    // has no fraction.
    EXPECT_EQ(s->ReadInt64("u32", 0), 3000000000);
    EXPECT_EQ(s->ReadInt64("n32", 0), -3000000000);
    EXPECT_EQ(s->ReadInteger("whole", 0), 7);

    s->SetFileName("data/test.json");
    // Layout has no Name of its own, so the message still names Memo1, the nearest entered object
    // that has one.
    s->PushElement(s->FindChild("Layout"));
    EXPECT_THROW_MSG(s->ReadInteger("Width", 0), EReportError,
                     "data/test.json: Number 1e+300 out of range for key \"Width\" of element "
                     "\"Memo1\"");
}

TEST(JSONStreamer, ParseDesignNamesTheOverflowingNumberAndItsKey) {
    const std::string design =
        R"({"Report":{"Name":"R","Pages":{"0":{"Name":"Page1","Children":{"0":{"DataBand":
           {"Name":"Band1","Children":{"0":{"Memo":{"Name":"Memo1",
           "Layout":{"Top":0,"Width":1e400}}}}}}}}}}})";
    // 1e400 is too large even for a double, so the failure comes while parsing and no streamer is
    // involved. The message quotes the number as it is spelled in the text.
    EXPECT_THROW_MSG(ParseDesign(design, "data/test.json"), EReportError,
                     "data/test.json: Number 1e400 out of range for key \"Width\" of element "
                     "\"Memo1\"");
    // Inside an array the key is the index, and the bad number is the third item, so 2. The object
    // named X is already closed by then, which leaves R as the element.
    EXPECT_THROW_MSG(ParseDesign(R"({"Name":"R","List":[1,{"Name":"X"},-1e999]})", ""),
                     EReportError, "Number -1e999 out of range for key \"2\" of element \"R\"");
    EXPECT_THROW_MSG(ParseDesign(R"([1e400])", ""), EReportError,
                     "Number 1e400 out of range for key \"0\" of element \"\"");
    // Only the start of the message is checked, since the JSON library's own wording follows it;
    // rfind with position 0 tests for a prefix.
    try {
        ParseDesign("{\"a\":", "d.json");
        ADD_FAILURE() << "no error for a syntax error";
    } catch (const EReportError &e) {
        EXPECT_EQ(std::string(e.what()).rfind("Design file \"d.json\" is not valid JSON: ", 0), 0u)
            << e.what();
    }
    // Too large for a 64-bit integer but not for a double, so parsing succeeds; it is the integer
    // readers that refuse such a number.
    EXPECT_EQ(ParseDesign(R"({"a":99999999999999999999})", "d.json")["a"], 1e20);
}
