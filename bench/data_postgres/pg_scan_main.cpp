// Whole-process reads of a PostgreSQL table for side-by-side runs with psql.
//   bench_pg_scan CONNINFO TABLE [--batch N]
//       every field of every row decoded through the dataset (ID, NAME, AMOUNT, DAY, FLAG),
//       printing the dBase generator's checksum line;
//   bench_pg_scan CONNINFO TABLE --transport cursor:N|cursor-binary:N|single-row|copy
//       the rows through libpq alone, undecoded, to compare the ways of reading;
//   bench_pg_scan CONNINFO DETAIL --details N
//       N re-executions of a detail query (close, bind the next master id, open, read).
#include "../common/dataset_scan.h"
#include "core/exception.h"
#include "data/postgres/pgdataset.h"

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace qx;

// Times three ways of reading PostgreSQL, chosen in main by the third argument. Scan goes through
// TPGDataSet and the shared ScanDataSet, while Transport drives libpq directly, each branch adding
// to the same row and byte totals. Both select this column list, so their runs cover the same
// data. Details reopens one parameterised query many times. Libpq errors that Expect or Fail catch
// become exceptions, which main prints before returning 1.
constexpr const char *cColumns = "id, name, amount, day, flag";

// A batch of 0 or less keeps the dataset's own batch size. The column list has no NOTE, so
// memo_bytes prints as 0.
int Scan(const std::string &conninfo, const std::string &table, int batch) {
    TPGDataSet data;
    data.SetConnection(TPGConnection::Connect(conninfo));
    data.SetSQL(std::string("SELECT ") + cColumns + " FROM " + table);
    if (batch > 0)
        data.SetBatchSize(batch);
    data.Open();
    bench::ScanDataSet(data).Print();
    return 0;
}

[[noreturn]] void Fail(PGconn *conn) {
    throw Exception(PQerrorMessage(conn));
}

// Hands the result back still owned by the caller, who must PQclear it. A null result also fails,
// because PQresultStatus reports it as a fatal error.
PGresult *Expect(PGconn *conn, PGresult *result, ExecStatusType status) {
    if (PQresultStatus(result) != status)
        Fail(conn);
    return result;
}

// Adds to bytes rather than resetting it. A NULL has length 0 but counts as 1, so a row of "42",
// an empty string and NULL adds 3.
int64_t TouchRows(const PGresult *result, int64_t &bytes) {
    const int rows = PQntuples(result), fields = PQnfields(result);
    for (int r = 0; r < rows; ++r)
        for (int f = 0; f < fields; ++f)
            bytes += PQgetlength(result, r, f) + PQgetisnull(result, r, f);
    return rows;
}

int Transport(const std::string &conninfo, const std::string &table, const std::string &how) {
    PGconn *conn = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn) != CONNECTION_OK)
        Fail(conn);
    const std::string query = std::string("SELECT ") + cColumns + " FROM " + table;
    int64_t rows = 0, bytes = 0;
    const bool binary = how.rfind("cursor-binary:", 0) == 0;
    if (binary || how.rfind("cursor:", 0) == 0) {
        // A cursor declared without HOLD exists only inside a transaction.
        PQclear(Expect(conn, PQexec(conn, "BEGIN READ ONLY"), PGRES_COMMAND_OK));
        PQclear(Expect(conn, PQexec(conn, ("DECLARE c NO SCROLL CURSOR FOR " + query).c_str()),
                       PGRES_COMMAND_OK));
        const std::string fetch = "FETCH FORWARD " + how.substr(how.find(':') + 1) + " FROM c";
        for (;;) {
            // PQexecParams is used for its last argument, the result format: binary converts to 1,
            // or to 0 for text.
            PGresult *result = Expect(
                conn,
                PQexecParams(conn, fetch.c_str(), 0, nullptr, nullptr, nullptr, nullptr, binary),
                PGRES_TUPLES_OK);
            const int64_t n = TouchRows(result, bytes);
            PQclear(result);
            // A fetch past the end succeeds with no rows, so the loop costs one extra round trip.
            if (n == 0)
                break;
            rows += n;
        }
    } else if (how == "single-row") {
        if (!PQsendQuery(conn, query.c_str()) || !PQsetSingleRowMode(conn))
            Fail(conn);
        // Each row arrives as its own result, followed by an empty PGRES_TUPLES_OK one that adds
        // nothing. Reading on until null leaves the connection free for another command.
        while (PGresult *result = PQgetResult(conn)) {
            if (PQresultStatus(result) == PGRES_SINGLE_TUPLE)
                rows += TouchRows(result, bytes);
            else if (PQresultStatus(result) != PGRES_TUPLES_OK)
                Fail(conn);
            PQclear(result);
        }
    } else if (how == "copy") {
        PQclear(
            Expect(conn, PQexec(conn, ("COPY (" + query + ") TO STDOUT").c_str()), PGRES_COPY_OUT));
        char *line = nullptr;
        int length;
        while ((length = PQgetCopyData(conn, &line, 0)) > 0) {
            ++rows;
            // The length includes the tabs and the newline, so a row without NULLs or escapes
            // counts 5 bytes more than under cursor:N.
            bytes += length;
            PQfreemem(line);
        }
        PQclear(PQgetResult(conn));
    } else {
        throw Exception("unknown transport " + how);
    }
    PQfinish(conn);
    std::printf("rows=%lld bytes=%lld\n", (long long)rows, (long long)bytes);
    return 0;
}

int Details(const std::string &conninfo, const std::string &table, int count) {
    int64_t masterId = 0, lines = 0;
    TPGDataSet detail;
    detail.SetConnection(TPGConnection::Connect(conninfo));
    detail.SetSQL("SELECT line, amount FROM " + table + " WHERE master_id = :master.id");
    detail.SetParamResolver([&](const std::string &) { return TVariant(masterId); });
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        // Must be set before Open, since the resolver captured it by reference. Ids cycle from 1
        // to 20000: i = 19999 gives 20000 and i = 20000 gives 1 again.
        masterId = i % 20000 + 1;
        detail.Open();
        for (detail.First(); !detail.Eof(); detail.Next())
            lines += detail.FieldByName("line").AsInteger() > 0;
        detail.Close();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("re-executions=%d detail_rows=%lld us_per_re-execution=%.1f\n", count,
                (long long)lines, seconds * 1e6 / count);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s CONNINFO TABLE [--batch N | --transport HOW | --details N]\n",
                     argv[0]);
        return 2;
    }
    try {
        // An option counts only when a value follows it; a lone --batch, like an unknown option,
        // ends in a plain Scan.
        const std::string option = argc > 4 ? argv[3] : "";
        if (option == "--transport")
            return Transport(argv[1], argv[2], argv[4]);
        if (option == "--details")
            return Details(argv[1], argv[2], std::atoi(argv[4]));
        return Scan(argv[1], argv[2], option == "--batch" ? std::atoi(argv[4]) : 0);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
