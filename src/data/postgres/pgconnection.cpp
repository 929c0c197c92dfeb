#include "data/postgres/pgconnection.h"

#include "core/exception.h"
#include "data/dataset/dberror.h"
#include "data/postgres/internal/libpq_api.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace qx {

namespace {

std::string RedactDbname(std::string_view value);

constexpr const char *cHidden = "****";

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// "password", and its misspellings, so that a typo does not print the secret.
bool IsSecretKey(std::string_view key) {
    std::string lower(key);
    for (char &c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("pass") != std::string::npos;
}

bool IsUri(std::string_view text) {
    return StartsWith(text, "postgresql://") || StartsWith(text, "postgres://");
}

// "password=VALUE" parameters of a URI's query part ("?a=b&password=c").
std::string RedactUriQuery(std::string_view query) {
    std::string out;
    size_t pos = 0;
    while (pos <= query.size()) {
        size_t end = query.find('&', pos);
        if (end == std::string_view::npos)
            end = query.size();
        std::string_view param = query.substr(pos, end - pos);
        const size_t equals = param.find('=');
        if (equals != std::string_view::npos && IsSecretKey(param.substr(0, equals)))
            out += std::string(param.substr(0, equals + 1)) + cHidden;
        else
            out += param;
        if (end < query.size())
            out += '&';
        pos = end + 1;
    }
    return out;
}

// The '@' that ends the user part: libpq's (the first one before any '/'), else the last one
// before the query, so that a password holding a '/' is hidden too.
size_t UserInfoEnd(std::string_view uri, size_t authority) {
    const size_t stop = uri.find_first_of("@/", authority);
    if (stop != std::string_view::npos && uri[stop] == '@')
        return stop;
    const size_t at = uri.substr(0, uri.find('?', authority)).rfind('@');
    return at != std::string_view::npos && at >= authority ? at : std::string_view::npos;
}

std::string RedactUri(std::string_view uri) {
    const size_t authority = uri.find("://") + 3;
    std::string out(uri.substr(0, authority));
    const size_t at = UserInfoEnd(uri, authority);
    size_t rest = authority;
    if (at != std::string_view::npos) {
        std::string_view user = uri.substr(authority, at - authority);
        const size_t colon = user.find(':');
        out += colon == std::string_view::npos ? user : user.substr(0, colon + 1);
        if (colon != std::string_view::npos)
            out += cHidden;
        rest = at;
    }
    const size_t queryStart = std::min(uri.find('?', rest), uri.size());
    out += uri.substr(rest, queryStart - rest);
    if (queryStart < uri.size())
        out += "?" + RedactUriQuery(uri.substr(queryStart + 1));
    return out;
}

bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// A dbname may hold a whole connection string of its own.
std::string RedactDbname(std::string_view value) {
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
        return "'" + RedactConnectionString(std::string(value.substr(1, value.size() - 2))) + "'";
    return RedactConnectionString(std::string(value));
}

// Keyword form: key = value pairs, a value bare or in single quotes with backslash escapes.
// Words without "=" after a password are taken as the rest of an unquoted password.
std::string RedactKeywords(std::string_view text) {
    std::string out;
    size_t pos = 0;
    bool afterSecret = false;
    while (pos < text.size()) {
        if (IsSpace(text[pos])) {
            out += text[pos++];
            continue;
        }
        const size_t keyStart = pos;
        while (pos < text.size() && !IsSpace(text[pos]) && text[pos] != '=')
            ++pos;
        const std::string_view key = text.substr(keyStart, pos - keyStart);
        while (pos < text.size() && IsSpace(text[pos]))
            ++pos;
        if (pos >= text.size() || text[pos] != '=') {
            out += afterSecret ? std::string_view(cHidden) : text.substr(keyStart, pos - keyStart);
            continue;
        }
        ++pos;
        while (pos < text.size() && IsSpace(text[pos]))
            ++pos;
        const size_t valueStart = pos;
        if (pos < text.size() && text[pos] == '\'') {
            for (++pos; pos < text.size() && text[pos] != '\''; ++pos)
                if (text[pos] == '\\')
                    ++pos;
            pos = std::min(pos + 1, text.size());
        } else {
            for (; pos < text.size() && !IsSpace(text[pos]); ++pos)
                if (text[pos] == '\\')
                    ++pos;
            pos = std::min(pos, text.size());
        }
        const std::string_view value = text.substr(valueStart, pos - valueStart);
        out += text.substr(keyStart, valueStart - keyStart);
        afterSecret = IsSecretKey(key);
        if (afterSecret)
            out += cHidden;
        else if (key == "dbname")
            out += RedactDbname(value);
        else
            out += value;
    }
    return out;
}

// libpq's messages end in a line feed and may span lines.
std::string OneLine(const char *message) {
    std::string text = message ? message : "";
    while (!text.empty() && IsSpace(text.back()))
        text.pop_back();
    for (char &c : text)
        if (c == '\n' || c == '\t')
            c = ' ';
    return text;
}

bool MentionsPassword(const std::string &text) {
    std::string lower = text;
    for (char &c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("password") != std::string::npos;
}

[[noreturn]] void ConnectError(const std::string &conninfo, const std::string &reason) {
    throw EDatabaseError(Format("Cannot connect to PostgreSQL database \"%s\". %s",
                                RedactConnectionString(conninfo), reason));
}

// A malformed string is refused before libpq sees it: its parse messages quote pieces of the
// string, which may be pieces of a password.
void CheckParses(const TLibPQ &pq, const std::string &conninfo) {
    char *error = nullptr;
    PQconninfoOption *options = pq.PQconninfoParse(conninfo.c_str(), &error);
    if (options) {
        pq.PQconninfoFree(options);
        return;
    }
    std::string reason = OneLine(error);
    pq.PQfreemem(error);
    if (MentionsPassword(conninfo))
        reason = "The connection string is malformed.";
    ConnectError(conninfo, reason);
}

const TLibPQ &LoadedLibPQ(const std::string &conninfo) {
    try {
        return LibPQ();
    } catch (const EDatabaseError &e) {
        ConnectError(conninfo, e.what());
    }
}

} // namespace

std::string RedactConnectionString(const std::string &conninfo) {
    size_t start = 0;
    while (start < conninfo.size() && IsSpace(conninfo[start]))
        ++start;
    std::string_view text(conninfo);
    text.remove_prefix(start);
    return conninfo.substr(0, start) + (IsUri(text) ? RedactUri(text) : RedactKeywords(text));
}

std::shared_ptr<TPGConnection> TPGConnection::Connect(const std::string &conninfoOrUri) {
    const TLibPQ &pq = LoadedLibPQ(conninfoOrUri);
    CheckParses(pq, conninfoOrUri);
    PGconn *conn = pq.PQconnectdb(conninfoOrUri.c_str());
    if (!conn)
        ConnectError(conninfoOrUri, "Out of memory.");
    if (pq.PQstatus(conn) != CONNECTION_OK) {
        const std::string reason = OneLine(pq.PQerrorMessage(conn));
        pq.PQfinish(conn);
        ConnectError(conninfoOrUri, reason);
    }
    std::shared_ptr<TPGConnection> connection(new TPGConnection(pq, conn));
    try {
        connection->BeginRun();
    } catch (const EDatabaseError &e) {
        ConnectError(conninfoOrUri, e.what());
    }
    return connection;
}

void TPGConnection::Run(const char *sql, int expected) {
    PGresult *result = FPQ.PQexec(FConn, sql);
    const bool ok = FPQ.PQresultStatus(result) == expected;
    const std::string reason = ok ? std::string() : OneLine(FPQ.PQresultErrorMessage(result));
    FPQ.PQclear(result);
    if (!ok)
        throw EDatabaseError(reason);
}

// The values' text forms the datasets decode are fixed here; the snapshot is taken at once,
// so that the whole run sees the database as it was when it connected.
void TPGConnection::BeginRun() {
    if (FPQ.PQsetClientEncoding(FConn, "UTF8") != 0)
        throw EDatabaseError(OneLine(FPQ.PQerrorMessage(FConn)));
    Run("SET DateStyle = 'ISO, YMD'; SET bytea_output = 'hex'; SET extra_float_digits = 1",
        PGRES_COMMAND_OK);
    Run("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY; SELECT 1", PGRES_TUPLES_OK);
}

TPGConnection::~TPGConnection() {
    // Read only: nothing to keep, so ending it either way is the same.
    if (FPQ.PQtransactionStatus(FConn) != PQTRANS_IDLE)
        FPQ.PQclear(FPQ.PQexec(FConn, "ROLLBACK"));
    FPQ.PQfinish(FConn);
}

pg_conn *TPGConnection::Command() {
    if (FCollectInFlight) {
        std::function<void()> collect = std::move(FCollectInFlight);
        FCollectInFlight = nullptr;
        FInFlightOwner = nullptr;
        collect();
    }
    return FConn;
}

void TPGConnection::SetInFlight(const void *owner, std::function<void()> collect) {
    FInFlightOwner = owner;
    FCollectInFlight = std::move(collect);
}

void TPGConnection::Settle(const void *owner) {
    if (FInFlightOwner == owner)
        Command();
}

std::string TPGConnection::NewObjectName(const char *prefix) {
    return std::string(prefix) + std::to_string(++FLastObject);
}

} // namespace qx
