// The memo: the report's text element. Bracketed expressions in its text are expanded on each
// run-time copy; the text is then broken into lines that fit its width and laid out as
// positioned text blocks, optionally with a small HTML-like markup.
#pragma once

#include "core/set.h"
#include "expr/node.h"
#include "report/memo/memotext.h"
#include "report/memo/memowrap.h"
#include "report/model/element.h"
#include "report/model/reporterror.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx {

// A font name that the font cache does not know: "Font not found: \"%s\"".
QX_DECLARE_EXCEPTION(EReportFontNotFound, EReportError);

class TQXCustomReport;
class TQXFontCacheItem;
class TQXMemoMetrics;
class TQXMemoMeasureContext;
class TQXExpressionParser;

enum class TQXReportMemoOption {
    moSuppressRepeated,
    moHideZeros,
    moDisableExpressions,
    moAllowHTML,
    moDisableWordWrap,
    moNoResetAggregateOnPrint,
    moResetAggregateOnGroup,
    moResetAggregateOnPage,
    moResetAggregateOnColumn
};
using TQXReportMemoOptions = TSet<TQXReportMemoOption>;

inline constexpr TEnumName<TQXReportMemoOption> QXReportMemoOptionNames[] = {
    {TQXReportMemoOption::moSuppressRepeated, "moSuppressRepeated"},
    {TQXReportMemoOption::moHideZeros, "moHideZeros"},
    {TQXReportMemoOption::moDisableExpressions, "moDisableExpressions"},
    {TQXReportMemoOption::moAllowHTML, "moAllowHTML"},
    {TQXReportMemoOption::moDisableWordWrap, "moDisableWordWrap"},
    {TQXReportMemoOption::moNoResetAggregateOnPrint, "moNoResetAggregateOnPrint"},
    {TQXReportMemoOption::moResetAggregateOnGroup, "moResetAggregateOnGroup"},
    {TQXReportMemoOption::moResetAggregateOnPage, "moResetAggregateOnPage"},
    {TQXReportMemoOption::moResetAggregateOnColumn, "moResetAggregateOnColumn"}};

// Design-file form of the options: member names joined by "," in member order; reading splits
// at commas and blanks and ignores unknown names.
std::string MemoOptionsToString(TQXReportMemoOptions options);
TQXReportMemoOptions StringToMemoOptions(const std::string &text);

// Per cent of a line's height that must lie inside the memo for the line to be kept.
using TQXReportCullThreshold = int32_t;

enum class TQXTextBlockStyle { tbsBold, tbsItalic };
using TQXTextBlockState = TSet<TQXTextBlockStyle>;

// One parsed bracketed expression of the design text: its 1-based position and its tree.
struct TQXMemoExpression {
    int32_t Position = 0;
    TQXExprNodePtr Node;
};

// The texts between the i-th "[" and the first "]" after it, with their 1-based positions;
// an unmatched "[" gives an empty text.
std::vector<std::pair<int32_t, std::string>> FindBracketedExpressions(const std::string &text);

// Set by the layouter for a pass whose pages are neither kept nor exported: the memos of
// `report` then break lines only where the line count can stretch them, build no text blocks,
// and make no run-time copy on a band that does not stretch (their expressions are evaluated
// all the same). A font that may be missing still fails where it would.
void SetMemoTextUnseen(TQXCustomReport &report, bool unseen);

class TQXReportCustomMemo : public TQXReportElement {
    QX_REPORT_ELEMENT_CLASS(TQXReportCustomMemo)
public:
    using TRunTimeCopyClass = TQXReportCustomMemo;
    explicit TQXReportCustomMemo(TComponent *owner);
    // A run-time copy (see TQXRunTimeCopy); with expressions enabled its text is left empty
    // for PrepareObject to set.
    TQXReportCustomMemo(TComponent *owner, const TQXReportCustomMemo &source, TQXRunTimeCopy);
    ~TQXReportCustomMemo() override;

    const std::string &Text() const { return FText; }
    void SetText(std::string value);
    TQXReportCullThreshold CullThreshold() const { return FCullThreshold; }
    // Kept within 1 .. 100.
    void SetCullThreshold(TQXReportCullThreshold value);
    TQXReportTextAlignment *TextAlignment() const { return &FTextAlignment; }
    void SetTextAlignment(const TQXReportTextAlignment &value);
    float LineSpacing() const { return FLineSpacing; }
    void SetLineSpacing(float value);
    TQXReportColor LinkColor() const { return FLinkColor; }
    void SetLinkColor(TQXReportColor value);
    TQXReportMemoOptions Options() const { return FOptions; }
    // Word wrap cannot be switched off while the memo stretches.
    void SetOptions(TQXReportMemoOptions value);
    TQXReportFont *Font() const { return &FFont; }
    void SetFont(const TQXReportFont &value);
    bool UseParentFont() const { return FUseParentFont; }
    void SetUseParentFont(bool value);
    bool IsExpression() const { return FIsExpression; }
    void SetIsExpression(bool value) { FIsExpression = value; }

    // The text this memo printed last (kept on the design memo).
    const std::string &LastText() const;
    // Forgets it (new page, new column, group change).
    void ClearLastText();
    // On a run-time copy: the design memo it was copied from.
    // (nullptr once that memo is gone).
    TQXReportCustomMemo *SourceMemo() const { return FSourceMemo ? *FSourceMemo : nullptr; }
    const std::vector<TQXMemoExpression> &ExpressionNodes() const;

    // The report's expression parser; nullptr outside a run.
    TQXExpressionParser *GetExpr() const;
    // Parses the bracketed expressions of the design text with the report's parser (no nodes
    // without one); parse errors propagate.
    void ParseText();
    void ParseText(TQXExpressionParser &parser);
    void UpdateAggregates();

    TQXReportElement *PrepareObject(TQXReportElement *parent) override;
    void RecalcLayout() override;
    void Assign(const TQXReportElement &source) override;
    void SetParent(TQXReportElement *value) override;
    void ParentFontChanged() override;

    const std::vector<std::string> &TextLines() const;
    const TQXTextBlockList &TextBlockList() const { return FTextBlockList; }

    // Measurement with the memo's font, in millimetres. EReportFontNotFound for an unknown font.
    float TextWidth(const std::string &s) const;
    float TextHeight(const std::string &s, float &descender) const;
    // Breaks `text` into `lines` for a memo `lineWidth` mm wide; returns the line height (mm).
    // `units`, when given, receives each line's width in font units.
    float WrapText(const std::string &text, std::vector<std::string> &lines, float lineWidth,
                   std::vector<int64_t> *units = nullptr);

    void ReadElement(TQXReportStreamer &reader) override;

protected:
    void DoWriteLocalProperties(TQXReportStreamer &writer, TQXReportElement *reference) override;

private:
    // The report's measurement context, or one of the thread's for a memo outside any report.
    TQXMemoMeasureContext &MeasureContext() const;
    TQXFontCacheItem *FindFontItem() const;
    // The measurement for the memo's font (valid until the context measures another font).
    const TQXMemoMetrics &Metrics(TQXMemoMeasureContext &context) const;
    void FontChanged();
    void CopyParentFont();
    // The font a run-time copy of `source` on `parent` takes.
    static const TQXReportFont &RunTimeFont(const TQXReportCustomMemo &source,
                                            const TQXReportElement *parent);
    // The design memo's cell that its copies refer to it by.
    std::shared_ptr<TQXReportCustomMemo *> SelfCell() const;
    void FreeExpressionNodes();
    std::string ExpandExpressions() const;
    // The parsed expression of the bracket opening at `open`; nullptr when there is none.
    const TQXMemoExpression *ExpressionAt(size_t open) const;
    // One "[expr]" of the design text that expands: byte offsets of its brackets and its tree.
    struct TExpansionSpan {
        size_t Open;
        size_t Close;
        TQXExprNode *Node;
    };
    // The spans of the design text in text order, worked out once per text and parse.
    struct TExpansionPlan {
        std::vector<TExpansionSpan> Spans;
        // The text holds a single "[": its value replaces just that part.
        bool SingleBracket = false;
    };
    // Works the plan out and keeps it in the design state until the text or the parse changes.
    const TExpansionPlan &MakeExpansionPlan() const;
    void ForgetExpansionPlan();
    std::string ExpandSingleSpan(TExpansionSpan span) const;
    // Hidden zeros and repeats; remembers the text as printed last when it shows.
    bool VisibleByOptions(const std::string &text);
    // A copy nothing would see: in a pass whose pages nobody sees, on a band that does not
    // stretch (its height moves nothing), of a plain memo without a visibility expression (the
    // band would evaluate it on the copy again).
    bool CopyUnseen(const TQXReportElement *parent) const;
    // PrepareObject for such a copy: what it evaluates, without the copy where its layout
    // cannot fail.
    TQXReportElement *PrepareUnseenCopy(TQXReportElement *parent);
    // Whether laying out a copy holding `text` on `parent` needs a font not measured yet.
    bool LayoutMayFail(const std::string &text, const TQXReportElement *parent) const;
    void RestartAggregates();
    const TQXReportLayout *CurrentLayout() const;
    // The layout of a pass whose pages nobody sees; false where the full layout must run.
    bool RecalcUnseenLayout(TQXMemoMeasureContext &context);

    // Where the next text block goes and how it looks, while the blocks are built.
    struct TBlockCursor {
        TQXTextBlock *Last = nullptr;
        // The wrapping's, or taken on the first block, so that a memo without text measures
        // nothing.
        const TQXMemoMetrics *Metrics = nullptr;
        TQXTextBlockState Style;
        float XOffset = 0;
        float YOffset = 0;
        std::string URL;
        TQXReportColor FGColor = clNone;
        TQXReportColor BGColor = clNone;
    };
    // What breaking text into lines `lineWidth` mm wide with the memo's font takes.
    struct TWrapSetup {
        const TQXMemoMetrics *Metrics;
        float LineHeight;
        TQXLineFit Fit;
    };
    TWrapSetup SetUpWrap(TQXMemoMeasureContext &context, float lineWidth) const;
    // As the public one, for lines held as strings or as views of `text`; `measuredWith`
    // receives the measurement used, if any. `oneLineTried`: the text is known not to be one
    // line that fits.
    template <class Lines>
    float WrapLines(const std::string &text, Lines &lines, float lineWidth,
                    std::vector<int64_t> *units, const TQXMemoMetrics *&measuredWith,
                    bool oneLineTried = false);
    // The layout of a memo whose whole text is one line of one block; false where the general
    // layout must run, and `oneLineTried` then tells whether the text was found not to fit.
    bool LayOutOneLine(TQXMemoMeasureContext &context, bool &oneLineTried);
    // Culling and alignment of the blocks built.
    void PlaceTextBlocks();
    // `lines`: views of FText; `lineUnits`: the width of each line when the wrapping measured
    // them, with `metrics`, the measurement it used (nullptr when it measured nothing).
    void BuildTextBlocks(const std::vector<std::string_view> &lines,
                         const std::vector<int64_t> &lineUnits, const TQXMemoMetrics *metrics);
    // `units`: the line's (or text's) width in font units when known, else nullptr.
    void AddLineBlocks(std::string_view line, const int64_t *units, TBlockCursor &cursor);
    void ReadMarkup(std::string_view line, TBlockCursor &cursor);
    static void MarkupTag(const std::string &upperTag, const std::string &actualTag,
                          TBlockCursor &cursor);
    void AddTextBlock(std::string_view text, const int64_t *units, TBlockCursor &cursor);
    // Keeps `lines` (views of FText) as ranges of FText.
    void KeepLines(const std::vector<std::string_view> &lines);
    // Turns the kept ranges into TextLines' strings (before FText changes, or when asked).
    void MakeTextLines() const;

    TQXReportCullThreshold FCullThreshold = 75;
    std::string FText;
    bool FIsExpression = false;
    // A member, like the element's frame and layout.
    mutable TQXReportTextAlignment FTextAlignment{this};
    // The broken lines are kept as ranges of FText (the first one inline: most memos hold one
    // line) and made into strings only when TextLines is asked for.
    struct TLineSpan {
        uint32_t Offset = 0;
        uint32_t Length = 0;
    };
    TLineSpan FFirstLine;
    std::vector<TLineSpan> FMoreLines;
    uint32_t FLineCount = 0;
    mutable bool FTextLinesMade = true;
    mutable std::vector<std::string> FTextLines;
    float FLineSpacing = 1.0f;
    TQXTextBlockList FTextBlockList;
    TQXReportColor FLinkColor = clBlue;
    TQXReportMemoOptions FOptions;
    // What only a design memo needs, made on first use, so that run-time copies stay small.
    struct TDesignState {
        std::string LastText;
        std::vector<TQXMemoExpression> ExpressionNodes;
        // Whether any of them holds an aggregate: asked for every record of the band.
        bool HasAggregates = false;
        std::optional<TExpansionPlan> Plan;
        // A memo and its run-time copies share this cell holding the memo; the memo clears it
        // when it goes, so that copies, made by the hundred thousand, need no free
        // notification each.
        std::shared_ptr<TQXReportCustomMemo *> Self;
    };
    TDesignState &Design();
    std::unique_ptr<TDesignState> FDesign;
    std::shared_ptr<TQXReportCustomMemo *> FSourceMemo;
    mutable TQXReportFont FFont;
    bool FUseParentFont = true;
    bool FCopyingParentFont = false;
};

// The published memo (element type "Memo").
class TQXReportMemo : public TQXReportCustomMemo {
    QX_REPORT_ELEMENT_CLASS(TQXReportMemo)
public:
    using TRunTimeCopyClass = TQXReportMemo;
    explicit TQXReportMemo(TComponent *owner) : TQXReportCustomMemo(owner) {}
    TQXReportMemo(TComponent *owner, const TQXReportMemo &source, TQXRunTimeCopy tag)
        : TQXReportCustomMemo(owner, source, tag) {}
};

} // namespace qx
