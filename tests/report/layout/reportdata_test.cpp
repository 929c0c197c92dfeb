/*
 * Checks the contract of a report data source: its cursor, its held field values, its events, its
 * field list and the collection that finds sources by name. The cursor tests drive a source over
 * in-memory rows through opening, moving and closing, and after each step compare the record
 * number, the end flag and the current and previous values. The conversion tests need no source:
 * they fill a field by hand, tie it to an identifier definition and read the result it produces.
 * Each test builds its own objects, so none depends on the order in which they run.
 */
#include "report/model/reportdata.h"

#include "core/exception.h"
#include "expr/identifiers.h"
#include "report/layout/memorydata.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qx::test {
namespace {

using K = TQXReportFieldKind;

// Gives a source that is still closed, with one integer column N holding 1, 2 and 3. It has no
// owner component, so the returned pointer alone keeps it alive.
std::unique_ptr<TMemoryData> Three() {
    return std::make_unique<TMemoryData>(
        nullptr, "master", std::vector<TMemoryData::TColumn>{{"N", K::rfkInteger}},
        std::vector<std::vector<TVariant>>{
            {TVariant(int32_t(1))}, {TVariant(int32_t(2))}, {TVariant(int32_t(3))}});
}

// Widens to 64 bits so that values stored as int32_t compare with plain literals.
int64_t Int(const TVariant &v) {
    return v.AsInt64();
}

// The record number is 0 before the first opening, 1 to 3 on the rows, 4 past the last one and -1
// after closing.
TEST(ReportData, CursorCountsRecordsAndKeepsThePreviousValue) {
    auto data = Three();
    EXPECT_EQ(data->RecNo(), 0);
    EXPECT_FALSE(data->IsOpened());
    data->Open();
    EXPECT_TRUE(data->IsOpened());
    EXPECT_EQ(data->RecNo(), 1);
    // One field object is followed through the whole test, because moving the cursor updates its
    // values in place. The lower-case name also finds the column N.
    TQXReportDataField *n = data->DataFields()->FieldByName("n");
    EXPECT_EQ(Int(n->Value), 1);
    EXPECT_TRUE(n->PrevValue.IsNull());
    data->Next();
    data->Next();
    EXPECT_EQ(data->RecNo(), 3);
    EXPECT_EQ(Int(n->Value), 3);
    EXPECT_EQ(Int(n->PrevValue), 2);
    // This step leaves the last row. The record number still grows to 4, but the field keeps 3 and
    // 2, so what is printed after the end can still show the last record.
    data->Next();
    EXPECT_EQ(data->RecNo(), 4);
    EXPECT_TRUE(data->Eof());
    EXPECT_EQ(Int(n->Value), 3);
    EXPECT_EQ(Int(n->PrevValue), 2);
    // Going back to the start is not a step from row 3 to row 1: the previous value becomes null
    // instead of 3.
    data->First();
    EXPECT_EQ(data->RecNo(), 1);
    EXPECT_EQ(Int(n->Value), 1);
    EXPECT_TRUE(n->PrevValue.IsNull());
    data->Open(); // already open: nothing
    EXPECT_EQ(data->OpenCount(), 1);
    data->Close();
    EXPECT_EQ(data->RecNo(), -1);
    EXPECT_FALSE(data->IsOpened());
}

// Each record's value replaces the held one whatever kinds the two have: the storage of the
// value that is dropped serves the next read, and must not leak into what stays.
TEST(ReportData, HeldValuesFollowRecordsWhoseValuesChangeKind) {
    const std::string longText(40, 'L'); // beyond any inline string storage
    // Neighbours differ in kind or length: long string to null, null to short string, string to
    // integer, integer to a longer string, and at the end a string to null.
    const std::vector<TVariant> values = {
        TVariant(longText),       TVariant(),    TVariant("s"), TVariant(int32_t(7)),
        TVariant(longText + "2"), TVariant("t"), TVariant()};
    std::vector<std::vector<TVariant>> rows;
    for (const TVariant &value : values)
        rows.push_back({value});
    TMemoryData data(nullptr, "d", {{"V", K::rfkString}}, rows);
    data.Open();
    TQXReportDataField *v = data.DataFields()->FieldByName("V");
    EXPECT_EQ(v->Value, values[0]);
    EXPECT_TRUE(v->PrevValue.IsNull());
    // Both held values are checked after each step. At i = 4 the current value is the 41-character
    // string and the previous one is the integer 7.
    for (size_t i = 1; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        data.Next();
        EXPECT_EQ(v->Value, values[i]);
        EXPECT_EQ(v->PrevValue, values[i - 1]);
    }
    data.First();
    EXPECT_EQ(v->Value, values[0]);
    EXPECT_TRUE(v->PrevValue.IsNull());
    data.Next();
    data.First(); // a previous value that is a string is dropped as well
    EXPECT_EQ(v->Value, values[0]);
    EXPECT_TRUE(v->PrevValue.IsNull());
}

// Opening without rows still sets the record number to 1, so only the end flag tells an empty
// source from one standing on its first record. The field exists, since its column is declared,
// but its value is null.
TEST(ReportData, EmptySourceIsAtItsEndAtOnce) {
    TMemoryData data(nullptr, "e", {{"N", K::rfkInteger}});
    data.Open();
    EXPECT_EQ(data.RecNo(), 1);
    EXPECT_TRUE(data.Eof());
    EXPECT_TRUE(data.DataFields()->Items(0)->Value.IsNull());
    data.First();
    EXPECT_TRUE(data.DataFields()->Items(0)->Value.IsNull());
}

TEST(ReportData, EventsSeeTheSourceAndAnEOFHandlerCanOnlyForceTheEnd) {
    auto data = Three();
    std::vector<std::string> calls;
    // Builds a handler that records its event name and adds "?" if the sender is not this source,
    // so a wrong sender shows up in the final comparison.
    const auto log = [&](const char *what) {
        return [&calls, what, src = data.get()](TQXReportData *sender) {
            calls.push_back(std::string(what) + (sender == src ? "" : "?"));
        };
    };
    data->OnOpen = log("open");
    data->OnFirst = log("first");
    data->OnNext = log("next");
    data->OnClose = log("close");
    bool force = false;
    // The handler gets the flag by reference and writes to it only while force is set. Otherwise
    // it leaves the flag as it came.
    data->OnGetEOF = [&](TQXReportData *, bool &isEOF) {
        if (force)
            isEOF = true;
    };
    data->Open();
    data->First();
    EXPECT_FALSE(data->Eof()); // the handler left the flag: the source decides
    force = true;
    EXPECT_TRUE(data->Eof());
    force = false;
    data->Next();
    data->Next();
    data->Next();
    EXPECT_TRUE(data->Eof()); // the handler cannot hide the end
    data->Close();
    // A single "first" is expected, from the explicit call: opening positions on the first record
    // without raising that event.
    EXPECT_EQ(calls, (std::vector<std::string>{"open", "first", "next", "next", "next", "close"}));
}

// Fields are added directly and the source is never opened. "Name" is at 0 and "name" at 2, so any
// spelling gives index 2 and the integer kind of the later one.
TEST(ReportData, FieldLookupIgnoresCaseAndFindsTheLaterDuplicate) {
    TMemoryData data(nullptr, "master", {});
    TQXReportDataFields *fields = data.DataFields();
    fields->AddField("Name", K::rfkString);
    fields->AddField("CITY", K::rfkString);
    fields->AddField("name", K::rfkInteger);
    EXPECT_EQ(fields->IndexOfField("NAME"), 2);
    EXPECT_EQ(data.IndexOfField("city"), 1);
    EXPECT_EQ(data.IndexOfField("x"), -1);
    EXPECT_EQ(data.GetFieldType("Name"), K::rfkInteger);
    EXPECT_EQ(fields->FindField("zip"), nullptr);
    try {
        // Asking for the type of an unknown field throws, whereas the index lookup gives -1 and
        // FindField gives null. The message starts with the name of the source.
        data.GetFieldType("zip");
        FAIL() << "no error";
    } catch (const EReportError &e) {
        EXPECT_STREQ(e.what(), "master: No such field : \"zip\"");
    }
}

// Rebuilding the field definitions of an open source is refused with an error. The exact text is
// compared, so rewording the message means changing this test too.
TEST(ReportData, FieldListCannotChangeWhileOpen) {
    auto data = Three();
    data->Open();
    try {
        data->InitFieldDefs();
        FAIL() << "no error";
    } catch (const EReportError &e) {
        EXPECT_STREQ(e.what(), "Calling InitDataFields to change the Datafields collection after "
                               "Open() is not allowed.");
    }
}

// After one step the second record is current, so N reads 2. An unknown name yields null here
// rather than an error.
TEST(ReportData, GetFieldValueFetchesTheCurrentRecordAfresh) {
    auto data = Three();
    data->Open();
    data->Next();
    EXPECT_EQ(Int(data->GetFieldValue("N")), 2);
    EXPECT_TRUE(data->GetFieldValue("missing").IsNull());
}

// Type is the type declared for the identifier, Value is what the field holds, and Expected is the
// whole result, including the members that the type does not use.
struct TRTValueCase {
    const char *Name;
    TResultType Type;
    TVariant Value;
    TQXExpressionResult Expected;
};

TEST(ReportData, RunTimeValueConvertsToTheIdentifierTypeAndNullToNeutral) {
    // The order matters for the reused result: the string after the currency shows that the amount
    // is cleared. The int64 case uses 2 to the power 40, which would not survive a cut to 32 bits.
    const TRTValueCase cases[] = {
        {"null boolean", TResultType::rtBoolean, TVariant(), TQXExpressionResult::Boolean(false)},
        {"null integer", TResultType::rtInteger, TVariant(), TQXExpressionResult::Integer(0)},
        {"null float", TResultType::rtFloat, TVariant(), TQXExpressionResult::Float(0)},
        {"null date", TResultType::rtDateTime, TVariant(), TQXExpressionResult::DateTime(0)},
        {"null string", TResultType::rtString, TVariant(), TQXExpressionResult::String("")},
        {"int to float", TResultType::rtFloat, TVariant(int32_t(7)), TQXExpressionResult::Float(7)},
        {"int64", TResultType::rtInteger, TVariant(int64_t(1) << 40),
         TQXExpressionResult::Integer(int64_t(1) << 40)},
        {"string", TResultType::rtString, TVariant("abc"), TQXExpressionResult::String("abc")},
        {"boolean", TResultType::rtBoolean, TVariant(true), TQXExpressionResult::Boolean(true)},
        {"currency", TResultType::rtCurrency, TVariant(TCurrency::FromRaw(12345)),
         TQXExpressionResult::Currency(TCurrency::FromRaw(12345))},
        {"string after currency", TResultType::rtString, TVariant("x"),
         TQXExpressionResult::String("x")},
        {"date", TResultType::rtDateTime, TVariant::DateTime(45000.5),
         TQXExpressionResult::DateTime(45000.5)},
    };
    // The identifier's result serves record after record: a value left by the case before
    // must not show through.
    TQXExpressionResult reused;
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.Name);
        TQXExprIdentifierDef def;
        def.SetResultType(tc.Type);
        TQXReportDataField field;
        field.ExprIdentierDef = &def;
        field.Value = tc.Value;
        TQXExpressionResult fresh;
        // Each case runs on a new result and on the shared one. All members are compared, not just
        // the one that matches the type, so a leftover in an unused member fails as well.
        for (TQXExpressionResult *result : {&fresh, &reused}) {
            field.GetRTValue(*result, "x");
            EXPECT_EQ(result->ResultType, tc.Expected.ResultType);
            EXPECT_EQ(result->ResBoolean, tc.Expected.ResBoolean);
            EXPECT_EQ(result->ResInteger, tc.Expected.ResInteger);
            EXPECT_EQ(result->ResFloat, tc.Expected.ResFloat);
            EXPECT_EQ(result->ResDateTime, tc.Expected.ResDateTime);
            EXPECT_EQ(result->ResCurrency, tc.Expected.ResCurrency);
            EXPECT_EQ(result->ResString, tc.Expected.ResString);
        }
    }
}

// Bytes cannot become an integer, so the call throws. The result must still be the float 2.5 in
// both type and value, which means nothing may be written to it before the conversion has
// succeeded.
TEST(ReportData, RunTimeValueThatDoesNotConvertLeavesTheResult) {
    TQXExprIdentifierDef def;
    def.SetResultType(TResultType::rtInteger);
    TQXReportDataField field;
    field.ExprIdentierDef = &def;
    field.Value = TVariant(TBytes{1, 2});
    TQXExpressionResult result = TQXExpressionResult::Float(2.5);
    EXPECT_THROW(field.GetRTValue(result, "x"), EInvalidCast);
    EXPECT_EQ(result.ResultType, TResultType::rtFloat);
    EXPECT_EQ(result.ResFloat, 2.5);
}

TEST(ReportData, RunTimeValueTakesThePreviousValueOnRequest) {
    TQXExprIdentifierDef def;
    def.SetResultType(TResultType::rtInteger);
    TQXReportDataField field;
    field.Value = TVariant(int32_t(5));
    field.PrevValue = TVariant(int32_t(4));
    bool usePrev = false;
    // The flag is captured by reference and the handler is asked on every read, so flipping it
    // changes the next result from 5 to 4 without touching the field.
    field.OnGetUsePrevValue = [&] { return usePrev; };
    TQXExpressionResult result = TQXExpressionResult::String("untouched");
    field.GetRTValue(result, "x"); // no identifier: the result stays as it was
    EXPECT_EQ(result.ResString, "untouched");
    field.ExprIdentierDef = &def;
    field.GetRTValue(result, "x");
    EXPECT_EQ(result.ResInteger, 5);
    usePrev = true;
    field.GetRTValue(result, "x");
    EXPECT_EQ(result.ResInteger, 4);
}

// The null entry takes index 0, which puts the two sources at 1 and 2, and lookups by name have to
// pass over it. Of two names differing only in case the later one wins, and once it is removed the
// earlier one is found again.
TEST(ReportData, CollectionFindsSourcesByIdentityAndByNameIgnoringCase) {
    TMemoryData a(nullptr, "Master", {});
    TMemoryData b(nullptr, "master", {});
    // Declared after both sources, so it is destroyed before them.
    TQXReportDataCollection collection;
    collection.AddReportData(nullptr);
    collection.AddReportData(&a);
    collection.AddReportData(&b);
    EXPECT_EQ(collection.IndexOfReportData("MASTER"), 2);
    EXPECT_EQ(collection.IndexOfReportData(&a), 1);
    EXPECT_EQ(collection.FindReportData("detail"), nullptr);
    EXPECT_EQ(collection.FindReportData("master"), &b);
    EXPECT_EQ(collection.Items(1)->DisplayName(), "Master");
    collection.RemoveReportData(&b);
    EXPECT_EQ(collection.FindReportData("master"), &a);
}

// The expected names are the enumerator names without their rfk prefix.
TEST(ReportData, KindNamesAreTheDisplayNames) {
    EXPECT_STREQ(ReportFieldKindName(K::rfkString), "String");
    EXPECT_STREQ(ReportFieldKindName(K::rfkStream), "Stream");
    EXPECT_STREQ(ReportFieldKindName(K::rfkCurrency), "Currency");
}

} // namespace
} // namespace qx::test
