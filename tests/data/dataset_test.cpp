#include "core/exception.h"
#include "data/dataset/dataset.h"

#include <gtest/gtest.h>

#include <stdexcept>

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

} // namespace
} // namespace qx
