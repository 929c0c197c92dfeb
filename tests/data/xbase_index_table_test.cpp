// A table with its production index on disk, opened and walked through TXBaseTable.
#include "data/xbase/index.h"
#include "data/xbase/table.h"

#include "core/stream.h"
#include "data/xbase_index_builder.h"
#include "support/expect_throw_msg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace qx {
namespace {

using xbasetest::IndexBuilder;
namespace fs = std::filesystem;

// Age is kept as text, already right-aligned to the three bytes of the numeric column, so it goes
// into the record unchanged.
struct Person {
    const char *Name;
    const char *Age;
    bool Deleted;
};
// Record numbers are positions here plus one. The rows are arranged so that the visible records
// come out differently in each order: 1, 2, 4 physically, 2, 4, 1 by name and 4, 1, 2 by falling
// age.
const Person cPeople[] = {{"CLARK", " 30", false},
                          {"ADAMS", " 25", false},
                          {"EVANS", " 40", true},
                          {"BAKER", " 35", false}};

// A dBase IV table NAME C(10), AGE N(3) flagged as owning a production index.
TBytes TableBytes(uint8_t languageId) {
    // The header is 32 bytes, two 32-byte descriptors and a terminator, 97 in all; a record is a
    // deletion flag plus 10 and 3 bytes, 14 in all. Both fit in one byte, so the high bytes of the
    // lengths stay zero below.
    const int headerLength = 32 + 2 * 32 + 1, recordLength = 1 + 10 + 3;
    TBytes b(size_t(headerLength), 0);
    b[0] = 0x03;
    b[1] = 120, b[2] = 1, b[3] = 1;
    b[4] = uint8_t(std::size(cPeople));
    b[8] = uint8_t(headerLength);
    b[10] = uint8_t(recordLength);
    b[28] = 1;
    b[29] = languageId;
    // Fills one 32-byte descriptor. The name needs no explicit terminator and the decimal count no
    // write, since the buffer starts out zeroed.
    auto field = [&](size_t at, const char *name, char type, uint8_t length) {
        for (size_t i = 0; name[i]; ++i)
            b[at + i] = uint8_t(name[i]);
        b[at + 11] = uint8_t(type);
        b[at + 16] = length;
    };
    field(32, "NAME", 'C', 10);
    field(64, "AGE", 'N', 3);
    b[96] = 0x0D;
    for (const Person &p : cPeople) {
        std::string rec = std::string(p.Deleted ? "*" : " ") + p.Name;
        // Pads to 11, the deletion flag plus the ten name bytes, so that the age starts at its
        // column and each record is exactly 14 bytes long.
        rec.resize(11, ' ');
        rec += p.Age;
        b.insert(b.end(), rec.begin(), rec.end());
    }
    b.push_back(0x1A);
    return b;
}

// Tags NAME (records in name order) and AGE (descending), under the given key expression.
TBytes IndexBytes(uint8_t languageId, const std::string &nameKey = "NAME") {
    IndexBuilder b(true, 2, languageId);
    IndexBuilder::Tag name = b.AddTag("NAME", nameKey, 10);
    // Record 9 is no record of the table: the cursor passes over it.
    b.SetRoot(name,
              b.Leaf(name, {{2, "ADAMS"}, {4, "BAKER"}, {1, "CLARK"}, {3, "EVANS"}, {9, "ZZZ"}}));
    IndexBuilder::Tag age = b.AddTag("AGE", "AGE", 12, 'N', 0x08);
    // The keys are left blank because a walk follows the stored order of entries without comparing
    // keys. Records 3, 4, 1, 2 have ages 40, 35, 30, 25, so a descending tag is already laid out
    // descending.
    b.SetRoot(age, b.Leaf(age, {{3, ""}, {4, ""}, {1, ""}, {2, ""}}));
    return b.Bytes;
}

// The process ID in the directory name keeps parallel test runs apart. Tests within one process
// share the path, which is why TearDown removes the whole directory after each.
class XBaseIndexTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        FDir = fs::temp_directory_path() / ("qx_xbase_index_" + std::to_string(getpid()));
        fs::create_directories(FDir);
    }
    void TearDown() override { fs::remove_all(FDir); }

    // Both files get the same base name, by which the table finds its index. The table's language
    // comes as a separate argument from the index bytes, so a test can make the two disagree.
    std::string Write(uint8_t tableLanguage, const TBytes &index) {
        TMemoryStream(TableBytes(tableLanguage)).SaveToFile((FDir / "people.dbf").string());
        TMemoryStream(index).SaveToFile((FDir / "people.mdx").string());
        return (FDir / "people.dbf").string();
    }

    static std::vector<std::string> Walk(TXBaseTable &table) {
        std::vector<std::string> seen;
        for (table.First(); !table.Eof(); table.Next())
            seen.push_back(table.FieldByName("NAME").AsString() + "#" +
                           std::to_string(table.RecNo()));
        return seen;
    }

    fs::path FDir;
};

TEST_F(XBaseIndexTableTest, PublishesAndWalksTags) {
    TXBaseTable table;
    table.SetTableName(Write(0x57, IndexBytes(0x57)));
    table.SetReadOnly(true);
    table.Open();
    const std::vector<TXBaseIndexDef> &defs = table.IndexDefs();
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_EQ(defs[0].IndexFile, "NAME");
    EXPECT_EQ(defs[1].IndexFile, "AGE");
    EXPECT_TRUE(defs[1].Options.Contains(TIndexOption::ixDescending));
    // Physical order by default; deleted records stay hidden in every order.
    EXPECT_EQ(Walk(table), (std::vector<std::string>{"CLARK#1", "ADAMS#2", "BAKER#4"}));

    table.SetIndexName("name");
    EXPECT_EQ(Walk(table), (std::vector<std::string>{"ADAMS#2", "BAKER#4", "CLARK#1"}));
    std::vector<int64_t> backwards;
    // The last entries of the tag are record 9, which does not exist, and record 3, which is
    // deleted. Last has to step back over both before it settles on record 1.
    for (table.Last(); !table.Bof(); table.Prior())
        backwards.push_back(table.RecNo());
    EXPECT_EQ(backwards, (std::vector<int64_t>{1, 4, 2}));
    table.SetIndexName("AGE");
    // Entries are taken as stored, 3, 4, 1, 2, and are not reversed for the descending flag;
    // dropping deleted record 3 leaves 4, 1, 2.
    EXPECT_EQ(Walk(table), (std::vector<std::string>{"BAKER#4", "CLARK#1", "ADAMS#2"}));
    table.Close();
}

TEST_F(XBaseIndexTableTest, LocaleMismatchDropsTheIndexUnlessTheHandlerKeepsIt) {
    const std::string path = Write(0x57, IndexBytes(0x1B));
    TXBaseTable dropped;
    dropped.SetTableName(path);
    dropped.SetReadOnly(true);
    dropped.Open();
    // With no handler, a language mismatch costs only the index: the table itself still opens.
    EXPECT_TRUE(dropped.IndexDefs().empty());
    dropped.Close();

    TXBaseTable kept;
    kept.SetTableName(path);
    kept.SetReadOnly(true);
    std::vector<TLocaleError> asked;
    // The handler must be assigned before Open, since the languages are compared during it.
    // Choosing lsBinary keeps both tags.
    kept.OnLocaleError = [&](TXBaseTable &, TLocaleError error, TLocaleSolution &solution) {
        asked.push_back(error);
        solution = TLocaleSolution::lsBinary;
    };
    kept.Open();
    EXPECT_EQ(asked, (std::vector<TLocaleError>{TLocaleError::leTableIndexMismatch}));
    EXPECT_EQ(kept.IndexDefs().size(), 2u);
    kept.Close();
}

TEST_F(XBaseIndexTableTest, KeyExpressionErrorsFailTheTableOpen) {
    TXBaseTable table;
    const std::string path = Write(0x57, IndexBytes(0x57, "NAME + SURNAME"));
    table.SetTableName(path);
    table.SetReadOnly(true);
    // The index error reaches the caller prefixed with the table's path, not the index file's, and
    // leaves the table inactive.
    EXPECT_THROW_MSG(table.Open(), EXBaseError,
                     path + ": Index based on unknown field \"SURNAME\".");
    EXPECT_FALSE(table.Active());
}

} // namespace
} // namespace qx
