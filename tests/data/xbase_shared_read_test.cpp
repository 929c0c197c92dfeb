// Shared and read-only opens copy records from a mapping of the file. While a walk runs,
// another process may rewrite, append or cut the file; the walk must see what a read of the
// file would give at that moment, and a cut must end it cleanly instead of crashing.
#include "data/xbase/table.h"

#include "core/strutils.h"
#include "xbase_test_util.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace qx {
namespace {

using test::DbfBuilder;
using test::TScratchDir;
using test::WriteAsAnotherProcess;

// 32-byte records: the larger tables, over a megabyte, span more than one mapping window.
constexpr int cRecordLength = 32;

std::string Row(int id, const std::string &tag) {
    return Format("%8d%-23s", id, (tag + IntToStr(id)).c_str());
}

DbfBuilder Table(int records) {
    DbfBuilder b;
    b.Fields = {{"ID", 'N', 8}, {"NAME", 'C', 23}};
    for (int i = 1; i <= records; ++i)
        b.AddRecord(Row(i, "row "));
    return b;
}

void Truncate(const std::string &path, int64_t size) {
    ASSERT_EQ(::truncate(path.c_str(), off_t(size)), 0);
}

int64_t RecordOffset(const DbfBuilder &b, int recNo) {
    return b.HeaderLength() + int64_t(recNo - 1) * cRecordLength;
}

struct TWalk {
    std::vector<std::string> Names; // by position in the walk
    int64_t Misplaced = 0;          // records whose ID is not their record number
};

// Walks the table, calling midway(recNo) after each record.
template <typename Midway> TWalk Walk(TXBaseTable &table, Midway midway) {
    TWalk walk;
    for (table.First(); !table.Eof(); table.Next()) {
        walk.Names.push_back(table.FieldByName("NAME").AsString());
        walk.Misplaced += table.FieldByName("ID").AsInteger() != table.RecNo();
        midway(table.RecNo());
    }
    EXPECT_EQ(walk.Misplaced, 0);
    return walk;
}

class XBaseSharedRead : public testing::TestWithParam<bool> {
protected:
    void OpenTable(TXBaseTable &table, const std::string &path) {
        table.SetTableName(path);
        table.SetReadOnly(GetParam());
        table.Open();
    }
};

INSTANTIATE_TEST_SUITE_P(Modes, XBaseSharedRead, testing::Values(true, false),
                         [](const auto &info) { return info.param ? "ReadOnly" : "ReadWrite"; });

TEST_P(XBaseSharedRead, RecordsRewrittenMidWalkReadAsRewritten) {
    TScratchDir dir;
    const DbfBuilder b = Table(40000);
    const std::string path = dir.Write("t.dbf", b.Build());
    TXBaseTable table;
    OpenTable(table, path);
    // Record 12 shares a page with the records just read; the others lie in later windows.
    const int rewritten[] = {12, 36000, 39999};
    const TWalk walk = Walk(table, [&](int64_t recNo) {
        if (recNo == 10)
            for (int n : rewritten)
                WriteAsAnotherProcess(path, RecordOffset(b, n) + 1, Row(n, "new "));
    });
    ASSERT_EQ(walk.Names.size(), 40000u);
    for (int n : rewritten)
        EXPECT_EQ(walk.Names[size_t(n - 1)], "new " + IntToStr(n));
    EXPECT_EQ(walk.Names[10], "row 11");
    EXPECT_EQ(walk.Names[12], "row 13");
}

TEST_P(XBaseSharedRead, RecordsAppendedMidWalkAreWalked) {
    TScratchDir dir;
    const DbfBuilder b = Table(1000);
    const std::string path = dir.Write("t.dbf", b.Build());
    TXBaseTable table;
    OpenTable(table, path);
    // More than a window of records past the first end of the file.
    std::string appended;
    for (int i = 1001; i <= 40000; ++i)
        appended += " " + Row(i, "more ");
    const TWalk walk = Walk(table, [&](int64_t recNo) {
        if (recNo == 999)
            WriteAsAnotherProcess(path, RecordOffset(b, 1001), appended);
    });
    ASSERT_EQ(walk.Names.size(), 40000u);
    EXPECT_EQ(walk.Names[999], "row 1000");
    EXPECT_EQ(walk.Names[1000], "more 1001");
    EXPECT_EQ(walk.Names.back(), "more 40000");
    EXPECT_EQ(table.RecordCount(), 40000);
}

// The file cut while the walk holds pages past the cut: in the same page, in later pages of
// the same window, and everything. The walk ends after the last whole record left, and never
// shows the zeros that a mapping gives past the end of the file.
TEST_P(XBaseSharedRead, FileCutMidWalkEndsTheWalkCleanly) {
    const DbfBuilder b = Table(40000);
    const int64_t header = b.HeaderLength();
    const struct {
        const char *Name;
        int CutAfterRecord;
        int64_t NewSize;
    } cases[] = {
        {"within a record, same page", 100, RecordOffset(b, 130) + 5},
        {"at a record boundary", 100, RecordOffset(b, 150)},
        {"at a page boundary", 100, 8192},
        {"in a later window", 100, RecordOffset(b, 36000) + 17},
        {"behind the walk", 30000, RecordOffset(b, 20000)},
        {"to the header", 100, header},
        {"to nothing", 100, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TScratchDir dir;
        const std::string path = dir.Write("t.dbf", b.Build());
        TXBaseTable table;
        OpenTable(table, path);
        const TWalk walk = Walk(table, [&](int64_t recNo) {
            if (recNo == c.CutAfterRecord)
                Truncate(path, c.NewSize);
        });
        const int64_t whole = std::max<int64_t>(0, (c.NewSize - header) / cRecordLength);
        const int64_t expected = std::max<int64_t>(whole, c.CutAfterRecord);
        ASSERT_EQ(int64_t(walk.Names.size()), expected);
        for (size_t i = 0; i < walk.Names.size(); ++i)
            ASSERT_EQ(walk.Names[i], "row " + IntToStr(int(i + 1)));
        // A new walk reads the shorter file.
        EXPECT_EQ(int64_t(Walk(table, [](int64_t) {}).Names.size()), whole);
    }
}

// A memo file cut mid-walk: memos wholly past the cut read empty, the one cut short keeps
// its start, the rest are whole.
TEST_P(XBaseSharedRead, MemoFileCutMidWalkGivesShortMemos) {
    TScratchDir dir;
    DbfBuilder b;
    b.Version = 0x8B;
    b.Fields = {{"ID", 'N', 8}, {"NOTE", 'M', 10}};
    TBytes memo(512, 0);
    std::vector<std::string> notes;
    const int count = 5000;
    for (int i = 1; i <= count; ++i) {
        const std::string note = Format("note %d ", i) + std::string(size_t(i % 700), 'x');
        b.AddRecord(Format("%8d%10d", i, int(memo.size() / 512)));
        notes.push_back(note);
        const uint32_t stored = uint32_t(note.size() + 8);
        const uint8_t head[8] = {0xFF, 0xFF, 0x08, 0x00, uint8_t(stored), uint8_t(stored >> 8),
                                 0,    0};
        memo.insert(memo.end(), head, head + 8);
        memo.insert(memo.end(), note.begin(), note.end());
        memo.resize((memo.size() + 511) / 512 * 512, 0);
    }
    const uint32_t next = uint32_t(memo.size() / 512);
    std::memcpy(memo.data(), &next, 4);
    memo[21] = 0x02; // 512-byte blocks
    const std::string path = dir.Write("m.dbf", b.Build());
    const std::string memoPath = dir.Write("m.dbt", memo);
    const int64_t cut = int64_t(memo.size()) / 2 + 100;
    TXBaseTable table;
    OpenTable(table, path);
    int i = 0, shortened = 0, empty = 0;
    for (table.First(); !table.Eof(); table.Next()) {
        ++i;
        const std::string note = table.FieldByName("NOTE").AsString();
        const std::string &expected = notes[size_t(i - 1)];
        ASSERT_LE(note.size(), expected.size()) << "record " << i;
        ASSERT_EQ(note, expected.substr(0, note.size())) << "record " << i;
        shortened += note.size() != expected.size() && !note.empty();
        empty += note.empty();
        if (i == 10)
            Truncate(memoPath, cut);
    }
    EXPECT_EQ(i, count);
    EXPECT_EQ(shortened, 1);
    EXPECT_GT(empty, count / 3);
}

// Each thread's copies have their own guard: a cut under one thread's walk ends that walk
// and leaves a walk running at the same time in another thread untouched.
TEST(XBaseSharedReadThreads, ACutUnderOneWalkLeavesAnotherThreadsWalkAlone) {
    TScratchDir dir;
    const DbfBuilder b = Table(40000);
    const std::string cutPath = dir.Write("cut.dbf", b.Build());
    const std::string wholePath = dir.Write("whole.dbf", b.Build());
    auto walkOf = [](const std::string &path, std::function<void(int64_t)> midway) {
        TXBaseTable table;
        table.SetTableName(path);
        table.SetReadOnly(true);
        table.Open();
        return Walk(table, midway);
    };
    TWalk cut, whole;
    std::thread cutter([&] {
        cut = walkOf(cutPath, [&](int64_t recNo) {
            if (recNo == 100)
                Truncate(cutPath, RecordOffset(b, 150) + 5);
        });
    });
    std::thread reader([&] { whole = walkOf(wholePath, [](int64_t) {}); });
    cutter.join();
    reader.join();
    EXPECT_EQ(cut.Names.size(), 149u);
    ASSERT_EQ(whole.Names.size(), 40000u);
    EXPECT_EQ(whole.Names.back(), "row 40000");
}

// The guard takes only faults inside the engine's own mappings: a fault in any other mapping
// still ends the process.
TEST(XBaseSharedReadDeathTest, OtherBusErrorsStillEndTheProcess) {
    TScratchDir dir;
    const std::string path = dir.Write("t.dbf", Table(3000).Build());
    const std::string other = dir.Write("other.bin", TBytes(16384, 'o'));
    EXPECT_EXIT(
        {
            TXBaseTable table;
            table.SetTableName(path);
            table.SetReadOnly(true);
            table.Open();
            for (table.First(); !table.Eof(); table.Next()) {
            }
            const int fd = ::open(other.c_str(), O_RDONLY);
            auto *bytes = static_cast<const volatile uint8_t *>(
                ::mmap(nullptr, 16384, PROT_READ, MAP_SHARED, fd, 0));
            ::truncate(other.c_str(), 0);
            std::printf("%d", bytes[8192]);
            std::exit(0);
        },
        [](int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; }, "");
}

} // namespace
} // namespace qx
