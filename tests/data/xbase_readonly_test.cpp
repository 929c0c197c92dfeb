// What opening a table writes: nothing at all read-only, and in the writing modes nothing
// outside the main header and nothing over a record that another process is writing.
#include "data/xbase/table.h"

#include "core/strutils.h"
#include "data/xbase_index_builder.h"
#include "xbase_test_util.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

namespace qx {
namespace {

using test::DbfBuilder;
using test::ReadFileBytes;
using test::TScratchDir;
using xbasetest::IndexBuilder;
namespace fs = std::filesystem;

// The records in the table are numbered from 1 to this. Literals elsewhere rely on it being 3,
// such as the "2 records" outcome of the cut file and the Name(4) record that gets appended.
constexpr int cRecords = 3;

// Seven padded digits after the R fill the eight characters of NAME exactly. Names therefore sort
// in record order, and a record's name tells which position it belongs in.
std::string Name(int i) {
    return Format("R%07d", i);
}

// NAME C(8), QTY N(5) and NOTES M(10), every record pointing at memo block 1, linked to a
// production index.
DbfBuilder PeopleTable() {
    DbfBuilder b;
    b.Version = 0x83;
    // Sets the link in header byte 28. A test that writes no people.mdx therefore meets the
    // missing-index path, unless it sets this back to 0.
    b.ProductionIndex = 1;
    b.Fields = {{"NAME", 'C', 8}, {"QTY", 'N', 5}, {"NOTES", 'M', 10}};
    // Each text is 8 + 5 + 10 = 23 characters; with the deletion flag in front a record takes 24
    // bytes. The nine blanks and the 1 are the memo block number, right-aligned in NOTES.
    for (int i = 1; i <= cRecords; ++i)
        b.AddRecord(Name(i) + Format("%5d", i) + "         1");
    return b;
}

TBytes MemoBytes() {
    return test::DbaseIIIMemoFile({"memo text"});
}

// Only the tag's expression comes from `key`; the entries always pair record i with Name(i).
// Passing "NAME + SURNAME" thus yields a well-formed index whose expression alone is wrong. A
// single leaf serves as the root, with its keys added in ascending order.
TBytes IndexBytes(const std::string &key) {
    IndexBuilder b(true);
    IndexBuilder::Tag tag = b.AddTag("NAME", key, 8);
    std::vector<std::pair<uint32_t, std::string>> entries;
    for (int i = 1; i <= cRecords; ++i)
        entries.emplace_back(uint32_t(i), Name(i));
    b.SetRoot(tag, b.Leaf(tag, entries));
    return b.Bytes;
}

// Stores the low byte first, as the header's length fields need: 65535 gives FF FF, and 129 gives
// 81 00. Both bytes must already exist in `bytes`.
void PutU16(TBytes &bytes, size_t at, int value) {
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

// The table's files by name.
using Files = std::map<std::string, TBytes>;

Files Snapshot(const TScratchDir &dir) {
    Files files;
    for (const auto &entry : fs::directory_iterator(dir.Path()))
        files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
    return files;
}

// Names the first byte that differs, instead of printing whole files.
void ExpectSameFiles(const Files &after, const Files &before) {
    for (const auto &[name, bytes] : before) {
        SCOPED_TRACE(name);
        auto found = after.find(name);
        // The assertion leaves this helper at once, so later files and the check for created ones
        // are not reached. It also keeps `found` from being dereferenced at the end.
        ASSERT_NE(found, after.end()) << "removed";
        const TBytes &now = found->second;
        EXPECT_EQ(now.size(), bytes.size());
        // With both ends given, the comparison stops at the shorter file. If a 200-byte file grew
        // to 201 with its old bytes intact, the difference lies at 200, the smaller size, and only
        // the size check reports it.
        const auto diff = std::mismatch(bytes.begin(), bytes.end(), now.begin(), now.end());
        EXPECT_EQ(diff.first - bytes.begin(), std::ptrdiff_t(std::min(bytes.size(), now.size())))
            << "first changed byte";
    }
    // The loop above only walks the old names, so a file that the open created, a new memo file
    // for instance, shows up only here.
    for (const auto &entry : after)
        EXPECT_TRUE(before.count(entry.first)) << entry.first << " was created";
}

// Opens the table, reads every field of every record and closes it; the error text, or
// "<n> records" when it opened.
std::string OpenAndWalk(const std::string &path, bool readOnly) {
    // The table lives inside the try block, so it is already destroyed when the error text is
    // returned, and a snapshot taken afterwards sees whatever the destructor wrote too.
    try {
        TXBaseTable t;
        t.SetTableName(path);
        t.SetReadOnly(readOnly);
        // A table can be rejected here or in Open(). Both end in the same catch, so callers
        // compare the text without knowing which step raised it.
        t.UpdateFieldDefs();
        t.Open();
        int records = 0;
        // The values are dropped; reading them makes each field get decoded, so a failure there
        // turns into the returned text instead of a record count.
        for (t.First(); !t.Eof(); t.Next(), ++records)
            for (int i = 0; i < t.FieldCount(); ++i)
                (void)t.Fields(i).Value();
        t.Close();
        return Format("%d records", records);
    } catch (const Exception &e) {
        return e.what();
    }
}

enum class TWriteCheck {
    Identical,         // a failing open: not a byte written
    OnlyTheMainHeader, // the first 32 bytes may change, no other byte and not the size
};

struct TDamage {
    const char *Name;
    // Edits the bytes before they reach the disk. `files` holds the memo and the index by name,
    // and erasing an entry means that file is never written.
    std::function<void(TBytes &dbf, Files &files)> Make;
    std::string Outcome; // "<n> records", or the error text after the file name
    TWriteCheck Written;
};

// Taken from the undamaged table, so they hold only for files with PeopleTable's three fields. The
// record length includes the deletion flag, which is why the appended records below start with a
// blank.
const int cHeaderLength = PeopleTable().HeaderLength();
const int cRecordLength = PeopleTable().RecordLength();

// Both tests run the whole list and expect the same Outcome in either mode, so a case whose result
// depends on the mode does not fit here. Written matters to the writing test alone.
std::vector<TDamage> DamagedTables() {
    // The first two cases make a length field point far past the end of a small file: either one
    // record is larger than all the data, or the data would start after the last byte. No whole
    // record fits, hence "0 records" and not an error.
    return {
        {"record length 65535", [](TBytes &dbf, Files &) { PutU16(dbf, 10, 65535); }, "0 records",
         TWriteCheck::OnlyTheMainHeader},
        {"header length 65535", [](TBytes &dbf, Files &) { PutU16(dbf, 8, 65535); }, "0 records",
         TWriteCheck::OnlyTheMainHeader},
        {"cut inside the last record",
         [](TBytes &dbf, Files &) {
             // Keeps two records and 12 of the 24 bytes of the third. Only whole records count, so
             // the walk must end after two.
             dbf.resize(size_t(cHeaderLength + 2 * cRecordLength + cRecordLength / 2));
         },
         "2 records", TWriteCheck::OnlyTheMainHeader},
        {"2000 descriptors without a terminator",
         [](TBytes &dbf, Files &files) {
             DbfBuilder b;
             b.Version = 0x8B; // says memo, has none
             std::string record;
             // 2000 descriptors of 32 bytes plus the 32-byte main header make 64032, which still
             // fits the 16-bit header length.
             for (int i = 0; i < 2000; ++i) {
                 b.Fields.push_back({Format("F%d", i), 'C', 1});
                 record += char('a' + i % 26);
             }
             b.AddRecord(record);
             b.AddRecord(record);
             // The count claims five records while two are stored; the expected "2 records" shows
             // that the file's size has the last word.
             b.HeaderCount = 5;
             dbf = b.Build();
             // The terminator is the last byte of the header. Once it is erased, the stored length
             // must drop by one as well, or the records would seem to start one byte late.
             const int headerLength = b.HeaderLength() - 1;
             dbf.erase(dbf.begin() + headerLength); // the terminator
             PutU16(dbf, 8, headerLength);
             files.erase("people.dbt");
         },
         "2 records", TWriteCheck::OnlyTheMainHeader},
        {"header length 0", [](TBytes &dbf, Files &) { PutU16(dbf, 8, 0); },
         "Invalid DBF file. The header length is 0.", TWriteCheck::Identical},
        {"record length 0", [](TBytes &dbf, Files &) { PutU16(dbf, 10, 0); },
         "Invalid DBF file. The record length is 0.", TWriteCheck::Identical},
        {"unknown version", [](TBytes &dbf, Files &) { dbf[0] = 0x00; }, "Invalid DBF file.",
         TWriteCheck::Identical},
        {"bad field type",
         [](TBytes &dbf, Files &) {
             // Skips the main header and the NAME descriptor, then goes to offset 11, the type
             // byte: position 75 is the type of QTY.
             dbf[32 + 32 + 11] = 'Z';
             dbf[4] = 9; // a stale count that the open would correct
         },
         "Invalid DBF file. Invalid field definition.", TWriteCheck::Identical},
        {"index over an unknown field, memo file missing",
         [](TBytes &dbf, Files &files) {
             // The stale 9 must survive, since an open that fails at the index may not have
             // corrected the count already. Nor may it have created the missing memo file, which
             // ExpectSameFiles would report as new.
             dbf[4] = 9;
             files.erase("people.dbt");
             files["people.mdx"] = IndexBytes("NAME + SURNAME");
         },
         "Index based on unknown field \"SURNAME\".", TWriteCheck::Identical},
    };
}

// Writes the people table and its memo and index files, damaged by `damage`.
std::string WriteDamaged(const TScratchDir &dir, const TDamage &damage) {
    TBytes dbf = PeopleTable().Build();
    Files files{{"people.dbt", MemoBytes()}, {"people.mdx", IndexBytes("NAME")}};
    // Must run before the loop below, so that a file the damage removes never exists on disk or in
    // the first snapshot.
    damage.Make(dbf, files);
    for (const auto &[name, bytes] : files)
        dir.Write(name, bytes);
    return dir.Write("people.dbf", dbf);
}

// An outcome containing " records" is compared as it stands; anything else is an error text and
// gets the path in front, as in "<path>: Invalid DBF file." An error text must therefore not
// contain " records".
std::string Expected(const std::string &path, const TDamage &damage) {
    return damage.Outcome.find(" records") != std::string::npos ? damage.Outcome
                                                                : path + ": " + damage.Outcome;
}

// Written plays no part here: even the tables that a writing open may correct have to stay as they
// are.
TEST(XBaseReadOnlyOpen, DamagedTablesAreLeftByteForByte) {
    for (const TDamage &damage : DamagedTables()) {
        SCOPED_TRACE(damage.Name);
        TScratchDir dir;
        const std::string path = WriteDamaged(dir, damage);
        const Files before = Snapshot(dir);
        EXPECT_EQ(OpenAndWalk(path, true), Expected(path, damage));
        ExpectSameFiles(Snapshot(dir), before);
    }
}

TEST(XBaseWritingOpen, DamagedTablesGetNothingOutsideTheMainHeader) {
    for (const TDamage &damage : DamagedTables()) {
        SCOPED_TRACE(damage.Name);
        TScratchDir dir;
        const std::string path = WriteDamaged(dir, damage);
        Files before = Snapshot(dir);
        EXPECT_EQ(OpenAndWalk(path, false), Expected(path, damage));
        Files after = Snapshot(dir);
        // Copying the new first 32 bytes into the old snapshot takes them out of the comparison,
        // while byte 32 onwards still has to match. The size is asserted first, because growth or
        // truncation is not allowed either. Identical cases skip this and are compared from byte
        // 0.
        if (damage.Written == TWriteCheck::OnlyTheMainHeader) {
            ASSERT_EQ(after["people.dbf"].size(), before["people.dbf"].size());
            std::copy_n(after["people.dbf"].begin(), 32, before["people.dbf"].begin());
        }
        ExpectSameFiles(after, before);
    }
}

// The healthy table with an outdated header: read-only leaves it, a writing open brings it up
// to date, memo file and index untouched either way.
TEST(XBaseReadOnlyOpen, OutdatedHeaderIsLeftAndAWritingOpenUpdatesOnlyIt) {
    TScratchDir dir;
    DbfBuilder b = PeopleTable();
    // Two things are outdated: the count says 9 for three records, and without a trailer the end
    // marker is missing.
    b.HeaderCount = 9;
    b.Trailer.clear();
    dir.Write("people.dbt", MemoBytes());
    dir.Write("people.mdx", IndexBytes("NAME"));
    const std::string path = dir.Write("people.dbf", b.Build());
    const Files before = Snapshot(dir);
    // The read-only open has to come first; after the writing one there would be nothing outdated
    // left to leave alone.
    EXPECT_EQ(OpenAndWalk(path, true), "3 records");
    ExpectSameFiles(Snapshot(dir), before);

    EXPECT_EQ(OpenAndWalk(path, false), "3 records");
    Files after = Snapshot(dir);
    TBytes &dbf = after["people.dbf"];
    // The one extra byte is the end marker 1A that the file lacked.
    ASSERT_EQ(dbf.size(), before.at("people.dbf").size() + 1);
    EXPECT_EQ(dbf[4], cRecords);
    EXPECT_EQ(dbf.back(), 0x1A);
    // Undoes the permitted changes, the marker and the first 8 bytes with version, date and count,
    // so that the comparison covers the rest of the header, all records and the other files.
    dbf.pop_back();
    std::copy_n(before.at("people.dbf").begin(), 8, dbf.begin());
    ExpectSameFiles(after, before);
}

// Records another process adds between the open's first read and its header write are
// counted, and the end marker goes after them, never over one being written.
TEST(XBaseWritingOpen, HeaderWriteCountsWhatTheFileHoldsThen) {
    const struct {
        const char *Name;
        bool Exclusive;
        bool WholeRecord;
    } cases[] = {{"shared, whole record", false, true},
                 {"shared, record half written", false, false},
                 {"exclusive, whole record", true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TScratchDir dir;
        DbfBuilder b = PeopleTable();
        // Without an end marker the file stops exactly where record 4 begins, so the other
        // process's bytes start at the old end of the file.
        b.Trailer.clear();
        dir.Write("people.dbt", MemoBytes());
        const std::string path = dir.Write("people.dbf", b.Build()); // no index: link removed
        const std::string added = " " + Name(4) + "    4         1";
        // Nine of 24 bytes: the deletion flag and the name, with QTY and NOTES still to come.
        const std::string written = c.WholeRecord ? added : added.substr(0, 9);
        const int64_t at = cHeaderLength + int64_t(cRecords) * cRecordLength;
        TXBaseTable t;
        t.SetTableName(path);
        t.SetExclusive(c.Exclusive);
        // An exclusive table gets the record after Open() has returned, so the count of 4 can only
        // come from a header write at Close(). A shared one gets it in the middle of Open().
        if (c.Exclusive) {
            t.Open();
            test::WriteAsAnotherProcess(path, at, written);
        } else {
            // The header links an index but no people.mdx exists, so this event fires during
            // Open() and serves as a hook between its reading and its writing. The flag is left as
            // it came, and the open goes on to clear the link in byte 28.
            t.OnIndexMissing = [&](TXBaseTable &, bool &) {
                test::WriteAsAnotherProcess(path, at, written);
            };
            t.Open();
        }
        t.Close();
        const TBytes after = ReadFileBytes(path);
        const uint8_t count = c.WholeRecord ? cRecords + 1 : cRecords;
        EXPECT_EQ(after[4], count);
        EXPECT_EQ(after[28], 0) << "the missing index was unlinked";
        ASSERT_GE(after.size(), size_t(at) + written.size());
        EXPECT_EQ(std::string(after.begin() + at, after.begin() + at + int64_t(written.size())),
                  written);
        // After a whole record the file ends with its 24 bytes and the marker. After half a record
        // it must end at byte 9, because a marker there would lie in the space that the other
        // writer is about to fill.
        EXPECT_EQ(after.size(), size_t(at) + written.size() + (c.WholeRecord ? 1 : 0));
        if (c.WholeRecord) {
            EXPECT_EQ(after.back(), 0x1A);
        }
    }
}

// A memo appended while another writer appended one of its own goes after that one.
TEST(XBaseWritingOpen, MemoAppendTakesTheNextFreeBlockTheFileHoldsThen) {
    for (TPagedFileMode mode : {TPagedFileMode::pfReadWriteOpen, TPagedFileMode::pfExclusiveOpen}) {
        SCOPED_TRACE(int(mode));
        TScratchDir dir;
        // Block 0 is the header and "one" takes block 1, so the next free block is 2.
        const std::string path = dir.Write("m.dbt", test::DbaseIIIMemoFile({"one"}));
        TDbaseMemoFile memo(TXBaseVersion::xBaseIII);
        memo.SetFileName(path);
        memo.SetMode(mode);
        memo.Open();
        const bool shared = mode == TPagedFileMode::pfReadWriteOpen;
        if (shared) { // another writer's memo in block 2
            // Block 2 starts at 2 * 512 = 1024. The next line raises the next free block in the
            // file's header to 3; its string needs the explicit length because it contains zero
            // bytes.
            test::WriteAsAnotherProcess(path, 1024, "theirs\x1A\x1A");
            test::WriteAsAnotherProcess(path, 0, std::string("\x03\0\0\0", 4));
        }
        int64_t block = 0;
        for (const char *text : {"mine", "more"}) {
            TMemoryStream source(test::ToBytes(text));
            // Starting from 0 requests a new block, and WriteMemo hands the chosen number back
            // through the same variable.
            block = 0;
            memo.WriteMemo(block, 0, source);
        }
        memo.Close();
        // Shared: theirs is in 2, mine in 3, more in 4. Exclusive, with no other writer: mine is
        // in 2 and more in 3.
        EXPECT_EQ(block, shared ? 4 : 3) << "the second memo follows the first";
        // A second object reads the memos back, so the check sees what reached the file and not
        // what `memo` held.
        TDbaseMemoFile check(TXBaseVersion::xBaseIII);
        check.SetFileName(path);
        check.SetMode(TPagedFileMode::pfReadOnly);
        check.Open();
        TMemoryStream read;
        check.ReadMemo(block - 1, read);
        EXPECT_EQ(read.Bytes(), test::ToBytes("mine"));
        check.ReadMemo(2, read);
        EXPECT_EQ(read.Bytes(), test::ToBytes(shared ? "theirs" : "mine"));
    }
}

// A dBase writer's appends: the record, the end marker, then the header's count; under the
// header lock when `lock`. Runs in a child process. Every 100 records it waits for the reader
// to finish one more open (a byte on `opened`), so that opens interleave with the appends
// however slow the reader is.
[[noreturn]] void AppendAsADbaseWriter(const std::string &path, int first, int count, bool lock,
                                       int opened) {
    // Each failing step ends with its own exit code, which the parent's status check shows. _exit
    // skips the exit handlers and buffered output that the child inherited from the test process.
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0)
        _exit(10);
    // The lock covers the header, bytes 0 to cHeaderLength - 1. Such locks belong to a process and
    // never block their own owner, so this writer has to be a separate process.
    struct flock range {};
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = cHeaderLength;
    for (int i = first; i < first + count; ++i) {
        range.l_type = F_WRLCK;
        if (lock && fcntl(fd, F_SETLKW, &range) != 0)
            _exit(11);
        // The count is read again for each record, since an open in the other process may have
        // rewritten the header in between.
        uint8_t countBytes[4];
        if (::pread(fd, countBytes, 4, 4) != 4)
            _exit(12);
        const uint32_t n = uint32_t(countBytes[0]) | uint32_t(countBytes[1]) << 8 |
                           uint32_t(countBytes[2]) << 16 | uint32_t(countBytes[3]) << 24;
        const std::string record = " " + Name(i) + Format("%5d", i % 100000) + "         1";
        // With a count of 3 the record starts at cHeaderLength + 72, over the old end marker; the
        // new marker then goes right behind the record.
        const off_t at = off_t(cHeaderLength) + off_t(n) * cRecordLength;
        const char marker = 0x1A;
        if (::pwrite(fd, record.data(), record.size(), at) != ssize_t(record.size()) ||
            ::pwrite(fd, &marker, 1, at + cRecordLength) != 1)
            _exit(13);
        // The count goes last, so a reader arriving earlier finds the old count with extra bytes
        // behind it, never a count that includes an unwritten record. From 255 to 256 the bytes
        // become 00 01 00 00.
        for (int k = 0; k < 4; ++k)
            countBytes[k] = uint8_t((n + 1) >> (8 * k));
        if (::pwrite(fd, countBytes, 4, 4) != 4)
            _exit(14);
        range.l_type = F_UNLCK;
        if (lock)
            fcntl(fd, F_SETLK, &range);
        // The wait comes after the unlock: an open that needs the header lock could otherwise
        // never finish and send its token. The numbers 4 to 3003 contain 30 multiples of 100, so
        // at least 30 tokens are consumed.
        char token;
        if (i % 100 == 0 && ::read(opened, &token, 1) != 1)
            _exit(15);
    }
    ::close(fd);
    _exit(0);
}

// Script and argument are put between single quotes for the shell, so neither may contain one.
// Error output is merged in, which makes a Python failure appear in the compared text.
std::string RunPython(const std::string &script, const std::string &arg) {
    const std::string command = "/usr/bin/python3 -c '" + script + "' '" + arg + "' 2>&1";
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

class XBaseConcurrentAppend : public testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Opens, XBaseConcurrentAppend, testing::Values(true, false),
                         [](const auto &info) {
                             return info.param ? "ReadOnlyWithAPlainWriter"
                                               : "ReadWriteWithALockingWriter";
                         });

TEST_P(XBaseConcurrentAppend, EveryAppendedRecordStaysIntact) {
    // Also decides the writer's behaviour: it locks only when the opens may write the header
    // themselves.
    const bool readOnly = GetParam();
    constexpr int cAppended = 3000;
    TScratchDir dir;
    DbfBuilder b = PeopleTable();
    // No index file is written here, so the link has to go too.
    b.ProductionIndex = 0;
    dir.Write("people.dbt", MemoBytes());
    const std::string path = dir.Write("people.dbf", b.Build());
    int opened[2];
    ASSERT_EQ(::pipe(opened), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::close(opened[1]);
        AppendAsADbaseWriter(path, cRecords + 1, cAppended, !readOnly, opened[0]);
    }
    // The read end stays open here too, so a token sent after the writer ended raises no
    // SIGPIPE; a full pipe (the writer is far behind) just drops the token.
    ::fcntl(opened[1], F_SETFL, O_NONBLOCK);
    int status = 0;
    std::string failure;
    // WNOHANG returns 0 as long as the child runs, so opens repeat until the writer ends; the call
    // that ends the loop also fills `status`.
    while (waitpid(writer, &status, WNOHANG) == 0) {
        const std::string outcome = OpenAndWalk(path, readOnly);
        // The number of records depends on the moment of the open, so any count passes. Only the
        // first error text is kept.
        if (outcome.find(" records") == std::string::npos && failure.empty())
            failure = outcome;
        const char token = 1;
        (void)!::write(opened[1], &token, 1);
    }
    ::close(opened[0]);
    ::close(opened[1]);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(failure, "");

    const int total = cRecords + cAppended;
    const TBytes after = ReadFileBytes(path);
    ASSERT_EQ(after.size(), size_t(cHeaderLength + total * cRecordLength + 1));
    // Two bytes are enough for 3003, stored as BB 0B.
    EXPECT_EQ(after[4] | after[5] << 8, total);
    int damaged = 0;
    for (int i = 1; i <= total; ++i) {
        // Each record carries its own number, so a lost, overwritten or shifted one no longer
        // matches the name expected at its position.
        const size_t at = size_t(cHeaderLength + (i - 1) * cRecordLength);
        if (after[at] != ' ' || std::string(after.begin() + std::ptrdiff_t(at) + 1,
                                            after.begin() + std::ptrdiff_t(at) + 9) != Name(i))
            ++damaged;
    }
    EXPECT_EQ(damaged, 0);
    // A second opinion from Python's dbf module: it must see all 3003 records and no wrong name,
    // printed as "3003 0".
    const std::string names =
        RunPython("import dbf, sys\n"
                  "t = dbf.Table(sys.argv[1]); t.open(dbf.READ_ONLY)\n"
                  "bad = [i for i, r in enumerate(t, 1) if r.name.strip() != \"R%07d\" % i]\n"
                  "print(len(t), len(bad))",
                  path);
    EXPECT_EQ(names, Format("%d 0\n", total));
}

// Mode 0444 files, read by a child that runs as nobody (root ignores mode bits).
TEST(XBaseReadOnlyAccess, AReadOnlyTableOpensForAnUnprivilegedUser) {
    TScratchDir dir;
    const std::string path = dir.Write("people.dbf", PeopleTable().Build());
    dir.Write("people.dbt", MemoBytes());
    dir.Write("people.mdx", IndexBytes("NAME"));
    for (const auto &entry : fs::directory_iterator(dir.Path()))
        fs::permissions(entry.path(),
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const fs::path folder = fs::path(dir.Path()).parent_path();
    // The child needs search permission on the directories above the files as well. These bits are
    // added to the existing ones, whereas the files' modes above were replaced.
    for (const fs::path &f : {folder, folder.parent_path()})
        fs::permissions(f, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const Files before = Snapshot(dir);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The order matters: after setuid the process may no longer change its groups. A test run
        // that is not root keeps its own user, whom mode 0444 stops from writing too.
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(77);
        if (::open(path.c_str(), O_RDWR) >= 0)
            _exit(2); // still allowed to write: the check would prove nothing
        TXBaseTable t;
        t.SetTableName(path);
        t.SetReadOnly(true);
        // Selecting a tag makes the open depend on the index file too, so all three read-only
        // files are used.
        t.SetIndexName("NAME");
        try {
            t.Open();
            std::string seen;
            for (t.First(); !t.Eof(); t.Next())
                seen += t.FieldByName("NAME").AsString() + "=" + t.FieldByName("NOTES").AsString() +
                        ";";
            // The child must leave through _exit, or it would carry on running the parent's tests.
            // Code 3 means wrong contents, 4 an exception, 2 a file that was still writable and 77
            // a skip.
            _exit(seen == "R0000001=memo text;R0000002=memo text;R0000003=memo text;" ? 0 : 3);
        } catch (const Exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            _exit(4);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "cannot drop privileges to uid 65534";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ExpectSameFiles(Snapshot(dir), before);
    for (const auto &entry : fs::directory_iterator(dir.Path()))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
}

} // namespace
} // namespace qx
