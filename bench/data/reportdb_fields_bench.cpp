// The report's record loop over dBase tables: TQXReportData::Next reading every field of the
// record (field reads/s), for the shapes of the report job's master and detail tables. The
// tables are written into a scratch folder (cp1252, padded text with and without accents).
#include "data/reportdb/reportdatasetdata.h"
#include "data/xbase/table.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Builds dBase files byte by byte, then times a report data object walking them. MasterTable and
// DetailTable make fixed-width rows with Padded, and WriteTable puts a header before them and
// returns the path. BM_RecordLoop gets one of the two as a function pointer and calls it before
// the timed loop. Rows and field list must agree in order and width, since no separator stands
// between fields.
struct TBenchField {
    const char *Name;
    char Type;
    int Length, Decimals;
};

void PutLE(std::string &out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

// A dBase III table in code page 1252 with rows already formatted to the field widths.
std::string WriteTable(const std::string &name, const std::vector<TBenchField> &fields,
                       const std::vector<std::string> &rows) {
    // Starts at 1 for the deletion flag, the blank put before each row below. Master records come
    // to 1 + 6 + 60 = 67 bytes.
    int recordLength = 1;
    for (const TBenchField &f : fields)
        recordLength += f.Length;
    std::string out;
    out += char(0x03);
    out += std::string("\x7C\x01\x01", 3);
    PutLE(out, rows.size(), 4);
    // Header size, which is where the first record starts: 32 fixed bytes, 32 per field and the
    // closing '\r', so 97 for two fields.
    PutLE(out, 32 + 32 * fields.size() + 1, 2);
    PutLE(out, uint64_t(recordLength), 2);
    // These zeros fill offsets 12 to 28, so that the language driver lands at offset 29.
    out += std::string(17, '\0');
    out += char(0x03); // language driver: 1252
    out += std::string(2, '\0');
    for (const TBenchField &f : fields) {
        std::string descriptor(32, '\0');
        descriptor.replace(0, std::string(f.Name).size(), f.Name);
        descriptor[11] = f.Type;
        descriptor[16] = char(f.Length);
        descriptor[17] = char(f.Decimals);
        out += descriptor;
    }
    out += '\r';
    for (const std::string &row : rows)
        out += " " + row;
    out += char(0x1A);
    const fs::path path = fs::temp_directory_path() / ("qx_bench_reportdb_" + name + ".dbf");
    // The temporary stream closes at the end of this statement, so the file is complete when the
    // path is returned.
    std::ofstream(path, std::ios::binary) << out;
    return path.string();
}

// With right set the blanks go in front, as for numbers: "17" in width 4 gets two. Longer text
// comes back uncut and would shift the fields after it.
std::string Padded(const std::string &text, size_t width, bool right) {
    const std::string blanks(width > text.size() ? width - text.size() : 0, ' ');
    return right ? blanks + text : text + blanks;
}

std::string MasterTable() {
    // The literals are split after \xF1 and \xDF because the e that follows is a hex digit and
    // would join the escape.
    const char *const companies[] = {"M\xFCller & S\xF6hne GmbH",
                                     "Nu\xF1"
                                     "ez Hermanos",
                                     "Stra\xDF"
                                     "e Bau AG",
                                     "Brown Brothers Ltd"};
    std::vector<std::string> rows;
    for (int i = 1; i <= 10000; ++i)
        rows.push_back(
            Padded(std::to_string(i), 6, true) +
            Padded("Customer " + std::to_string(i) + "  " + companies[i % 4], 60, false));
    return WriteTable("master", {{"ID", 'N', 6, 0}, {"LABEL", 'C', 60, 0}}, rows);
}

std::string DetailTable() {
    const char *const descriptions[] = {"Hex bolt M8 x 40, zinc plated", "Caf\xE9 table, oak top",
                                        "Cable tie 300 mm, black, 100x", "Fuse 10 A, slow-blow"};
    std::vector<std::string> rows;
    for (int i = 0; i < 10000; ++i) {
        char price[16];
        // Formatting two integers keeps the decimal point independent of the locale; i = 500 gives
        // 2.00.
        std::snprintf(price, sizeof price, "%d.%02d", 1 + i % 499, i % 100);
        rows.push_back(Padded(std::to_string(1000000 + i), 7, false) +
                       Padded(descriptions[i % 4], 30, false) +
                       Padded(std::to_string(1 + i % 48), 4, true) + Padded(price, 9, true));
    }
    return WriteTable(
        "detail",
        {{"ITEM", 'C', 7, 0}, {"DESC", 'C', 30, 0}, {"QTY", 'N', 4, 0}, {"PRICE", 'N', 9, 2}},
        rows);
}

void BM_RecordLoop(benchmark::State &state, std::string (*makeTable)()) {
    const std::string path = makeTable();
    qx::TXBaseTable table;
    table.SetTableName(path);
    table.SetReadOnly(true);
    qx::TQXReportDatasetData data(nullptr);
    data.SetName("t");
    data.SetDataSet(&table);
    int64_t reads = 0;
    for (auto _ : state) {
        data.Open();
        for (data.First(); !data.Eof(); data.Next())
            reads += data.DataFields()->Count();
        benchmark::DoNotOptimize(data.DataFields()->Items(0)->PrevValue);
        data.Close();
    }
    // The count grows over all iterations, so a plain rate is right here, not an
    // iteration-invariant one.
    state.counters["field reads/s"] =
        benchmark::Counter(double(reads), benchmark::Counter::kIsRate);
    fs::remove(path);
}

BENCHMARK_CAPTURE(BM_RecordLoop, master_id_label, MasterTable)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecordLoop, detail_item_desc_qty_price, DetailTable)
    ->Unit(benchmark::kMillisecond);

} // namespace
