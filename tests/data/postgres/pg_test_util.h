// A schema of its own for each test on the test server (CTest runs the tests in parallel),
// psql for fixtures and oracles, and connections whose search path is that schema.
#pragma once

#include "data/postgres/pgdataset.h"
#include "support/pg_server.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

namespace qx::test {

class PGServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::optional<std::string> conninfo = TestServerConnInfo();
        if (!conninfo)
            GTEST_SKIP() << TestServerSkipReason();
        FConnInfo = *conninfo;
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        FSchema = SchemaName(std::string(info->test_suite_name()) + "_" + info->name());
        Psql("DROP SCHEMA IF EXISTS " + FSchema + " CASCADE; CREATE SCHEMA " + FSchema);
    }
    void TearDown() override {
        if (!FSchema.empty())
            RunPsqlCommand(FConnInfo, "DROP SCHEMA IF EXISTS " + FSchema + " CASCADE");
    }

    // Runs sql in the test's schema; the output is the rows, fields separated by '|'.
    std::string Psql(const std::string &sql) {
        const TCommandResult result =
            RunPsqlCommand(FConnInfo, "SET search_path = " + SchemaOrPublic() + "; " + sql);
        EXPECT_EQ(result.Status, 0) << sql << "\n" << result.Output;
        return result.Output;
    }

    std::string SchemaConnInfo() const {
        return FConnInfo + " options='-csearch_path=" + FSchema + " -cTimeZone=UTC'";
    }
    std::shared_ptr<TPGConnection> Connect() const {
        return TPGConnection::Connect(SchemaConnInfo());
    }

    std::string FConnInfo;
    std::string FSchema;

private:
    std::string SchemaOrPublic() const { return FSchema.empty() ? "public" : FSchema; }
    static std::string SchemaName(const std::string &testName) {
        std::string name = "t_";
        for (char c : testName)
            name += std::isalnum(static_cast<unsigned char>(c))
                        ? char(std::tolower(static_cast<unsigned char>(c)))
                        : '_';
        return name.substr(0, 63);
    }
};

// A dataset over one query on a connection, named as a report source.
inline std::unique_ptr<TPGDataSet> MakeQuery(std::shared_ptr<TPGConnection> connection,
                                             const std::string &sql,
                                             const std::string &name = "src") {
    auto data = std::make_unique<TPGDataSet>();
    data->SetName(name);
    data->SetConnection(std::move(connection));
    data->SetSQL(sql);
    return data;
}

} // namespace qx::test
