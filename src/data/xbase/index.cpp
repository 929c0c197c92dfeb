/*
 * Reads dBase index files and walks one chosen key in order, yielding record numbers. Open takes
 * the layout from the extension, then passes key headers through ReadKeyHeader, SanitizeKey and
 * AddTag, which fills FTags and FParsers side by side. SetIndexName must pick a tag before a walk
 * or a key comparison, since both go through Selected, which throws otherwise. A walk keeps its
 * pages from root to leaf in FPath: Restart and Descend build it, Next and Prior step within the
 * leaf and climb to a parent when the leaf runs out.
 */
#include "data/xbase/index.h"

#include "core/bytes.h"
#include "core/fileutils.h"
#include "core/strutils.h"

#include <algorithm>

namespace qx {

namespace {

constexpr uint64_t cPageUnit = 512; // page numbers count 512-byte units
constexpr size_t cMdxHeaderSize = 2048;
constexpr size_t cKeyHeaderSize = 1024;
constexpr size_t cExpressionOffset = 24;
constexpr size_t cExpressionSize = 220;
constexpr size_t cMaxDepth = 64;

// Text of at most size bytes at offset, ending at the first NUL, without trailing blanks.
std::string Text(const std::vector<uint8_t> &buf, size_t at, size_t size) {
    ByteCursor c(buf.data(), buf.size());
    std::string s;
    if (!c.Seek(at))
        return s;
    c.ReadString(std::min(size, c.Remaining()), s);
    // Without a NUL, find gives npos and the minimum keeps the whole string.
    s.resize(std::min(s.find('\0'), s.size()));
    return TrimRight(s);
}

std::string BaseName(const std::string &fileName) {
    std::string name = ExtractFileName(fileName);
    return name.substr(0, name.find_last_of('.'));
}

} // namespace

// Distinct wins when both bits are set: flags 0x60 give iuDistinct here, while Options reports
// both ixUnique and ixPrimary.
TIndexUniqueMode TIndexTag::UniqueMode() const {
    if (Flags & 0x20)
        return TIndexUniqueMode::iuDistinct;
    return (Flags & 0x40) ? TIndexUniqueMode::iuUnique : TIndexUniqueMode::iuNone;
}

TIndexOptions TIndexTag::Options() const {
    TIndexOptions options{TIndexOption::ixExpression};
    if (Flags & 0x08)
        options.Include(TIndexOption::ixDescending);
    if (Flags & 0x40)
        options.Include(TIndexOption::ixUnique);
    if (Flags & 0x20)
        options.Include(TIndexOption::ixPrimary);
    return options;
}

// One B-tree page in memory, with the range of entries the walk visits on it.
struct TIndexFile::TIndexPage {
    uint32_t PageNo = 0;
    std::vector<uint8_t> Buffer;
    bool Inner = false;
    // Low 0 with High -1 is an empty range. Current may also stand at Low - 1 or High + 1, meaning
    // before the first or after the last entry.
    int Low = 0;
    int High = -1;
    int Current = -1;
};

TIndexFile::TIndexFile(const TXBaseExprSource &table) : FTable(table) {}

// Defined here because destroying FPath needs the complete TIndexPage, which the header only
// declares.
TIndexFile::~TIndexFile() = default;

void TIndexFile::OpenFile(const std::string &fileName) {
    Open(fileName, std::make_unique<TFileStream>(fileName, fmOpenRead | fmShareDenyNone));
}

// Takes ownership of the stream and drops any index opened before. If reading fails, the half-read
// index is closed before the error goes on, so Opened() is then false.
void TIndexFile::Open(const std::string &fileName, std::unique_ptr<TStream> stream) {
    Close();
    FFileName = fileName;
    FStream = std::move(stream);
    // A partial unit at the end is not counted: 1300 bytes give 2.
    FPageCount = uint64_t(std::max<int64_t>(FStream->Size(), 0)) / cPageUnit;
    FMdx = SameText(ExtractFileExt(fileName), ".mdx");
    // An .mdx page spans two units, so page number 4 starts at byte 2048 and also covers unit 5.
    FPageSize = FMdx ? 1024 : 512;
    FPageHeader = FMdx ? 8 : 4;
    FEntryHeader = FMdx ? 4 : 8;
    try {
        if (FMdx) {
            const std::vector<uint8_t> header = ReadAt(0, cMdxHeaderSize);
            FVersion = U8At(header, 0) == 3 ? TXBaseVersion::xBaseVII : TXBaseVersion::xBaseIV;
            FLanguageId = U8At(header, 31);
            // Must come before the tags are read: when the answer is not to open, no key
            // expression is compiled and the tag list stays empty.
            CheckLocale();
            if (!FForceClose)
                ReadMdxTags(header);
        } else {
            FVersion = TXBaseVersion::xBaseIII;
            ReadSingleKey();
        }
    } catch (...) {
        Close();
        throw;
    }
}

// TableLanguageId and OnLocaleError are kept, because the caller sets them before Open and Open
// itself starts with this call.
void TIndexFile::Close() {
    FStream.reset();
    FTags.clear();
    FParsers.clear();
    FPath.clear();
    FIndexName.clear();
    FSelected = -1;
    FLocaleError = TLocaleError::leNone;
    FForceClose = FForceReadOnly = false;
    FBinaryCollation = true;
    FLanguageId = 0;
}

void TIndexFile::CheckLocale() {
    FLocaleError = TLocaleError::leNone;
    FBinaryCollation = false;
    // An ID of 0 on either side means there is nothing to compare, so it is no mismatch; the
    // lookup below then uses whichever ID is set, the table's first.
    if (TableLanguageId != 0 && FLanguageId != 0 && FLanguageId != TableLanguageId) {
        FLocaleError = TLocaleError::leTableIndexMismatch;
    } else {
        switch (LookupCollation(TableLanguageId != 0 ? TableLanguageId : FLanguageId)) {
        case TCollationStatus::csBinary:
            FBinaryCollation = true;
            break;
        case TCollationStatus::csUnknown:
            FLocaleError = TLocaleError::leUnknown;
            break;
        case TCollationStatus::csNotAvailable:
            FLocaleError = TLocaleError::leNotAvailable;
            break;
        default:
            break;
        }
    }
    if (FLocaleError == TLocaleError::leNone)
        return;
    // With no handler assigned this default stands, and the index is refused.
    TLocaleSolution solution = TLocaleSolution::lsNotOpen;
    if (OnLocaleError)
        OnLocaleError(FLocaleError, solution);
    switch (solution) {
    case TLocaleSolution::lsNotOpen:
        FForceClose = true;
        break;
    case TLocaleSolution::lsNoEdit:
        FForceReadOnly = true;
        break;
    case TLocaleSolution::lsBinary:
        // The index stays editable, and FLocaleError still tells what was found.
        FBinaryCollation = true;
        break;
    }
}

// The result has the requested size whatever the file holds; bytes beyond its end are zero. Header
// and page parsing relies on this for truncated files.
std::vector<uint8_t> TIndexFile::ReadAt(uint64_t offset, size_t size) const {
    std::vector<uint8_t> buf(size, 0);
    const int64_t fileSize = FStream->Size();
    if (offset >= uint64_t(std::max<int64_t>(fileSize, 0)))
        return buf;
    FStream->Seek(int64_t(offset), TSeekOrigin::soBeginning);
    FStream->Read(buf.data(), int64_t(size)); // a short read leaves zeros
    return buf;
}

void TIndexFile::ReadMdxTags(const std::vector<uint8_t> &header) {
    const bool vii = FVersion == TXBaseVersion::xBaseVII;
    const uint64_t tagSize = U8At(header, 26);
    const int count = std::min<int>(U16LEAt(header, 28), cMaxTags);
    for (int i = 0; i < count; ++i) {
        // One slot of tagSize bytes is skipped before the first tag: with tagSize 32, tag 0 is at
        // byte 544 and tag 1 at 576.
        const std::vector<uint8_t> entry = ReadAt(512 + tagSize + uint64_t(i) * tagSize, 43);
        TIndexTag tag;
        tag.HeaderPage = U32LEAt(entry, 0);
        tag.Name = Text(entry, 4, vii ? 33 : 11);
        ReadKeyHeader(ReadAt(uint64_t(tag.HeaderPage) * cPageUnit, cKeyHeaderSize), tag);
        AddTag(std::move(tag));
    }
}

// The key header is the start of the file itself, so HeaderPage stays 0.
void TIndexFile::ReadSingleKey() {
    TIndexTag tag;
    tag.Name = UpperCase(BaseName(FFileName));
    ReadKeyHeader(ReadAt(0, 512), tag);
    AddTag(std::move(tag));
}

void TIndexFile::ReadKeyHeader(const std::vector<uint8_t> &header, TIndexTag &tag) const {
    tag.RootPage = U32LEAt(header, 0);
    tag.Flags = U8At(header, 8);
    tag.KeyType = char(U8At(header, 9));
    tag.KeyLength = U16LEAt(header, 12);
    tag.MaxEntries = U16LEAt(header, 14);
    tag.EntryLength = U16LEAt(header, 18);
    tag.Expression = Trim(Text(header, cExpressionOffset, cExpressionSize));
    SanitizeKey(tag);
}

// Sizes that cannot describe a page are recomputed from a key of at most 100 bytes; so are
// entries too short for their own key, which would make entries overlap.
void TIndexFile::SanitizeKey(TIndexTag &tag) const {
    // Widened to 64 bits because two 16-bit sizes can multiply to 4294836225, beyond an int.
    const bool overflows = int64_t(FPageSize) < int64_t(tag.MaxEntries) * tag.EntryLength;
    // This also catches an entry length of 0, by which LoadPage would otherwise divide.
    const bool tooShort = tag.EntryLength < FEntryHeader + tag.KeyLength;
    if (!overflows && !tooShort)
        return;
    tag.KeyLength = std::min(tag.KeyLength, TXBaseIndexParser::cMaxKeyLength);
    // Rounds the entry up to a multiple of 4. A 10-byte key in an .mdx gives (10 + 4 + 3) & ~3 =
    // 16, and (1024 - 8) / 16 = 63 entries per page.
    tag.EntryLength = (tag.KeyLength + FEntryHeader + 3) & ~3;
    tag.MaxEntries = (FPageSize - FPageHeader) / tag.EntryLength;
}

void TIndexFile::AddTag(TIndexTag tag) {
    auto parser = std::make_unique<TXBaseIndexParser>(FTable);
    // Parsing comes before either list grows, so an expression that throws cannot leave FTags and
    // FParsers with different lengths.
    parser->ParseExpression(tag.Expression);
    FTags.push_back(std::move(tag));
    FParsers.push_back(std::move(parser));
}

const TIndexTag &TIndexFile::Tags(int index) const {
    CheckListIndex(index, TagCount());
    return FTags[size_t(index)];
}

const TXBaseIndexParser &TIndexFile::TagParser(int index) const {
    CheckListIndex(index, TagCount());
    return *FParsers[size_t(index)];
}

TXBaseIndexParser &TIndexFile::TagParser(int index) {
    CheckListIndex(index, TagCount());
    return *FParsers[size_t(index)];
}

int TIndexFile::IndexOf(const std::string &tagName) const {
    for (int i = 0; i < TagCount(); ++i)
        if (SameText(FTags[size_t(i)].Name, tagName))
            return i;
    return -1;
}

std::vector<TXBaseIndexDef> TIndexFile::IndexDefs() const {
    std::vector<TXBaseIndexDef> defs;
    for (const TIndexTag &tag : FTags)
        defs.push_back({tag.Name, tag.Expression, tag.Options()});
    return defs;
}

bool TIndexFile::SetIndexName(const std::string &tagName) {
    // The old path was laid out with the previous tag's entry length, so it is dropped even when
    // the name is not found.
    FPath.clear();
    FSelected = IndexOf(tagName);
    FIndexName = FSelected >= 0 ? FTags[size_t(FSelected)].Name : std::string();
    return FSelected >= 0;
}

const TIndexTag &TIndexFile::Selected() const {
    if (FSelected < 0)
        throw EXBaseError("No index tag selected.");
    return FTags[size_t(FSelected)];
}

int TIndexFile::CompareKeys(std::span<const uint8_t> a, std::span<const uint8_t> b) const {
    const TIndexTag &tag = Selected();
    TIndexKeyKind kind = tag.KeyType == 'C' ? TIndexKeyKind::ikCharacter
                         : FMdx             ? TIndexKeyKind::ikMdxNumeric
                                            : TIndexKeyKind::ikNdxNumeric;
    return CompareIndexKeys(kind, a, b, tag.Descending());
}

// ---------------------------------------------------------------------------------------
// Walking

void TIndexFile::Corrupt(uint32_t pageNo) const {
    throw EXBaseError(Format("Index \"%s\" is corrupt: page %d.", FIndexName, int64_t(pageNo)));
}

uint32_t TIndexFile::EntryNumber(const TIndexPage &page, int entry, int at) const {
    const TIndexTag &tag = Selected();
    return U32LEAt(page.Buffer, size_t(FPageHeader) + size_t(entry) * size_t(tag.EntryLength) + at);
}

// An .mdx entry has a single number before its key, a record on a leaf and a child page on an
// inner page. In other files the child page comes first and the record number follows at byte 4.
uint32_t TIndexFile::EntryRecNo(const TIndexPage &page, int entry) const {
    return EntryNumber(page, entry, FMdx ? 0 : 4);
}

TIndexFile::TIndexPage TIndexFile::LoadPage(uint32_t pageNo) {
    // Bounds a walk over damaged links: in a file of 100 units, load 165 in one direction raises
    // the error.
    if (++FLoads > FPageCount + cMaxDepth)
        Corrupt(pageNo);
    const TIndexTag &tag = Selected();
    TIndexPage page;
    page.PageNo = pageNo;
    // A page number outside the file yields a zeroed page, which reads as an empty leaf.
    page.Buffer = pageNo >= 1 && pageNo <= FPageCount
                      ? ReadAt(uint64_t(pageNo) * cPageUnit, size_t(FPageSize))
                      : std::vector<uint8_t>(size_t(FPageSize), 0);
    const int capacity = (FPageSize - FPageHeader) / tag.EntryLength;
    const int64_t stored = FMdx ? U16LEAt(page.Buffer, 0) : U32LEAt(page.Buffer, 0);
    // The stored count comes from the file and is cut to what fits in the buffer.
    const int count = int(std::min<int64_t>(stored, capacity));
    if (FMdx)
        page.Inner = count < tag.MaxEntries && count < capacity && EntryNumber(page, count, 0) != 0;
    else
        page.Inner = EntryNumber(page, 0, 0) != 0;
    // An inner page has one subtree more than it has keys.
    page.High = page.Inner ? std::min(count, capacity - 1) : count - 1;
    return page;
}

// Follows the child at each Current until a leaf ends the path. The leaf is left one step outside
// its range, so the caller's next move lands on its first or last entry.
void TIndexFile::Descend(bool forward) {
    while (FPath.back().Inner) {
        const TIndexPage &parent = FPath.back();
        const uint32_t child = EntryNumber(parent, parent.Current, 0);
        if (FPath.size() >= cMaxDepth)
            Corrupt(child);
        // A child already on the path would make the descent circle.
        for (const TIndexPage &p : FPath)
            if (p.PageNo == child)
                Corrupt(child);
        TIndexPage page = LoadPage(child);
        page.Current = page.Inner ? (forward ? page.Low : page.High)
                                  : (forward ? page.Low - 1 : page.High + 1);
        FPath.push_back(std::move(page));
    }
}

void TIndexFile::Restart(bool forward) {
    FPath.clear();
    FLastRecNo = 0;
    FForward = forward;
    FLoads = 0;
    TIndexPage root = LoadPage(Selected().RootPage);
    root.Current =
        root.Inner ? (forward ? root.Low : root.High) : (forward ? root.Low - 1 : root.High + 1);
    FPath.push_back(std::move(root));
    Descend(forward);
}

void TIndexFile::First() {
    Restart(true);
}
void TIndexFile::Last() {
    Restart(false);
}

// With no path yet it starts from the first entry, so calling First beforehand is optional.
bool TIndexFile::Next() {
    if (FPath.empty())
        First();
    // Turning round grants a fresh load budget, as the same pages may be loaded again.
    if (!FForward) {
        FForward = true;
        FLoads = 0;
    }
    for (;;) {
        TIndexPage &leaf = FPath.back();
        if (leaf.Current < leaf.High) {
            const uint32_t recNo = EntryRecNo(leaf, ++leaf.Current);
            // Neighbouring entries for records 5, 5, 7 yield 5 and 7. Since FLastRecNo starts at
            // 0, leading entries with record number 0 are passed over too.
            if (recNo == FLastRecNo)
                continue;
            FLastRecNo = recNo;
            return true;
        }
        // Climbs from the leaf's parent to the nearest ancestor with a subtree left to visit.
        int level = int(FPath.size()) - 2;
        while (level >= 0 && FPath[size_t(level)].Current >= FPath[size_t(level)].High)
            --level;
        if (level < 0) {
            // The path is kept with the leaf just past its end, so a following Prior returns the
            // last entry.
            leaf.Current = leaf.High + 1;
            FLastRecNo = 0;
            return false;
        }
        // This drops the page that leaf refers to; the loop must fetch back() again, and does so.
        // Looping also passes over empty leaves.
        FPath.resize(size_t(level) + 1);
        ++FPath.back().Current;
        Descend(true);
    }
}

// Mirror of Next: it moves towards Low and enters new subtrees from their high end.
bool TIndexFile::Prior() {
    if (FPath.empty())
        Last();
    if (FForward) {
        FForward = false;
        FLoads = 0;
    }
    for (;;) {
        TIndexPage &leaf = FPath.back();
        if (leaf.Current > leaf.Low) {
            const uint32_t recNo = EntryRecNo(leaf, --leaf.Current);
            if (recNo == FLastRecNo)
                continue;
            FLastRecNo = recNo;
            return true;
        }
        int level = int(FPath.size()) - 2;
        while (level >= 0 && FPath[size_t(level)].Current <= FPath[size_t(level)].Low)
            --level;
        if (level < 0) {
            leaf.Current = leaf.Low - 1;
            // Cleared so that a following Next can return the first entry again, though its record
            // was the last one returned.
            FLastRecNo = 0;
            return false;
        }
        FPath.resize(size_t(level) + 1);
        --FPath.back().Current;
        Descend(false);
    }
}

uint32_t TIndexFile::PhysicalRecNo() const {
    if (FPath.empty())
        return 0;
    const TIndexPage &leaf = FPath.back();
    // First and Last stop outside the leaf's range, so this gives 0 until Next or Prior has moved.
    if (leaf.Inner || leaf.Current < leaf.Low || leaf.Current > leaf.High)
        return 0;
    return EntryRecNo(leaf, leaf.Current);
}

// The span points into the leaf's buffer in FPath, so use it before the walk moves or another tag
// is selected.
std::span<const uint8_t> TIndexFile::CurrentKey() const {
    if (PhysicalRecNo() == 0)
        return {};
    const TIndexPage &leaf = FPath.back();
    const TIndexTag &tag = Selected();
    ByteCursor page(leaf.Buffer.data(), leaf.Buffer.size()), key;
    const size_t at =
        size_t(FPageHeader) + size_t(leaf.Current) * size_t(tag.EntryLength) + size_t(FEntryHeader);
    if (!page.Sub(at, size_t(tag.KeyLength), key))
        return {};
    return {key.Data(), key.Size()};
}

} // namespace qx
