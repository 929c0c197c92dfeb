/*
 * Holds the state of a PDF document being built: fonts, pages, cross-reference entries and page
 * content. StartDocument resets it and creates the fixed entries, after which the Create methods
 * supply page objects. Content is written to one shared buffer that belongs to a single page at a
 * time; when another page is opened, the bytes move to the content store. With a spool file set,
 * FinishPage sends a page's content there, compressed if asked, and keeps only a small record and
 * the annotations. Later queries by page index work for both live and released pages.
 */
#include "pdf/document.h"

#include "pdf/internal/compress.h"
#include "pdf/internal/contentspool.h"
#include "pdf/internal/contentstore.h"
#include "pdf/internal/deflatepool.h"
#include "pdf/internal/stdfontwidths.h"

#include "core/fileutils.h"
#include "core/sysutils.h"

#include <algorithm>
#include <cmath>

namespace qx {

TPDFLineStyleDef &TPDFLineStyleDefs::AddLineStyleDef() {
    FList.emplace_back();
    return FList.back();
}

// The check comes before the cast, which would turn a negative index into a huge one.
TPDFLineStyleDef &TPDFLineStyleDefs::Items(int index) {
    CheckListIndex(index, Count());
    return FList[size_t(index)];
}

// FSections is built over the page list, so FPages has to exist first. Reset replaces the two in
// the same order.
TPDFDocument::TPDFDocument(TComponent *owner)
    : TComponent(owner), FImages(std::make_unique<TPDFImages>(this)),
      FPages(std::make_unique<TPDFPages>(this)),
      FSections(std::make_unique<TPDFSectionList>(FPages.get())),
      FTrailer(std::make_unique<TPDFDictionary>(this)),
      FContentStore(std::make_unique<TPDFContentStore>()) {}

// Pages and objects refer to the document; they go first.
TPDFDocument::~TPDFDocument() {
    FPages.reset();
    FGlobalXRefs.clear();
    FTrailer.reset();
}

// Empties fonts, images, pages, stored content and page records, but leaves the cross-reference
// entries and the trailer to StartDocument.
void TPDFDocument::Reset() {
    FLineStyleDefs.Clear();
    FFonts.Clear();
    FImages->Clear();
    FontFiles.clear();
    FPages = std::make_unique<TPDFPages>(this);
    FSections = std::make_unique<TPDFSectionList>(FPages.get());
    FContentStore->Clear();
    FPageRecords.clear();
    FPaperSizes.clear();
    // FLastPaper is an index into FPaperSizes. With the list empty, 0 is out of range, which makes
    // MakeRecord search and add the first size.
    FLastPaper = 0;
    FReleasedAnnots.clear();
    // An empty list counts as sorted; only a page finished out of order changes that.
    FReleasedAnnotsSorted = true;
}

// Old state goes first, then the new entries are created. Options are read here, so those for
// metadata and the trailer ID must be set before the call.
void TPDFDocument::StartDocument() {
    FPageRuns.clear();
    FPageRunObjects = 0;
    FImplicitSection.reset();
    FPageFontRefs.clear();
    FPageImageRefs.clear();
    Reset();
    FGlobalXRefs.clear();
    FTrailer = std::make_unique<TPDFDictionary>(this);
    CurrentColor.clear();
    CurrentWidth.clear();
    // Has to be the first entry made, since object numbers follow the order of creation and
    // GlobalXRefByName begins its search at 1.
    CreateGlobalXRef(); // the free entry 0
    FTrailer->AddInteger("Size", 0);
    CreateCatalogEntry();
    CreateInfoEntry();
    if (HasOption(TPDFOption::poMetadataEntry))
        CreateMetadataEntry();
    if (!HasOption(TPDFOption::poNoTrailerID))
        CreateTrailerID();
    CreatePreferencesEntry();
    // A directory set earlier is kept; it is where AddFont looks for files given without a path.
    if (FontDirectory.empty())
        FontDirectory = ExecutableDir();
}

TPDFImageStreamOptions TPDFDocument::ImageStreamOptions() const {
    TPDFImageStreamOptions result;
    if (HasOption(TPDFOption::poCompressImages))
        result.Include(TPDFImageStreamOption::isoCompressed);
    if (HasOption(TPDFOption::poUseImageTransparency))
        result.Include(TPDFImageStreamOption::isoTransparent);
    return result;
}

// Adding the same name twice returns the first index, the number that TPDFEmbeddedFont later uses
// to find the definition. The name is not checked here; GetStdFontCharWidthsArray does that when
// widths are needed.
int TPDFDocument::AddFont(const std::string &name) {
    for (int i = 0; i < FFonts.Count(); ++i)
        if (FFonts.Font(i).Name == name)
            return i;
    TPDFFont &font = FFonts.AddFontDef();
    font.Name = name;
    font.IsStdFont = true;
    return FFonts.Count() - 1;
}

// The name alone decides whether a font is known: if it is, its index is returned and fontFile is
// not looked at.
int TPDFDocument::AddFont(const std::string &fontFile, const std::string &name) {
    for (int i = 0; i < FFonts.Count(); ++i)
        if (FFonts.Font(i).Name == name)
            return i;
    // A bare file name is taken from FontDirectory, so "a.ttf" with "/fonts" gives "/fonts/a.ttf".
    // A name with any directory part, such as "sub/a.ttf", is used as it stands.
    const std::string path = ExtractFilePath(fontFile).empty()
                                 ? IncludeTrailingPathDelimiter(FontDirectory) + fontFile
                                 : fontFile;
    // Loaded before it is added, so that a refused font leaves no half-made definition.
    auto font = std::make_unique<TPDFFont>();
    font->SetFontFilename(path);
    font->Name = name;
    font->IsStdFont = false;
    FFonts.Add(std::move(font));
    return FFonts.Count() - 1;
}

// The match is exact and case-sensitive: "helvetica" or "Times" alone is not a standard font.
bool TPDFDocument::IsStandardPDFFont(const std::string &name) {
    static const char *const names[] = {
        "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
        "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
        "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
        "Symbol",      "ZapfDingbats"};
    for (const char *n : names)
        if (name == n)
            return true;
    return false;
}

const TPDFCharWidths &TPDFDocument::GetStdFontCharWidthsArray(const std::string &name) {
    if (!IsStandardPDFFont(name))
        throw EPDF(Format("Unknown standard PDF font name <%s>.", name));
    // The four Courier fonts share one table, so "Courier-Bold" is looked up as "Courier". Other
    // names must match a table exactly.
    const std::string key = name.rfind("Courier", 0) == 0 ? "Courier" : name;
    for (size_t i = 0; i < cStdFontWidthTableCount; ++i)
        if (key == cStdFontWidthTables[i].Name)
            return cStdFontWidthTables[i].Widths;
    throw EPDF(Format("Unknown standard PDF font name <%s>.", name));
}

std::unique_ptr<TPDFPage> TPDFDocument::CreatePage() {
    return std::make_unique<TPDFPage>(this);
}

// Makes the page the owner of the shared buffer. If page A is written, then B, then A again, A's
// first bytes are a stored part and its later ones are in the buffer, so their order is kept. A
// caller must not go on writing for a page after another was opened, because both get the same
// output object.
TPDFOutput &TPDFDocument::OpenPageContent(TPDFPage &page) {
    std::string &open = FOpenContent.Buffer();
    // The previous owner's bytes must be stored before the buffer is cleared. An empty buffer adds
    // no part.
    if (FOpenPage && !open.empty())
        FOpenPage->FStoredContent.push_back(FContentStore->Keep(open));
    open.clear();
    FOpenPage = &page;
    return FOpenContent;
}

// Returns a view into the shared buffer, not a copy, so it holds only until the buffer is written
// to or cleared. It is empty for a page that is not the open one.
std::string_view TPDFDocument::OpenContent(const TPDFPage &page) const {
    return FOpenPage == &page ? std::string_view(FOpenContent.Buffer()) : std::string_view();
}

// From here on FinishPage releases pages instead of returning false. The thread count is fixed now
// and decides whether a pool is used.
void TPDFDocument::SpoolContentTo(const std::string &fileName) {
    FSpool = std::make_unique<TPDFContentSpool>(fileName);
    FDeflateThreads = DeflateThreadCount();
}

// Returns false and changes nothing if there is no spool or the page has no index in the list. On
// true the page has been released, and the caller must no longer use it.
bool TPDFDocument::FinishPage(TPDFPage &page) {
    if (!FSpool || page.Index() < 0)
        return false;
    std::string_view bytes = OpenContent(page);
    std::string joined;
    // A page written in one go is used straight from the shared buffer. Only one with stored parts
    // is joined, into a string declared outside this block so that the view stays valid below.
    if (!page.FStoredContent.empty()) {
        for (std::string_view part : page.ContentParts())
            joined.append(part);
        bytes = joined;
    }
    const auto index = size_t(page.Index());
    const TPageRecord finished = MakeRecord(page);
    // Pages may finish in any order. Finishing page 5 with two records present fills slots 2 to 5
    // with copies; slots 2 to 4 are overwritten when their own pages finish, and PageRecord does
    // not read them before.
    if (FPageRecords.size() <= index)
        FPageRecords.resize(index + 1, finished);
    TPageRecord &record = FPageRecords[index];
    record = finished;
    // Finishing page 3 after page 5 breaks the ascending order that the binary searches in
    // PageAnnots and PageAnnotCount rely on, so SortReleasedAnnots has to run before them.
    if (!page.Annots().empty() && !FReleasedAnnots.empty() &&
        FReleasedAnnots.back().PageIndex > int32_t(index))
        FReleasedAnnotsSorted = false;
    for (const TPDFAnnot &annot : page.Annots())
        FReleasedAnnots.push_back({int32_t(index), annot});
    // Content streams are never exempt from compression.
    const bool deflate = HasOption(TPDFOption::poCompressText);
    // The pool gets its own copy of the bytes, because the shared buffer is cleared below while a
    // worker may still be compressing. The index is queued in the same order as the job, which is
    // how a result finds its page again.
    if (deflate && FDeflateThreads > 1) {
        if (!FDeflatePool)
            FDeflatePool = std::make_unique<TDeflatePool>(FDeflateThreads);
        FDeflatePool->Submit(std::string(bytes));
        FDeflatingPages.push_back(int32_t(index));
    } else {
        if (deflate)
            bytes = Deflater().Deflate(bytes);
        record.SetSpooled({FSpool->Append(bytes), int64_t(bytes.size()), deflate});
    }
    // Must follow the last use of bytes, which may point into the buffer cleared here. It also
    // drops the pointer to the page before the page list releases it.
    ReleasePage(page);
    FPages->Release(int(index));
    SpoolDeflatedPages(false);
    return true;
}

// Moves finished results to the spool file, oldest first. With all false it stops once the oldest
// job is still running and no more than four jobs per thread are waiting: with 8 threads, a 33rd
// job forces the oldest to be taken. With all true it empties the queue, which is needed before
// the records of those pages can be relied on.
void TPDFDocument::SpoolDeflatedPages(bool all) {
    const size_t inFlight = 4 * size_t(FDeflateThreads);
    // The pool is only touched while the queue has entries, and those exist only after FinishPage
    // has created it.
    while (!FDeflatingPages.empty() &&
           (all || FDeflatingPages.size() > inFlight || FDeflatePool->OldestDone())) {
        const auto index = size_t(FDeflatingPages.front());
        FDeflatingPages.pop_front();
        const std::string bytes = FDeflatePool->TakeOldest();
        FPageRecords[index].SetSpooled({FSpool->Append(bytes), int64_t(bytes.size()), true});
    }
}

TPDFDocument::TPageRecord TPDFDocument::MakeRecord(const TPDFPage &page) {
    // Pages of a document share a few paper sizes.
    const std::pair<int32_t, int32_t> size{page.Paper().W, page.Paper().H};
    // Tries the size of the previous page first, which spares the search in a run of equal pages.
    // Sizes A, A, B give the indices 0, 0, 1.
    if (FLastPaper >= FPaperSizes.size() || FPaperSizes[FLastPaper] != size) {
        const auto known = std::find(FPaperSizes.begin(), FPaperSizes.end(), size);
        // For an unknown size this is the current length of the list, which becomes a valid index
        // once the size is appended. It is computed first because appending may invalidate the
        // iterator.
        FLastPaper = uint32_t(known - FPaperSizes.begin());
        if (known == FPaperSizes.end())
            FPaperSizes.push_back(size);
    }
    // One record stays in memory per released page, so a field that makes it larger stops the
    // build.
    static_assert(sizeof(TPageRecord) == 16);
    TPageRecord record;
    record.Paper = FLastPaper;
    record.HasImages = page.HasImages();
    record.SetSpooled(page.SpooledContent());
    return record;
}

void TPDFDocument::TPageRecord::SetSpooled(const TPDFPage::TSpooledContent &spooled) {
    Offset = spooled.Offset;
    Length = int32_t(spooled.Length);
    Deflated = spooled.Deflated;
}

// A live page gets a fresh record on each call, which may add its paper size to the list; a
// released one has only the record that FinishPage stored.
TPDFDocument::TPageRecord TPDFDocument::PageRecord(int index) {
    if (FPages->IsReleased(index))
        return FPageRecords[size_t(index)];
    return MakeRecord(*FPages->Pages(index));
}

// Finds the first annotation of a released page by binary search, then counts forward while the
// index matches. A page without annotations gives 0.
int32_t TPDFDocument::PageAnnotCount(int index) const {
    if (!FPages->IsReleased(index))
        return int32_t(FPages->Pages(index)->Annots().size());
    const auto first = std::lower_bound(
        FReleasedAnnots.begin(), FReleasedAnnots.end(), int32_t(index),
        [](const TReleasedAnnot &annot, int32_t page) { return annot.PageIndex < page; });
    auto last = first;
    while (last != FReleasedAnnots.end() && last->PageIndex == index)
        ++last;
    return int32_t(last - first);
}

// The pointers refer to the page's own list or to FReleasedAnnots, so use them before another
// FinishPage or SortReleasedAnnots changes it.
std::vector<const TPDFAnnot *> TPDFDocument::PageAnnots(int index) const {
    std::vector<const TPDFAnnot *> result;
    if (!FPages->IsReleased(index)) {
        for (const TPDFAnnot &annot : FPages->Pages(index)->Annots())
            result.push_back(&annot);
        return result;
    }
    auto it = std::lower_bound(
        FReleasedAnnots.begin(), FReleasedAnnots.end(), int32_t(index),
        [](const TReleasedAnnot &annot, int32_t page) { return annot.PageIndex < page; });
    for (; it != FReleasedAnnots.end() && it->PageIndex == index; ++it)
        result.push_back(&it->Annot);
    return result;
}

void TPDFDocument::SortReleasedAnnots() {
    if (FReleasedAnnotsSorted)
        return;
    // The sort is stable, so annotations of one page keep the order in which they were added.
    std::stable_sort(
        FReleasedAnnots.begin(), FReleasedAnnots.end(),
        [](const TReleasedAnnot &a, const TReleasedAnnot &b) { return a.PageIndex < b.PageIndex; });
    FReleasedAnnotsSorted = true;
}

// Does nothing unless this page owns the buffer, so releasing one page cannot discard the unsaved
// content of another.
void TPDFDocument::ReleasePage(const TPDFPage &page) {
    if (FOpenPage != &page)
        return;
    FOpenPage = nullptr;
    FOpenContent.Buffer().clear();
}

// This and the Create methods after it hand the new object to the caller. The objects refer back
// to this document when written, so it must outlive them.
std::unique_ptr<TPDFText> TPDFDocument::CreateText(float x, float y, const std::string &text,
                                                   TPDFEmbeddedFont *font, float degrees,
                                                   bool underline, bool strikeThrough,
                                                   uint32_t color) {
    return std::make_unique<TPDFText>(this, x, y, text, font, degrees, underline, strikeThrough,
                                      color);
}

std::unique_ptr<TPDFUTF8Text>
TPDFDocument::CreateUTF8Text(float x, float y, const std::string &text, TPDFEmbeddedFont *font,
                             float degrees, bool underline, bool strikeThrough, uint32_t color) {
    return std::make_unique<TPDFUTF8Text>(this, x, y, text, font, degrees, underline, strikeThrough,
                                          color);
}

std::unique_ptr<TPDFRectangle> TPDFDocument::CreateRectangle(float x, float y, float w, float h,
                                                             float lineWidth, bool fill,
                                                             bool stroke) {
    return std::make_unique<TPDFRectangle>(this, x, y, w, h, lineWidth, fill, stroke);
}

std::unique_ptr<TPDFEllipse> TPDFDocument::CreateEllipse(float x, float y, float w, float h,
                                                         float lineWidth, bool fill, bool stroke) {
    return std::make_unique<TPDFEllipse>(this, x, y, w, h, lineWidth, fill, stroke);
}

std::unique_ptr<TPDFLineSegment> TPDFDocument::CreateLineSegment(float width, TPDFCoord p1,
                                                                 TPDFCoord p2, bool stroke) {
    return std::make_unique<TPDFLineSegment>(this, width, p1, p2, stroke);
}

std::unique_ptr<TPDFColor> TPDFDocument::CreateColor(uint32_t color, bool stroke) {
    return std::make_unique<TPDFColor>(this, stroke, color);
}

std::unique_ptr<TPDFLineStyle> TPDFDocument::CreateLineStyle(TPDFPenStyle penStyle,
                                                             float lineWidth) {
    return std::make_unique<TPDFLineStyle>(this, penStyle, 0, lineWidth);
}

std::unique_ptr<TPDFImage> TPDFDocument::CreateImage(float x, float y, float w, float h,
                                                     int number) {
    return std::make_unique<TPDFImage>(this, number, TPDFCoord{x, y}, TPDFCoord{w, h});
}

std::unique_ptr<TPDFEmbeddedFont> TPDFDocument::CreateEmbeddedFont(TPDFPage *page, int fontIndex,
                                                                   int pointSize) {
    return std::make_unique<TPDFEmbeddedFont>(this, page, fontIndex, std::to_string(pointSize));
}

TPDFXRef &TPDFDocument::CreateGlobalXRef() {
    return FGlobalXRefs.emplace_back(this);
}

// The index is an object number, not a position in FGlobalXRefs; the two differ once page objects
// have numbers of their own.
TPDFXRef &TPDFDocument::GlobalXRefs(int index) const {
    CheckListIndex(index, GlobalXRefCount());
    return FGlobalXRefs[EntryIndexOf(index)];
}

// Subtracts the page objects numbered before the wanted one. With a run of 5 objects from number
// 10, number 7 is entry 7, number 15 is entry 10, and 12 throws because it lies inside the run.
// The early exit needs the runs in ascending order.
size_t TPDFDocument::EntryIndexOf(int number) const {
    int32_t before = 0; // page objects numbered before `number`
    for (const TPageRun &run : FPageRuns) {
        if (number < run.FirstNumber)
            break;
        if (number < run.FirstNumber + run.ObjectCount)
            throw EPDF(
                Format("Object %d is written from its page and has no table entry.", number));
        before += run.ObjectCount;
    }
    return size_t(number - before);
}

// Compares only the first value of each dictionary, so an entry is found only if its type name was
// added first. Empty dictionaries are skipped, and a first value that is not a name does not
// match.
TPDFXRef &TPDFDocument::GlobalXRefByName(const std::string &typeName) const {
    for (size_t i = 1; i < FGlobalXRefs.size(); ++i) {
        TPDFDictionary &dict = FGlobalXRefs[i].Dict();
        if (dict.Count() == 0)
            continue;
        auto *name = dynamic_cast<TPDFName *>(dict.Values(0));
        if (name && name->Name() == typeName)
            return FGlobalXRefs[i];
    }
    throw EPDF(Format("Error: no global XRef named \"%s\".", typeName));
}

std::string TPDFDocument::GetFontNamePrefix(int index) {
    // Six capital letters: the last two count the definitions (GRAEAA, GRAEAB, ... GRAEBA).
    std::string tag = "GRAEAA";
    int n = index < 0 ? 0 : index;
    // Adds the index in base 26 from the last letter on, each letter wrapping without a carry.
    // Index 27 leaves 1 for the last letter and 1 for the one before, giving "GRAEBB". A negative
    // index is treated as 0.
    for (int pos = 5; pos >= 0 && n > 0; --pos) {
        tag[size_t(pos)] = char('A' + (tag[size_t(pos)] - 'A' + n % 26) % 26);
        n /= 26;
    }
    return tag + "+";
}

// Writes local time followed by its distance from UTC: 14:07:09 on 5 March 2024 at +330 minutes
// gives "D:20240305140709+05'30'". Milliseconds are dropped.
std::string TPDFDocument::DateToPDFDate(TDateTime date) {
    int year, month, day, hour, minute, second, msec;
    DecodeDate(date, year, month, day);
    DecodeTime(date, hour, minute, second, msec);
    std::string s = Format("D:%.4d%.2d%.2d%.2d%.2d%.2d", year, month, day, hour, minute, second);
    const int offset = LocalUtcOffsetMinutes(date);
    if (offset == 0)
        return s + "Z";
    // The sign is written separately, so hours and minutes are taken from the absolute value: -90
    // becomes "-01'30'".
    const int a = std::abs(offset);
    return s + (offset > 0 ? "+" : "-") + Format("%.2d'%.2d'", a / 60, a % 60);
}

void TPDFDocument::CompressStream(const TBytes &source, TBytes &dest, int level, bool skipHeader) {
    DeflateBytes(source.data(), source.size(), dest, level, skipHeader);
}

} // namespace qx
