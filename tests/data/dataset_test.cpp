#include "core/exception.h"
#include "core/strutils.h"
#include "data/dataset/dataset.h"

#include <gtest/gtest.h>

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
    explicit TFailingDataSet(int failAt) : TDataSet(nullptr), FFailAt(failAt) {}
    bool Closed = false;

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
    EXPECT_THROW(data.Open(), EDatabaseError);
    EXPECT_FALSE(data.Active());
    EXPECT_TRUE(data.Closed);
    EXPECT_TRUE(data.Eof());
    EXPECT_EQ(data.FieldCount(), 0);
}

TEST(DataSetOpen, AFailureOnALaterRecordKeepsTheDatasetOpenOnItsLastGoodRecord) {
    TFailingDataSet data(3);
    data.Open();
    data.Next();
    EXPECT_THROW(data.Next(), EDatabaseError);
    EXPECT_TRUE(data.Active());
    EXPECT_EQ(data.FieldByName("N").AsInteger(), 2);
}

// One string field over fixed records (an empty optional is null) whose code page conversion
// upper-cases; it hands out its text either in place or only through GetFieldText.
class TTextDataSet : public TDataSet {
public:
    TTextDataSet(std::vector<std::optional<std::string>> rows, bool inPlace)
        : TDataSet(nullptr), FRows(std::move(rows)), FInPlace(inPlace) {}
    ~TTextDataSet() override { Close(); }

    bool GetFieldData(const TField &, TVariant *value) override {
        const std::optional<std::string> &row = Current();
        if (row && value)
            *value = TVariant(*row);
        return row.has_value();
    }
    TFieldScalarResult GetFieldChars(const TField &, std::string_view &chars) override {
        if (!FInPlace)
            return TFieldScalarResult::fsUnsupported;
        const std::optional<std::string> &row = Current();
        if (!row)
            return TFieldScalarResult::fsNull;
        chars = *row;
        return TFieldScalarResult::fsValue;
    }
    std::shared_ptr<TStream> CreateBlobStream(const TField &, TBlobStreamMode) override {
        return nullptr;
    }
    std::string Translate(const std::string &source, bool) override { return UpperCase(source); }

protected:
    void InternalInitFieldDefs() override {
        FieldDefs().Clear();
        FieldDefs().Add("S", TFieldType::ftString, 10);
    }
    void InternalOpen() override {
        InternalInitFieldDefs();
        CreateFields();
        FOpen = true;
    }
    void InternalClose() override {
        DestroyFields();
        FOpen = false;
    }
    bool IsCursorOpen() const override { return FOpen; }
    void InternalFirst() override { FRow = 0; }
    void InternalLast() override {}
    void InternalSetToRecord(const TRecordBuffer &buffer) override { FRow = buffer.Bookmark; }
    TGetResult GetRecord(TRecordBuffer &buffer, TGetMode mode, bool) override {
        if (mode != TGetMode::gmNext)
            return TGetResult::grBOF;
        if (FRow >= int64_t(FRows.size()))
            return TGetResult::grEOF;
        buffer.Bookmark = ++FRow;
        return TGetResult::grOK;
    }
    int64_t GetRecNo() override { return FRow; }
    int64_t GetRecordCount() override { return int64_t(FRows.size()); }

private:
    const std::optional<std::string> &Current() const {
        return FRows[size_t(ActiveBuffer()->Bookmark - 1)];
    }
    std::vector<std::optional<std::string>> FRows;
    bool FInPlace;
    int64_t FRow = 0;
    bool FOpen = false;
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
            for (data.First(); !data.Eof(); data.Next())
                seen.push_back(field.AsString() + (field.IsNull() ? "(null)" : ""));
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"abc", "(null)", std::string(40, 'x'), "ABC",
                                                  "(null)", std::string(40, 'X')}));
    }
}

} // namespace
} // namespace qx
