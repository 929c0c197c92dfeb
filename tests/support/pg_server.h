// The PostgreSQL server the tests start for themselves (the CTest fixture postgres_server):
// its connection string, and psql against it for fixtures and oracles. Needs
// QX_PG_CONNINFO_FILE defined to the file the fixture writes.
#pragma once

#include "support/run_command.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace qx::test {

namespace pgserver_detail {

inline std::string ReadWholeTextFile(const std::string &path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string TrimLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace pgserver_detail

// The libpq keyword connection string of the running test server; nullopt when there is none.
inline std::optional<std::string> TestServerConnInfo() {
    std::ifstream in(QX_PG_CONNINFO_FILE);
    std::string line;
    if (!in || !std::getline(in, line) || line.empty())
        return std::nullopt;
    return line;
}

// Why there is no test server, for GTEST_SKIP.
inline std::string TestServerSkipReason() {
    const std::string conninfoFile = QX_PG_CONNINFO_FILE;
    const std::string reasonFile = conninfoFile.substr(0, conninfoFile.rfind('/')) + "/skip_reason";
    std::string reason =
        pgserver_detail::TrimLineEnd(pgserver_detail::ReadWholeTextFile(reasonFile));
    if (!reason.empty())
        return reason;
    return "SKIP: no PostgreSQL test server (" + conninfoFile +
           " missing); run the test through ctest, whose fixture postgres_server starts it";
}

inline std::string ShellQuote(const std::string &text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// psql against the server, stopping at the first error; unaligned, tuples only and without
// notices, so that the output of a query is its rows, one per line, fields separated by '|'
// (and an error's message, standard error being part of the output).
inline TCommandResult RunPsql(const std::string &conninfo, const std::string &options) {
    return RunCommand("PGOPTIONS='-c client_min_messages=warning' psql " + ShellQuote(conninfo) +
                      " -X -q -A -t -v ON_ERROR_STOP=1 " + options);
}

inline TCommandResult RunPsqlCommand(const std::string &conninfo, const std::string &sql) {
    return RunPsql(conninfo, "-c " + ShellQuote(sql));
}

inline TCommandResult RunPsqlFile(const std::string &conninfo, const std::string &path) {
    return RunPsql(conninfo, "-f " + ShellQuote(path));
}

} // namespace qx::test
