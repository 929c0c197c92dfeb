// A self-contained TXBaseExprSource over a field list and records built in memory, laid out
// and decoded as a dBase table stores its text-encoded fields (C, N, F, D, L). Other types
// are present in the layout only, so that expressions can be refused for them.
#pragma once

#include "data/xbase/parser.h"

#include <string>
#include <vector>

namespace qx {

class TXBaseMemoryExprSource : public TXBaseExprSource {
public:
    // Fields are laid out in the order added, right after the deletion flag.
    void AddField(const std::string &name, char type, int length, int decimals = 0);
    void SetCodePage(int codePage) { FCodePage = codePage; }

    // A live record holding one text per field (missing texts are blank): character, date
    // and logical texts left-aligned, numbers right-aligned, each cut to the field length.
    std::vector<uint8_t> MakeRecord(const std::vector<std::string> &values) const;

    int ExprFieldCount() const override { return int(FFields.size()); }
    TXBaseExprField ExprField(int index) const override;
    int ExprRecordSize() const override { return FRecordSize; }
    int ExprCodePage() const override { return FCodePage; }
    TVariant ExprFieldValue(int index, std::span<const uint8_t> record) const override;

private:
    struct TMemoryField {
        TXBaseExprField Field;
        char Type;
        int Decimals;
    };
    std::vector<TMemoryField> FFields;
    int FRecordSize = 1;
    int FCodePage = 0;
};

} // namespace qx
