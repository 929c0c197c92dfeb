// The file side of TPDFDocument: document-level objects, the page tree, object writing,
// the cross-reference table and the trailer.
#include "pdf/document.h"

#include "pdf/internal/compress.h"
#include "pdf/internal/contentspool.h"
#include "pdf/internal/deflatepool.h"

#include "core/fileutils.h"
#include "core/strutils.h"
#include "core/sysutils.h"

#include <md5.h>

#include <algorithm>
#include <cstdlib>

namespace qx {

namespace {

const char *PageLayoutName(TPDFPageLayout layout) {
    switch (layout) {
    case TPDFPageLayout::lTwo:
        return "TwoColumnLeft";
    case TPDFPageLayout::lContinuous:
        return "OneColumn";
    case TPDFPageLayout::lSingle:
        break;
    }
    return "SinglePage";
}

bool IsAscii(const std::string &s) {
    // Works on bytes, so any multi-byte UTF-8 character fails the test, and so does 127. An empty
    // string passes.
    for (unsigned char c : s)
        if (c > 126)
            return false;
    return true;
}

// Information values: literal strings; text beyond ASCII as UTF-16BE with a byte-order mark
// (a literal string would be read as PDFDocEncoding).
void AddTextString(TPDFDictionary &dict, const std::string &key, const std::string &text) {
    if (IsAscii(text)) {
        dict.AddString(key, text);
        return;
    }
    // Each UTF-16 unit becomes four hex digits after the byte-order mark: "é" gives FEFF00E9. A
    // character outside the basic plane takes two units, so eight digits.
    std::string hex = "FEFF";
    for (char16_t u : Utf8ToUtf16(text))
        hex += Format("%.4X", unsigned(u));
    dict.AddElement(key, std::make_unique<TPDFRawHexString>(dict.Document(), hex));
}

std::string MD5Hex(const std::string &data) {
    MD5_CTX ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, reinterpret_cast<const uint8_t *>(data.data()), data.size());
    uint8_t digest[MD5_DIGEST_LENGTH];
    MD5Final(digest, &ctx);
    std::string hex;
    for (uint8_t b : digest)
        hex += Format("%.2x", unsigned(b));
    return hex;
}

// Digits after a one-letter prefix ("I12" -> 12); -1 when there are none.
int NumberAfterPrefix(const std::string &name, size_t prefixLength) {
    if (name.size() <= prefixLength)
        return -1;
    int n = 0;
    for (size_t i = prefixLength; i < name.size(); ++i) {
        // The limit is tested before multiplying: the largest n let through is 100000000, which
        // gives at most 1000000009 and fits an int. Longer numbers count as invalid.
        if (name[i] < '0' || name[i] > '9' || n > 100000000)
            return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

} // namespace

// Sets FCatalogue, which the methods below use to find the catalog, so it has to run before them.
// The trailer must exist by then.
void TPDFDocument::CreateCatalogEntry() {
    TPDFXRef &xref = CreateGlobalXRef();
    FCatalogue = GlobalXRefCount() - 1;
    TPDFDictionary &dict = xref.Dict();
    dict.AddName("Type", "Catalog");
    dict.AddName("PageLayout", PageLayoutName(PageLayout));
    // Left empty here; CreatePageEntry fills it when the document's first page gets its number.
    dict.AddArray("OpenAction");
    FTrailer->AddReference("Root", FCatalogue);
}

void TPDFDocument::CreateInfoEntry() {
    TPDFXRef &xref = CreateGlobalXRef();
    const int number = GlobalXRefCount() - 1;
    FTrailer->AddReference("Info", number);
    // A provisional value: SaveToStream sets Size again once the page, font and image objects
    // exist. The trailer must already contain the entry.
    static_cast<TPDFInteger *>(FTrailer->ValueByName("Size"))->SetValue(GlobalXRefCount());
    TPDFDictionary &dict = xref.Dict();
    if (!Infos.Title.empty())
        AddTextString(dict, "Title", Infos.Title);
    if (!Infos.Author.empty())
        AddTextString(dict, "Author", Infos.Author);
    if (!Infos.ApplicationName.empty())
        AddTextString(dict, "Creator", Infos.ApplicationName);
    // Written even when empty, unlike the other text values, which are left out. A creation date
    // of 0 means that none was set.
    AddTextString(dict, "Producer", Infos.Producer);
    if (Infos.CreationDate != 0)
        dict.AddString("CreationDate", DateToPDFDate(Infos.CreationDate));
    if (!Infos.Keywords.empty())
        AddTextString(dict, "Keywords", Infos.Keywords);
}

void TPDFDocument::CreateMetadataEntry() {
    TPDFXRef &xref = CreateGlobalXRef();
    const int number = GlobalXRefCount() - 1;
    xref.Dict().AddName("Type", "Metadata");
    xref.Dict().AddName("Subtype", "XML");
    TPDFStream &stream = xref.CreateStream();
    stream.AddOwnedItem(std::make_unique<TXMPStream>(this));
    // Makes CompressesContent return false for this stream, so the metadata stays plain text even
    // with poCompressText.
    stream.SetCompressionProhibited(true);
    GlobalXRefs(FCatalogue).Dict().AddReference("Metadata", number);
}

void TPDFDocument::CreateTrailerID() {
    // The seed mixes the current time, the object count and the document information, so saving
    // the same document at another time gives another identifier. Both array items are equal, as
    // is usual for a newly created file: the first names the document, the second this state of
    // it.
    std::string seed = DateToPDFDate(Now()) + std::to_string(GlobalXRefCount()) + Infos.Title +
                       Infos.Author + Infos.ApplicationName + Infos.Producer +
                       DateToPDFDate(Infos.CreationDate);
    const std::string id = MD5Hex(seed);
    TPDFArray &array = FTrailer->AddArray("ID");
    array.AddItem(std::make_unique<TPDFRawHexString>(this, id));
    array.AddItem(std::make_unique<TPDFRawHexString>(this, id));
}

void TPDFDocument::CreatePreferencesEntry() {
    if (!Preferences)
        return;
    TPDFXRef &xref = CreateGlobalXRef();
    xref.Dict().AddName("Type", "ViewerPreferences");
    xref.Dict().AddBoolean("FitWindow", true);
    GlobalXRefs(FCatalogue).Dict().AddReference("ViewerPreferences", GlobalXRefCount() - 1);
}

// A Pages object's Kids: object numbers, and the pages of runs written from their records.
class TPDFDocument::TPDFKids : public TPDFDocumentObject {
public:
    explicit TPDFKids(TPDFDocument *document) : TPDFDocumentObject(document) {}
    void AddReference(int32_t objectNumber) { FItems.push_back(objectNumber); }
    // Page runs share the list with object numbers by being stored as negatives: run 0 is -1, run
    // 1 is -2. Write reverses this with -1 - item. Expansion waits until writing, so a run can be
    // added before its pages have numbers.
    void AddPageRun(size_t run) { FItems.push_back(-1 - int32_t(run)); }
    void Write(TPDFOutput &out) override {
        out << "[";
        bool first = true;
        for (const int32_t item : FItems) {
            if (item < 0) {
                // The run shares the flag for the first item, so that separators stay right across
                // runs and single references, including runs without pages.
                Document()->WritePageRunKids(Document()->FPageRuns[size_t(-1 - item)], out, first);
                continue;
            }
            if (!first)
                out << " ";
            first = false;
            out.WriteInt(item) << " 0 R";
        }
        out << "]";
    }

private:
    std::vector<int32_t> FItems; // -1 - n for page run n
};

int TPDFDocument::CreatePagesEntry(int parentRef) {
    TPDFXRef &xref = CreateGlobalXRef();
    TPDFDictionary &dict = xref.Dict();
    dict.AddName("Type", "Pages");
    // A parentRef of 0 marks the root of the page tree, which must have no Parent.
    if (parentRef > 0)
        dict.AddReference("Parent", parentRef);
    dict.AddElement("Kids", std::make_unique<TPDFKids>(this));
    // Starts at 0; CreatePageEntry raises it for each page placed directly below this node.
    dict.AddInteger("Count", 0);
    return GlobalXRefCount() - 1;
}

int TPDFDocument::CreateSectionOutline(int sectionIndex, int outlinesRef, int) {
    TPDFXRef &xref = CreateGlobalXRef();
    // The conditional yields a temporary string, which the const reference keeps alive to the end
    // of the method. A missing or empty title becomes "Section 1" for index 0.
    const std::string &title =
        FSections->Count() > sectionIndex ? FSections->Section(sectionIndex)->Title : std::string();
    AddTextString(xref.Dict(), "Title",
                  title.empty() ? "Section " + std::to_string(sectionIndex + 1) : title);
    xref.Dict().AddReference("Parent", outlinesRef);
    xref.Dict().AddInteger("Count", 0);
    return GlobalXRefCount() - 1;
}

void TPDFDocument::CreateAnnotEntry(TPDFDictionary &dict, const TPDFAnnot &annot) {
    dict.AddName("Type", "Annot");
    dict.AddName("Subtype", "Link");
    dict.AddName("H", "I");
    dict.AddArray("Border").AddIntArray(annot.Border ? "0 0 1" : "0 0 0");
    // The rectangle is given by two opposite corners, not by position and size, so width and
    // height are added to the lower left corner.
    TPDFArray &rect = dict.AddArray("Rect");
    rect.AddFreeFormString(FloatStr(annot.Left));
    rect.AddFreeFormString(FloatStr(annot.Bottom));
    rect.AddFreeFormString(FloatStr(annot.Left + annot.Width));
    rect.AddFreeFormString(FloatStr(annot.Bottom + annot.Height));
    TPDFDictionary &action = dict.AddDictionary("A");
    action.AddName("Type", "Action");
    action.AddName("S", "URI");
    action.AddString("URI", annot.URI);
}

// Writes no object: it only reserves consecutive numbers in the last run, which WritePageRun later
// fills. A page numbered 20 with three links takes five: 20 for the page, 21 to 23 for the links,
// 24 for its contents. BuildPageDictionary, WritePageRun and WritePageRunKids all depend on this
// layout.
int TPDFDocument::CreatePageEntry(int parentRef, int pageIndexInDoc, int pageIndex) {
    TPageRun &run = FPageRuns.back();
    const int32_t number = run.FirstNumber + run.ObjectCount;
    const int32_t objects = 2 + PageAnnotCount(pageIndex); // Page, annotations, Contents
    run.ObjectCount += objects;
    FPageRunObjects += objects;
    static_cast<TPDFInteger *>(GlobalXRefs(parentRef).Dict().ValueByName("Count"))->Inc();
    // Only the document's first page sets the opening view. The zoom is a percentage in text form
    // and becomes a factor: "75" gives 0.75 and "100" gives 1.
    if (pageIndexInDoc == 0) {
        auto *open =
            static_cast<TPDFArray *>(GlobalXRefs(FCatalogue).Dict().ValueByName("OpenAction"));
        open->AddReference(number);
        open->AddName("XYZ null null " + FloatStr(float(std::atof(ZoomValue.c_str()) / 100.0)),
                      false);
    }
    return number;
}

void TPDFDocument::BuildPageDictionary(TPDFDictionary &dict, const TPageRecord &page, int parentRef,
                                       int number, int annotCount) {
    dict.AddName("Type", "Page");
    dict.AddReference("Parent", parentRef);
    TPDFArray &mediaBox = dict.AddArray("MediaBox");
    const auto [width, height] = FPaperSizes[page.Paper];
    for (const int32_t v : {0, 0, width, height})
        mediaBox.AddItem(std::make_unique<TPDFInteger>(this, v));
    // The flag covers the whole document, so once one page has a link, pages without links get an
    // empty Annots array.
    if (FHasLinks) {
        TPDFArray &annots = dict.AddArray("Annots");
        for (int32_t i = 1; i <= annotCount; ++i)
            annots.AddReference(number + i);
    }
    TPDFDictionary &resources = dict.AddDictionary("Resources");
    TPDFArray &procSet = resources.AddArray("ProcSet");
    for (const char *p : {"PDF", "Text", "ImageC"})
        procSet.AddName(p);
    // Fonts are not tracked per page: each page lists the same references. Images are listed only
    // for a page that has some, but then with the complete shared list.
    if (FFonts.Count() > 0) {
        TPDFDictionary &fonts = resources.AddDictionary("Font");
        for (const auto &[name, ref] : FPageFontRefs)
            fonts.AddReference(name, ref);
    }
    if (page.HasImages) {
        TPDFDictionary &images = resources.AddDictionary("XObject");
        for (const auto &[name, ref] : FPageImageRefs)
            images.AddReference(name, ref);
    }
    // Contents comes after the page and its annotations, matching the numbers reserved in
    // CreatePageEntry.
    dict.AddReference("Contents", number + annotCount + 1);
}

// Builds the page tree and, for two or more sections with poOutLine set, the outline with one
// Pages node per section. Otherwise all pages hang directly below the root. Page objects are not
// created here, only numbered in runs.
void TPDFDocument::CreateSectionsOutline() {
    // Pages added without any section form one section, so that none is left out.
    std::vector<TPDFSection *> sections;
    for (int i = 0; i < FSections->Count(); ++i)
        sections.push_back(FSections->Section(i));
    if (sections.empty() && FPages->Count() > 0) {
        // Kept in a member because the page run stores a pointer to the section and reads it again
        // while writing.
        FImplicitSection = std::make_unique<TPDFSection>(FPages.get());
        for (int i = 0; i < FPages->Count(); ++i)
            FImplicitSection->AddPageIndex(i);
        sections.push_back(FImplicitSection.get());
    }
    SortReleasedAnnots();
    FHasLinks = !FReleasedAnnots.empty();
    // Pages() throws for a released page, so IsReleased is tested first; links of released pages
    // are covered by FReleasedAnnots above.
    for (int i = 0; i < FPages->Count() && !FHasLinks; ++i)
        FHasLinks = !FPages->IsReleased(i) && !FPages->Pages(i)->Annots().empty();
    TPDFDictionary &catalog = GlobalXRefs(FCatalogue).Dict();
    const bool outline = sections.size() >= 2 && HasOption(TPDFOption::poOutLine);
    int outlinesRef = 0;
    if (outline) {
        TPDFXRef &xref = CreateGlobalXRef();
        outlinesRef = GlobalXRefCount() - 1;
        xref.Dict().AddName("Type", "Outlines");
        xref.Dict().AddInteger("Count", int32_t(sections.size()));
        catalog.AddReference("Outlines", outlinesRef);
        catalog.AddName("PageMode", "UseOutlines");
    }
    const int rootRef = CreatePagesEntry(0);
    catalog.AddReference("Pages", rootRef);
    int total = 0;
    std::vector<int> outlineRefs;
    for (size_t s = 0; s < sections.size(); ++s) {
        int parentRef = rootRef;
        int entryRef = 0;
        if (outline) {
            entryRef = CreateSectionOutline(int(s), outlinesRef, rootRef);
            outlineRefs.push_back(entryRef);
            parentRef = CreatePagesEntry(rootRef);
            static_cast<TPDFKids *>(GlobalXRefs(rootRef).Dict().ValueByName("Kids"))
                ->AddReference(parentRef);
        }
        // The run starts at the next free number, so the section's outline entry and Pages node
        // must be created before it. No other object may be created until its pages are numbered,
        // or the run would have a gap.
        FPageRuns.push_back({sections[s], parentRef, GlobalXRefCount(), 0, 0, {}});
        static_cast<TPDFKids *>(GlobalXRefs(parentRef).Dict().ValueByName("Kids"))
            ->AddPageRun(FPageRuns.size() - 1);
        for (int p = 0; p < sections[s]->PageCount(); ++p) {
            const int pageRef = CreatePageEntry(parentRef, total, sections[s]->PageIndex(p));
            // Only the first page becomes the target of the outline entry; a section without pages
            // gets no Dest.
            if (entryRef && p == 0) {
                TPDFArray &dest = GlobalXRefs(entryRef).Dict().AddArray("Dest");
                dest.AddReference(pageRef);
                dest.AddName("Fit");
            }
            ++total;
        }
    }
    if (outline) {
        TPDFDictionary &outlines = GlobalXRefs(outlinesRef).Dict();
        // An outline implies at least two sections, so front and back exist. Prev is left out for
        // the first entry and Next for the last.
        outlines.AddReference("First", outlineRefs.front());
        outlines.AddReference("Last", outlineRefs.back());
        for (size_t i = 0; i < outlineRefs.size(); ++i) {
            TPDFDictionary &entry = GlobalXRefs(outlineRefs[i]).Dict();
            if (i > 0)
                entry.AddReference("Prev", outlineRefs[i - 1]);
            if (i + 1 < outlineRefs.size())
                entry.AddReference("Next", outlineRefs[i + 1]);
        }
    }
    // With an outline, CreatePageEntry has counted pages only in the section nodes, so the root
    // receives its total here.
    static_cast<TPDFInteger *>(GlobalXRefs(rootRef).Dict().ValueByName("Count"))->SetValue(total);
}

void TPDFDocument::AddFontNameToPages(const std::string &name, int objectNumber) {
    FPageFontRefs.emplace_back(name, objectNumber);
}

bool TPDFDocument::WriteInlineImage(const std::string &name, TPDFDictionary &dict,
                                    TPDFOutput &out) {
    // The prefix chooses the data: "I12" is image 12 and "M12" its mask. For other names and
    // unknown numbers nothing is written and false is returned.
    if (name.empty() || (name[0] != 'I' && name[0] != 'M'))
        return false;
    const int number = NumberAfterPrefix(name, 1);
    if (number < 0 || number >= FImages->Count())
        return false;
    TPDFImageItem &item = FImages->GetI(number);
    const bool mask = name[0] == 'M';
    const TBytes &data = mask ? item.GetStreamedMask() : item.GetStreamed();
    dict.AddInteger("Length", int32_t(data.size()));
    // Only the new Length element is written, not the whole dictionary; the closing ">>" follows
    // below, after the filter.
    dict.LastElement()->Write(out);
    switch (mask ? item.CompressionMask() : item.Compression()) {
    case TPDFImageCompression::icDeflate:
        out << "/Filter /FlateDecode\r\n";
        break;
    case TPDFImageCompression::icJPEG:
        out << "/Filter /DCTDecode\r\n";
        break;
    case TPDFImageCompression::icNone:
        break;
    }
    out << ">>";
    if (mask)
        item.WriteMaskStream(out);
    else
        item.WriteImageStream(out);
    return true;
}

bool TPDFDocument::WriteInlineFontProgram(const std::string &key, TPDFDictionary &dict,
                                          TPDFOutput &out) {
    // The number follows the eight characters of "Length1 ", so "Length1 5" means font 5.
    const int index = NumberAfterPrefix(key, std::string("Length1 ").size());
    if (index < 0 || index >= FFonts.Count())
        return false;
    TBytes program;
    const auto job = std::find_if(FFontProgramJobs.begin(), FFontProgramJobs.end(),
                                  [&](const auto &j) { return j.first == index; });
    // Uses the program made by a pool job if there is one, and removes the job so that its result
    // is not taken twice. Otherwise the program is made here; both ways call FontProgram, so the
    // content is the same.
    if (job != FFontProgramJobs.end()) {
        const std::string made = FDeflatePool->Take(job->second);
        program.assign(made.begin(), made.end());
        FFontProgramJobs.erase(job);
    } else {
        program = FontProgram(index);
    }
    dict.AddInteger("Length", int32_t(program.size()));
    dict.LastElement()->Write(out);
    out << ">>"
        << "\r\nstream\r\n";
    out.Write(program.data(), program.size());
    out << "\r\nendstream";
    return true;
}

void TPDFDocument::StartObject(int number, TPDFOutput &out) {
    out.WriteInt(number) << " 0 obj\r\n";
}

void TPDFDocument::WriteObject(int number, TPDFOutput &out) {
    TPDFXRef &xref = GlobalXRefs(number);
    // Recorded before the object header is written, because the cross-reference table must point
    // at the object number.
    xref.Offset = out.Position();
    StartObject(number, out);
    if (xref.Stream())
        WriteStreamObject(xref.Dict(), xref.Stream(), nullptr, out);
    else
        xref.Dict().WriteDictionary(out);
    out << "\r\nendobj\r\n\r\n";
}

// Writes the objects whose numbers CreatePageEntry reserved, in the same order: page, annotations,
// contents. Their offsets are kept as one 64-bit start and 32-bit steps: objects at 1000, 1400 and
// 1450 give FirstOffset 1000 and steps 400 and 50.
void TPDFDocument::WritePageRun(TPageRun &run, TPDFOutput &out) {
    int64_t previous = out.Position();
    run.FirstOffset = previous;
    run.OffsetSteps.clear();
    auto start = [&](int number) {
        const int64_t offset = out.Position();
        if (number != run.FirstNumber) {
            // The step is the length of the previous object, hence number - 1 in the message. The
            // first object has no step, since FirstOffset holds its place.
            if (offset - previous > int64_t(UINT32_MAX))
                throw EPDF(Format("Object %d is too large.", number - 1));
            run.OffsetSteps.push_back(uint32_t(offset - previous));
        }
        previous = offset;
        StartObject(number, out);
    };
    int number = run.FirstNumber;
    for (int p = 0; p < run.Section->PageCount(); ++p) {
        const int pageIndex = run.Section->PageIndex(p);
        const std::vector<const TPDFAnnot *> annots = PageAnnots(pageIndex);
        const int annotCount = int(annots.size());
        {
            TPDFDictionary dict(this);
            // Needs the page's own number, so it has to come before start(number++), which moves
            // on to the next object.
            BuildPageDictionary(dict, PageRecord(pageIndex), run.ParentRef, number, annotCount);
            start(number++);
            dict.WriteDictionary(out);
            out << "\r\nendobj\r\n\r\n";
        }
        for (const TPDFAnnot *annot : annots) {
            TPDFDictionary dict(this);
            CreateAnnotEntry(dict, *annot);
            start(number++);
            dict.WriteDictionary(out);
            out << "\r\nendobj\r\n\r\n";
        }
        TPDFDictionary dict(this);
        start(number++);
        WritePageContent(dict, pageIndex, out);
        out << "\r\nendobj\r\n\r\n";
    }
}

void TPDFDocument::WritePageRunKids(const TPageRun &run, TPDFOutput &out, bool &first) {
    int number = run.FirstNumber;
    for (int p = 0; p < run.Section->PageCount(); ++p) {
        if (!first)
            out << " ";
        first = false;
        out.WriteInt(number) << " 0 R";
        // Skips the page's annotations and contents, so that only page objects are listed. From
        // number 10, a page without links and one with two links give 10 and 12, and the next page
        // is 16.
        number += 2 + PageAnnotCount(run.Section->PageIndex(p));
    }
}

bool TPDFDocument::CompressesContent(const TPDFStream *stream) const {
    // Page content is never exempt.
    return HasOption(TPDFOption::poCompressText) && !(stream && stream->CompressionProhibited());
}

TDeflater &TPDFDocument::Deflater() {
    if (!FDeflater)
        FDeflater = std::make_unique<TDeflater>();
    return *FDeflater;
}

// Takes its data from one of three places: a page already deflated in the background, a page's
// pieces in memory, or stream when page is null. The data is complete before the dictionary is
// written, because Length comes ahead of it.
void TPDFDocument::WriteStreamObject(TPDFDictionary &dict, TPDFStream *stream, TPDFPage *page,
                                     TPDFOutput &out) {
    // An object's commands are compared with the document's current colour and width, so values
    // left by earlier content could make it omit a command it needs. They are cleared again after
    // the dictionary for the same reason.
    CurrentColor.clear();
    CurrentWidth.clear();
    std::vector<std::string_view> parts;
    TPDFOutput buffer;
    std::string ahead;
    // Only the front of the queue is compared, so pages must be written in the order in which
    // StartDeflatingAhead queued them.
    const bool deflatedAhead = page && !FAheadPages.empty() && FAheadPages.front() == page;
    if (deflatedAhead) {
        ahead = TakeDeflatedAhead();
        dict.AddName("Filter", "FlateDecode");
        // parts holds views only, so ahead and buffer are declared outside the branches and live
        // until the data is written.
        parts.push_back(ahead);
    } else if (page) {
        parts = page->ContentParts();
    } else {
        stream->Write(buffer);
        parts.push_back(buffer.Buffer());
    }
    size_t length = 0;
    for (std::string_view part : parts)
        length += part.size();
    if (!deflatedAhead && CompressesContent(page ? nullptr : stream)) {
        // The deflater takes one continuous block. Several pieces are joined first; a single piece
        // is passed on without copying.
        if (parts.size() > 1) {
            std::string &whole = buffer.Buffer();
            whole.clear();
            whole.reserve(length);
            for (std::string_view part : parts)
                whole.append(part);
            parts.assign(1, whole);
        }
        // A page without content has no pieces; empty input is deflated then, so that the stream
        // still matches its Filter entry.
        parts.assign(1, Deflater().Deflate(parts.empty() ? std::string_view() : parts[0]));
        length = parts[0].size();
        dict.AddName("Filter", "FlateDecode");
    }
    dict.AddInteger("Length", int32_t(length));
    dict.WriteDictionary(out);
    CurrentColor.clear();
    CurrentWidth.clear();
    out << "\r\nstream\r\n";
    for (std::string_view part : parts)
        out.Write(part);
    out << "\r\nendstream";
}

// Page content is already bytes: it is written from where it is kept.
void TPDFDocument::WritePageContent(TPDFDictionary &dict, int pageIndex, TPDFOutput &out) {
    const TPDFPage::TSpooledContent spooled = PageRecord(pageIndex).Spooled();
    // A page not in the spool is fetched through Pages(), which throws for a released one, so a
    // page may be released only after its content is spooled.
    if (spooled.Offset >= 0)
        WriteSpooledContent(dict, spooled, out);
    else
        WriteStreamObject(dict, nullptr, FPages->Pages(pageIndex), out);
}

void TPDFDocument::WriteSpooledContent(TPDFDictionary &dict,
                                       const TPDFPage::TSpooledContent &spooled, TPDFOutput &out) {
    CurrentColor.clear();
    CurrentWidth.clear();
    // The bytes are copied as they were stored and not compressed here, so the filter depends on
    // how they were spooled and not on the current option.
    if (spooled.Deflated)
        dict.AddName("Filter", "FlateDecode");
    dict.AddInteger("Length", int32_t(spooled.Length));
    dict.WriteDictionary(out);
    CurrentColor.clear();
    CurrentWidth.clear();
    out << "\r\nstream\r\n";
    FSpool->CopyTo(spooled.Offset, spooled.Length, out);
    out << "\r\nendstream";
}

void TPDFDocument::WriteXRefAndTrailer(TPDFOutput &out) {
    const int64_t start = out.Position();
    out << "xref\r\n0 ";
    out.WriteInt(GlobalXRefCount()) << "\r\n";
    out << "0000000000 65535 f\r\n";
    // Counts the entries of FGlobalXRefs apart from the object numbers, because objects in page
    // runs have no entry there. If a run covers objects 7 to 11, object 12 is FGlobalXRefs[7].
    size_t entry = 1;
    auto run = FPageRuns.begin();
    for (int n = 1; n < GlobalXRefCount();) {
        if (run != FPageRuns.end() && run->FirstNumber == n) {
            int64_t offset = run->FirstOffset;
            // A section without pages leaves an empty run: it writes no line and does not advance
            // n, so the next round handles the same number as another run or a normal object.
            if (run->ObjectCount > 0)
                out << TPDFXRef::Line(offset);
            for (const uint32_t step : run->OffsetSteps)
                out << TPDFXRef::Line(offset += step);
            n += run->ObjectCount;
            ++run;
        } else {
            out << FGlobalXRefs[entry++].AsString();
            ++n;
        }
    }
    out << "trailer\r\n";
    FTrailer->Write(out);
    out << "\r\nstartxref\r\n";
    out.WriteInt(start) << "\r\n%%EOF";
}

// All objects are created and numbered before the first byte is written, since dictionaries refer
// to objects that come later in the file. Objects then go out in number order, the order the
// cross-reference table also uses.
void TPDFDocument::SaveToStream(TStream &stream) {
    if (GlobalXRefCount() == 0)
        throw EPDF("StartDocument must be called before SaveToStream");
    CreateSectionsOutline();
    CreateFontEntries();
    StartBackgroundWork();
    CreateImageEntries();
    // Has to follow the last object created, so that Size covers them all.
    static_cast<TPDFInteger *>(FTrailer->ValueByName("Size"))->SetValue(GlobalXRefCount());
    // Needs the page runs from CreateSectionsOutline for the order and the pool from
    // StartBackgroundWork; without a pool it queues nothing.
    StartDeflatingAhead();
    stream.SetPosition(0);
    TPDFOutput out(&stream);
    out << "%PDF-1.3\r\n";
    static const uint8_t cBinaryMarker[] = {0x25, 0xC3, 0xA4, 0xC3, 0xBC, 0xC3,
                                            0xB6, 0xC3, 0x9F, 0x0D, 0x0A};
    out.Write(cBinaryMarker, sizeof cBinaryMarker);
    auto run = FPageRuns.begin();
    for (int n = 1; n < GlobalXRefCount();) {
        // Page runs are written at their place among the other objects. An empty run leaves n
        // unchanged, so the object with that number still follows.
        if (run != FPageRuns.end() && run->FirstNumber == n) {
            WritePageRun(*run, out);
            n += run->ObjectCount;
            ++run;
        } else {
            WriteObject(n++, out);
        }
    }
    WriteXRefAndTrailer(out);
    out.Flush();
    FDeflater.reset();
    // The spool holds the content of finished pages, so it may go only after the runs have been
    // written.
    FSpool.reset();
    FFontProgramJobs.clear();
    FDeflatePool.reset();
}

void TPDFDocument::StartBackgroundWork() {
    FFontProgramJobs.clear();
    if (FDeflatePool)
        SpoolDeflatedPages(true);
    const unsigned threads = DeflateThreadCount();
    bool pagesInMemory = false;
    for (int i = 0; i < FPages->Count() && !pagesInMemory; ++i)
        pagesInMemory = !FPages->IsReleased(i);
    // Uncompressed font programs are copies, not work.
    const bool fontWork = HasOption(TPDFOption::poCompressFonts) && !FFontProgramIndexes.empty();
    const bool work = fontWork || FImages->Count() > 0 ||
                      (pagesInMemory && HasOption(TPDFOption::poCompressText));
    // Without a pool the work is done while writing: WriteInlineFontProgram makes the font program
    // itself and WriteStreamObject deflates the page.
    if (threads < 2 || !work)
        return;
    if (!FDeflatePool)
        FDeflatePool = std::make_unique<TDeflatePool>(threads);
    if (!fontWork)
        return;
    for (const int32_t index : FFontProgramIndexes)
        FFontProgramJobs.emplace_back(index,
                                      FDeflatePool->SubmitWork([this, index](TLazyDeflater &) {
                                          const TBytes program = FontProgram(index);
                                          return std::string(program.begin(), program.end());
                                      }));
}

void TPDFDocument::StartDeflatingAhead() {
    FAheadPages.clear();
    FAheadWaiting.clear();
    if (!HasOption(TPDFOption::poCompressText) || !FDeflatePool)
        return;
    // In the order their Contents objects are written.
    for (const TPageRun &run : FPageRuns)
        for (int p = 0; p < run.Section->PageCount(); ++p) {
            const int index = run.Section->PageIndex(p);
            // IsReleased is tested first because Pages() throws for a released page. Pages already
            // in the spool are left out, as WritePageContent copies them from there.
            if (!FPages->IsReleased(index) && FPages->Pages(index)->SpooledContent().Offset < 0)
                FAheadWaiting.push_back(FPages->Pages(index));
        }
    // Limits how many pages are held in compressed or copied form at once: 8 threads give 32.
    // TakeDeflatedAhead submits one more for each page it takes.
    for (unsigned i = 0; i < 4 * DeflateThreadCount() && !FAheadWaiting.empty(); ++i)
        SubmitNextAhead();
}

void TPDFDocument::SubmitNextAhead() {
    TPDFPage *page = FAheadWaiting.front();
    FAheadWaiting.pop_front();
    std::string content;
    // The pieces are joined into a string of its own, which is handed to the pool, so the job does
    // not depend on the page's buffers.
    for (std::string_view part : page->ContentParts())
        content.append(part);
    FDeflatePool->Submit(std::move(content));
    FAheadPages.push_back(page);
}

std::string TPDFDocument::TakeDeflatedAhead() {
    // FAheadPages and the pool's results are two queues in the same order: the page leaves the
    // front together with the oldest result. The caller has checked that the queue is not empty.
    FAheadPages.pop_front();
    std::string bytes = FDeflatePool->TakeOldest();
    if (!FAheadWaiting.empty())
        SubmitNextAhead();
    return bytes;
}

void TPDFDocument::SaveToFile(const std::string &fileName) {
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

} // namespace qx
