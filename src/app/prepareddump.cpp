/*
 * Walks a prepared report from pages through bands to elements and turns it into one JSON string,
 * which can also be stored in a file. Each level builds its own object and moves the finished
 * array of its children into it. Keys come out in the order of the assignments, since ordered_json
 * keeps insertion order, so moving an assignment changes the output.
 */
#include "app/prepareddump.h"

#include "core/stream.h"
#include "report/elements/checkbox.h"
#include "report/memo/memo.h"
#include "report/model/bands.h"
#include "report/model/page.h"
#include "report/model/report.h"

#include <nlohmann/json.hpp>

namespace qx {

namespace {

using TJSON = nlohmann::ordered_json;

// An object with no design source gets an empty string, so the key "source" is present either way.
std::string SourceName(const TQXReportElement *element) {
    const TQXReportElement *source = element->DesignSource();
    return source != nullptr ? source->Name() : "";
}

void PutRect(TJSON &out, const TQXReportCustomLayout *layout) {
    out["left"] = layout->Left();
    out["top"] = layout->Top();
    out["width"] = layout->Width();
    out["height"] = layout->Height();
}

TJSON Blocks(const TQXReportCustomMemo &memo) {
    TJSON blocks = TJSON::array();
    const TQXTextBlockList &list = memo.TextBlockList();
    for (int i = 0; i < list.Count(); ++i) {
        const TQXTextBlock *b = list[i];
        TJSON block;
        block["text"] = b->Text;
        block["left"] = b->Pos.Left;
        block["top"] = b->Pos.Top;
        block["width"] = b->Width;
        block["height"] = b->Height;
        block["descender"] = b->Descender;
        block["font"] = b->FontName;
        block["fg"] = b->FGColor;
        block["bg"] = b->BGColor;
        // A block of another type yields a null link and an empty "url", so all blocks share one
        // set of keys.
        const auto *link = dynamic_cast<const TQXHTTPTextBlock *>(b);
        block["url"] = link != nullptr ? link->URL : "";
        blocks.push_back(std::move(block));
    }
    return blocks;
}

TJSON Element(const TQXReportElement *element) {
    TJSON out;
    out["class"] = element->ElementType();
    out["source"] = SourceName(element);
    PutRect(out, EffectiveLayout(element));
    // The keys from here on depend on the element's kind; one that is neither memo nor checkbox
    // ends after its rectangle.
    if (const auto *memo = ElementCast<const TQXReportCustomMemo>(element)) {
        out["text"] = memo->Text();
        out["blocks"] = Blocks(*memo);
    }
    if (const auto *check = ElementCast<const TQXReportCustomCheckbox>(element))
        out["checked"] = check->Checked();
    return out;
}

TJSON Band(const TQXReportCustomBand *band) {
    TJSON out;
    out["class"] = band->ElementType();
    out["source"] = SourceName(band);
    PutRect(out, EffectiveLayout(band));
    // Made an array explicitly: a default TJSON would be written as null for a band without
    // children.
    TJSON elements = TJSON::array();
    for (int i = 0; i < band->ChildCount(); ++i)
        elements.push_back(Element(band->Child(i)));
    out["elements"] = std::move(elements);
    return out;
}

TJSON Page(const TQXReportCustomPage *page) {
    TJSON out;
    out["paperWidth"] = page->PageSize()->Width();
    out["paperHeight"] = page->PageSize()->Height();
    out["orientation"] = EnumName(page->Orientation(), QXReportPaperOrientationNames);
    TJSON layout;
    PutRect(layout, EffectiveLayout(page));
    out["layout"] = std::move(layout);
    TJSON bands = TJSON::array();
    for (int i = 0; i < page->BandCount(); ++i)
        bands.push_back(Band(page->Bands(i)));
    out["bands"] = std::move(bands);
    return out;
}

} // namespace

// The pages must exist already; the job calls RunReport before it comes here.
std::string PreparedReportJSON(const TQXCustomReport &report) {
    TJSON pages = TJSON::array();
    for (const auto &page : report.RTObjects())
        pages.push_back(Page(page.get()));
    TJSON root;
    root["pages"] = std::move(pages);
    // dump() writes everything on one line and throws if a string is not valid UTF-8.
    return root.dump();
}

void WritePreparedReport(const TQXCustomReport &report, const std::string &fileName) {
    TFileStream file(fileName, fmCreate);
    file.WriteString(PreparedReportJSON(report));
}

} // namespace qx
