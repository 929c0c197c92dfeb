#include "report/streamer.h"

#include "core/sysutils.h"
#include "support/expect_throw_msg.h"

#include <gtest/gtest.h>

using namespace qx;

namespace {
TQXReportJSONStreamer *Reader(const char *text) {
    auto *s = new TQXReportJSONStreamer(nullptr);
    s->SetJSON(new TJSONData(TJSONData::parse(text)));
    return s;
}

enum class TColour { cRed, cGreen };
const TEnumName<TColour> cColourNames[] = {{TColour::cRed, "cRed"}, {TColour::cGreen, "cGreen"}};
} // namespace

TEST(JSONStreamer, ReadersFallBackToDefaultsOnWrongTypes) {
    std::unique_ptr<TQXReportJSONStreamer> s(Reader(
        R"({"i":5,"f":2.5,"s":"x","b":true,"big":18446744073709551615,"wrong":"5"})"));
    EXPECT_EQ(s->ReadInteger("i", 0), 5);
    EXPECT_EQ(s->ReadInteger("wrong", 7), 7);
    EXPECT_DOUBLE_EQ(s->ReadFloat("f", 0), 2.5);
    EXPECT_DOUBLE_EQ(s->ReadFloat("i", 0), 5.0);
    EXPECT_EQ(s->ReadString("s", "d"), "x");
    EXPECT_EQ(s->ReadString("i", "d"), "d");
    EXPECT_TRUE(s->ReadBoolean("b", false));
    EXPECT_EQ(s->ReadQWord("big", 0), UINT64_MAX);
    EXPECT_EQ(s->ReadString("absent", "def"), "def");
}

TEST(JSONStreamer, FindChildSearchesNestedObjectsDepthFirstButNotArrays) {
    std::unique_ptr<TQXReportJSONStreamer> s(
        Reader(R"({"a":[{"Frame":1}],"b":{"c":{"Frame":2}},"d":{"Frame":3}})"));
    ASSERT_NE(s->FindChild("Frame"), nullptr);
    EXPECT_EQ(*s->FindChild("Frame"), 2);
    EXPECT_EQ(s->FindChild("none"), nullptr);
}

TEST(JSONStreamer, DateTimesUseTheCompactFormWithZeroDate) {
    TQXReportJSONStreamer w(nullptr);
    w.PushElement("Report");
    w.WriteDateTime("Time", EncodeTime(14, 30, 0, 0));
    w.WriteDateTime("When", EncodeDate(2024, 1, 31) + EncodeTime(23, 59, 59, 0));
    EXPECT_EQ(w.ReadString("Time", ""), "00000000T143000");
    EXPECT_EQ(w.ReadString("When", ""), "20240131T235959");
    EXPECT_DOUBLE_EQ(w.ReadDateTime("Time", -1), EncodeTime(14, 30, 0, 0));
    EXPECT_DOUBLE_EQ(w.ReadDateTime("When", -1), EncodeDate(2024, 1, 31) + EncodeTime(23, 59, 59, 0));
    w.WriteString("Bad", "2024-01-31");
    w.WriteString("Empty", "");
    EXPECT_DOUBLE_EQ(w.ReadDateTime("Bad", -1), -1);
    EXPECT_DOUBLE_EQ(w.ReadDateTime("Empty", -1), 0);
}

TEST(JSONStreamer, StreamsAreUpperCaseHexPairs) {
    TQXReportJSONStreamer w(nullptr);
    w.PushElement("X");
    TMemoryStream in(TBytes{0x89, 'P', 0x0A});
    w.WriteStream("Data", in);
    EXPECT_EQ(w.ReadString("Data", ""), "89500A");
    TMemoryStream out;
    EXPECT_TRUE(w.ReadStream("Data", out));
    EXPECT_EQ(out.Bytes(), in.Bytes());
    w.WriteString("Empty", "");
    w.WriteString("Odd", "ABC");
    TMemoryStream none;
    EXPECT_FALSE(w.ReadStream("Empty", none));
    EXPECT_FALSE(w.ReadStream("Odd", none));
    EXPECT_EQ(none.Size(), 0);
}

TEST(JSONStreamer, NavigationAndDifferenceWriting) {
    TQXReportJSONStreamer w(nullptr);
    w.PushElement("Report");
    w.WriteIntegerDiff("Same", 3, 3);
    w.WriteIntegerDiff("Changed", 4, 3);
    w.WriteFloatDiff("NaN", std::nan(""), std::nan(""));
    w.PushElement("Pages");
    w.WriteString("Name", "Page1");
    EXPECT_EQ(w.CurrentElementName(), "Name");
    w.PopElement();
    EXPECT_EQ(w.ChildCount(), 3);
    EXPECT_EQ(w.GetChildName(2), "Pages");
    EXPECT_EQ(w.GetChild(5), nullptr);
    w.PopElement();
    EXPECT_THROW_MSG(w.PopElement(), EReportError, "Element stack is empty");
    EXPECT_EQ(w.JSON()->dump(), R"({"Report":{"Changed":4,"NaN":null,"Pages":{"Name":"Page1"}}})");
}

TEST(JSONStreamer, EnumerationsByMemberName) {
    std::unique_ptr<TQXReportJSONStreamer> s(Reader(R"({"Good":"cGreen","Bad":"Green","Num":1})"));
    EXPECT_EQ(ReadEnum(*s, "Good", TColour::cRed, cColourNames, "Shape1"), TColour::cGreen);
    EXPECT_EQ(ReadEnum(*s, "Absent", TColour::cGreen, cColourNames, "Shape1"), TColour::cGreen);
    EXPECT_EQ(ReadEnum(*s, "Num", TColour::cRed, cColourNames, "Shape1"), TColour::cRed);
    EXPECT_THROW_MSG(ReadEnum(*s, "Bad", TColour::cRed, cColourNames, "Shape1"), EReportError,
                     "Invalid value \"Green\" for key \"Bad\" of element \"Shape1\"");
}
