// Helpers of the dBase tests: byte-exact table builders, scratch folders, fixture paths.
#pragma once

#include "core/types.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#define EXPECT_THROW_MSG(statement, ExceptionType, message)                                        \
    do {                                                                                           \
        try {                                                                                      \
            statement;                                                                             \
            ADD_FAILURE() << "no exception from " #statement;                                      \
        } catch (const ExceptionType &e) {                                                         \
            EXPECT_EQ(std::string(e.what()), std::string(message));                                \
        }                                                                                          \
    } while (0)

namespace qx::test {

struct FieldSpec {
    std::string Name;
    char Type;
    int Length;
    int Decimals = 0;
    uint8_t Flags = 0; // Visual FoxPro field flags
    int Bytes = 0;     // bytes in the record when they differ from Length
};

// Writes a table header with descriptors in the layout of the version byte's dialect
// (48-byte descriptors for dBase VII when Level7 is set), then the records given.
struct DbfBuilder {
    uint8_t Version = 0x03;
    uint8_t LanguageId = 0;
    bool Level7 = false;
    std::string LanguageName;  // dBase VII driver name
    bool VisualFoxPro = false; // adds the 263-byte backlink area
    std::string BackLink;
    uint8_t ProductionIndex = 0;
    std::vector<FieldSpec> Fields;
    std::vector<std::string> Records; // each without the deletion flag; '*' rows via Deleted
    std::vector<bool> Deleted;
    int64_t HeaderCount = -1; // record count to store; -1: the real one
    TBytes AfterDescriptors;  // bytes between the terminator and the records
    TBytes Trailer = {0x1A};  // bytes after the records

    int RecordLength() const;
    int HeaderLength() const;
    TBytes Build() const;
    void AddRecord(const std::string &bytes, bool deleted = false) {
        Records.push_back(bytes);
        Deleted.push_back(deleted);
    }
};

// A dBase III memo file (.dbt) holding `memos` in blocks 1, 2, ... (one block each).
TBytes DbaseIIIMemoFile(const std::vector<std::string> &memos);

// Writes `bytes` at `offset` through a descriptor of its own, as another process would.
void WriteAsAnotherProcess(const std::string &path, int64_t offset, const std::string &bytes);
TBytes ToBytes(const std::string &s);
std::string FixturePath(const std::string &name); // python3-dbf tables
std::string SharedDbfDir();                       // real tables; empty when absent

} // namespace qx::test

// Skips the test when the shared real-table folder is absent.
#define REQUIRE_SHARED_DBF()                                                                       \
    do {                                                                                           \
        if (qx::test::SharedDbfDir().empty())                                                      \
            GTEST_SKIP() << "shared dBase fixtures not found";                                     \
    } while (0)
