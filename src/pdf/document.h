// The PDF document: sections, pages, font definitions, images, information and options,
// and the writer that turns them into a PDF 1.3 file.
#pragma once

#include "pdf/content.h"
#include "pdf/fontdef.h"
#include "pdf/images.h"
#include "pdf/objects.h"
#include "pdf/page.h"
#include "pdf/pdftypes.h"

#include "core/component.h"
#include "core/stream.h"
#include "core/types.h"

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace qx {

class TPDFContentSpool;
class TDeflatePool;
class TPDFContentStore;
class TDeflater;
struct TDeflateJob;

struct TPDFInfos {
    std::string Title;
    std::string Author;
    std::string ApplicationName;
    std::string Producer = "Wendel Toolkit 1.4";
    TDateTime CreationDate = 0; // 0: none
    std::string Keywords;
};

// A named line style (colour, width, pen style).
struct TPDFLineStyleDef {
    uint32_t Color = 0;
    float LineWidth = 1;
    TPDFPenStyle PenStyle = TPDFPenStyle::ppsSolid;
};

class TPDFLineStyleDefs {
public:
    TPDFLineStyleDef &AddLineStyleDef();
    int Count() const { return int(FList.size()); }
    TPDFLineStyleDef &Items(int index); // EListError out of range
    void Clear() { FList.clear(); }

private:
    std::vector<TPDFLineStyleDef> FList;
};

using TPDFCharWidths = std::array<int32_t, 256>;

class TPDFDocument : public TComponent {
public:
    explicit TPDFDocument(TComponent *owner = nullptr);
    ~TPDFDocument() override;
    std::string ClassName() const override { return "TPDFDocument"; }

    // Reset, then the catalog, information, metadata, trailer ID and viewer preferences.
    void StartDocument();
    void Reset();

    // Standard font by name; the index of an existing definition with that name otherwise.
    int AddFont(const std::string &name);
    // TrueType font; a file name without directory is taken relative to FontDirectory.
    int AddFont(const std::string &fontFile, const std::string &name);
    static bool IsStandardPDFFont(const std::string &name);
    // EPDF "Unknown standard PDF font name <%s>." for other names.
    static const TPDFCharWidths &GetStdFontCharWidthsArray(const std::string &name);

    // Builds the page tree, font and image objects, then writes the file from position 0.
    void SaveToStream(TStream &stream);
    void SaveToFile(const std::string &fileName);

    // Settings.
    TPDFLineCapStyle LineCapStyle = TPDFLineCapStyle::plcsRoundCap;
    TPDFPaperOrientation DefaultOrientation = TPDFPaperOrientation::ppoPortrait;
    TPDFPaperType DefaultPaperType = TPDFPaperType::ptA4;
    TPDFUnitOfMeasure UnitOfMeasure = TPDFUnitOfMeasure::uomMillimeters;
    std::string FontDirectory;
    std::vector<std::string> FontFiles;
    TPDFInfos Infos;
    TPDFOptions Options{TPDFOption::poCompressFonts, TPDFOption::poCompressImages};
    bool Preferences = true;
    TPDFPageLayout PageLayout = TPDFPageLayout::lSingle;
    std::string ZoomValue = "100";

    // The last colour and line-width commands written, shared by all content streams.
    std::string CurrentColor;
    std::string CurrentWidth;

    TPDFFontDefs &Fonts() { return FFonts; }
    TPDFImages &Images() { return *FImages; }
    TPDFPages &Pages() { return *FPages; }
    TPDFSectionList &Sections() { return *FSections; }
    TPDFLineStyleDefs &LineStyleDefs() { return FLineStyleDefs; }
    int32_t Catalogue() const { return FCatalogue; }
    TPDFImageStreamOptions ImageStreamOptions() const;
    bool HasOption(TPDFOption option) const { return Options.Contains(option); }

    // A new page of the document's page class (override CreatePage for another class).
    virtual std::unique_ptr<TPDFPage> CreatePage();

    // Pages draw into one open buffer, one page at a time: when another page draws, the bytes
    // of the previous one move to the content store. Used by TPDFPage.
    TPDFOutput &PageContentBuffer(TPDFPage &page) {
        return FOpenPage == &page ? FOpenContent : OpenPageContent(page);
    }
    // The bytes of `page` still in the open buffer (empty when another page is drawing).
    std::string_view OpenContent(const TPDFPage &page) const;
    void ReleasePage(const TPDFPage &page);
    // From now on finished pages keep their content in a file made under this name (and
    // unlinked at once) rather than in memory; its space goes with the document or when the
    // document has been saved. EFCreateError when it cannot be made.
    void SpoolContentTo(const std::string &fileName);
    // `page` is drawn completely: with a spool its content (deflated now when text is
    // compressed, as the writer would) moves there, and the page object is freed, leaving a
    // record of what the file needs (true then; `page` is gone). Nothing may be drawn on it
    // afterwards.
    bool FinishPage(TPDFPage &page);

    // Factories of page objects.
    std::unique_ptr<TPDFText> CreateText(float x, float y, const std::string &text,
                                         TPDFEmbeddedFont *font, float degrees, bool underline,
                                         bool strikeThrough, uint32_t color);
    std::unique_ptr<TPDFUTF8Text> CreateUTF8Text(float x, float y, const std::string &text,
                                                 TPDFEmbeddedFont *font, float degrees,
                                                 bool underline, bool strikeThrough,
                                                 uint32_t color);
    std::unique_ptr<TPDFRectangle> CreateRectangle(float x, float y, float w, float h,
                                                   float lineWidth, bool fill, bool stroke);
    std::unique_ptr<TPDFEllipse> CreateEllipse(float x, float y, float w, float h, float lineWidth,
                                               bool fill, bool stroke);
    std::unique_ptr<TPDFLineSegment> CreateLineSegment(float width, TPDFCoord p1, TPDFCoord p2,
                                                       bool stroke);
    std::unique_ptr<TPDFColor> CreateColor(uint32_t color, bool stroke);
    std::unique_ptr<TPDFLineStyle> CreateLineStyle(TPDFPenStyle penStyle, float lineWidth);
    std::unique_ptr<TPDFImage> CreateImage(float x, float y, float w, float h, int number);
    std::unique_ptr<TPDFEmbeddedFont> CreateEmbeddedFont(TPDFPage *page, int fontIndex,
                                                         int pointSize);

    // Object table: entry 0 is the free entry, entry n is indirect object n.
    TPDFXRef &CreateGlobalXRef();
    int GlobalXRefCount() const { return int(FGlobalXRefs.size()) + FPageRunObjects; }
    // EListError out of range; EPDF "Object %d is written from its page and has no table
    // entry." for the objects of a page.
    TPDFXRef &GlobalXRefs(int index) const;
    // The first entry whose first value is the name `typeName`; EPDF
    // `Error: no global XRef named "%s".` when none.
    TPDFXRef &GlobalXRefByName(const std::string &typeName) const;
    TPDFDictionary &Trailer() { return *FTrailer; }

    // Inline streams of top-level dictionaries (image and mask samples, font programs);
    // true when the stream was written and the dictionary closed.
    bool WriteInlineImage(const std::string &name, TPDFDictionary &dict, TPDFOutput &out);
    bool WriteInlineFontProgram(const std::string &key, TPDFDictionary &dict, TPDFOutput &out);

    // "GRAEA" + letter + "+" (GRAEAA+ for definition 0).
    static std::string GetFontNamePrefix(int index);
    // "D:yyyymmddhhnnss" with the local time-zone suffix ("Z", "+01'00'").
    static std::string DateToPDFDate(TDateTime date);
    // Deflates source (zlib; without the zlib header when skipHeader). Empty stays empty.
    static void CompressStream(const TBytes &source, TBytes &dest, int level = -1,
                               bool skipHeader = false);

    // Output intent with an embedded ICC profile (none when profile is empty).
    void AddOutputIntent(const std::string &subtype, const std::string &identifier,
                         const std::string &info, const TBytes &profile);
    void AddPDFA1sRGBOutputIntent();

protected:
    // Object creation, in the order the writer calls them. A page's objects (its Page object,
    // its link annotations, its Contents) are numbered by CreatePageEntry but have no table
    // entry: they are built and written from the page's record when their turn comes.
    virtual void CreateSectionsOutline();
    virtual int CreateSectionOutline(int sectionIndex, int outlinesRef, int pagesRef);
    virtual int CreatePagesEntry(int parentRef);
    // Numbers the page's objects; the result is its Page object's number.
    virtual int CreatePageEntry(int parentRef, int pageIndexInDoc, int pageIndex);
    virtual void CreateAnnotEntry(TPDFDictionary &dict, const TPDFAnnot &annot);
    virtual void CreateCatalogEntry();
    virtual void CreateInfoEntry();
    virtual void CreateMetadataEntry();
    virtual void CreateTrailerID();
    virtual void CreatePreferencesEntry();
    virtual void CreateFontEntries();
    virtual void CreateImageEntries();
    virtual void CreateStdFont(const std::string &name, int index);
    virtual void CreateTTFFont(int index);
    virtual int CreateTTFDescendantFont(int index);
    virtual int CreateTTFCIDSystemInfo();
    virtual int CreateFontDescriptor(int index);
    virtual int CreateFontFileEntry(int index);
    virtual int CreateCIDSet(int index);
    virtual int CreateCIDToGIDMap(int index);
    virtual int CreateToUnicode(int index);
    virtual int CreateImageEntry(int width, int height, int number, TPDFDictionary *&imageDict);
    virtual int CreateImageMaskEntry(int width, int height, int number, TPDFDictionary &imageDict);
    bool LoadFont(TPDFFont &font);
    void AddFontNameToPages(const std::string &name, int objectNumber);

private:
    class TPDFKids;
    // What the file needs of a page, kept in place of a page released by FinishPage; 16 bytes,
    // as one is kept per page of the job. Its link annotations are in FReleasedAnnots.
    struct TPageRecord {
        int64_t Offset = -1;     // of the content in the spool; -1 while it is not there
        int32_t Length = 0;      // a stream's Length is written as a 32-bit integer
        uint32_t Paper : 30 = 0; // in FPaperSizes
        uint32_t HasImages : 1 = 0;
        uint32_t Deflated : 1 = 0;
        TPDFPage::TSpooledContent Spooled() const { return {Offset, Length, bool(Deflated)}; }
        void SetSpooled(const TPDFPage::TSpooledContent &spooled);
    };
    struct TReleasedAnnot {
        int32_t PageIndex;
        TPDFAnnot Annot;
    };
    // The objects of one section's pages, numbered from FirstNumber on. Their offsets are kept
    // as the distance from the object before: four bytes an object.
    struct TPageRun {
        const TPDFSection *Section = nullptr;
        int32_t ParentRef = 0;
        int32_t FirstNumber = 0;
        int32_t ObjectCount = 0;
        int64_t FirstOffset = 0;
        std::deque<uint32_t> OffsetSteps; // of the objects after the first
    };
    TPageRecord MakeRecord(const TPDFPage &page);
    // Of a released page or a page still held.
    TPageRecord PageRecord(int index);
    int32_t PageAnnotCount(int index) const;
    std::vector<const TPDFAnnot *> PageAnnots(int index) const;
    void SortReleasedAnnots();
    // The table entry of an object that has one.
    size_t EntryIndexOf(int number) const;
    void BuildPageDictionary(TPDFDictionary &dict, const TPageRecord &page, int parentRef,
                             int number, int annotCount);
    void WriteObject(int number, TPDFOutput &out);
    // Every object of the run, pages in section order; their offsets go into the run.
    void WritePageRun(TPageRun &run, TPDFOutput &out);
    void WritePageRunKids(const TPageRun &run, TPDFOutput &out, bool &first);
    void StartObject(int number, TPDFOutput &out);
    // The stream's items, or with `page` that page's content (a Contents object).
    void WriteStreamObject(TPDFDictionary &dict, TPDFStream *stream, TPDFPage *page,
                           TPDFOutput &out);
    void WritePageContent(TPDFDictionary &dict, int pageIndex, TPDFOutput &out);
    void WriteSpooledContent(TPDFDictionary &dict, const TPDFPage::TSpooledContent &spooled,
                             TPDFOutput &out);
    bool CompressesContent(const TPDFStream *stream) const;
    // Spools the pages whose content the worker threads have deflated, oldest first: those
    // done, plus enough to bound the work in flight; all of them with `all`.
    void SpoolDeflatedPages(bool all);
    // With compressed text and worker threads, page content kept in memory is deflated ahead
    // of the writer, in the order the writer needs it.
    void StartDeflatingAhead();
    // With worker threads, the pool for the rest of the save; font programs are produced
    // on it from now on, each taken when its stream is written.
    void StartBackgroundWork();
    void SubmitNextAhead();
    std::string TakeDeflatedAhead();
    TDeflater &Deflater();
    void WriteXRefAndTrailer(TPDFOutput &out);
    std::string FontBaseName(int index);
    TBytes FontProgram(int index);

    int32_t FCatalogue = 0;
    bool FHasLinks = false; // some page has link annotations
    TPDFFontDefs FFonts;
    std::unique_ptr<TPDFImages> FImages;
    std::unique_ptr<TPDFPages> FPages;
    std::unique_ptr<TPDFSectionList> FSections;
    TPDFLineStyleDefs FLineStyleDefs;
    // A deque: entries stay in place while the table grows, without an allocation each.
    // Mutable as the entries were behind pointers: lookups hand out entries to fill.
    mutable std::deque<TPDFXRef> FGlobalXRefs;
    std::deque<TPageRun> FPageRuns;                // in object order
    int32_t FPageRunObjects = 0;                   // numbered by the runs, without table entries
    std::unique_ptr<TPDFSection> FImplicitSection; // pages added without any section
    std::unique_ptr<TPDFDictionary> FTrailer;
    std::unique_ptr<TPDFContentStore> FContentStore;
    // Makes `page` the one whose content is open, keeping what the previous one drew.
    TPDFOutput &OpenPageContent(TPDFPage &page);
    TPDFPage *FOpenPage = nullptr;
    TPDFOutput FOpenContent;
    std::unique_ptr<TDeflater> FDeflater; // one zlib state for all streams of a save
    std::unique_ptr<TPDFContentSpool> FSpool;
    std::unique_ptr<TDeflatePool> FDeflatePool; // with more than one hardware thread
    unsigned FDeflateThreads = 0;
    std::deque<int32_t> FDeflatingPages;  // page indexes, in the order handed to the pool
    std::deque<TPDFPage *> FAheadPages;   // handed to the pool, in writing order
    std::deque<TPDFPage *> FAheadWaiting; // not handed to it yet
    // By page index; a deque, as it grows by a page at a time for the whole job.
    std::deque<TPageRecord> FPageRecords;
    std::vector<std::pair<int32_t, int32_t>> FPaperSizes; // width, height in points
    uint32_t FLastPaper = 0;
    std::deque<TReleasedAnnot> FReleasedAnnots; // by page index once sorted
    bool FReleasedAnnotsSorted = true;
    std::vector<int32_t> FFontProgramIndexes; // fonts with an embedded program, in order
    std::vector<std::pair<int32_t, std::shared_ptr<TDeflateJob>>> FFontProgramJobs;
    std::vector<std::pair<std::string, int32_t>> FPageFontRefs;
    std::vector<std::pair<std::string, int32_t>> FPageImageRefs;
};

} // namespace qx
