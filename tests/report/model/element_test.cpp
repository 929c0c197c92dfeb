/*
 * Checks report elements on a small live report: the fixture supplies Report and Page, the tests
 * hang bands and elements below them and then look at names, parents, lifetime, layout, visibility
 * and text expansion. Design elements keep their Layout, while PrepareObject makes copies with a
 * run-time layout of their own. Tests that need expression results call PrepareExpressions before
 * and ReleaseExpressions after. Lifetime tests count the living TFreedElement objects. The base64
 * stream helpers are tested at the end without a report.
 */
#include "report/model/element.h"

#include "core/stream.h"
#include "report/layout/memorydata.h"
#include "report/model/modelfixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace qx::test {
namespace {

using ElementTest = ReportFixture;

// Counts the instances alive; one may free another element as it goes.
class TFreedElement : public TQXReportElement {
    QX_REPORT_ELEMENT_CLASS(TFreedElement)
public:
    explicit TFreedElement(TComponent *owner) : TQXReportElement(owner) { ++Alive; }
    ~TFreedElement() override {
        --Alive;
        // This runs inside the destructor, so the other element goes while a parent may still be
        // walking its children. With the default null it does nothing.
        delete FreeAlongside;
    }
    void RecalcLayout() override {}

    // Shared by all tests and compared as an absolute number, so a test must bring it back to 0
    // before it ends.
    static inline int Alive = 0;
    TQXReportElement *FreeAlongside = nullptr;
};
QX_REPORT_ELEMENT_CLASS_IMPL(TFreedElement, TQXReportElement, nullptr)

TEST_F(ElementTest, AllocateNameTakesTheFirstFreeNumber) {
    auto *band = AddBand<TQXReportDataBand>("Band");
    AddElement<TQXReportMemo>(band, "Memo1");
    AddElement<TQXReportMemo>(band, "Memo3");
    // Memo1 and Memo3 are taken, so counting up from 1 stops at the gap, 2, and does not go on
    // after the highest number.
    TQXReportMemo fresh(&Report);
    EXPECT_EQ(fresh.AllocateName(), "Memo2");
    // Without an owner there are no names to avoid, so the number is 1. The stem is the class name
    // without its prefix: TQXReportMemo gives Memo, TTestElement gives TestElement.
    EXPECT_EQ(TQXReportMemo(nullptr).AllocateName(), "Memo1");
    EXPECT_EQ(TTestElement(nullptr).AllocateName(), "TestElement1");
    EXPECT_EQ(TQXReportPage(nullptr).AllocateName(), "Page1");
}

TEST_F(ElementTest, ParentMustHoldChildren) {
    auto *band = AddBand<TQXReportDataBand>("Band1");
    auto *memo = AddElement<TQXReportMemo>(band, "Memo1");
    auto *other = AddElement<TQXReportMemo>(band, "Memo2");
    // A memo cannot hold children. The refused call must leave the old links as they were, so the
    // parent and the band's count of 2 are checked after it.
    EXPECT_THROW_MSG(memo->SetParent(other), EReportError,
                     "Memo2 cannot be used as a parent for Memo1");
    EXPECT_EQ(memo->Parent(), band);
    EXPECT_EQ(band->ChildCount(), 2);

    TTestContainer outer(nullptr), inner(nullptr);
    outer.SetName("Outer");
    inner.SetName("Inner");
    inner.SetParent(&outer);
    // Outer already contains Inner, so this would close a loop, and a walk up the parents would
    // never end. An element as its own parent is the shortest such loop.
    EXPECT_THROW_MSG(outer.SetParent(&inner), EReportError,
                     "Inner cannot be used as a parent for Outer");
    EXPECT_THROW_MSG(outer.SetParent(&outer), EReportError,
                     "Outer cannot be used as a parent for Outer");
    // An owner taken as the parent of a new element is checked alike.
    EXPECT_THROW_MSG(TQXReportMemo{other}, EReportError, "Memo2 cannot be used as a parent for ");
    // The constructor threw, so the memo that was never finished must not stay in its owner's
    // component list.
    EXPECT_EQ(other->ComponentCount(), 0);
    // Both containers live on the stack and a parent deletes its children, so the link is cut
    // before they go out of scope.
    inner.SetParent(nullptr);

    auto *second = AddBand<TQXReportDataBand>("Band2");
    // A move has to leave the old parent's list as well as enter the new one: the first band drops
    // from 2 children to 1.
    memo->SetParent(second);
    EXPECT_EQ(band->ChildCount(), 1);
    EXPECT_EQ(second->Child(0), memo);
    EXPECT_EQ(memo->GetReportBand(), second);
    EXPECT_EQ(memo->GetReportPage(), Page);
    EXPECT_EQ(memo->Report(), &Report);
}

// Report() is the report of the nearest page up the parents, whatever lies between.
TEST_F(ElementTest, ReportIsTheNearestPagesReport) {
    auto *band = AddBand<TQXReportDataBand>("Band1");
    auto *container = AddElement<TTestContainer>(band, "Container1");
    auto *memo = AddElement<TQXReportMemo>(container, "Memo1");
    for (const TQXReportElement *element :
         std::initializer_list<const TQXReportElement *>{Page, band, container, memo})
        EXPECT_EQ(element->Report(), &Report) << element->Name();

    // The memo keeps its parent, but the chain above it now ends at the container without reaching
    // a page.
    container->SetParent(nullptr);
    EXPECT_EQ(memo->Report(), nullptr);
    EXPECT_EQ(band->Report(), &Report);

    // A page outside any report.
    TQXReportPage loosePage(nullptr);
    // Declared after its page, so it is destroyed first and leaves the page before the page goes.
    TQXReportDataBand looseBand(nullptr);
    looseBand.SetParent(&loosePage);
    container->SetParent(&looseBand);
    EXPECT_EQ(memo->Report(), nullptr);
    // This also takes the container out of the stack band, which would otherwise delete it at the
    // end of the scope.
    container->SetParent(band);
    EXPECT_EQ(memo->Report(), &Report);
}

TEST_F(ElementTest, ChildAccessErrorsAndParentFreesChildren) {
    auto *band = AddBand<TQXReportDataBand>("Band1");
    // A band without children has no list and reports the bad index itself. Once a list exists,
    // its own range check answers, so the exception type changes to EListError for index 1 of 1.
    EXPECT_THROW_MSG(band->Child(0), EReportError, "Invalid child index : 0");
    auto *memo = AddElement<TQXReportMemo>(band, "Memo1");
    EXPECT_THROW_MSG(band->Child(1), EListError, "List index (1) out of bounds");
    memo->SetParent(nullptr);
    EXPECT_THROW_MSG(band->Child(0), EReportError, "Invalid child index : 0"); // list discarded
    memo->SetParent(band);
    // The memo goes with its parent and also disappears from the report's names, and the page
    // loses the band.
    delete band;
    EXPECT_EQ(Report.FindComponent("Memo1"), nullptr);
    EXPECT_EQ(Page->BandCount(), 0);
}

TEST_F(ElementTest, AChildThatFreesASiblingAsItGoesLeavesNoneBehind) {
    // The second round makes the band the owner as well as the parent, so it can reach the same
    // elements through two lists, and each must still be freed only once.
    for (bool ownedByBand : {false, true}) {
        SCOPED_TRACE(ownedByBand);
        auto *band = AddBand<TQXReportDataBand>("Band");
        TComponent *owner = ownedByBand ? static_cast<TComponent *>(band) : &Report;
        auto *first = new TFreedElement(owner);
        first->SetParent(band);
        auto *last = new TFreedElement(owner);
        last->SetParent(band);
        new TFreedElement(band); // owned by the band only, not its child
        // Children go last first: `last` takes `first` with it, which must leave the list.
        last->FreeAlongside = first;
        delete band;
        // Each round makes three elements. A forgotten one would leave the count above 0, and a
        // second destruction would push it below.
        EXPECT_EQ(TFreedElement::Alive, 0);
    }
}

TEST_F(ElementTest, FreeingARunTimePageFreesEveryCopyAndReleasesTheDesign) {
    auto *band = AddBand<TQXReportDataBand>("Band");
    AddElement<TFreedElement>(band, "E1");
    AddElement<TFreedElement>(band, "E2");
    std::unique_ptr<TQXReportElement> rtPage(Page->PrepareObject(nullptr));
    auto *page = ElementCast<TQXReportCustomPage>(rtPage.get());
    ASSERT_NE(page, nullptr);
    // Each call adds one band copy to the run-time page, with copies of both elements in it.
    for (int i = 0; i < 12; ++i)
        ASSERT_NE(band->PrepareObject(page), nullptr);
    // The 2 design elements plus 12 band copies with 2 elements each.
    EXPECT_EQ(TFreedElement::Alive, 2 + 24);
    TQXReportCustomBand *alone = page->Bands(5);
    ASSERT_EQ(alone->ChildCount(), 2);
    EXPECT_EQ(alone->ComponentCount(), 2); // the copies belong to the band copy
    delete alone;                          // one copy on its own leaves every list of its page
    EXPECT_EQ(page->BandCount(), 11);
    EXPECT_EQ(page->ChildCount(), 11);
    EXPECT_EQ(page->ComponentCount(), 11);
    EXPECT_EQ(page->IndexOfChild(alone), -1);
    // The 11 band copies left take their 22 elements with them, so only the 2 design elements stay
    // alive.
    rtPage.reset();
    EXPECT_EQ(TFreedElement::Alive, 2);
    EXPECT_EQ(band->ChildCount(), 2);
    // The design band forgot every copy that registered with it: freeing it touches none.
    delete band;
    EXPECT_EQ(TFreedElement::Alive, 0);
    EXPECT_EQ(Page->BandCount(), 0);
}

TEST_F(ElementTest, EqualsComparesClassGeometryVisibilityAndChildren) {
    auto *a = AddBand<TQXReportDataBand>("A");
    auto *b = AddBand<TQXReportDataBand>("B");
    // The names A and B differ, yet the bands are equal: names do not count.
    EXPECT_TRUE(a->Equals(b));
    auto *memo = AddElement<TQXReportMemo>(a, "M1");
    EXPECT_FALSE(a->Equals(b));
    // Both bands now hold one memo, but only this one has a visibility expression, so the
    // difference is found by comparing the children themselves and not just their number.
    AddElement<TQXReportMemo>(b, "M2")->SetVisibleExpr("1=1");
    EXPECT_FALSE(a->Equals(b));
    memo->SetVisibleExpr("1=1");
    EXPECT_TRUE(a->Equals(b));
    EXPECT_FALSE(memo->Equals(AddElement<TTestElement>(a, "T1")));
    // Comparing a band with an element that cannot have children is an error, not simply false.
    EXPECT_THROW_MSG(a->Equals(memo), EReportError,
                     "AElement is not a TQXReportElementWithChildren descendant.");
}

TEST_F(ElementTest, PropertyHashUsesRunTimeLayoutWhenPresent) {
    TTestElement element(nullptr);
    element.Layout()->SetWidth(12.5f);
    element.Layout()->SetHeight(3);
    EXPECT_EQ(element.CreatePropertyHash(), "12.500 3.000");
    // The run-time layout starts from the design values, so the height is still 3.000 after only
    // the width is changed.
    element.CreateRTLayout();
    element.RTLayout()->SetWidth(100);
    EXPECT_EQ(element.CreatePropertyHash(), "100.000 3.000");
}

TEST_F(ElementTest, StretchModes) {
    // Height is what the content asks for, set against a design height of 10. With
    // smActualHeightStretchOnly, 20 is taken because it is larger, while 4 is ignored and 10
    // stays; smActualHeightShrinkOnly works the other way round.
    struct Case {
        TQXReportStretchMode Mode;
        float Height, Expected;
    } cases[] = {
        {TQXReportStretchMode::smDontStretch, 20, 10},
        {TQXReportStretchMode::smActualHeight, 4, 4},
        {TQXReportStretchMode::smActualHeightStretchOnly, 20, 20},
        {TQXReportStretchMode::smActualHeightStretchOnly, 4, 10},
        {TQXReportStretchMode::smActualHeightShrinkOnly, 4, 4},
        {TQXReportStretchMode::smActualHeightShrinkOnly, 20, 10},
        {TQXReportStretchMode::smMaxHeight, 4, 45}, // parent height 50 minus top 5
    };
    auto *band = AddBand<TQXReportDataBand>("Band");
    // smMaxHeight measures the parent by its run-time layout, so the band needs one with a known
    // height.
    band->CreateRTLayout();
    band->RTLayout()->SetHeight(50);
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.Mode));
        // Made anew each round, because the height left by one case would be the starting point of
        // the next.
        TTestElement element(nullptr);
        element.SetParent(band);
        element.Layout()->SetTop(5);
        element.Layout()->SetHeight(10);
        element.SetStretchMode(c.Mode);
        element.ApplyStretchMode(c.Height); // no run-time layout yet: nothing
        EXPECT_FLOAT_EQ(element.Layout()->Height(), 10);
        element.CreateRTLayout();
        element.ApplyStretchMode(c.Height);
        EXPECT_FLOAT_EQ(element.RTLayout()->Height(), c.Expected);
    }
}

TEST_F(ElementTest, ContainerStretchRecalculatesMaxHeightChildrenOnChange) {
    TTestContainer container(nullptr);
    // Passing the container as owner also makes it the parent, so it stretches these two and frees
    // them.
    auto *fill = new TTestElement(&container);
    auto *plain = new TTestElement(&container);
    fill->SetStretchMode(TQXReportStretchMode::smMaxHeight);
    container.SetStretchMode(TQXReportStretchMode::smActualHeight);
    container.CreateRTLayout();
    container.ApplyStretchMode(0); // unchanged height
    EXPECT_EQ(fill->RecalcCount, 0);
    // The height goes from 0 to 30. Only a smMaxHeight child depends on its parent's height, so
    // only that one is laid out again.
    container.ApplyStretchMode(30);
    EXPECT_EQ(fill->RecalcCount, 1);
    EXPECT_EQ(plain->RecalcCount, 0);
}

TEST_F(ElementTest, PrepareObjectCopiesVisibleElementsOnBands) {
    auto *band = AddBand<TQXReportDataBand>("Band");
    auto *element = AddElement<TTestElement>(band, "E1");
    element->Layout()->SetTop(5);
    element->Layout()->SetWidth(40);
    TTestContainer container(nullptr);
    auto *loose = new TTestElement(&container);

    auto *rtBand = AddBand<TQXReportDataBand>("RT");
    TQXReportElement *copy = element->PrepareObject(rtBand);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ClassType(), TTestElement::StaticClass());
    // The target band is both owner and parent of the copy, so it frees the copy when it goes.
    EXPECT_EQ(copy->Owner(), rtBand);
    EXPECT_EQ(copy->Parent(), rtBand);
    EXPECT_EQ(copy->Name(), "");
    ASSERT_NE(copy->RTLayout(), nullptr);
    EXPECT_FLOAT_EQ(copy->RTLayout()->Top(), 5);
    EXPECT_FLOAT_EQ(copy->RTLayout()->Width(), 40);
    // Preparing reads the design element without giving it a run-time layout, so it can be
    // prepared again for the next record.
    EXPECT_EQ(element->RTLayout(), nullptr);

    EXPECT_EQ(loose->PrepareObject(rtBand), nullptr); // not on a band
    element->SetVisible(false);
    EXPECT_EQ(element->PrepareObject(rtBand), nullptr);
    // Only the first call added a child; the two refused calls left nothing behind.
    EXPECT_EQ(rtBand->ChildCount(), 1);
}

TEST_F(ElementTest, VisibilityExpressions) {
    auto *band = AddBand<TQXReportDataBand>("Band");
    auto *element = AddElement<TTestElement>(band, "E1");
    element->SetVisibleExpr("1 = 2");
    EXPECT_TRUE(element->EvaluateVisibility()); // no parser outside a run: stays visible
    Report.PrepareExpressions();
    // The expression can only hide. In the last case it is true, yet the element stays hidden
    // because Visible is off.
    struct Case {
        bool Visible;
        const char *Expr;
        bool Expected;
    } cases[] = {
        {true, "", true},        {true, "1 = 2", false},
        {true, "2 > 1", true},   {true, "7", true}, // not boolean: stays visible
        {false, "1 = 1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Expr);
        element->SetVisible(c.Visible);
        element->SetVisibleExpr(c.Expr);
        EXPECT_EQ(element->EvaluateVisibility(), c.Expected);
    }
    Report.ReleaseExpressions();
}

TEST_F(ElementTest, ExpandMacro) {
    TMemoryData data(
        nullptr, "master",
        {{"NAME", TQXReportFieldKind::rfkString}, {"QTY", TQXReportFieldKind::rfkInteger}},
        {{TVariant("Alice"), TVariant(int32_t(3))}});
    // Field values come from the current record, so the data must be open before a macro is
    // expanded.
    data.Open();
    auto *dataBand = AddBand<TQXReportDataBand>("DataBand");
    dataBand->SetData(&data);
    auto *onData = AddElement<TTestElement>(dataBand, "OnData");
    auto *onTitle = AddElement<TTestElement>(AddBand<TQXReportTitleBand>("Title"), "OnTitle");
    Report.PrepareExpressions();
    // Bracketed parts are replaced first, and with IsExpr the resulting text is then evaluated:
    // '[NAME]' + '!' becomes 'Alice' + '!' and then Alice!. In the nested case [2*3] gives 6, and
    // [1+6] then gives 7.
    struct Case {
        TTestElement *Element;
        const char *Text;
        bool IsExpr;
        const char *Expected;
    } cases[] = {
        {onData, "Hi [NAME], [qty] left", false, "Hi Alice, 3 left"},
        {onData, "[NAME] and [name]", false, "Alice and Alice"}, // one token, all occurrences
        {onData, "[nosuch]!", false, "**unknown**: nosuch!"},
        {onTitle, "[1+2] [NAME]", false, "3 **unknown**: NAME"},
        {onTitle, "[1+[2*3]]", false, "7"}, // inner pair first, then a fresh scan
        {onTitle, "no brackets", false, "no brackets"},
        {onData, "'[NAME]' + '!'", true, "Alice!"},
        {onTitle, "1 + [1]", true, "1 + 1"}, // the whole text is evaluated on data bands only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(c.Element->ExpandMacro(c.Text, c.IsExpr), c.Expected);
    }
    testing::internal::CaptureStdout();
    // The field is replaced, but "3 +" cannot be evaluated, so that text is returned and the error
    // goes to standard output instead of being thrown.
    EXPECT_EQ(onData->ExpandMacro("[QTY] +", true), "3 +");
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind with start 0 can only match at the front, so this checks the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(out.rfind("ERROR in expression: ", 0), 0u) << out;
    Report.ReleaseExpressions();
}

TEST_F(ElementTest, ExpandMacroStopsOnSelfReproducingValues) {
    // The field's value is its own macro, so each replacement gives back the same text. Expansion
    // must notice this and return instead of looping.
    TMemoryData data(nullptr, "d", {{"X", TQXReportFieldKind::rfkString}}, {{TVariant("[X]")}});
    data.Open();
    auto *band = AddBand<TQXReportDataBand>("Band");
    band->SetData(&data);
    auto *element = AddElement<TTestElement>(band, "E");
    Report.PrepareExpressions();
    EXPECT_EQ(element->ExpandMacro("a [X] b", false), "a [X] b");
    // The inner pair keeps reproducing itself and every nested pass restarts at the front.
    EXPECT_EQ(element->ExpandMacro("[a[X]]", false), "[a[X]]");
    Report.ReleaseExpressions();
}

TEST(Base64Test, RoundTripPositionsAndErrors) {
    TMemoryStream in(TBytes{'Q', 'X', '!', 0, 255});
    // Encoding covers the whole stream wherever it stands and then restores the position. The
    // first three bytes give UVgh; the last two, 0 and 255, give AP8 and one padding sign.
    in.SetPosition(3);
    EXPECT_EQ(QXReportStreamToMIMEEncodeString(&in), "UVghAP8=");
    EXPECT_EQ(in.Position(), 3);

    TMemoryStream out;
    // The earlier content must be gone after decoding, and the stream stands at 0, ready to be
    // read.
    out.WriteString("old");
    QXReportMIMEEncodeStringToStream("UV\r\ngh*AP8=", &out); // foreign characters are skipped
    EXPECT_EQ(out.Position(), 0);
    EXPECT_EQ(out.Bytes(), (TBytes{'Q', 'X', '!', 0, 255}));

    EXPECT_THROW_MSG(QXReportStreamToMIMEEncodeString(nullptr), EReportError,
                     "No valid TStream instance was supplied.");
    // The missing stream is reported even though there is no text to decode.
    EXPECT_THROW_MSG(QXReportMIMEEncodeStringToStream("", nullptr), EReportError,
                     "No valid TStream instance was supplied.");
}

} // namespace
} // namespace qx::test
