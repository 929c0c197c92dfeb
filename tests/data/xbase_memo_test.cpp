/*
 * Builds memo files byte by byte, reads them back through the dBase and FoxPro memo classes, and
 * then lets those classes create and write files of their own. For the reading cases, bytes go
 * from MemoFile through a scratch folder into ReadMemo, so the expected text depends on a
 * hand-laid layout and not on the writing code. The writing test keeps one object open and follows
 * a block number through a write, a shorter rewrite and an empty write. Header checks read the
 * file from disk after Close.
 */
#include "data/xbase/memo.h"

#include "xbase_test_util.h"

namespace qx {
namespace {

using test::ReadFileBytes;
using test::ToBytes;
using test::TScratchDir;

// A memo file: a header of 512 bytes with the given words, then blocks.
TBytes MemoFile(bool fox, int blockLen, const std::vector<std::pair<int, TBytes>> &blocks,
                uint8_t dbt16 = 0) {
    TBytes file(512, 0);
    // FoxPro keeps the block length high byte first and dBase low byte first: 64 is stored as 00
    // 40 at offset 6, while 512 is stored as 00 02 at offset 20.
    if (fox) {
        file[6] = uint8_t(blockLen >> 8);
        file[7] = uint8_t(blockLen);
    } else {
        file[20] = uint8_t(blockLen);
        file[21] = uint8_t(blockLen >> 8);
        file[16] = dbt16;
    }
    for (const auto &[block, bytes] : blocks) {
        // Block numbers count from the start of the file, header included, so FoxPro block 8 of 64
        // bytes starts at 512, right behind the header. A stored length of 0 still places blocks
        // every 512 bytes.
        size_t at = size_t(block) * size_t(blockLen ? blockLen : 512);
        // The file grows only to the last byte given and is not padded to a whole block. The case
        // without a terminator relies on this, because its text must end exactly where the file
        // ends.
        if (file.size() < at + bytes.size())
            file.resize(at + bytes.size(), 0);
        std::copy(bytes.begin(), bytes.end(), file.begin() + std::ptrdiff_t(at));
    }
    return file;
}

// T is the concrete memo class. The result is built from the stream's byte range and not from a C
// string, so a zero byte returned by mistake would show up in the comparison.
template <typename T>
std::string ReadMemo(const std::string &path, TXBaseVersion version, int64_t block) {
    T memo(version);
    memo.SetFileName(path);
    memo.SetMode(TPagedFileMode::pfReadOnly);
    memo.Open();
    TMemoryStream out;
    memo.ReadMemo(block, out);
    return std::string(out.Bytes().begin(), out.Bytes().end());
}

TEST(XBaseMemo, ReadsEveryBlockForm) {
    TScratchDir dir;
    // The pair of 0x1A bytes straddles two blocks: the first is byte 511 of block 1, the second is
    // byte 0 of block 2. A search confined to one block at a time would miss it.
    TBytes split(512, 'x');
    split[511] = 0x1A;
    struct Case {
        const char *Name;
        bool Fox;
        TXBaseVersion Version;
        TBytes File;
        int64_t Block;
        // The length headers count differently. In the dBase IV case 0x0B is 11 and includes the 8
        // header bytes, leaving "ABC"; the FoxPro length 3 counts text alone. Binary literals are
        // given an explicit size, such as 8 + 6 = 14, because they contain zero bytes that would
        // otherwise end the string.
        std::string Expected;
    } cases[] = {
        {"dBase III terminator", false, TXBaseVersion::xBaseIII,
         MemoFile(false, 0, {{1, ToBytes("ABC\x1A\x1A  ")}}), 1, "ABC"},
        {"dBase III terminator split across blocks", false, TXBaseVersion::xBaseIII,
         MemoFile(false, 0, {{1, split}, {2, ToBytes("\x1A  ")}}), 1, std::string(511, 'x')},
        {"dBase III lone 1A inside the text", false, TXBaseVersion::xBaseIII,
         MemoFile(false, 0,
                  {{1, ToBytes("A\x1A"
                               "B\x1A\x1A")}}),
         1,
         "A\x1A"
         "B"},
        {"dBase III runs to the end without a terminator", false, TXBaseVersion::xBaseIII,
         MemoFile(false, 0, {{1, ToBytes("open end")}}), 1, "open end"},
        {"dBase IV length header", false, TXBaseVersion::xBaseIV,
         MemoFile(false, 512,
                  {{1, ToBytes(std::string("\xFF\xFF\x08\x00\x0B\x00\x00\x00"
                                           "ABCDEF",
                                           14))}}),
         1, "ABC"},
        {"dBase IV block without header reads like dBase III", false, TXBaseVersion::xBaseIV,
         MemoFile(false, 512, {{1, ToBytes("plain\x1A\x1A")}}), 1, "plain"},
        {"FoxPro length header", true, TXBaseVersion::xFoxPro,
         MemoFile(true, 64,
                  {{8, ToBytes(std::string("\x00\x00\x00\x01\x00\x00\x00\x03"
                                           "ABCD",
                                           12))}}),
         8, "ABC"},
        {"FoxPro block size 1", true, TXBaseVersion::xVisualFoxPro,
         MemoFile(true, 1,
                  {{600, ToBytes(std::string("\x00\x00\x00\x01\x00\x00\x00\x02"
                                             "hi",
                                             10))}}),
         600, "hi"},
        {"length past the end stops at the end", true, TXBaseVersion::xFoxPro,
         MemoFile(true, 64,
                  {{8, ToBytes(std::string("\x00\x00\x00\x01\x7F\xFF\xFF\xFF"
                                           "tail",
                                           12))}}),
         8, "tail"},
        {"block beyond the end is empty", true, TXBaseVersion::xFoxPro, MemoFile(true, 64, {}), 99,
         ""},
        {"block zero is empty", false, TXBaseVersion::xBaseIV,
         MemoFile(false, 512, {{1, ToBytes("zz")}}), 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = dir.Write(c.Fox ? "m.fpt" : "m.dbt", c.File);
        std::string got = c.Fox ? ReadMemo<TFoxProMemoFile>(path, c.Version, c.Block)
                                : ReadMemo<TDbaseMemoFile>(path, c.Version, c.Block);
        EXPECT_EQ(got, c.Expected);
    }
}

// The two formats have different defaults, 64 for FoxPro and 512 for dBase. Each is checked twice:
// on the open object, and in the header bytes once the file is closed.
TEST(XBaseMemo, ZeroBlockLengthTakesTheDefaultAndRewritesTheHeader) {
    TScratchDir dir;
    const std::string fpt = dir.Write("z.fpt", MemoFile(true, 0, {}));
    TFoxProMemoFile fox(TXBaseVersion::xVisualFoxPro);
    fox.SetFileName(fpt);
    fox.SetMode(TPagedFileMode::pfReadWriteOpen);
    fox.Open();
    EXPECT_EQ(fox.BlockLen(), 64);
    fox.Close();
    TBytes header = ReadFileBytes(fpt);
    EXPECT_EQ((header[6] << 8) | header[7], 64);

    const std::string dbt = dir.Write("z.dbt", MemoFile(false, 0, {}));
    TDbaseMemoFile dbase(TXBaseVersion::xBaseIV);
    dbase.SetFileName(dbt);
    dbase.SetMode(TPagedFileMode::pfReadWriteOpen);
    dbase.Open();
    EXPECT_EQ(dbase.BlockLen(), 512);
    dbase.Close();
    header = ReadFileBytes(dbt);
    EXPECT_EQ(header[20] | (header[21] << 8), 512);
}

TEST(XBaseMemo, WrittenMemosReadBackAndAdvanceTheNextFreeBlock) {
    struct Case {
        const char *Name;
        bool Fox;
        TXBaseVersion Version;
        int64_t FirstBlock; // where a new file puts its first memo
        // With 512-byte blocks, 600 bytes need 2 blocks. With FoxPro's 64-byte blocks, the text
        // and its 8-byte header make 608 bytes, which need 10; the first memo is block 8 because 8
        // * 64 skips the 512-byte header.
        int64_t BlocksFor600;
    } cases[] = {
        {"dBase III", false, TXBaseVersion::xBaseIII, 1, 2},
        {"dBase IV", false, TXBaseVersion::xBaseIV, 1, 2},
        {"FoxPro", true, TXBaseVersion::xFoxPro, 8, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TScratchDir dir;
        std::unique_ptr<TMemoFile> memo;
        if (c.Fox)
            memo = std::make_unique<TFoxProMemoFile>(c.Version);
        else
            memo = std::make_unique<TDbaseMemoFile>(c.Version);
        memo->SetFileName(dir.Path() + (c.Fox ? "w.fpt" : "w.dbt"));
        memo->SetMode(TPagedFileMode::pfReadWriteOpen);
        memo->Open(); // created empty
        EXPECT_EQ(memo->GetNextFreeBlock(), c.FirstBlock);
        TMemoryStream text(TBytes(600, 'q'));
        // The block number is passed in and out: 0 goes in for a memo that has no place yet, and
        // the call replaces it with the block it chose.
        int64_t block = 0;
        memo->WriteMemo(block, 0, text);
        EXPECT_EQ(block, c.FirstBlock);
        EXPECT_EQ(memo->GetNextFreeBlock(), c.FirstBlock + c.BlocksFor600);
        TMemoryStream shorter(ToBytes("short"));
        int64_t again = block;
        // The second argument is the length of the memo being replaced: 0 for a new one, 600 here
        // and 5 for "short" below.
        memo->WriteMemo(again, 600, shorter);
        EXPECT_EQ(again, block) << "a memo that fits is overwritten in place";
        TMemoryStream out;
        // The old text still filled two or more blocks, so getting just "short" shows that the new
        // length or terminator ends the memo.
        memo->ReadMemo(block, out);
        EXPECT_EQ(std::string(out.Bytes().begin(), out.Bytes().end()), "short");
        TMemoryStream empty;
        // Writing an empty stream resets the reference to 0, the block number that reads back as
        // an empty memo.
        memo->WriteMemo(again, 5, empty);
        EXPECT_EQ(again, 0);
    }
}

TEST(XBaseMemo, DbaseThreeHeaderCarriesVersionThree) {
    TScratchDir dir;
    TDbaseMemoFile memo(TXBaseVersion::xBaseIII);
    memo.SetFileName(dir.Path() + "n.dbt");
    memo.SetMode(TPagedFileMode::pfReadWriteOpen);
    memo.Open();
    memo.Close();
    TBytes header = ReadFileBytes(dir.Path() + "n.dbt");
    // No memo was written, so the file is the header alone. The size is asserted first because the
    // next lines index into it.
    ASSERT_EQ(header.size(), 512u);
    EXPECT_EQ(header[16], 3);
    EXPECT_EQ(header[0], 1);
}

} // namespace
} // namespace qx
