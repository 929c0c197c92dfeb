// Connection strings in messages: the password hidden in both the keyword and the URI form.
#include "data/postgres/pgconnection.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace qx {
namespace {

// Each pair gives a connection string and the form in which it may be shown. Everything but the
// password must stay as it was, down to blanks and quotes.
TEST(RedactConnectionString, HidesPasswordsInEveryForm) {
    // An unquoted blank ends the value, yet the stray word after it is masked too, as it may be
    // the rest of the password. In a URI, a slash or question mark before the @ can belong to the
    // password, while the number after h: is a port and stays, even when an @ follows in the query
    // part.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"host=db port=5432 dbname=sales user=report",
         "host=db port=5432 dbname=sales user=report"},
        {"host=db password=secret user=u", "host=db password=**** user=u"},
        {"password = 's e\\' x' host=db", "password = **** host=db"},
        {"host=db password=se cret", "host=db password=**** ****"},
        {"host=db passwd=secret", "host=db passwd=****"},
        {"dbname='host=x password=secret'", "dbname='host=x password=****'"},
        {"postgresql://u:secret@h:5432/db", "postgresql://u:****@h:5432/db"},
        {"postgres://u:sec/ret@h/db?sslmode=require", "postgres://u:****@h/db?sslmode=require"},
        {"postgresql://u:pa?ss@h/db", "postgresql://u:****@h/db"},
        {"postgresql://h:5432/db?user=a@b&password=secret",
         "postgresql://h:5432/db?user=a@b&password=****"},
        {"postgresql://u@h/db", "postgresql://u@h/db"},
        {"postgresql://h/db?user=u&password=secret&sslmode=disable",
         "postgresql://h/db?user=u&password=****&sslmode=disable"},
        {"  postgresql://:secret@h", "  postgresql://:****@h"},
    };
    for (const auto &[conninfo, redacted] : cases)
        EXPECT_EQ(RedactConnectionString(conninfo), redacted) << conninfo;
}

} // namespace
} // namespace qx
