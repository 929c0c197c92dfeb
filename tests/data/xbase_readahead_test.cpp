// Reads served from the read-ahead block must give exactly the file's bytes, follow this
// object's own writes, and see other writers' changes once a walk starts again.
#include "data/xbase/memo.h"
#include "data/xbase/pagedfile.h"
#include "data/xbase/table.h"

#include "core/strutils.h"
#include "xbase_test_util.h"

#include <cstring>

namespace qx {
namespace {

using test::DbfBuilder;
using test::ToBytes;
using test::TScratchDir;
using test::WriteAsAnotherProcess;

// The seed is fixed, so every run gets the same bytes. Unsigned arithmetic wraps by definition,
// and the byte is taken from bit 16 up because the low bits of such a generator repeat quickly.
// Varied content makes a read from the wrong offset visible, which a constant fill would hide.
TBytes Pattern(size_t size) {
    TBytes bytes(size);
    uint32_t x = 12345;
    for (uint8_t &b : bytes) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return bytes;
}

// Record i starts at 100 + i * recordSize. Name, mode and sizes are all set before Open.
std::unique_ptr<TPagedFile> OpenPaged(const std::string &path, TPagedFileMode mode,
                                      int recordSize) {
    auto file = std::make_unique<TPagedFile>();
    file->SetFileName(path);
    file->SetMode(mode);
    file->SetHeaderSize(100);
    file->SetRecordSize(recordSize);
    file->Open();
    return file;
}

// The string is sized to a full record first because ReadRecord writes straight into it, then cut
// to the count returned. A record at the end of the file therefore comes back short, and one past
// it empty.
std::string ReadRecordText(TPagedFile &file, int64_t index) {
    std::string bytes(size_t(file.RecordSize()), '\0');
    bytes.resize(size_t(file.ReadRecord(index, bytes.data())));
    return bytes;
}

TEST(XBaseReadAhead, ReadsGiveTheFileBytesInEveryAccessPattern) {
    TScratchDir dir;
    // Not a whole number of records, so the last one is cut by the end of the file.
    const TBytes content = Pattern(1234567);
    const std::string path = dir.Write("data.bin", content);
    auto file = OpenPaged(path, TPagedFileMode::pfReadOnly, 71);
    file->ReadHeader();
    // The expected count is clamped to what the file holds: 71000 bytes asked for at 1234000 give
    // 567, and a read at 2000000 gives 0. The count is checked before the bytes so that the
    // comparison stays within the content.
    auto expect = [&](int64_t offset, int64_t count, int64_t got, const uint8_t *bytes) {
        const int64_t available =
            std::max<int64_t>(0, std::min<int64_t>(count, int64_t(content.size()) - offset));
        ASSERT_EQ(got, available) << "at " << offset;
        ASSERT_EQ(std::memcmp(bytes, content.data() + offset, size_t(got)), 0) << "at " << offset;
    };
    // Must be at least as large as the largest Count in the list below, 600000.
    TBytes buffer(600000);
    // Rounds up so that the cut record counts: 1234467 bytes after the header make 17386 full
    // records and one of 61 bytes. The loop runs one index further, where nothing is left to read.
    const int64_t records = (int64_t(content.size()) - 100 + 70) / 71;
    for (int64_t i = 0; i <= records; ++i) { // forward run, through the cut record and past it
        const int64_t got = file->ReadRecord(i, buffer.data());
        expect(file->PageOffset(i), 71, got, buffer.data());
    }
    // The offsets jump backwards, continue exactly where the last read ended (400000 + 71), skip
    // ahead, span the header and most of a large range, and cross or start past the end of the
    // file.
    const struct {
        int64_t Offset, Count;
    } reads[] = {
        {500000, 71},     {400000, 71},     {400071, 5000}, {400071 + 5000 + 300000, 71},
        {10, 600000},     {300000, 300000}, {0, 100},       {100, 71},
        {1234000, 71000}, {1234567, 10},    {2000000, 10},
    };
    for (const auto &r : reads) {
        const int64_t got = file->ReadAt(r.Offset, buffer.data(), r.Count);
        expect(r.Offset, r.Count, got, buffer.data());
    }
}

TEST(XBaseReadAhead, OwnWritesShowInLaterReads) {
    TScratchDir dir;
    const std::string path = dir.Write("data.bin", Pattern(100 + 71 * 50));
    auto file = OpenPaged(path, TPagedFileMode::pfReadWriteOpen, 71);
    file->ReadHeader();
    // Reading in order first starts a walk, so later records may already be in memory when they
    // are overwritten.
    for (int64_t i = 0; i < 3; ++i)
        ReadRecordText(*file, i);
    const std::string changed(71, 'W');
    file->WriteRecord(10, changed.data());
    // A write that reaches past the end of the file.
    file->WriteAt(100 + 71 * 49 + 60, std::string(30, 'E').data(), 30);
    for (int64_t i = 3; i < 10; ++i)
        ReadRecordText(*file, i);
    EXPECT_EQ(ReadRecordText(*file, 10), changed);
    // The write began 60 bytes into record 49, the last one. Its first 11 bytes complete that
    // record and the other 19 extend the file as a short record 50.
    EXPECT_EQ(ReadRecordText(*file, 49).substr(60), std::string(11, 'E'));
    EXPECT_EQ(ReadRecordText(*file, 50), std::string(19, 'E'));
}

TEST(XBaseReadAhead, DroppingOrLockingRereadsWhatOthersWrote) {
    TScratchDir dir;
    const std::string path = dir.Write("data.bin", TBytes(100 + 10 * 20, 'a'));
    auto file = OpenPaged(path, TPagedFileMode::pfReadWriteOpen, 20);
    file->ReadHeader();
    // Two reads in a row start a walk, so record 2 may already be held when the other writer
    // changes it.
    ReadRecordText(*file, 0);
    ReadRecordText(*file, 1);
    WriteAsAnotherProcess(path, file->PageOffset(2), std::string(20, 'b'));
    file->DropReadAhead();
    EXPECT_EQ(ReadRecordText(*file, 2), std::string(20, 'b'));
    ReadRecordText(*file, 3);
    WriteAsAnotherProcess(path, file->PageOffset(4), std::string(20, 'c'));
    // Taking the lock must also discard what was read ahead: whoever holds a lock has to see the
    // record as it is now, not as it was before the lock.
    ASSERT_TRUE(file->LockPage(4, false));
    EXPECT_EQ(ReadRecordText(*file, 4), std::string(20, 'c'));
    file->UnlockPage(4);
}

TEST(XBaseReadAhead, EachWalkOfATableSeesOtherWritersChanges) {
    TScratchDir dir;
    DbfBuilder b;
    b.Fields = {{"NAME", 'C', 8}};
    for (const char *name : {"one", "two", "three"})
        b.AddRecord(name);
    const std::string path = dir.Write("t.dbf", b.Build());
    TXBaseTable table;
    table.SetTableName(path);
    table.SetReadOnly(true);
    table.Open();
    auto walk = [&] {
        std::string seen;
        for (table.First(); !table.Eof(); table.Next())
            seen += table.FieldByName("NAME").AsString() + ",";
        return seen;
    };
    EXPECT_EQ(walk(), "one,two,three,");
    // Skips the header, the whole first record and the flag byte that starts the second, which
    // leads to the second NAME. The text is padded to the field width of 8 so that no old
    // characters remain.
    WriteAsAnotherProcess(path, b.HeaderLength() + b.RecordLength() + 1, "TWO     ");
    // The table was not closed in between, so going back to First has to be enough to fetch the
    // new bytes.
    EXPECT_EQ(walk(), "one,TWO,three,");
}

// A dBase IV memo table large enough for many read-ahead blocks, with memos of one block,
// of several blocks and of more than the largest block.
TEST(XBaseReadAhead, LongTableWithMemosReadsBackExactly) {
    TScratchDir dir;
    DbfBuilder b;
    b.Version = 0x8B;
    b.Fields = {{"ID", 'N', 6}, {"NAME", 'C', 20}, {"NOTE", 'M', 10}};
    // Starts with the 512-byte header, which makes the first memo block 1.
    TBytes memo(512, 0);
    std::vector<std::string> notes;
    const int count = 6000;
    for (int i = 1; i <= count; ++i) {
        // Every 500th memo has 300000 bytes; the rest stay below 1500 and take between one and
        // three blocks.
        const size_t length = i % 500 == 0 ? 300000 : size_t((i * 37) % 1500);
        std::string note(length, '\0');
        for (size_t k = 0; k < length; ++k)
            note[k] = char('a' + (i + k) % 26);
        // Taken before the memo is appended. It is exact because the data is padded to a whole
        // block after each memo.
        const uint32_t block = uint32_t(memo.size() / 512);
        std::string row = Format("%6d%-20s", i, ("name " + IntToStr(i)).c_str());
        row += length == 0 ? std::string(10, ' ') : Format("%10d", int(block));
        b.AddRecord(row);
        notes.push_back(note);
        if (length == 0)
            continue;
        // The stored length includes the 8 header bytes and is written low byte first: 300000
        // becomes 300008, stored as E8 93 04 00.
        const uint32_t stored = uint32_t(length + 8);
        const uint8_t head[8] = {0xFF,
                                 0xFF,
                                 0x08,
                                 0x00,
                                 uint8_t(stored),
                                 uint8_t(stored >> 8),
                                 uint8_t(stored >> 16),
                                 uint8_t(stored >> 24)};
        memo.insert(memo.end(), head, head + 8);
        memo.insert(memo.end(), note.begin(), note.end());
        // Rounds up to a whole block. The first note has 37 bytes, so 512 + 8 + 37 = 557 becomes
        // 1024 and the next memo is block 2.
        memo.resize((memo.size() + 511) / 512 * 512, 0);
    }
    // The header's first four bytes hold the next free block, which is known only after the last
    // memo has been added.
    const uint32_t next = uint32_t(memo.size() / 512);
    std::memcpy(memo.data(), &next, 4);
    memo[20] = 0x00;
    memo[21] = 0x02; // 512-byte blocks
    const std::string path = dir.Write("m.dbf", b.Build());
    // The table is given only the .dbf path, so the memo file must share its base name and folder.
    dir.Write("m.dbt", memo);
    TXBaseTable table;
    table.SetTableName(path);
    table.SetReadOnly(true);
    table.Open();
    int i = 0;
    for (table.First(); !table.Eof(); table.Next()) {
        ++i;
        ASSERT_EQ(table.FieldByName("ID").AsInteger(), i);
        ASSERT_EQ(table.FieldByName("NAME").AsString(), "name " + IntToStr(i));
        const std::string note = table.FieldByName("NOTE").AsString();
        // Sizes are compared first, and the text is then tested as a plain condition, so a failure
        // names the record without printing up to 300000 characters.
        ASSERT_EQ(note.size(), notes[size_t(i - 1)].size()) << "record " << i;
        ASSERT_TRUE(note == notes[size_t(i - 1)]) << "record " << i;
    }
    // Without this, a walk that stopped early, or never started, would pass.
    EXPECT_EQ(i, count);
}

} // namespace
} // namespace qx
