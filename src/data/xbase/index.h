// dBase B-tree index files: the production index (.mdx, up to 47 named tags in one file) and
// single-key files (any other extension). Opening reads the file header, checks the index's
// language driver against the table's, reads every tag's key header (sanitised against
// hostile sizes) and compiles its key expression over the table's fields; a selected tag is
// then walked in key order, page by page, yielding physical record numbers.
//
// The index reads its table's fields through TXBaseExprSource (parser.h), which the
// table file implements, so it opens over records in memory as well. The table publishes
// IndexDefs() unless ForceClose() is set, and its index cursor walks a tag selected with
// SetIndexName through First/Next (Last/Prior), reading the record PhysicalRecNo().
#pragma once

#include "core/set.h"
#include "core/stream.h"
#include "data/xbase/common.h"
#include "data/xbase/index_key.h"
#include "data/xbase/parser.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qx {

enum class TLocaleError { leNone, leUnknown, leTableIndexMismatch, leNotAvailable };
enum class TLocaleSolution { lsNotOpen, lsNoEdit, lsBinary };
// Asked when the index's language driver does not fit; solution starts as lsNotOpen.
using TXBaseLocaleErrorEvent = std::function<void(TLocaleError error, TLocaleSolution &solution)>;

enum class TIndexOption {
    ixPrimary,
    ixUnique,
    ixDescending,
    ixCaseInsensitive,
    ixExpression,
    ixNonMaintained
};
using TIndexOptions = TSet<TIndexOption>;

// An index definition as the table publishes it.
struct TXBaseIndexDef {
    std::string IndexFile; // tag name or index file name
    std::string SortField; // key expression
    TIndexOptions Options;
};

enum class TIndexUniqueMode { iuNone, iuUnique, iuDistinct };

// One key of an index file, from its header (after sanitising).
struct TIndexTag {
    std::string Name;       // tag name; for a single-key file the file's base name
    std::string Expression; // key expression text
    uint32_t HeaderPage = 0;
    uint32_t RootPage = 0;
    uint8_t Flags = 0; // 0x08 descending, 0x40 unique, 0x20 distinct
    char KeyType = 0;  // 'C' for character keys, anything else numeric
    int KeyLength = 0;
    int MaxEntries = 0;
    int EntryLength = 0;

    bool Descending() const { return Flags & 0x08; }
    TIndexUniqueMode UniqueMode() const;
    // ixExpression always; ixDescending, ixUnique, ixPrimary from the flags 0x08, 0x40, 0x20.
    TIndexOptions Options() const;
};

class TIndexFile {
public:
    static constexpr int cMaxTags = 47;

    explicit TIndexFile(const TXBaseExprSource &table);
    ~TIndexFile();
    TIndexFile(const TIndexFile &) = delete;
    TIndexFile &operator=(const TIndexFile &) = delete;

    // The table's language driver ID (0 = none); set before opening.
    int TableLanguageId = 0;
    TXBaseLocaleErrorEvent OnLocaleError;

    // Reads the index from stream; fileName's extension selects the layout (".MDX" in any
    // letter case for a production index). A key expression that does not compile raises
    // its error (EXBaseError or EParserException).
    void Open(const std::string &fileName, std::unique_ptr<TStream> stream);
    // The same over the file on disk, opened for reading and shared.
    void OpenFile(const std::string &fileName);
    void Close();
    bool Opened() const { return FStream != nullptr; }
    const std::string &FileName() const { return FFileName; }

    bool IsMdx() const { return FMdx; }
    // xBaseIII for a single-key file, xBaseIV or xBaseVII for a production index.
    TXBaseVersion IndexVersion() const { return FVersion; }
    int LanguageId() const { return FLanguageId; } // the index's own driver ID
    TLocaleError LocaleError() const { return FLocaleError; }
    bool ForceClose() const { return FForceClose; }       // the table opens without it
    bool ForceReadOnly() const { return FForceReadOnly; } // keys may not be written
    bool CanEdit() const { return Opened() && !FForceClose && !FForceReadOnly; }
    // Keys compare byte-wise instead of through the language driver's collation (which, with
    // no sort tables shipped, orders by the bytes of its code page as well).
    bool BinaryCollation() const { return FBinaryCollation; }

    int TagCount() const { return int(FTags.size()); }
    const TIndexTag &Tags(int index) const;
    const TXBaseIndexParser &TagParser(int index) const;
    TXBaseIndexParser &TagParser(int index);
    int IndexOf(const std::string &tagName) const; // ignoring case; -1 when absent
    // The tags in tag table order, as the table's index definitions.
    std::vector<TXBaseIndexDef> IndexDefs() const;

    // Selects the tag to walk by name (ignoring case); false, and no tag, when absent.
    bool SetIndexName(const std::string &tagName);
    const std::string &IndexName() const { return FIndexName; }
    int SelectedTag() const { return FSelected; }

    // Compares two keys of the selected tag (descending tags negate).
    int CompareKeys(std::span<const uint8_t> a, std::span<const uint8_t> b) const;

    // Walking the selected tag: First/Last position before the first / after the last
    // entry; Next/Prior move and return false at the end. Entries naming the record just
    // returned are skipped. A page linked into its own path, a path deeper than 64 pages or
    // more page loads in one direction than the file has pages raise EXBaseError.
    void First();
    void Last();
    bool Next();
    bool Prior();
    uint32_t PhysicalRecNo() const; // 0 when not on an entry
    std::span<const uint8_t> CurrentKey() const;

private:
    struct TIndexPage;

    void CheckLocale();
    void ReadMdxTags(const std::vector<uint8_t> &header);
    void ReadSingleKey();
    void ReadKeyHeader(const std::vector<uint8_t> &header, TIndexTag &tag) const;
    void SanitizeKey(TIndexTag &tag) const;
    void AddTag(TIndexTag tag);
    std::vector<uint8_t> ReadAt(uint64_t offset, size_t size) const;

    TIndexPage LoadPage(uint32_t pageNo);
    uint32_t EntryNumber(const TIndexPage &page, int entry, int at) const;
    uint32_t EntryRecNo(const TIndexPage &page, int entry) const;
    void Descend(bool forward);
    void Restart(bool forward);
    const TIndexTag &Selected() const;
    [[noreturn]] void Corrupt(uint32_t pageNo) const;

    const TXBaseExprSource &FTable;
    std::unique_ptr<TStream> FStream;
    std::string FFileName;
    bool FMdx = false;
    TXBaseVersion FVersion = TXBaseVersion::xUnknown;
    int FPageSize = 512;     // bytes one page object reads
    int FPageHeader = 4;     // bytes before the first entry
    int FEntryHeader = 8;    // bytes before an entry's key
    uint64_t FPageCount = 0; // 512-byte units in the file
    int FLanguageId = 0;
    TLocaleError FLocaleError = TLocaleError::leNone;
    bool FForceClose = false;
    bool FForceReadOnly = false;
    bool FBinaryCollation = true;

    std::vector<TIndexTag> FTags;
    std::vector<std::unique_ptr<TXBaseIndexParser>> FParsers;
    std::string FIndexName;
    int FSelected = -1;

    std::vector<TIndexPage> FPath; // root first; the last page is the leaf
    uint32_t FLastRecNo = 0;
    bool FForward = true;
    uint64_t FLoads = 0; // page loads since the walk last changed direction
};

} // namespace qx
