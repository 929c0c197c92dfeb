// The table every dBase fuzz input is read against: one field of each usable kind, one
// unusable field, and a record holding ordinary values.
#pragma once

#include "data/xbase/parser_source.h"

namespace qx::fuzz {

inline const TXBaseMemoryExprSource &XBaseFuzzTable() {
    static const TXBaseMemoryExprSource table = [] {
        TXBaseMemoryExprSource t;
        t.AddField("NAME", 'C', 10);
        t.AddField("FIRST", 'C', 8);
        t.AddField("AGE", 'N', 3);
        t.AddField("BIG", 'N', 12);
        t.AddField("PRICE", 'N', 8, 2);
        t.AddField("BORN", 'D', 8);
        t.AddField("OK", 'L', 1);
        t.AddField("NOTES", 'M', 10);
        return t;
    }();
    return table;
}

inline const std::vector<uint8_t> &XBaseFuzzRecord() {
    static const std::vector<uint8_t> record = XBaseFuzzTable().MakeRecord(
        {"SMITH", "John", "42", "12345678901", "-12.50", "19800229", "T"});
    return record;
}

} // namespace qx::fuzz
