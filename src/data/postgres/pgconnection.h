// A connection to a PostgreSQL server for one report run: every query of the run reads in one
// REPEATABLE READ, READ ONLY transaction, so that all passes and every re-executed detail query
// see the same snapshot.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct pg_conn;

namespace qx {

struct TLibPQ;

// The connection string with its password hidden, for messages: "password=..." in the keyword
// form, "user:...@" and "password=..." in the URI form.
std::string RedactConnectionString(const std::string &conninfo);

class TPGConnection {
public:
    // conninfoOrUri: a libpq keyword string ("host=... dbname=...") or a postgresql:// URI.
    // EDatabaseError "Cannot connect to PostgreSQL database "<redacted>". <reason>", also when
    // libpq cannot be loaded.
    static std::shared_ptr<TPGConnection> Connect(const std::string &conninfoOrUri);
    // Ends the run's transaction and closes the connection.
    ~TPGConnection();
    TPGConnection(const TPGConnection &) = delete;
    TPGConnection &operator=(const TPGConnection &) = delete;

    // The functions of the libpq the connection was opened with.
    const TLibPQ &PQ() const { return FPQ; }
    pg_conn *Handle() const { return FConn; }
    // The connection, ready for a command: a query that a dataset sent ahead is collected into
    // that dataset first.
    pg_conn *Command();
    // owner sent a query ahead (the next batch of its cursor, fetched while it reads the last
    // one); collect reads its result into the owner.
    void SetInFlight(const void *owner, std::function<void()> collect);
    // owner goes away: its query in flight, if any, is collected now.
    void Settle(const void *owner);
    // A name for a server-side statement or cursor, unique on this connection.
    std::string NewObjectName(const char *prefix);

private:
    TPGConnection(const TLibPQ &pq, pg_conn *conn) : FPQ(pq), FConn(conn) {}
    void BeginRun();
    void Run(const char *sql, int expectedStatus);

    const TLibPQ &FPQ;
    pg_conn *FConn;
    uint64_t FLastObject = 0;
    const void *FInFlightOwner = nullptr;
    std::function<void()> FCollectInFlight;
};

} // namespace qx
