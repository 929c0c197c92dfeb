// libpq, loaded when the first PostgreSQL connection is opened rather than linked: most runs
// never connect, and the library brings some twenty others (Kerberos, LDAP, TLS) into the
// process. The header gives the types and constants; the functions come from this table.
#pragma once

#include <libpq-fe.h>

namespace qx {

// Every libpq function the module calls; a missing one fails the load, not a later call.
#define QX_LIBPQ_FUNCTIONS(X)                                                                      \
    X(PQclear)                                                                                     \
    X(PQconnectdb)                                                                                 \
    X(PQconninfoFree)                                                                              \
    X(PQconninfoParse)                                                                             \
    X(PQenterPipelineMode)                                                                         \
    X(PQerrorMessage)                                                                              \
    X(PQexec)                                                                                      \
    X(PQexecPrepared)                                                                              \
    X(PQexitPipelineMode)                                                                          \
    X(PQfinish)                                                                                    \
    X(PQfmod)                                                                                      \
    X(PQfname)                                                                                     \
    X(PQfreemem)                                                                                   \
    X(PQftype)                                                                                     \
    X(PQgetResult)                                                                                 \
    X(PQgetisnull)                                                                                 \
    X(PQgetlength)                                                                                 \
    X(PQgetvalue)                                                                                  \
    X(PQnfields)                                                                                   \
    X(PQntuples)                                                                                   \
    X(PQpipelineSync)                                                                              \
    X(PQprepare)                                                                                   \
    X(PQresultErrorField)                                                                          \
    X(PQresultErrorMessage)                                                                        \
    X(PQresultStatus)                                                                              \
    X(PQsendQueryPrepared)                                                                         \
    X(PQsetClientEncoding)                                                                         \
    X(PQstatus)                                                                                    \
    X(PQtransactionStatus)

struct TLibPQ {
#define QX_LIBPQ_MEMBER(name) decltype(&::name) name = nullptr;
    QX_LIBPQ_FUNCTIONS(QX_LIBPQ_MEMBER)
#undef QX_LIBPQ_MEMBER
};

// Opens libraryName and resolves every function of the table; it stays loaded for the rest of
// the process. EDatabaseError "The PostgreSQL client library (<libraryName>) cannot be loaded:
// <reason>" when the library or one of the functions is missing.
TLibPQ LoadLibPQ(const char *libraryName);

// libpq.so.5, loaded by the first call of the process (from any thread); every later call
// gives the same table, or raises the same error again.
const TLibPQ &LibPQ();

} // namespace qx
