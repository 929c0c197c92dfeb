/*
 * Checks how TDataSet and its fields behave over small datasets held in memory. One dataset throws
 * when it reaches a chosen record, which shows the state that Open and Next leave behind. The
 * others share a template that hands out fixed rows going forward: GetRecord fills a record buffer
 * and numbers it with a bookmark, and field reads then work from the active buffer. The text and
 * slot datasets can serve the same rows along two paths, picked by a constructor flag, and the
 * tests demand equal results from both.
 */
#include "core/exception.h"
#include "core/strutils.h"
#include "data/dataset/dataset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qx {
namespace {

// A dataset of one integer field whose record fetch fails from a given record on, as a file
// that turns out broken after its header does.
class TFailingDataSet : public TDataSet {
public:
    // Records count from 1, so a failAt of 1 breaks the very first fetch.
    explicit TFailingDataSet(int failAt) : TDataSet(nullptr), FFailAt(failAt) {}
    // Set by InternalClose, and public so that a test can see whether the base class really closed
    // the dataset after a failure.
    bool Closed = false;

    // The value is the record's own number, taken from the active buffer and not from FRow, which
    // has already moved on when a fetch fails. A null pointer asks only whether the field has a
    // value.
    bool GetFieldData(const TField &, TVariant *value) override {
        if (value)
            *value = TVariant(int32_t(ActiveBuffer()->Bookmark));
        return true;
    }
    std::shared_ptr<TStream> CreateBlobStream(const TField &, TBlobStreamMode) override {
        return nullptr;
    }

protected:
    void InternalInitFieldDefs() override {
        FieldDefs().Clear();
        FieldDefs().Add("N", TFieldType::ftInteger);
    }
    void InternalOpen() override {
        // The definitions must be in place before CreateFields makes the fields from them.
        InternalInitFieldDefs();
        CreateFields();
        FOpen = true;
        Closed = false;
    }
    void InternalClose() override {
        DestroyFields();
        FOpen = false;
        Closed = true;
    }
    bool IsCursorOpen() const override { return FOpen; }
    void InternalFirst() override { FRow = 0; }
    void InternalLast() override {}
    void InternalSetToRecord(const TRecordBuffer &) override {}
    TGetResult GetRecord(TRecordBuffer &buffer, TGetMode mode, bool) override {
        if (mode != TGetMode::gmNext)
            return TGetResult::grBOF;
        // The row is counted before the check, so after a failure FRow is one past the last good
        // record.
        if (++FRow >= FFailAt)
            throw EDatabaseError("record " + std::to_string(FRow) + " is broken");
        buffer.Bookmark = FRow;
        return TGetResult::grOK;
    }
    int64_t GetRecNo() override { return FRow; }
    int64_t GetRecordCount() override { return -1; }

private:
    int FFailAt;
    int FRow = 0;
    bool FOpen = false;
};

TEST(DataSetOpen, AFailingFirstRecordLeavesTheDatasetClosed) {
    TFailingDataSet data(1);
    // InternalOpen itself succeeds; the exception comes from fetching the first record. Open must
    // then undo what was done, which shows in Closed being set and the fields being gone.
    EXPECT_THROW(data.Open(), EDatabaseError);
    EXPECT_FALSE(data.Active());
    EXPECT_TRUE(data.Closed);
    EXPECT_TRUE(data.Eof());
    EXPECT_EQ(data.FieldCount(), 0);
}

TEST(DataSetOpen, AFailureOnALaterRecordKeepsTheDatasetOpenOnItsLastGoodRecord) {
    // Open fetches record 1, the first Next record 2, and the second Next throws on record 3.
    TFailingDataSet data(3);
    data.Open();
    data.Next();
    EXPECT_THROW(data.Next(), EDatabaseError);
    EXPECT_TRUE(data.Active());
    EXPECT_EQ(data.FieldByName("N").AsInteger(), 2);
}

// Fixed records handed out forward, one per bookmark from 1; a subclass gives the fields, what a
// record buffer holds and how the fields read it. Its code page conversion upper-cases.
template <class TRow> class TRowsDataSet : public TDataSet {
public:
    TRowsDataSet(std::vector<TRow> rows, bool inPlace)
        : TDataSet(nullptr), FRows(std::move(rows)), FInPlace(inPlace) {}
    // Closing has to happen here: once the base destructor runs, virtual calls no longer reach
    // this class's InternalClose.
    ~TRowsDataSet() override { Close(); }

    std::shared_ptr<TStream> CreateBlobStream(const TField &, TBlobStreamMode) override {
        return nullptr;
    }
    std::string Translate(const std::string &source, bool) override { return UpperCase(source); }

protected:
    // After the fields are made at open.
    virtual void FieldsCreated() {}
    // The record buffer's bytes for `row`.
    virtual void FillRecord(const TRow &, TBytes &) {}

    void InternalOpen() override {
        InternalInitFieldDefs();
        CreateFields();
        // Called only now because a subclass may set up the fields, which do not exist any
        // earlier.
        FieldsCreated();
        FOpen = true;
    }
    void InternalClose() override {
        DestroyFields();
        FOpen = false;
    }
    bool IsCursorOpen() const override { return FOpen; }
    void InternalFirst() override { FRow = 0; }
    void InternalLast() override {}
    // Bookmarks start at 1 and row indexes at 0, so a record's bookmark is also the index of the
    // row after it, and the next fetch goes on from there.
    void InternalSetToRecord(const TRecordBuffer &buffer) override { FRow = buffer.Bookmark; }
    TGetResult GetRecord(TRecordBuffer &buffer, TGetMode mode, bool) override {
        if (mode != TGetMode::gmNext)
            return TGetResult::grBOF;
        // FRow is both the number of rows handed out and the index of the next one. With three
        // rows, index 2 gives bookmark 3, and the fetch after that reports the end.
        if (FRow >= int64_t(FRows.size()))
            return TGetResult::grEOF;
        FillRecord(FRows[size_t(FRow)], buffer.Data);
        buffer.Bookmark = ++FRow;
        return TGetResult::grOK;
    }
    int64_t GetRecNo() override { return FRow; }
    int64_t GetRecordCount() override { return int64_t(FRows.size()); }

    bool InPlace() const { return FInPlace; }
    // Needs a current record: it dereferences the active buffer and takes 1 from its bookmark to
    // get the index.
    const TRow &Current() const { return FRows[size_t(ActiveBuffer()->Bookmark - 1)]; }

private:
    std::vector<TRow> FRows;
    bool FInPlace;
    int64_t FRow = 0;
    bool FOpen = false;
};

// One string field over fixed records (an empty optional is null); it hands out its text
// either in place or only through GetFieldText.
class TTextDataSet : public TRowsDataSet<std::optional<std::string>> {
public:
    using TRowsDataSet::TRowsDataSet;

    bool GetFieldData(const TField &, TVariant *value) override {
        const std::optional<std::string> &row = Current();
        if (row && value)
            *value = TVariant(*row);
        return row.has_value();
    }
    TFieldScalarResult GetFieldChars(const TField &, std::string_view &chars) override {
        // This answer makes the field fall back to GetFieldData, which copies the text.
        if (!InPlace())
            return TFieldScalarResult::fsUnsupported;
        const std::optional<std::string> &row = Current();
        if (!row)
            return TFieldScalarResult::fsNull;
        // The view points at the string kept in FRows, which stays put while the records are read.
        chars = *row;
        return TFieldScalarResult::fsValue;
    }

protected:
    void InternalInitFieldDefs() override {
        FieldDefs().Clear();
        // The declared size is 10, yet the test's last row has 40 characters and is expected back
        // whole, so reading does not cut text to the size.
        FieldDefs().Add("S", TFieldType::ftString, 10);
    }
};

TEST(DataSetFields, TextInPlaceReadsAsThroughGetFieldText) {
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "through GetFieldText");
        TTextDataSet data({"abc", std::nullopt, std::string(40, 'x')}, inPlace);
        data.Open();
        TField &field = data.FieldByName("S");
        std::vector<std::string> seen;
        for (bool translate : {false, true}) {
            field.SetTransliterate(translate);
            // The second pass rewinds the open dataset and reads the same field with translation
            // on, hence "abc" and later "ABC". A null reads as empty text in both passes.
            for (data.First(); !data.Eof(); data.Next())
                seen.push_back(field.AsString() + (field.IsNull() ? "(null)" : ""));
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"abc", "(null)", std::string(40, 'x'), "ABC",
                                                  "(null)", std::string(40, 'X')}));
    }
}

// Records of an integer, a float, a date-time, a boolean and a string field (an empty optional
// is null), each record buffer holding one TFieldSlot per field and then the text; the fields
// read their slots in place when inPlace, else ask GetFieldData and GetFieldScalar.
using TSlotRow = std::vector<std::optional<TVariant>>;

class TSlotDataSet : public TRowsDataSet<TSlotRow> {
public:
    using TRowsDataSet::TRowsDataSet;

    bool GetFieldData(const TField &field, TVariant *value) override {
        TFieldScalar scalar;
        if (field.DataType() == TFieldType::ftString) {
            std::string_view text;
            // Strings are not scalars here, so they take their own way through Text; the other
            // types go through GetFieldScalar.
            if (Text(field, text) == TFieldScalarResult::fsNull)
                return false;
            if (value)
                *value = TVariant(std::string(text));
            return true;
        }
        if (GetFieldScalar(field, scalar) == TFieldScalarResult::fsNull)
            return false;
        if (value)
            *value = scalar.ToVariant();
        return true;
    }
    TFieldScalarResult GetFieldScalar(const TField &field, TFieldScalar &value) override {
        // Field numbers start at 1, columns at 0. Column 4 is the string field.
        const size_t column = size_t(field.FieldNo() - 1);
        if (column == 4)
            return TFieldScalarResult::fsUnsupported;
        TFieldSlot slot;
        if (!SlotOf(column, slot))
            return TFieldScalarResult::fsNull;
        value.Type = cTypes[column];
        // The same 64 bits fill both members, as an integer and as a double; Type tells which of
        // them holds the value.
        value.Integer = slot.Bits;
        value.Double = std::bit_cast<double>(slot.Bits);
        return TFieldScalarResult::fsValue;
    }

protected:
    void InternalInitFieldDefs() override {
        FieldDefs().Clear();
        FieldDefs().Add("I", TFieldType::ftLargeint);
        FieldDefs().Add("F", TFieldType::ftFloat);
        FieldDefs().Add("D", TFieldType::ftDateTime);
        FieldDefs().Add("B", TFieldType::ftBoolean);
        FieldDefs().Add("S", TFieldType::ftString, 40);
    }
    void FieldsCreated() override {
        // With a slot set, a field can read the record buffer directly. Without one it has to ask
        // the dataset, which is the path the results are compared with.
        if (InPlace())
            for (int i = 0; i < FieldCount(); ++i)
                Fields(i).SetRecordSlot(i, cTypes[size_t(i)]);
    }
    void FillRecord(const TSlotRow &row, TBytes &data) override {
        const size_t slots = row.size() * sizeof(TFieldSlot);
        // Starts the buffer afresh with zeroed slots, dropping the previous record's text. Texts
        // are appended after the slots, so the first one begins at five times the slot size.
        data.assign(slots, 0);
        for (size_t i = 0; i < row.size(); ++i) {
            TFieldSlot slot;
            if (!row[i]) {
                // Length doubles as the null mark, also for types that have no length.
                slot.Length = cFieldSlotNull;
            } else if (cTypes[i] == TVarType::vtString) {
                const std::string text = row[i]->AsString();
                // The offset must be taken before the text is appended, as it is the buffer's size
                // at that moment.
                slot.Offset = uint32_t(data.size());
                slot.Length = uint32_t(text.size());
                data.insert(data.end(), text.begin(), text.end());
            } else if (cTypes[i] == TVarType::vtInt64 || cTypes[i] == TVarType::vtBoolean) {
                slot.Bits = row[i]->AsInt64();
            } else {
                // Floats and date-times are both stored as the bits of a double.
                slot.Bits = std::bit_cast<int64_t>(row[i]->AsDouble());
            }
            // The slot is built aside and copied in last, because appending text may move the
            // buffer and leave a pointer into it dangling.
            std::memcpy(data.data() + i * sizeof(TFieldSlot), &slot, sizeof(slot));
        }
    }

private:
    // The order must match both InternalInitFieldDefs and the values in each row, since all three
    // are matched by column number.
    static constexpr TVarType cTypes[] = {TVarType::vtInt64, TVarType::vtDouble,
                                          TVarType::vtDateTime, TVarType::vtBoolean,
                                          TVarType::vtString};

    bool SlotOf(size_t column, TFieldSlot &slot) const {
        const TRecordBuffer *buffer = ActiveBuffer();
        // Without an active record each field counts as null, which the read of an empty dataset
        // relies on.
        if (!buffer)
            return false;
        std::memcpy(&slot, buffer->Data.data() + column * sizeof(TFieldSlot), sizeof(slot));
        return slot.Length != cFieldSlotNull;
    }
    TFieldScalarResult Text(const TField &field, std::string_view &text) const {
        TFieldSlot slot;
        if (!SlotOf(size_t(field.FieldNo() - 1), slot))
            return TFieldScalarResult::fsNull;
        // The view points into the active record buffer and holds only until that is refilled, so
        // GetFieldData copies it into a string.
        text = std::string_view(
            reinterpret_cast<const char *>(ActiveBuffer()->Data.data()) + slot.Offset, slot.Length);
        return TFieldScalarResult::fsValue;
    }
};

// What a report reads of every record: each field through the typed getters that suit it,
// its own type's and the converting ones, and its text (also translated).
std::vector<std::string> ReadAll(TSlotDataSet &data) {
    std::vector<std::string> seen;
    const auto read = [&] {
        TField &i = data.FieldByName("I");
        TField &f = data.FieldByName("F");
        TField &d = data.FieldByName("D");
        TField &b = data.FieldByName("B");
        TField &s = data.FieldByName("S");
        std::string line =
            Format("%d %d %g %g | %g %d %s | %g %g %s | %d %d %s | ", i.AsLargeInt(), i.AsInteger(),
                   i.AsFloat(), i.AsDateTime(), f.AsFloat(), f.AsLargeInt(), f.AsString(),
                   d.AsDateTime(), d.AsFloat(), d.IsNull() ? "null" : "set", int(b.AsBoolean()),
                   b.AsInteger(), b.AsString());
        s.SetTransliterate(false);
        line += s.AsString() + (s.IsNull() ? "(null)" : "") + " ";
        // The setting stays with the field after this read, which is why it is switched off again
        // above for each record.
        s.SetTransliterate(true);
        line += s.AsString() + " " + i.AsString();
        seen.push_back(line);
    };
    data.Open();
    // An empty dataset is still read once, so that the getters are also compared when there is no
    // current record.
    if (data.IsEmpty())
        read();
    for (data.First(); !data.Eof(); data.Next())
        read();
    data.Close();
    return seen;
}

TEST(DataSetFields, ValuesReadInPlaceAsThroughTheDataSet) {
    // The third record's integer does not fit 32 bits, so both paths must also agree on what
    // AsInteger makes of it.
    const std::vector<TSlotRow> rows = {
        {TVariant(int64_t(7)), TVariant(2.5), TVariant(45000.25), TVariant(true),
         TVariant(std::string("abc"))},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {TVariant(int64_t(-5000000000)), TVariant(-0.125), TVariant(-1.5), TVariant(false),
         TVariant(std::string(40, 'x'))},
    };
    for (const std::vector<TSlotRow> &table : {rows, std::vector<TSlotRow>()}) {
        TSlotDataSet through(table, false), inPlace(table, true);
        const std::vector<std::string> expected = ReadAll(through);
        EXPECT_EQ(ReadAll(inPlace), expected);
        // Three rows give three lines, and the empty table gives the one line read without a
        // record. This keeps two empty lists from passing as equal.
        EXPECT_EQ(expected.size(), std::max<size_t>(table.size(), 1));
    }
    // The dataset's own path, as a check on the fixture: the values it was given.
    TSlotDataSet data(rows, false);
    // %g prints six significant digits, so 45000.25 shows as 45000.2. A true boolean reads as 1
    // through AsBoolean but as -1 through AsInteger.
    EXPECT_EQ(ReadAll(data)[0],
              "7 7 7 7 | 2.5 2 2.5 | 45000.2 45000.2 set | 1 -1 True | abc ABC 7");
}

} // namespace
} // namespace qx
