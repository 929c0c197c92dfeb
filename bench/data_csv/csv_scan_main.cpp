// Whole-process scan of one CSV file of the dBase benchmark table's columns (ID, NAME, AMOUNT,
// DAY, FLAG) through the dataset API, every field of every record decoded into TField values
// the way a report reads them, summed into the checksum line the generator prints, so that a
// scan that skips work or decodes wrongly shows. With --walk only the moves are made: the
// dataset still splits every record and converts every cell as it reads it, but no field is
// read through TField, which is the work Python's csv module does when it only splits rows.
// usage: bench_csv_scan FILE.csv [--walk]
#include "../common/dataset_scan.h"
#include "core/exception.h"
#include "data/csv/csvdataset.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

int64_t Walk(const char *path) {
    qx::TCSVDataSet data;
    data.SetName("bench");
    data.SetFileName(path);
    data.Open();
    int64_t records = 0;
    for (data.First(); !data.Eof(); data.Next())
        ++records;
    data.Close();
    return records;
}

qx::bench::DatasetScanResult Scan(const char *path) {
    qx::TCSVDataSet data;
    data.SetName("bench");
    data.SetFileName(path);
    data.Open();
    qx::bench::DatasetScanResult r = qx::bench::ScanDataSet(data);
    data.Close();
    return r;
}

} // namespace

int main(int argc, char **argv) {
    const bool walk = argc == 3 && std::strcmp(argv[2], "--walk") == 0;
    if (argc != 2 && !walk) {
        std::fprintf(stderr, "usage: %s FILE.csv [--walk]\n", argv[0]);
        return 2;
    }
    try {
        if (walk) {
            std::printf("records=%lld\n", static_cast<long long>(Walk(argv[1])));
            return 0;
        }
        Scan(argv[1]).Print();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
