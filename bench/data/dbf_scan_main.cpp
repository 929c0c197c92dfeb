// Whole-process scan of one table for side-by-side runs with other readers: prints the
// generator's checksum line. usage: bench_dbf_scan TABLE.dbf [--translate]
#include "dbf_scan.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TABLE.dbf [--translate]\n", argv[0]);
        return 2;
    }
    const bool translate = argc > 2 && std::strcmp(argv[2], "--translate") == 0;
    try {
        const qx::bench::DatasetScanResult r = qx::bench::ScanDbf(argv[1], translate);
        std::printf("%s\n", r.ChecksumLine().c_str());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
