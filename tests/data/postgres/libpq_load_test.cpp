// Loading libpq at run time: a library that is missing, or that lacks a function, is reported
// with the loader's reason.
#include "data/dataset/dberror.h"
#include "data/postgres/internal/libpq_api.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx {
namespace {

TEST(LoadLibPQ, NamesTheLibraryAndTheLoadersReason) {
    struct TCase {
        const char *Library;
        std::string Reason; // the end of the message
    };
    const std::vector<TCase> cases = {
        {"libqx-absent.so.5",
         "libqx-absent.so.5: cannot open shared object file: No such file or directory"},
        // A library that loads but has none of libpq's functions: the first one is missing.
        {"libm.so.6", "libm.so.6: undefined symbol: PQclear"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Library);
        try {
            LoadLibPQ(c.Library);
            ADD_FAILURE() << "loaded";
        } catch (const EDatabaseError &e) {
            const std::string message = e.what();
            const std::string start =
                "The PostgreSQL client library (" + std::string(c.Library) + ") cannot be loaded: ";
            EXPECT_EQ(message.rfind(start, 0), 0u) << message;
            ASSERT_GE(message.size(), c.Reason.size()) << message;
            EXPECT_EQ(message.substr(message.size() - c.Reason.size()), c.Reason);
        }
    }
}

} // namespace
} // namespace qx
