// Whole-process scans of the SQLite benchmark database for side-by-side runs with the sqlite3
// tool. usage:
//   bench_sqlite_scan DB            every row of "main", each field decoded into TField values;
//                                   prints the dBase generator's checksum line
//   bench_sqlite_scan DB --detail N N re-executions of the indexed detail query (close, bind
//                                   the next master id, open, read its rows), straight on the
//                                   dataset and through the report's dataset adapter; prints
//                                   the time per re-execution
#include "../common/dataset_scan.h"
#include "core/exception.h"
#include "data/reportdb/reportdatasetdata.h"
#include "data/sqlite/sqlitedataset.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using namespace qx;

int Scan(const std::string &path) {
    TSQLiteDataSet q;
    q.SetName("main");
    q.SetDatabase(TSQLiteDatabase::Open(path));
    q.SetSQL("SELECT ID, NAME, AMOUNT, DAY, FLAG FROM main");
    q.Open();
    bench::ScanDataSet(q).Print();
    return 0;
}

struct TDetail {
    int64_t Master = 0;
    TSQLiteDataSet Query;
    explicit TDetail(const std::string &path) {
        Query.SetName("detail");
        Query.SetDatabase(TSQLiteDatabase::Open(path));
        Query.SetSQL("SELECT ITEM, QTY FROM detail WHERE MASTER_ID = :master.ID");
        Query.SetParamResolver([this](const std::string &) { return TVariant(Master); });
    }
};

template <typename Body> double NanosecondsEach(int64_t count, Body body) {
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < count; ++i)
        body(i);
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / double(count);
}

int Detail(const std::string &path, int64_t count) {
    TDetail d(path);
    int64_t rows = 0, qty = 0;
    const double direct = NanosecondsEach(count, [&](int64_t i) {
        d.Master = 1 + i % 20000;
        d.Query.Close();
        d.Query.Open();
        for (; !d.Query.Eof(); d.Query.Next()) {
            ++rows;
            qty += d.Query.Fields(1).AsLargeInt();
        }
    });
    TQXReportDatasetData data(nullptr);
    data.SetName("detail");
    data.SetDataSet(&d.Query);
    const double adapted = NanosecondsEach(count, [&](int64_t i) {
        d.Master = 1 + i % 20000;
        data.Close();
        for (data.Open(); !data.Eof(); data.Next()) {
            ++rows;
            qty += data.GetFieldValue("QTY").AsInt64();
        }
    });
    std::printf("re-executions=%lld rows=%lld qty=%lld dataset_us=%.2f adapter_us=%.2f\n",
                (long long)count, (long long)rows, (long long)qty, direct / 1000, adapted / 1000);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DB [--detail N]\n", argv[0]);
        return 2;
    }
    try {
        if (argc > 3 && std::strcmp(argv[2], "--detail") == 0)
            return Detail(argv[1], std::atoll(argv[3]));
        return Scan(argv[1]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
