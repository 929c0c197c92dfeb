// Whole-process listing for side-by-side runs with the peers' scripts, with their command
// line: bench_pdf_listing N_MASTERS OUT.pdf [--compress]
#include "listing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s N_MASTERS OUT.pdf [--compress]\n", argv[0]);
        return 2;
    }
    try {
        qx::bench::TListingWriter writer(argc > 3 && std::strcmp(argv[3], "--compress") == 0);
        writer.Write(std::atoi(argv[1]));
        writer.SaveToFile(argv[2]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
