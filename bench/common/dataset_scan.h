// A full scan of an open dataset holding the dBase benchmark table's columns (ID, NAME, AMOUNT,
// DAY, FLAG and NOTE when present), every field of every record decoded the way a report reads
// them and summed into the checksum line the table generator prints, so that a scan that skips
// work or decodes wrongly shows. Field names are found ignoring case.
#pragma once

#include "core/exception.h"
#include "data/dataset/dataset.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace qx::bench {

struct DatasetScanResult {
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
    // The checksum line on standard output; the other sums apart on standard error, so that
    // the line stays the generator's.
    void Print() const {
        std::printf("%s\n", ChecksumLine().c_str());
        std::fprintf(stderr, "name_bytes=%lld days=%.0f\n", static_cast<long long>(NameBytes),
                     Days);
    }
};

// translate: pass character and memo text through the dataset's code page conversion.
inline DatasetScanResult ScanDataSet(TDataSet &data, bool translate = false) {
    TField &id = data.FieldByName("ID");
    TField &name = data.FieldByName("NAME");
    TField &amount = data.FieldByName("AMOUNT");
    TField &day = data.FieldByName("DAY");
    TField &flag = data.FieldByName("FLAG");
    TField *note = data.FindField("NOTE");
    name.SetTransliterate(translate);
    if (note)
        note->SetTransliterate(translate);
    DatasetScanResult r;
    for (data.First(); !data.Eof(); data.Next()) {
        ++r.Records;
        r.Days += day.AsDateTime() + double(id.AsLargeInt() & 1);
        r.NameBytes += int64_t(name.AsString().size());
        r.AmountCents += std::llround(amount.AsFloat() * 100);
        r.Flags += flag.AsBoolean();
        if (note)
            r.MemoBytes += int64_t(note->AsString().size());
    }
    return r;
}

} // namespace qx::bench
