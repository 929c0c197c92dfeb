/*
 * Turns a memo's design text into a laid-out copy for the printed page. ParseText compiles the
 * bracketed expressions, PrepareObject expands them into the copy's text and applies the hiding
 * options, and RecalcLayout breaks that text into lines, makes blocks of them and places the
 * blocks. Measuring goes through a context shared by the memos of a report, which lets one memo
 * reuse what another has set up. Lines are kept as ranges of the text, and the expansion plan
 * holds offsets into it and pointers to the parsed nodes, so changes to text or nodes must go
 * through the methods that refresh these.
 */
#include "report/memo/memo.h"

#include "core/strutils.h"
#include "core/sysutils.h"
#include "expr/parser.h"
#include "expr/resulttype.h"
#include "fonts/fontcache.h"
#include "report/design/streamer.h"
#include "report/memo/htmlparser.h"
#include "report/memo/internal/measurecontext.h"
#include "report/memo/internal/memometrics.h"
#include "report/memo/memowrap.h"
#include "report/model/bands.h"
#include "report/model/report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <optional>

namespace qx {

QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportCustomMemo, TQXReportElement, "Memo")
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportMemo, TQXReportCustomMemo, nullptr)

std::string MemoOptionsToString(TQXReportMemoOptions options) {
    std::string text;
    for (const auto &entry : QXReportMemoOptionNames)
        if (options.Contains(entry.Value)) {
            if (!text.empty())
                text += ',';
            text += entry.Name;
        }
    return text;
}

// Names are matched exactly, case included, and a name that matches no entry is skipped. Any of
// the listed separators ends a name, so "a, b" yields "a", an empty name and "b".
TQXReportMemoOptions StringToMemoOptions(const std::string &text) {
    TQXReportMemoOptions options;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find_first_of(", \t\r\n", pos);
        const std::string name = text.substr(pos, end == std::string::npos ? end : end - pos);
        for (const auto &entry : QXReportMemoOptionNames)
            if (name == entry.Name)
                options.Include(entry.Value);
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    return options;
}

// Positions count from 1 and point at the first character inside the bracket: in "a[b]" the
// bracket has offset 1 and the position is 3. The search goes on right after each "[", so "[a[b]"
// yields "a[b" and then "b". A bracket without a closing partner still gives an entry, with an
// empty expression.
std::vector<std::pair<int32_t, std::string>> FindBracketedExpressions(const std::string &text) {
    std::vector<std::pair<int32_t, std::string>> result;
    for (size_t open = text.find('['); open != std::string::npos; open = text.find('[', open + 1)) {
        const size_t close = text.find(']', open + 1);
        const std::string expr =
            close == std::string::npos ? std::string() : text.substr(open + 1, close - open - 1);
        result.emplace_back(int32_t(open + 2), expr);
    }
    return result;
}

TQXReportCustomMemo::TQXReportCustomMemo(TComponent *owner) : TQXReportElement(owner) {
    FFont.OnChange = [this](TQXReportFont *) { FontChanged(); };
    // The base constructor already parented the memo; take the band's font now.
    CopyParentFont();
}

TQXReportCustomMemo::TQXReportCustomMemo(TComponent *owner, const TQXReportCustomMemo &source,
                                         TQXRunTimeCopy tag)
    : TQXReportElement(owner, source, tag), FCullThreshold(source.FCullThreshold),
      FLineSpacing(source.FLineSpacing), FLinkColor(source.FLinkColor), FOptions(source.FOptions),
      FSourceMemo(source.SelfCell()),
      FFont(RunTimeFont(source, Parent()), TQXReportFont::TCopyValues{}),
      FUseParentFont(source.FUseParentFont) {
    // With expressions disabled PrepareObject leaves the copy's text alone, so it has to be taken
    // here. Otherwise the expanded text is set later, and copying the design text first would be
    // wasted work.
    if (source.FOptions.Contains(TQXReportMemoOption::moDisableExpressions))
        FText = source.FText;
    FTextAlignment.Assign(source.FTextAlignment);
    // A memo that stretches must wrap; SetOptions keeps the same rule.
    if (StretchMode() != TQXReportStretchMode::smDontStretch)
        FOptions.Exclude(TQXReportMemoOption::moDisableWordWrap);
    // The handler is attached last and captures this copy. Font values taken during construction
    // therefore do not reach FontChanged, which would clear the flag copied from the source.
    FFont.OnChange = [this](TQXReportFont *) { FontChanged(); };
}

const TQXReportFont &TQXReportCustomMemo::RunTimeFont(const TQXReportCustomMemo &source,
                                                      const TQXReportElement *parent) {
    // The band's font when the memo takes it (as CopyParentFont does), else the source's:
    // GetReportBand of a memo is its parent when that is a band.
    const TQXReportCustomBand *band =
        source.FUseParentFont ? ElementCast<const TQXReportCustomBand>(parent) : nullptr;
    return band != nullptr ? *band->Font() : source.FFont;
}

// Copies hold the shared cell and not the memo itself. Setting the pointer in the cell to null
// tells them that their source is gone, while the cell lives on for as long as someone holds it.
TQXReportCustomMemo::~TQXReportCustomMemo() {
    if (FDesign && FDesign->Self)
        *FDesign->Self = nullptr;
    FreeExpressionNodes();
}

void TQXReportCustomMemo::SetText(std::string value) {
    if (value == FText)
        return;
    MakeTextLines(); // the lines are ranges of the text that is going
    FText = std::move(value);
    // The plan's offsets belong to the old text. The parsed nodes stay as they are; ParseText has
    // to run again for new expressions to be compiled.
    ForgetExpansionPlan();
    Changed();
}

void TQXReportCustomMemo::SetCullThreshold(TQXReportCullThreshold value) {
    // Clamping comes before the comparison, so setting 250 on a memo that already holds 100 is no
    // change.
    value = std::clamp(value, 1, 100);
    if (value == FCullThreshold)
        return;
    FCullThreshold = value;
    Changed();
}

void TQXReportCustomMemo::SetTextAlignment(const TQXReportTextAlignment &value) {
    BeginUpdate();
    FTextAlignment.Assign(value);
    EndUpdate();
}

void TQXReportCustomMemo::SetLineSpacing(float value) {
    if (value == FLineSpacing)
        return;
    FLineSpacing = value;
    Changed();
}

void TQXReportCustomMemo::SetLinkColor(TQXReportColor value) {
    if (value == FLinkColor)
        return;
    FLinkColor = value;
    Changed();
}

void TQXReportCustomMemo::SetOptions(TQXReportMemoOptions value) {
    if (StretchMode() != TQXReportStretchMode::smDontStretch)
        value.Exclude(TQXReportMemoOption::moDisableWordWrap);
    if (value == FOptions)
        return;
    FOptions = value;
    Changed();
}

void TQXReportCustomMemo::SetFont(const TQXReportFont &value) {
    // When the assignment reports a change, FontChanged runs and the memo stops following the
    // band's font.
    FFont.Assign(value);
}

void TQXReportCustomMemo::SetUseParentFont(bool value) {
    const bool changed = value != FUseParentFont;
    // The flag has to be set before the copy, because CopyParentFont returns at once while it is
    // off. Setting true again still refreshes the font.
    FUseParentFont = value;
    if (value)
        CopyParentFont();
    if (changed)
        Changed();
}

// A font change from outside makes the font the memo's own. The guard separates that from
// CopyParentFont, whose assignment raises the same event and must leave the flag on.
void TQXReportCustomMemo::FontChanged() {
    if (FCopyingParentFont)
        return;
    FUseParentFont = false;
    Changed();
}

void TQXReportCustomMemo::CopyParentFont() {
    if (!FUseParentFont)
        return;
    TQXReportCustomBand *band = GetReportBand();
    if (band == nullptr)
        return;
    FCopyingParentFont = true;
    FFont.Assign(*band->Font());
    FCopyingParentFont = false;
}

void TQXReportCustomMemo::SetParent(TQXReportElement *value) {
    // The base class moves the memo first, so that the band found afterwards is the new one.
    TQXReportElement::SetParent(value);
    CopyParentFont();
}

void TQXReportCustomMemo::ParentFontChanged() {
    CopyParentFont();
}

void TQXReportCustomMemo::Assign(const TQXReportElement &source) {
    TQXReportElement::Assign(source);
    const auto *memo = ElementCast<const TQXReportCustomMemo>(&source);
    if (memo == nullptr)
        return;
    SetText(memo->FText);
    SetCullThreshold(memo->FCullThreshold);
    // The font goes before the flag: assigning it may clear FUseParentFont through FontChanged,
    // and the next line then puts the source's setting back. If that is true, the font of this
    // memo's own band replaces the one just assigned.
    FFont.Assign(memo->FFont);
    SetUseParentFont(memo->FUseParentFont);
    SetLineSpacing(memo->FLineSpacing);
    SetLinkColor(memo->FLinkColor);
    SetTextAlignment(memo->FTextAlignment);
    SetOptions(memo->FOptions);
    FSourceMemo = memo->SelfCell();
}

// The cell is made on the first request and then shared by all who ask. The cast is needed because
// a const source has to fill in its lazily created design state.
std::shared_ptr<TQXReportCustomMemo *> TQXReportCustomMemo::SelfCell() const {
    auto *design = const_cast<TQXReportCustomMemo *>(this);
    std::shared_ptr<TQXReportCustomMemo *> &self = design->Design().Self;
    if (!self)
        self = std::make_shared<TQXReportCustomMemo *>(design);
    return self;
}

// ---------------------------------------------------------------------------------------------
// Expressions.

TQXExpressionParser *TQXReportCustomMemo::GetExpr() const {
    TQXCustomReport *report = Report();
    return report == nullptr ? nullptr : report->Expr();
}

// The state is created on the first write. The readers return a shared empty value instead, so
// that run-time copies which are merely read do not allocate it.
TQXReportCustomMemo::TDesignState &TQXReportCustomMemo::Design() {
    if (!FDesign)
        FDesign = std::make_unique<TDesignState>();
    return *FDesign;
}

const std::string &TQXReportCustomMemo::LastText() const {
    static const std::string none;
    return FDesign ? FDesign->LastText : none;
}

void TQXReportCustomMemo::ClearLastText() {
    if (FDesign)
        FDesign->LastText.clear();
}

const std::vector<TQXMemoExpression> &TQXReportCustomMemo::ExpressionNodes() const {
    static const std::vector<TQXMemoExpression> none;
    return FDesign ? FDesign->ExpressionNodes : none;
}

void TQXReportCustomMemo::FreeExpressionNodes() {
    if (!FDesign)
        return;
    FDesign->ExpressionNodes.clear();
    FDesign->HasAggregates = false;
    // The plan's spans hold raw pointers to the nodes just freed.
    FDesign->Plan.reset();
}

void TQXReportCustomMemo::ForgetExpansionPlan() {
    if (FDesign)
        FDesign->Plan.reset();
}

// Without a parser the old nodes are dropped too, and ExpandExpressions then returns the text with
// its brackets as written.
void TQXReportCustomMemo::ParseText() {
    if (TQXExpressionParser *parser = GetExpr(); parser != nullptr)
        ParseText(*parser);
    else
        FreeExpressionNodes();
}

void TQXReportCustomMemo::ParseText(TQXExpressionParser &parser) {
    FreeExpressionNodes();
    if (FText.find('[') == std::string::npos)
        return;
    for (auto &[position, expr] : FindBracketedExpressions(FText)) {
        TQXMemoExpression entry;
        entry.Position = position;
        // An empty or unclosed bracket keeps an entry without a node. ExpressionAt treats such an
        // entry as not found, so the bracket stays in the printed text.
        if (!expr.empty()) {
            parser.SetExpression(expr);
            parser.ExtractNode(entry.Node);
            if (entry.Node && entry.Node->HasAggregate()) {
                // The aggregate starts from its initial state here, before the first
                // UpdateAggregates. The flag set with it lets the update and restart loops return
                // at once for memos that have no aggregates.
                entry.Node->InitAggregate();
                Design().HasAggregates = true;
            }
        }
        Design().ExpressionNodes.push_back(std::move(entry));
    }
    Design().Plan.reset();
}

void TQXReportCustomMemo::UpdateAggregates() {
    if (!FDesign || !FDesign->HasAggregates)
        return;
    for (auto &entry : FDesign->ExpressionNodes)
        if (entry.Node && entry.Node->HasAggregate())
            entry.Node->UpdateAggregate();
}

void TQXReportCustomMemo::RestartAggregates() {
    if (!FDesign || !FDesign->HasAggregates)
        return;
    for (auto &entry : FDesign->ExpressionNodes)
        if (entry.Node && entry.Node->HasAggregate())
            entry.Node->InitAggregate();
}

namespace {

// Replaces every occurrence of `pattern` in `text`, left to right; `scratch` is reused space.
void ReplaceAll(std::string &text, std::string_view pattern, std::string_view value,
                std::string &scratch) {
    // The pattern must not be empty, or the search would stop advancing; callers pass at least
    // "[x]". Searching goes on in the old text after each match, so an inserted value is not
    // itself searched during this call.
    size_t found = text.find(pattern);
    if (found == std::string::npos)
        return;
    scratch.clear();
    size_t start = 0;
    do {
        scratch.append(text, start, found - start);
        scratch.append(value);
        start = found + pattern.size();
        found = text.find(pattern, start);
    } while (found != std::string::npos);
    scratch.append(text, start, std::string::npos);
    // After the swap the scratch string owns the old buffer, ready for the next call.
    text.swap(scratch);
}

// A result for one evaluation, lent from a per-thread spare so that its string keeps its
// capacity from memo to memo; a nested evaluation simply uses a fresh one.
class TBorrowedResult {
public:
    // Both initialisers read tLent before the body sets it, so they agree on whether the spare was
    // free. FOwn is declared ahead of FResult because FResult may refer to the value created in
    // it.
    TBorrowedResult() : FResult(tLent ? FOwn.emplace() : tSpare), FLentSpare(!tLent) {
        tLent = true;
    }
    ~TBorrowedResult() {
        // A nested holder leaves the flag alone, as the outer one is still using the spare.
        if (FLentSpare)
            tLent = false;
    }
    TBorrowedResult(const TBorrowedResult &) = delete;
    TBorrowedResult &operator=(const TBorrowedResult &) = delete;

    // The node's value, in a result that is as good as new apart from that capacity.
    const TQXExpressionResult &Evaluate(TQXExprNode &node) {
        // The returned reference is to the reused result, so it must be read before the next
        // Evaluate.
        ResetResult(FResult);
        node.GetNodeValue(FResult);
        return FResult;
    }

private:
    static thread_local TQXExpressionResult tSpare;
    static thread_local bool tLent;
    std::optional<TQXExpressionResult> FOwn; // made only for a nested evaluation
    TQXExpressionResult &FResult;
    bool FLentSpare;
};
thread_local TQXExpressionResult TBorrowedResult::tSpare;
thread_local bool TBorrowedResult::tLent = false;

} // namespace

const TQXMemoExpression *TQXReportCustomMemo::ExpressionAt(size_t open) const {
    // Converts the offset of "[" to the stored position: a bracket at offset 0 has position 2.
    const int32_t at = int32_t(open + 2);
    const std::vector<TQXMemoExpression> &nodes = ExpressionNodes();
    const auto entry = std::find_if(nodes.begin(), nodes.end(),
                                    [at](const TQXMemoExpression &e) { return e.Position == at; });
    return entry == nodes.end() || !entry->Node ? nullptr : &*entry;
}

// The caller has checked that FDesign exists. The plan saves searching for the brackets and nodes
// again each time the same text is printed.
const TQXReportCustomMemo::TExpansionPlan &TQXReportCustomMemo::MakeExpansionPlan() const {
    // Walks the brackets as FindBracketedExpressions() finds them.
    std::optional<TExpansionPlan> &plan = FDesign->Plan;
    plan.emplace();
    const size_t first = FText.find('[');
    // A second "[" anywhere rules the short path out, even when it holds no expression, since a
    // value or a later replacement could then involve it.
    plan->SingleBracket =
        first != std::string::npos && FText.find('[', first + 1) == std::string::npos;
    for (size_t open = first; open != std::string::npos; open = FText.find('[', open + 1)) {
        const size_t close = FText.find(']', open + 1);
        // "[]" and an unclosed "[" have nothing to evaluate and are left in the text.
        if (close == std::string::npos || close == open + 1)
            continue;
        if (const TQXMemoExpression *entry = ExpressionAt(open); entry != nullptr)
            plan->Spans.push_back({open, close, entry->Node.get()});
    }
    return *plan;
}

// The span is passed by value because the evaluation may change the design text, which drops the
// plan it came from.
std::string TQXReportCustomMemo::ExpandSingleSpan(TExpansionSpan span) const {
    // The one bracketed part occurs once, so replacing it everywhere is replacing it here.
    TBorrowedResult result;
    std::string value = ExpressionResultToString(result.Evaluate(*span.Node));
    if (span.Open == 0 && span.Close + 1 == FText.size())
        return value;
    std::string text;
    // The size is what remains of the text plus the value. For "No. [n]!" the bracket runs from 4
    // to 6, so 8 - 3 = 5 characters remain, and the value "12" makes 7.
    text.reserve(FText.size() - (span.Close + 1 - span.Open) + value.size());
    text.append(FText, 0, span.Open).append(value).append(FText, span.Close + 1);
    return text;
}

std::string TQXReportCustomMemo::ExpandExpressions() const {
    // Each "[expr]" is replaced in the working text in turn, so a later one also sees earlier
    // values.
    if (!FDesign || FDesign->ExpressionNodes.empty())
        return FText;
    const TExpansionPlan &plan = FDesign->Plan ? *FDesign->Plan : MakeExpansionPlan();
    if (plan.Spans.empty())
        return FText;
    // With a single "[" and a list that is not empty, there is exactly one span.
    if (plan.SingleBracket)
        return ExpandSingleSpan(plan.Spans.front());
    // A copy: an evaluation may change the design text, which drops the plan.
    const std::vector<TExpansionSpan> spans = plan.Spans;
    // The patterns are cut from the unchanged source, because the offsets no longer fit once a
    // replacement alters the length. Take "[a]-[b]" where a gives "x[b]" and b gives 7: the first
    // step makes "x[b]-[b]", and the second replaces both, giving "x7-7".
    const std::string source = FText;
    std::string text = FText;
    std::string scratch;
    TBorrowedResult result;
    // An expression written twice is evaluated twice, though the first replacement has already
    // filled in both places.
    for (const TExpansionSpan &span : spans) {
        const std::string value = ExpressionResultToString(result.Evaluate(*span.Node));
        ReplaceAll(text, std::string_view(source).substr(span.Open, span.Close - span.Open + 1),
                   value, scratch);
    }
    return text;
}

namespace {

// A whole number is decided by the first test; other text is tried as a float, which catches
// values such as "0.00". Text that reads as neither is not a zero.
bool IsZeroNumber(const std::string &text) {
    int64_t whole = 0;
    if (TryStrToInt64(text, whole))
        return whole == 0;
    double value = 0;
    return TryStrToFloat(text, value) && value == 0;
}

} // namespace

// Besides answering, this remembers the text as the last one shown, so it must run once for each
// printed memo. A hidden zero returns before that: with both options on, the values 5, 0, 5 show
// only the first 5. An empty text equals the initial empty LastText and is suppressed too.
bool TQXReportCustomMemo::VisibleByOptions(const std::string &text) {
    if (FOptions.Contains(TQXReportMemoOption::moHideZeros) && IsZeroNumber(text))
        return false;
    if (FOptions.Contains(TQXReportMemoOption::moSuppressRepeated)) {
        std::string &lastText = Design().LastText;
        if (text == lastText)
            return false;
        lastText = text;
    }
    return true;
}

TQXReportElement *TQXReportCustomMemo::PrepareObject(TQXReportElement *parent) {
    if (CopyUnseen(parent))
        return PrepareUnseenCopy(parent);
    auto *copy = static_cast<TQXReportCustomMemo *>(TQXReportElement::PrepareObject(parent));
    // Without a copy nothing is evaluated, and the aggregates keep what they have gathered.
    if (copy == nullptr)
        return nullptr;
    const bool expressions = !FOptions.Contains(TQXReportMemoOption::moDisableExpressions);
    if (expressions) {
        try {
            copy->SetText(ExpandExpressions());
        } catch (...) {
            copy->SetText(FText); // as a copy made by Assign holds it
            throw;
        }
    }
    // A visible memo gives a visible copy.
    if (!VisibleByOptions(copy->FText))
        copy->SetVisible(false);
    // The restart follows the expansion, which has to read the totals first. A copy hidden by the
    // options restarts them as well.
    if (expressions && !FOptions.Contains(TQXReportMemoOption::moNoResetAggregateOnPrint))
        RestartAggregates();
    return copy;
}

// True when the copy's text can have no effect on the rest of the pass. It needs a parent band
// that does not stretch and a memo without a visibility expression; in all other cases the full
// copy is made.
bool TQXReportCustomMemo::CopyUnseen(const TQXReportElement *parent) const {
    // A derived memo may do more with its copies.
    if (!MeasureContext().TextUnseen() || !VisibleExpr().empty())
        return false;
    const TQXReportElementClass cls = ClassType();
    if (cls != TQXReportMemo::StaticClass() && cls != StaticClass())
        return false;
    const auto *band = ElementCast<const TQXReportCustomBand>(parent);
    return band != nullptr && band->StretchMode() == TQXReportStretchMode::smDontStretch;
}

// Follows the same steps as PrepareObject, in the same order, so that evaluation, the last shown
// text and the aggregates end up alike whether or not the pages are seen. A null result means
// there is nothing to lay out.
TQXReportElement *TQXReportCustomMemo::PrepareUnseenCopy(TQXReportElement *parent) {
    if (!EvaluateVisibility() || ElementCast<TQXReportCustomBand>(Parent()) == nullptr)
        return nullptr;
    const bool expressions = !FOptions.Contains(TQXReportMemoOption::moDisableExpressions);
    std::string text = expressions ? ExpandExpressions() : std::string();
    // With expressions disabled the design text is used in place, without copying it.
    const std::string &shown = expressions ? text : FText;
    const bool visible = VisibleByOptions(shown);
    if (expressions && !FOptions.Contains(TQXReportMemoOption::moNoResetAggregateOnPrint))
        RestartAggregates();
    // The band drops an invisible copy before laying it out.
    if (!visible || !LayoutMayFail(shown, parent))
        return nullptr;
    // The copy is laid out, so that a font error comes where it would.
    auto *copy = static_cast<TQXReportCustomMemo *>(MakeRunTimeCopy(parent));
    copy->SetDesignSource(this);
    copy->CreateRTLayout();
    // `shown` may refer to this string, so it is moved away after the last use of `shown`.
    if (expressions)
        copy->SetText(std::move(text));
    return copy;
}

bool TQXReportCustomMemo::LayoutMayFail(const std::string &text,
                                        const TQXReportElement *parent) const {
    if (text.empty())
        return false; // no line, or one empty line: no block, nothing measured
    // Word wrap off: the blocks measure, and there may be none at all; laid out as usual.
    if (FOptions.Contains(TQXReportMemoOption::moDisableWordWrap) &&
        StretchMode() == TQXReportStretchMode::smDontStretch)
        return true;
    if (Layout()->Width() == 0)
        return false; // wrapped into no line
    // The font is found the way the copy's constructor finds it, so the question can be answered
    // without making the copy. If this font and size have been measured before, the layout cannot
    // fail on them and may be skipped.
    const TQXReportFont &font = RunTimeFont(*this, parent);
    return !MeasureContext().Measured(font.Name(), font.Size());
}

// ---------------------------------------------------------------------------------------------
// Measurement and line breaking.

TQXMemoMeasureContext &TQXReportCustomMemo::MeasureContext() const {
    // Report() of the parent: a memo is no page itself.
    const TQXReportElement *parent = Parent();
    if (TQXCustomReport *report = parent != nullptr ? parent->Report() : nullptr)
        return report->MeasureContext();
    // A memo outside any report (being designed or tested on its own) measures on its own.
    thread_local TQXMemoMeasureContext outside;
    return outside;
}

TQXFontCacheItem *TQXReportCustomMemo::FindFontItem() const {
    return &MeasureContext().FindFont(FFont.Name());
}

// The reference points into the shared context and lasts until metrics for another font or size
// are asked for. A layout uses one font and size, so it can hold the reference throughout.
const TQXMemoMetrics &TQXReportCustomMemo::Metrics(TQXMemoMeasureContext &context) const {
    return context.Metrics(FFont.Name(), FFont.Size());
}

float TQXReportCustomMemo::TextWidth(const std::string &s) const {
    // The look-up comes before the empty check, so a missing font is reported even for an empty
    // string.
    TQXFontCacheItem *item = FindFontItem();
    if (s.empty())
        return 0;
    // These metrics are local, so the ones kept in the context stay in place.
    const TQXMemoMetrics metrics(*item, float(FFont.Size()));
    // Device units become millimetres: at 96 units per inch, 48 units are half an inch, or 12.7
    // mm.
    return float(metrics.TextWidth(s) * cMMperInch / gTTFontCache().DPI());
}

float TQXReportCustomMemo::TextHeight(const std::string &s, float &descender) const {
    TQXFontCacheItem *item = FindFontItem();
    const double dpi = gTTFontCache().DPI();
    float units = 0;
    const float height = item->TextHeight(s, float(FFont.Size()), units);
    descender = float(units * cMMperInch / dpi);
    return float(height * cMMperInch / dpi);
}

float TQXReportCustomMemo::WrapText(const std::string &text, std::vector<std::string> &lines,
                                    float lineWidth, std::vector<int64_t> *units) {
    const TQXMemoMetrics *measuredWith = nullptr;
    return WrapLines(text, lines, lineWidth, units, measuredWith);
}

// The line height leaves out FLineSpacing, which the callers add per line.
TQXReportCustomMemo::TWrapSetup TQXReportCustomMemo::SetUpWrap(TQXMemoMeasureContext &context,
                                                               float lineWidth) const {
    const TQXMemoMetrics &metrics = Metrics(context);
    const double dpi = gTTFontCache().DPI();
    const float lineHeight = float((metrics.Height() + metrics.Descender()) * cMMperInch / dpi);
    // The room between the margins goes from millimetres to whole device units. A width of 60 with
    // margins of 4.6 on both sides leaves 50.8 mm, which is 192 units at 96 per inch.
    const double available =
        RoundHalfEven(dpi / cMMperInch *
                      (lineWidth - FTextAlignment.LeftMargin() - FTextAlignment.RightMargin()));
    // Metrics() has just set the context up for this memo's font.
    return {&metrics, lineHeight, context.FitFor(available)};
}

// `Lines` holds either strings or views. Views point into `text`, which must then outlive them.
template <class Lines>
float TQXReportCustomMemo::WrapLines(const std::string &text, Lines &lines, float lineWidth,
                                     std::vector<int64_t> *units,
                                     const TQXMemoMetrics *&measuredWith, bool oneLineTried) {
    // No line is added, the height is 0 and `measuredWith` stays as the caller set it, so a null
    // there means that no metrics were set up.
    if (text.empty() || lineWidth == 0)
        return 0;
    const TWrapSetup wrap = SetUpWrap(MeasureContext(), lineWidth);
    const TQXMemoMetrics &metrics = *wrap.Metrics;
    measuredWith = &metrics;
    // Most memos of a listing hold one line that fits.
    if (int64_t width = 0; !oneLineTried && metrics.FitsOnOneLine(text, wrap.Fit, width)) {
        lines.emplace_back(text);
        // One width is stored for each line, which is what BuildTextBlocks relies on when it pairs
        // the two lists.
        if (units != nullptr)
            units->push_back(width);
        return wrap.LineHeight;
    }
    // Reached when the text has a line break, is too wide, or has already failed the one-line test
    // in LayOutOneLine, which `oneLineTried` saves from being repeated.
    BreakTextIntoLines(
        text, wrap.Fit, [&metrics](std::string_view ch) { return metrics.CharUnits(ch); }, lines,
        units);
    return wrap.LineHeight;
}

// ---------------------------------------------------------------------------------------------
// Layout.

const TQXReportLayout *TQXReportCustomMemo::CurrentLayout() const {
    // A run-time layout takes precedence once it exists; a memo in the designer uses its design
    // layout.
    return RTLayout() != nullptr ? RTLayout() : Layout();
}

const std::vector<std::string> &TQXReportCustomMemo::TextLines() const {
    MakeTextLines();
    return FTextLines;
}

// The strings are built on the first request, as many memos are laid out without anyone asking for
// their lines. SetText calls this before it replaces the text the spans refer to.
void TQXReportCustomMemo::MakeTextLines() const {
    if (FTextLinesMade)
        return;
    FTextLines.clear();
    FTextLines.reserve(FLineCount);
    for (uint32_t i = 0; i < FLineCount; ++i) {
        // The first line has a field of its own, which spares a one-line memo the vector; line i
        // is therefore FMoreLines[i - 1].
        const TLineSpan &span = i == 0 ? FFirstLine : FMoreLines[i - 1];
        FTextLines.emplace_back(FText, span.Offset, span.Length);
    }
    FTextLinesMade = true;
}

// Each view must lie inside FText, since its offset is the distance between the two data pointers.
// For "ab cd" given as "ab" and "cd", the spans are {0, 2} and {3, 2}.
void TQXReportCustomMemo::KeepLines(const std::vector<std::string_view> &lines) {
    FTextLines.clear();
    FMoreLines.clear();
    FLineCount = uint32_t(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const TLineSpan span{uint32_t(lines[i].data() - FText.data()), uint32_t(lines[i].size())};
        if (i == 0)
            FFirstLine = span;
        else
            FMoreLines.push_back(span);
    }
    FTextLinesMade = false;
}

void SetMemoTextUnseen(TQXCustomReport &report, bool unseen) {
    report.MeasureContext().SetTextUnseen(unseen);
}

// False asks the caller for the full layout. True means the lines and blocks were left empty on
// purpose, and that the memo's height was worked out if it stretches.
bool TQXReportCustomMemo::RecalcUnseenLayout(TQXMemoMeasureContext &context) {
    // Only where the full layout begins by measuring the text with the memo's font: after that
    // nothing in it can fail, so leaving it out changes nothing but the lines and blocks.
    if (FText.empty() || FOptions.Contains(TQXReportMemoOption::moDisableWordWrap) ||
        CurrentLayout()->Width() == 0)
        return false;
    FTextBlockList.Clear();
    FTextLines.clear();
    FMoreLines.clear();
    FLineCount = 0;
    // Marks the empty list as final, so that TextLines() does not try to build it from spans.
    FTextLinesMade = true;
    if (StretchMode() == TQXReportStretchMode::smDontStretch) {
        // The result is ignored; the call is here to raise a font error where the full layout
        // would raise it.
        Metrics(context);
        return true;
    }
    thread_local std::vector<std::string_view> spareLines;
    std::vector<std::string_view> lines = std::move(spareLines);
    lines.clear();
    const TQXMemoMetrics *metrics = nullptr;
    const float lineHeight = WrapLines(FText, lines, CurrentLayout()->Width(), nullptr, metrics);
    // The line count is all that is needed, because the height alone can move other elements.
    ApplyStretchMode(float(lines.size()) * (lineHeight + FLineSpacing) +
                     FTextAlignment.TopMargin() + FTextAlignment.BottomMargin());
    spareLines = std::move(lines);
    return true;
}

// Lays the text out without the line buffers if it fits on one line. False leaves the lines and
// blocks untouched for the general path, and `oneLineTried` then tells whether the text was
// measured and did not fit. The caller must have cleared the block list.
bool TQXReportCustomMemo::LayOutOneLine(TQXMemoMeasureContext &context, bool &oneLineTried) {
    // Markup and full justification make blocks of their own.
    oneLineTried = false;
    if (FText.empty() || FOptions.Contains(TQXReportMemoOption::moDisableWordWrap) ||
        FOptions.Contains(TQXReportMemoOption::moAllowHTML) ||
        FTextAlignment.Horizontal() == TQXReportHorzTextAlignment::taWidth)
        return false;
    const float lineWidth = CurrentLayout()->Width();
    if (lineWidth == 0)
        return false;
    const TWrapSetup wrap = SetUpWrap(context, lineWidth);
    int64_t units = 0;
    if (!wrap.Metrics->FitsOnOneLine(FText, wrap.Fit, units)) {
        oneLineTried = true;
        return false;
    }
    FTextLines.clear();
    FMoreLines.clear();
    FLineCount = 1;
    FFirstLine = {0, uint32_t(FText.size())};
    FTextLinesMade = false;
    // Stretching comes before the blocks are placed, since placing reads the height it sets.
    if (StretchMode() != TQXReportStretchMode::smDontStretch)
        ApplyStretchMode(1.0f * (wrap.LineHeight + FLineSpacing) + FTextAlignment.TopMargin() +
                         FTextAlignment.BottomMargin());
    TBlockCursor cursor;
    cursor.Metrics = wrap.Metrics;
    AddTextBlock(FText, &units, cursor);
    PlaceTextBlocks();
    return true;
}

void TQXReportCustomMemo::PlaceTextBlocks() {
    const TQXReportLayout *layout = CurrentLayout();
    // A memo of fixed height loses the text that does not fit; one that stretches has grown to
    // hold its lines. Culling goes first so that the alignment works on the blocks that remain.
    if (StretchMode() == TQXReportStretchMode::smDontStretch)
        CullTextOutOfBounds(FTextBlockList, layout->Height(), FCullThreshold);
    AlignTextVertically(FTextBlockList, FTextAlignment, layout->Height(), FLineSpacing);
    AlignTextHorizontally(FTextBlockList, FTextAlignment, layout->Width());
}

void TQXReportCustomMemo::RecalcLayout() {
    TQXMemoMeasureContext &context = MeasureContext();
    // If the short path declines, it has changed nothing and the normal layout goes on below.
    if (context.TextUnseen() && RecalcUnseenLayout(context))
        return;
    FTextBlockList.Clear();
    bool oneLineTried = false;
    if (LayOutOneLine(context, oneLineTried))
        return;
    // The lines (views of FText) and their widths from the wrapping, so that the blocks need
    // not measure the lines again. The buffers are borrowed from per-thread spares (a nested
    // layout would just get fresh ones).
    thread_local std::vector<int64_t> spareUnits;
    thread_local std::vector<std::string_view> spareLines;
    std::vector<int64_t> lineUnits = std::move(spareUnits);
    std::vector<std::string_view> lines = std::move(spareLines);
    lineUnits.clear();
    lines.clear();
    float lineHeight = 0;
    const TQXMemoMetrics *metrics = nullptr;
    // Without wrapping the whole text is one line, even when it is empty. Widths and metrics stay
    // unset here, and AddTextBlock measures for itself.
    if (FOptions.Contains(TQXReportMemoOption::moDisableWordWrap))
        lines.emplace_back(FText);
    else
        lineHeight =
            WrapLines(FText, lines, CurrentLayout()->Width(), &lineUnits, metrics, oneLineTried);
    KeepLines(lines);
    // Spacing counts after the last line too: three lines of 4 with a spacing of 0.5 and margins
    // of 1 above and below need 3 * 4.5 + 2 = 15.5.
    if (StretchMode() != TQXReportStretchMode::smDontStretch)
        ApplyStretchMode(float(lines.size()) * (lineHeight + FLineSpacing) +
                         FTextAlignment.TopMargin() + FTextAlignment.BottomMargin());
    BuildTextBlocks(lines, lineUnits, metrics);
    PlaceTextBlocks();
    // The buffers go back with their capacity. If an exception skips this, the next layout starts
    // with empty ones.
    spareUnits = std::move(lineUnits);
    spareLines = std::move(lines);
}

void TQXReportCustomMemo::BuildTextBlocks(const std::vector<std::string_view> &lines,
                                          const std::vector<int64_t> &lineUnits,
                                          const TQXMemoMetrics *metrics) {
    // One cursor serves all the lines, so a style, link or colour opened on one line is still in
    // force on the next.
    TBlockCursor cursor;
    cursor.Metrics = metrics;
    // The counts differ when wrapping is off: one line and no widths.
    const bool unitsKnown = lineUnits.size() == lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        cursor.XOffset = 0;
        // The step down is the height of the last block made. An empty line makes no block and
        // reuses that height: with steps of 4.5, the "b" of "a", "", "b" stands at 9. Before the
        // first block there is no height to go by and the offset stays 0.
        if (cursor.Last != nullptr)
            cursor.YOffset += cursor.Last->Height + cursor.Last->Descender + FLineSpacing;
        AddLineBlocks(lines[i], unitsKnown ? &lineUnits[i] : nullptr, cursor);
    }
}

void TQXReportCustomMemo::AddLineBlocks(std::string_view line, const int64_t *units,
                                        TBlockCursor &cursor) {
    // Markup is tested first, so with it on a line is not split into words even under full
    // justification.
    if (FOptions.Contains(TQXReportMemoOption::moAllowHTML)) {
        ReadMarkup(line, cursor);
    } else if (FTextAlignment.Horizontal() == TQXReportHorzTextAlignment::taWidth) {
        // Each word becomes a block that the horizontal alignment can move by itself. The known
        // width covers the whole line, so the words are measured anew, and repeated blanks yield
        // empty words that are skipped.
        for (const std::string &word : SplitString(line, ' '))
            if (!word.empty())
                AddTextBlock(word, nullptr, cursor);
    } else if (!line.empty()) {
        AddTextBlock(line, units, cursor);
    }
}

void TQXReportCustomMemo::ReadMarkup(std::string_view line, TBlockCursor &cursor) {
    THTMLParser parser{std::string(line)};
    // The callbacks run inside Exec below, so capturing the cursor by reference is fine.
    parser.OnFoundText = [this, &cursor](const std::string &text) {
        AddTextBlock(text, nullptr, cursor);
    };
    parser.OnFoundTag = [&cursor](const std::string &upperTag, const std::string &actualTag) {
        MarkupTag(upperTag, actualTag, cursor);
    };
    parser.Exec();
}

void TQXReportCustomMemo::MarkupTag(const std::string &upperTag, const std::string &actualTag,
                                    TBlockCursor &cursor) {
    // Bold and italic are compared as whole tags: "<b>" counts, as it arrives in upper case, but
    // "<b x>" does not.
    if (upperTag == "<B>")
        cursor.Style.Include(TQXTextBlockStyle::tbsBold);
    if (upperTag == "</B>")
        cursor.Style.Exclude(TQXTextBlockStyle::tbsBold);
    if (upperTag == "<I>")
        cursor.Style.Include(TQXTextBlockStyle::tbsItalic);
    if (upperTag == "</I>")
        cursor.Style.Exclude(TQXTextBlockStyle::tbsItalic);
    const std::string name = HTMLTagName(upperTag);
    std::string value;
    if (name == "A") {
        // Attributes are read from the tag as written, because upper case would alter the address.
        // A link tag without href ends the current link.
        cursor.URL = HTMLTagAttribute(actualTag, "href", value) ? value : std::string();
    } else if (name == "/A") {
        cursor.URL.clear();
    } else if (name == "FONT") {
        // A colour that is not given keeps its current value, so a tag with just "color" leaves
        // the background alone.
        if (HTMLTagAttribute(actualTag, "color", value))
            cursor.FGColor = HtmlColorToQXReportColor(value);
        if (HTMLTagAttribute(actualTag, "bgcolor", value))
            cursor.BGColor = HtmlColorToQXReportColor(value);
    } else if (name == "/FONT") {
        // Both colours are cleared together. Nested font tags are not stacked, so the first
        // closing tag returns to the memo's own colours.
        cursor.FGColor = clNone;
        cursor.BGColor = clNone;
    }
}

void TQXReportCustomMemo::AddTextBlock(std::string_view text, const int64_t *units,
                                       TBlockCursor &cursor) {
    // Everything that may fail comes before the block joins the list.
    const bool bold = cursor.Style.Contains(TQXTextBlockStyle::tbsBold);
    const bool italic = cursor.Style.Contains(TQXTextBlockStyle::tbsItalic);
    std::string styledFontName;
    // The styled name goes into the block's FontName; widths and heights below still come from the
    // memo's plain font.
    if (bold || italic)
        styledFontName = gTTFontCache().FindPostScriptFontName(FFont.Name(), bold, italic);
    // The metrics are fetched for the first block that needs them and then kept in the cursor for
    // the rest.
    if (cursor.Metrics == nullptr)
        cursor.Metrics = &Metrics(MeasureContext());
    const TQXMemoMetrics &metrics = *cursor.Metrics;
    const double dpi = gTTFontCache().DPI();
    // The width found while wrapping is reused when there is one; words and markup runs are
    // measured here.
    const float pixels = units != nullptr ? metrics.Pixels(*units) : metrics.TextWidth(text);

    TQXTextBlock *block;
    if (!cursor.URL.empty()) {
        auto link = std::make_unique<TQXHTTPTextBlock>();
        link->URL = cursor.URL;
        block = FTextBlockList.Add(std::move(link));
    } else {
        block = FTextBlockList.AddPlain();
    }
    if (bold || italic)
        block->FontName = std::move(styledFontName);
    else
        block->FontName = FFont.Name();
    // A colour from a font tag wins over the link colour, which in turn wins over the memo's font
    // colour.
    block->FGColor = cursor.URL.empty() ? FFont.Color() : FLinkColor;
    block->BGColor = clNone;
    if (cursor.FGColor != clNone)
        block->FGColor = cursor.FGColor;
    if (cursor.BGColor != clNone)
        block->BGColor = cursor.BGColor;
    block->Text = text;
    block->Width = float(pixels * cMMperInch / dpi);
    block->Height = float(metrics.Height() * cMMperInch / dpi);
    block->Descender = float(metrics.Descender() * cMMperInch / dpi);
    block->Pos.Left = cursor.XOffset;
    block->Pos.Top = cursor.YOffset;
    // The next block of the line starts where this one ends. The list owns the block, and the
    // cursor keeps a pointer to it for the step to the next line.
    cursor.XOffset += block->Width;
    cursor.Last = block;
}

// ---------------------------------------------------------------------------------------------
// Design file.

void TQXReportCustomMemo::DoWriteLocalProperties(TQXReportStreamer &writer,
                                                 TQXReportElement *reference) {
    TQXReportElement::DoWriteLocalProperties(writer, reference);
    // A reference that is not a memo gives null here, and the values are then written without a
    // comparison.
    const auto *ref = ElementCast<const TQXReportCustomMemo>(reference);
    const std::string options = MemoOptionsToString(FOptions);
    if (ref != nullptr) {
        writer.WriteStringDiff("Text", FText, ref->FText);
        writer.WriteIntegerDiff("CullThreshold", FCullThreshold, ref->FCullThreshold);
        writer.WriteBooleanDiff("UseParentFont", FUseParentFont, ref->FUseParentFont);
    } else {
        writer.WriteString("Text", FText);
        writer.WriteInteger("CullThreshold", FCullThreshold);
        writer.WriteBoolean("UseParentFont", FUseParentFont);
    }
    // A font taken from the band is not stored. ReadElement tests the same flag before it reads
    // the font keys.
    if (!FUseParentFont)
        FFont.WriteKeys(writer);
    if (ref != nullptr) {
        writer.WriteFloatDiff("LineSpacing", FLineSpacing, ref->FLineSpacing);
        writer.WriteQWordDiff("LinkColor", FLinkColor, ref->FLinkColor);
        writer.WriteStringDiff("Options", options, MemoOptionsToString(ref->FOptions));
    } else {
        writer.WriteFloat("LineSpacing", FLineSpacing);
        writer.WriteQWord("LinkColor", FLinkColor);
        writer.WriteString("Options", options);
    }
    // The alignment is written as a child element whether or not there is a reference.
    writer.PushElement("TextAlignment");
    FTextAlignment.WriteElement(writer);
    writer.PopElement();
}

void TQXReportCustomMemo::ReadElement(TQXReportStreamer &reader) {
    TQXReportElement::ReadElement(reader);
    SetText(reader.ReadString("Text", ""));
    SetCullThreshold(reader.ReadInteger("CullThreshold", FCullThreshold));
    // Comes before the font keys, since the flag decides whether they are read. When it is on, the
    // setter copies the band's font instead.
    SetUseParentFont(reader.ReadBoolean("UseParentFont", FUseParentFont));
    if (!FUseParentFont)
        FFont.ReadKeys(reader);
    SetLineSpacing(float(reader.ReadFloat("LineSpacing", FLineSpacing)));
    SetLinkColor(QWordToReportColor(reader.ReadQWord("LinkColor", FLinkColor)));
    SetOptions(StringToMemoOptions(reader.ReadString("Options", "")));
    // A missing child, or one that is not an object, leaves the alignment as it was.
    if (TJSONData *alignment = reader.FindChild("TextAlignment");
        alignment != nullptr && alignment->is_object()) {
        reader.PushElement(alignment);
        BeginUpdate();
        FTextAlignment.ReadElement(reader, Name());
        EndUpdate();
        reader.PopElement();
    }
}

} // namespace qx
