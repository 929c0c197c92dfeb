// A full scan of a dBase table through the dataset API, every field of every record decoded
// the way a report reads them (ID N, NAME C, AMOUNT N, DAY D, FLAG L and NOTE M when present),
// summed into the checksum line the table generator prints, so a scan that skips work or
// decodes wrongly shows.
#pragma once

#include "core/exception.h"
#include "data/xbase/table.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace qx::bench {

struct DbfScanResult {
    int64_t Records = 0;
    int64_t AmountCents = 0;
    int64_t Flags = 0;
    int64_t MemoBytes = 0;
    int64_t NameBytes = 0; // keeps the character field's decoding from being skipped
    double Days = 0;       // likewise for the date field

    std::string ChecksumLine() const {
        return Format("records=%d amount_cents=%d flags=%d memo_bytes=%d", Records, AmountCents,
                      Flags, MemoBytes);
    }
};

// translate: pass character and memo text through the table's code page conversion.
inline DbfScanResult ScanDbf(const std::string &path, bool translate) {
    TXBaseTable table;
    table.SetTableName(path);
    table.SetReadOnly(true);
    table.Open();
    TField &id = table.FieldByName("ID");
    TField &name = table.FieldByName("NAME");
    TField &amount = table.FieldByName("AMOUNT");
    TField &day = table.FieldByName("DAY");
    TField &flag = table.FieldByName("FLAG");
    TField *note = table.FindField("NOTE");
    name.SetTransliterate(translate);
    if (note)
        note->SetTransliterate(translate);
    DbfScanResult r;
    for (table.First(); !table.Eof(); table.Next()) {
        ++r.Records;
        r.Days += day.AsDateTime() + double(id.AsLargeInt() & 1);
        r.NameBytes += int64_t(name.AsString().size());
        r.AmountCents += std::llround(amount.AsFloat() * 100);
        r.Flags += flag.AsBoolean();
        if (note)
            r.MemoBytes += int64_t(note->AsString().size());
    }
    table.Close();
    return r;
}

} // namespace qx::bench
