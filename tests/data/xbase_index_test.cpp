/*
 * Builds index files in memory with IndexBuilder, opens them through TIndexFile and checks the
 * tags, key order and errors that come back. Key expressions are compiled during the open against
 * a small in-memory field list held by the fixture, so no table file is needed. The usual path is
 * to add a tag, write its pages, set the root, open, select the tag by name and step with Next or
 * Prior. Further tests feed in damaged structures and mismatched languages, and compare raw keys
 * directly. The last one walks index files from disk and is skipped if there are none.
 */
#include "data/xbase/index.h"

#include "core/codepage.h"
#include "core/fileutils.h"
#include "core/strutils.h"
#include "data/xbase/parser_source.h"
#include "data/xbase_index_builder.h"
#include "support/expect_throw_msg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace qx {
namespace {

using xbasetest::IndexBuilder;

class XBaseIndexTest : public ::testing::Test {
protected:
    // The widths matter to the tests: NAME is 10 and FIRST is 8, so a key joining them must report
    // 18 bytes, and eleven NAMEs reach 110.
    XBaseIndexTest() {
        Table.AddField("NAME", 'C', 10);
        Table.AddField("FIRST", 'C', 8);
        Table.AddField("AGE", 'N', 3);
    }

    // The language ID and the handler are set before the open because the language check runs
    // inside it. The stream gets a copy of the builder's bytes, so one builder can be opened
    // several times. The name is not read from disk.
    std::unique_ptr<TIndexFile> Open(const IndexBuilder &b, const std::string &name = "T.MDX",
                                     int tableLanguageId = 0,
                                     TXBaseLocaleErrorEvent onLocale = nullptr) {
        auto index = std::make_unique<TIndexFile>(Table);
        index->TableLanguageId = tableLanguageId;
        index->OnLocaleError = std::move(onLocale);
        index->Open(name, std::make_unique<TMemoryStream>(b.Bytes));
        return index;
    }

    // First places the cursor before the first entry, so Next must succeed before a record number
    // is read. WalkBackward mirrors this with Last and Prior.
    static std::vector<uint32_t> WalkForward(TIndexFile &index) {
        std::vector<uint32_t> recs;
        index.First();
        while (index.Next())
            recs.push_back(index.PhysicalRecNo());
        return recs;
    }
    static std::vector<uint32_t> WalkBackward(TIndexFile &index) {
        std::vector<uint32_t> recs;
        index.Last();
        while (index.Prior())
            recs.push_back(index.PhysicalRecNo());
        return recs;
    }

    TXBaseMemoryExprSource Table;
};

TEST_F(XBaseIndexTest, PublishesTagsInTagTableOrder) {
    IndexBuilder b(true);
    b.AddTag("NAME", "NAME", 10);
    // Flag 0x08 comes back as descending and 0x40 as unique, while the 0x20 of the next tag comes
    // back as primary, with the distinct mode.
    b.AddTag("BYFIRST", "upper(FIRST) + NAME", 18, 'C', 0x08 | 0x40);
    b.AddTag("AGE", "AGE", 12, 'N', 0x20);
    auto index = Open(b);

    EXPECT_TRUE(index->IsMdx());
    EXPECT_EQ(index->IndexVersion(), TXBaseVersion::xBaseIV);
    ASSERT_EQ(index->TagCount(), 3);
    const std::vector<TXBaseIndexDef> defs = index->IndexDefs();
    ASSERT_EQ(defs.size(), 3u);
    EXPECT_EQ(defs[0].IndexFile, "NAME");
    EXPECT_EQ(defs[1].IndexFile, "BYFIRST");
    EXPECT_EQ(defs[1].SortField, "upper(FIRST) + NAME");
    EXPECT_EQ(defs[2].IndexFile, "AGE");
    using IO = TIndexOption;
    // Even a key that is just a field name is published as an expression.
    EXPECT_EQ(defs[0].Options, TIndexOptions({IO::ixExpression}));
    EXPECT_EQ(defs[1].Options, TIndexOptions({IO::ixExpression, IO::ixDescending, IO::ixUnique}));
    EXPECT_EQ(defs[2].Options, TIndexOptions({IO::ixExpression, IO::ixPrimary}));
    EXPECT_EQ(index->Tags(1).UniqueMode(), TIndexUniqueMode::iuUnique);
    EXPECT_EQ(index->Tags(2).UniqueMode(), TIndexUniqueMode::iuDistinct);
    EXPECT_EQ(index->TagParser(1).KeyLength(), 18);
    EXPECT_EQ(index->TagParser(2).ResultType(), TExpressionType::etInteger);
    // Lookups ignore case, but IndexName gives back the spelling stored in the file. Selecting an
    // unknown tag returns false and does not throw.
    EXPECT_EQ(index->IndexOf("byfirst"), 1);
    EXPECT_FALSE(index->SetIndexName("NOSUCH"));
    EXPECT_TRUE(index->SetIndexName("age"));
    EXPECT_EQ(index->IndexName(), "AGE");
}

TEST_F(XBaseIndexTest, DBase7TagTable) {
    IndexBuilder b(true, 3);
    // dBase 7 tag entries hold names of up to 33 characters at the same offset.
    b.AddTag("", "NAME", 10);
    // The name is written after AddTag on purpose. It starts at 548 and is 22 characters long, so
    // it runs over byte 564, where AddTag puts the key type; in the other order its 17th character
    // would be overwritten.
    b.PutText(512 + 32 + 4, "A_RATHER_LONG_TAG_NAME");
    auto index = Open(b);
    EXPECT_EQ(index->IndexVersion(), TXBaseVersion::xBaseVII);
    ASSERT_EQ(index->TagCount(), 1);
    EXPECT_EQ(index->Tags(0).Name, "A_RATHER_LONG_TAG_NAME");
}

// A root with two keys over three leaves; one leaf repeats the record just returned.
IndexBuilder TwoLevelMdx() {
    IndexBuilder b(true);
    IndexBuilder::Tag tag = b.AddTag("NAME", "NAME", 10);
    uint32_t l1 = b.Leaf(tag, {{4, "ADAMS"}, {2, "BAKER"}});
    uint32_t l2 = b.Leaf(tag, {{7, "CLARK"}, {7, "CLARK"}, {1, "DAVIS"}});
    uint32_t l3 = b.Leaf(tag, {{3, "EVANS"}, {6, "FOX"}, {5, "GREEN"}});
    // Three leaves need two separators, and each is the last key of the leaf to its left: BAKER
    // ends the first, DAVIS the second.
    b.SetRoot(tag, b.Inner(tag, {l1, l2, l3}, {"BAKER", "DAVIS"}));
    return b;
}

TEST_F(XBaseIndexTest, WalksTagInKeyOrder) {
    auto index = Open(TwoLevelMdx());
    ASSERT_TRUE(index->SetIndexName("NAME"));
    // Eight entries are stored but seven are returned, as the second of the two adjacent entries
    // for record 7 is skipped. The backward walk must skip it as well.
    EXPECT_EQ(WalkForward(*index), (std::vector<uint32_t>{4, 2, 7, 1, 3, 6, 5}));
    EXPECT_EQ(WalkBackward(*index), (std::vector<uint32_t>{5, 6, 3, 1, 7, 2, 4}));

    index->First();
    std::vector<uint8_t> previous;
    while (index->Next()) {
        std::span<const uint8_t> key = index->CurrentKey();
        // The key spans the 10 key bytes only, not the 16-byte entry, which also holds the record
        // number and padding.
        ASSERT_EQ(key.size(), 10u);
        std::vector<uint8_t> current(key.begin(), key.end());
        if (!previous.empty()) {
            // The strict comparison checks two things at once: that keys rise across leaf
            // boundaries, and that the repeated CLARK entry is not returned twice.
            EXPECT_LT(index->CompareKeys(previous, current), 0);
        }
        previous = current;
    }
    // Running off the end clears the record number to 0 but keeps the position, so the walk can
    // turn round from there.
    EXPECT_EQ(index->PhysicalRecNo(), 0u);
    // From the end, Prior returns the last entry again.
    EXPECT_TRUE(index->Prior());
    EXPECT_EQ(index->PhysicalRecNo(), 5u);
    EXPECT_TRUE(index->Prior());
    EXPECT_EQ(index->PhysicalRecNo(), 6u);
    EXPECT_TRUE(index->Next());
    EXPECT_EQ(index->PhysicalRecNo(), 5u);
}

TEST_F(XBaseIndexTest, WalksDeeperTreesAndEmptyLeaves) {
    IndexBuilder b(true);
    IndexBuilder::Tag tag = b.AddTag("NAME", "NAME", 10);
    uint32_t a = b.Leaf(tag, {{1, "A"}});
    uint32_t empty = b.Leaf(tag, {});
    uint32_t c = b.Leaf(tag, {{3, "C"}, {4, "D"}});
    uint32_t left = b.Inner(tag, {a, empty}, {"A"});
    // An inner page has one child more than it has keys, so zero keys still means one subtree.
    // This page must not be mistaken for an empty leaf.
    uint32_t right = b.Inner(tag, {c}, {});
    b.SetRoot(tag, b.Inner(tag, {left, right}, {"B"}));
    auto index = Open(b);
    index->SetIndexName("NAME");
    // Going from record 1 to 3 means passing the empty leaf, climbing to the root and descending
    // the other side; the backward walk does the same in reverse.
    EXPECT_EQ(WalkForward(*index), (std::vector<uint32_t>{1, 3, 4}));
    EXPECT_EQ(WalkBackward(*index), (std::vector<uint32_t>{4, 3, 1}));
}

TEST_F(XBaseIndexTest, SingleKeyFile) {
    IndexBuilder b(false);
    IndexBuilder::Tag tag = b.AddTag("", "FIRST", 8);
    uint32_t l1 = b.Leaf(tag, {{2, "ANN"}, {1, "BOB"}});
    uint32_t l2 = b.Leaf(tag, {{3, "CARL"}});
    b.Put32(0, b.Inner(tag, {l1, l2}, {"BOB"}));
    auto index = Open(b, "/data/people.ndx");
    EXPECT_FALSE(index->IsMdx());
    EXPECT_EQ(index->IndexVersion(), TXBaseVersion::xBaseIII);
    ASSERT_EQ(index->TagCount(), 1);
    // A single-key file stores no tag name, so the name is taken from the file name, without
    // directory or extension and in upper case.
    EXPECT_EQ(index->Tags(0).Name, "PEOPLE");
    EXPECT_EQ(index->Tags(0).Expression, "FIRST");
    ASSERT_TRUE(index->SetIndexName("people"));
    EXPECT_EQ(WalkForward(*index), (std::vector<uint32_t>{2, 1, 3}));
}

TEST_F(XBaseIndexTest, SanitisesKeySizesThatDoNotFitAPage) {
    IndexBuilder b(true);
    IndexBuilder::Tag tag = b.AddTag("NAME", "NAME", 10);
    const size_t header = size_t(tag.HeaderPage) * 512;
    b.Put16(header + 12, 200); // key length
    b.Put16(header + 14, 50);  // 50 entries of 204 bytes cannot fit in 1024
    b.Put16(header + 18, 204);
    auto index = Open(b);
    const TIndexTag &t = index->Tags(0);
    // The key length is cut to 100 and the rest is derived from it: 100 plus the 4-byte record
    // number is 104, already a multiple of 4, and the 1016 bytes after the page's 8-byte header
    // hold 9 such entries.
    EXPECT_EQ(t.KeyLength, 100);
    EXPECT_EQ(t.EntryLength, 104);
    EXPECT_EQ(t.MaxEntries, 9);
}

TEST_F(XBaseIndexTest, KeyExpressionErrorsFailTheOpen) {
    struct Case {
        const char *Expression;
        const char *Message;
    };
    const Case cases[] = {
        {"NOSUCH", "Index based on unknown field \"NOSUCH\"."},
        {"NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME",
         "Index result for \"NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME\" too long, "
         ">100 characters (110)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Expression);
        IndexBuilder b(true);
        b.AddTag("T", c.Expression, 10);
        // The index is built here rather than through the fixture's Open, which would throw before
        // returning it, leaving nothing to check for Opened. The tag header claims 10 bytes in
        // each case, so the length error comes from the compiled expression: 11 times 10 is 110.
        TIndexFile index(Table);
        EXPECT_THROW_MSG(index.Open("t.mdx", std::make_unique<TMemoryStream>(b.Bytes)), EXBaseError,
                         c.Message);
        EXPECT_FALSE(index.Opened());
    }
    IndexBuilder b(true);
    b.AddTag("T", "NAME NAME", 10);
    TIndexFile index(Table);
    // Two names with no operator between them are a syntax error, which surfaces as the parser's
    // own exception type and not as EXBaseError.
    EXPECT_THROW(index.Open("t.mdx", std::make_unique<TMemoryStream>(b.Bytes)), EParserException);
}

TEST_F(XBaseIndexTest, LocaleCheck) {
    // Whether this code page exists depends on the host, so the expected result of the last row is
    // worked out at run time.
    const bool has895 = IsCodePageInstalled(895);
    struct Case {
        int TableId, IndexId;
        TLocaleError Error;
    };
    // A zero ID on either side means no language is stated, so it cannot cause a mismatch. A
    // nonzero ID that names no driver is an error whichever side it is on.
    const Case cases[] = {
        {0x57, 0x1B, TLocaleError::leTableIndexMismatch},
        {0x57, 0x57, TLocaleError::leNone},
        {0x57, 0, TLocaleError::leNone},
        {0, 0x1B, TLocaleError::leNone},
        {0, 0, TLocaleError::leNone},
        {0x05, 0, TLocaleError::leUnknown}, // no such driver
        {0, 0xF0, TLocaleError::leUnknown},
        {0x68, 0x68, has895 ? TLocaleError::leNone : TLocaleError::leNotAvailable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.TableId << "/" << c.IndexId);
        IndexBuilder b(true, 2, uint8_t(c.IndexId));
        b.AddTag("NAME", "NAME", 10);
        std::vector<TLocaleError> asked;
        // The handler only records the error and leaves the proposed solution alone, so each
        // failing row shows the default outcome.
        auto index = Open(b, "T.MDX", c.TableId,
                          [&](TLocaleError e, TLocaleSolution &) { asked.push_back(e); });
        EXPECT_EQ(index->LocaleError(), c.Error);
        const bool failed = c.Error != TLocaleError::leNone;
        EXPECT_EQ(asked.size(), failed ? 1u : 0u);
        EXPECT_EQ(index->ForceClose(), failed); // the default solution drops the index
        EXPECT_EQ(index->TagCount(), failed ? 0 : 1);
        // Plain byte order applies only if neither file names a language; one ID on either side is
        // enough to turn it off.
        EXPECT_EQ(index->BinaryCollation(), c.TableId == 0 && c.IndexId == 0);
    }
}

TEST_F(XBaseIndexTest, LocaleSolutions) {
    IndexBuilder b(true, 2, 0x1B);
    b.AddTag("NAME", "NAME", 10);
    auto binary = Open(b, "T.MDX", 0x57,
                       [](TLocaleError, TLocaleSolution &s) { s = TLocaleSolution::lsBinary; });
    // Both solutions keep the tag. lsBinary gives up the language order but still allows edits,
    // whereas lsNoEdit forces the index read-only.
    EXPECT_FALSE(binary->ForceClose());
    EXPECT_TRUE(binary->BinaryCollation());
    EXPECT_TRUE(binary->CanEdit());
    EXPECT_EQ(binary->TagCount(), 1);

    auto noEdit = Open(b, "T.MDX", 0x57,
                       [](TLocaleError, TLocaleSolution &s) { s = TLocaleSolution::lsNoEdit; });
    EXPECT_TRUE(noEdit->ForceReadOnly());
    EXPECT_FALSE(noEdit->CanEdit());
    EXPECT_EQ(noEdit->TagCount(), 1);
}

TEST_F(XBaseIndexTest, HostileFilesFailCleanly) {
    IndexBuilder cyclic(true);
    IndexBuilder::Tag tag = cyclic.AddTag("NAME", "NAME", 10);
    const uint32_t self = cyclic.NewPage();
    cyclic.Put16(size_t(self) * 512, 1);        // one key: two subtrees
    cyclic.Put32(size_t(self) * 512 + 8, self); // both lead back to the page itself
    // Entries are 16 bytes long, a 10-byte key and a 4-byte number rounded up to a multiple of 4,
    // so the second child pointer is 16 bytes after the first.
    cyclic.Put32(size_t(self) * 512 + 8 + 16, self);
    cyclic.SetRoot(tag, self);

    IndexBuilder shared(true); // every subtree is the same leaf: a DAG with endless entries
    tag = shared.AddTag("NAME", "NAME", 10);
    const uint32_t leaf = shared.Leaf(tag, {{1, "A"}, {2, "B"}});
    const std::vector<std::string> keys(59, "A");
    // Sixty entries fit, since a page has room for 63. With 60 children on each of two levels over
    // a two-entry leaf, three pages unfold into 7200 entries. No page is its own ancestor, so
    // looking for cycles alone would not stop this walk.
    const uint32_t mid = shared.Inner(tag, std::vector<uint32_t>(60, leaf), keys);
    shared.SetRoot(tag, shared.Inner(tag, std::vector<uint32_t>(60, mid), keys));

    for (IndexBuilder *b : {&cyclic, &shared}) {
        // Opening succeeds for both files, because the tree is not followed until the walk. The
        // error has to come from stepping, in either direction.
        auto index = Open(*b);
        index->SetIndexName("NAME");
        EXPECT_THROW(WalkForward(*index), EXBaseError);
        EXPECT_THROW(WalkBackward(*index), EXBaseError);
    }
}

TEST_F(XBaseIndexTest, TruncatedAndOversizedFilesReadWhatIsThere) {
    IndexBuilder b(true);
    IndexBuilder::Tag tag = b.AddTag("NAME", "NAME", 10);
    b.SetRoot(tag, 999); // beyond the end: an empty page
    auto index = Open(b);
    index->SetIndexName("NAME");
    EXPECT_TRUE(WalkForward(*index).empty());

    IndexBuilder crowded(true);
    tag = crowded.AddTag("NAME", "NAME", 10);
    const uint32_t page = crowded.Leaf(tag, {{1, "A"}});
    // The page has room for 63 entries of 16 bytes, so the count of 65535 has to be limited to
    // that. Record 1 is returned, then the first zeroed entry as record 0, and the rest repeat 0
    // and are skipped.
    crowded.Put16(size_t(page) * 512, 0xFFFF); // more entries than the page holds
    crowded.SetRoot(tag, page);
    index = Open(crowded);
    index->SetIndexName("NAME");
    EXPECT_EQ(WalkForward(*index).size(), 2u); // record 1, then the zero entries collapse

    IndexBuilder many(true);
    tag = many.AddTag("NAME", "NAME", 10);
    many.Put8(26, 0); // tag size 0: every entry reads the one at 512
    // With a tag size of 0 the first entry is read at 512 instead of 544, so the header page is
    // repeated there for the tags to lead to a real header.
    many.Put32(512, tag.HeaderPage);
    many.Put16(28, 500); // tags in use beyond the table's 47 slots
    EXPECT_EQ(Open(many)->TagCount(), TIndexFile::cMaxTags);

    std::vector<uint8_t> tiny = {0x02};
    TIndexFile t(Table);
    t.Open("x.mdx", std::make_unique<TMemoryStream>(tiny));
    // A one-byte file still opens: the absent header fields give no tags, and an error appears
    // only when a walk is tried.
    EXPECT_EQ(t.TagCount(), 0);
    EXPECT_THROW(t.First(), EXBaseError); // no tag selected
}

TEST(XBaseIndexKeyTest, ComparesKeys) {
    using K = TIndexKeyKind;
    // Lays out a double low byte first by shifting its bits, so the key bytes are the same
    // whatever the byte order of the host.
    auto d = [](double v) {
        std::vector<uint8_t> b(8);
        uint64_t bits = std::bit_cast<uint64_t>(v);
        for (int i = 0; i < 8; ++i)
            b[size_t(i)] = uint8_t(bits >> (8 * i));
        return b;
    };
    // Decimal keys: exponent, sign/length byte, packed digits.
    const std::vector<uint8_t> zero = {1, 0x34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> five = {0x35, 0x11, 0x50, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> six = {0x35, 0x11, 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> fifty = {0x36, 0x11, 0x50, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // A negative key differs from its positive twin only in the top bit of the second byte, 0x11
    // against 0x91. The first byte grows with magnitude, 0x35 for five and 0x36 for fifty, so its
    // order must be turned round for negatives.
    const std::vector<uint8_t> minus5 = {0x35, 0x91, 0x50, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> minus50 = {0x36, 0x91, 0x50, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> tiny = {0x01, 0x11, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> ab = {'A', 'B'}, ac = {'A', 'C'}, a = {'A'}, high = {0xE9};
    struct Case {
        K Kind;
        std::vector<uint8_t> A, B;
        bool Descending;
        int Expected;
    };
    // The rows cover the corner cases of each kind: a prefix sorts before the longer key, NaN
    // compares equal because it has no order, and descending flips the sign of the result.
    const Case cases[] = {
        {K::ikCharacter, ab, ac, false, -1},
        {K::ikCharacter, ab, ab, false, 0},
        {K::ikCharacter, a, ab, false, -1},
        {K::ikCharacter, high, ab, false, 1}, // bytes compare unsigned
        {K::ikCharacter, ab, ac, true, 1},
        {K::ikNdxNumeric, d(-1.5), d(2), false, -1},
        {K::ikNdxNumeric, d(3), d(3), false, 0},
        {K::ikNdxNumeric, d(NAN), d(1), false, 0},
        {K::ikNdxNumeric, d(1), d(2), true, 1},
        {K::ikMdxNumeric, five, six, false, -1},
        {K::ikMdxNumeric, five, fifty, false, -1},
        {K::ikMdxNumeric, zero, tiny, false, -1}, // zero is below every key of its sign
        {K::ikMdxNumeric, tiny, zero, false, 1},
        {K::ikMdxNumeric, minus5, five, false, -1},
        {K::ikMdxNumeric, minus50, minus5, false, -1}, // negatives reverse
        {K::ikMdxNumeric, minus5, zero, false, -1},
        {K::ikMdxNumeric, six, six, false, 0},
        {K::ikMdxNumeric, five, six, true, 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case &c = cases[i];
        int r = CompareIndexKeys(c.Kind, c.A, c.B, c.Descending);
        // Only the sign of the result is promised, so it is reduced to -1, 0 or 1 before the
        // check.
        EXPECT_EQ((r > 0) - (r < 0), c.Expected);
    }
}

// Production indexes written by other software, when the shared fixtures carry any.
TEST(XBaseIndexFixtureTest, OpensSharedMdxFiles) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(QX_SHARED_DIR) / "fixtures" / "dbf";
    std::vector<fs::path> found;
    if (fs::is_directory(root))
        for (const auto &entry : fs::recursive_directory_iterator(root))
            if (SameText(entry.path().extension().string(), ".mdx"))
                found.push_back(entry.path());
    if (found.empty())
        GTEST_SKIP() << "no .mdx file under " << root.string();
    for (const fs::path &mdx : found) {
        SCOPED_TRACE(mdx.string());
        // Fields come from the table beside the index: 32-byte descriptors from offset 32.
        fs::path dbf = mdx;
        dbf.replace_extension(".dbf");
        if (!fs::exists(dbf))
            dbf.replace_extension(".DBF");
        ASSERT_TRUE(fs::exists(dbf));
        TMemoryStream table;
        table.LoadFromFile(dbf.string());
        const TBytes &bytes = table.Bytes();
        TXBaseMemoryExprSource source;
        // Stops at the 0x0D that ends the descriptors, or once fewer than 32 bytes remain, so a
        // short file is not read past its end.
        for (size_t at = 32; at + 32 <= bytes.size() && bytes[at] != 0x0D; at += 32) {
            std::string name(reinterpret_cast<const char *>(&bytes[at]), 11);
            // A name that fills all 11 bytes has no terminator, so the length is cut only where a
            // zero byte is found.
            name.resize(name.find('\0') == std::string::npos ? 11 : name.find('\0'));
            source.AddField(name, char(bytes[at + 11]), bytes[at + 16], bytes[at + 17]);
        }
        TIndexFile index(source);
        index.OpenFile(mdx.string());
        EXPECT_GT(index.TagCount(), 0);
        for (int i = 0; i < index.TagCount(); ++i) {
            ASSERT_TRUE(index.SetIndexName(index.Tags(i).Name));
            index.First();
            int records = 0;
            // The cap ends the loop even if a walk never reached its end; the check after it only
            // asks that each tag yields at least one entry.
            while (index.Next() && records < 1000000)
                ++records;
            EXPECT_GT(records, 0) << index.Tags(i).Name;
        }
    }
}

} // namespace
} // namespace qx
