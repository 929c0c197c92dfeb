/*
 * Checks how element classes are registered, recognised and created. A factory maps names to class
 * objects; CreateInstance looks up a name and builds an element for the given owner, while
 * ElementCast and InheritsFrom answer questions about the class tree. Some tests use a factory of
 * their own, others the shared one from gElementFactory, and these must leave it with its standard
 * entries. The last test checks that each band type leads to a class whose bands report that same
 * type.
 */
#include "report/model/factory.h"

#include "report/elements/checkbox.h"
#include "report/elements/imageselement.h"
#include "report/elements/shapes.h"
#include "report/model/modelfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qx::test {
namespace {

TEST(ElementFactoryTest, StandardRegistrationsInOrder) {
    // The order matters, since the entries are compared by index. The flag is false for the band
    // classes and true for the elements and the page.
    const struct {
        const char *Name;
        TQXReportElementClass Class;
        bool Standard;
    } expected[] = {
        {"ReportTitleBand", TQXReportTitleBand::StaticClass(), false},
        {"ReportSummaryBand", TQXReportSummaryBand::StaticClass(), false},
        {"GroupHeaderBand", TQXReportGroupHeaderBand::StaticClass(), false},
        {"GroupFooterBand", TQXReportGroupFooterBand::StaticClass(), false},
        {"DataBand", TQXReportDataBand::StaticClass(), false},
        {"ChildBand", TQXReportChildBand::StaticClass(), false},
        {"PageHeaderBand", TQXReportPageHeaderBand::StaticClass(), false},
        {"PageFooterBand", TQXReportPageFooterBand::StaticClass(), false},
        {"DataHeaderBand", TQXReportDataHeaderBand::StaticClass(), false},
        {"DataFooterBand", TQXReportDataFooterBand::StaticClass(), false},
        {"ColumnHeaderBand", TQXReportColumnHeaderBand::StaticClass(), false},
        {"ColumnFooterBand", TQXReportColumnFooterBand::StaticClass(), false},
        {"Memo", TQXReportMemo::StaticClass(), true},
        {"Image", TQXReportImage::StaticClass(), true},
        {"Checkbox", TQXReportCheckbox::StaticClass(), true},
        {"Shape", TQXReportShape::StaticClass(), true},
        {"Page", TQXReportPage::StaticClass(), true},
    };
    TQXReportElementFactory factory;
    RegisterStandardElements(factory);
    ASSERT_EQ(factory.Count(), 17);
    for (int i = 0; i < 17; ++i) {
        SCOPED_TRACE(expected[i].Name);
        EXPECT_EQ(factory.Mappings(i)->MappingName(), expected[i].Name);
        EXPECT_EQ(factory.Mappings(i)->ReportElementClass(), expected[i].Class);
        EXPECT_EQ(factory.Mappings(i)->Standard(), expected[i].Standard);
    }
    // ElementType is the plain class name unless a class sets its own, as TQXReportCustomBand
    // does.
    EXPECT_EQ(TQXReportElement::StaticClass()->ElementType(), "TQXReportElement");
    EXPECT_EQ(TTestElement::StaticClass()->ElementType(), "TTestElement");
    EXPECT_EQ(TQXReportCustomBand::StaticClass()->ElementType(), "QXCustomReportBand");
    EXPECT_EQ(gElementFactory()->Count(), 17);
    // Removing one entry makes a rebuild visible: without the shutdown the count below would be
    // 16.
    gElementFactory()->RemoveClass("Memo");
    QXReportEngineShutdown(); // the next use starts from the standard registrations again
    EXPECT_EQ(gElementFactory()->Count(), 17);
}

TEST(ElementClassTest, ElementCastFollowsTheClassTree) {
    // Owns the objects made below, so they are freed with it and need no delete.
    TQXCustomReport report(nullptr);
    TQXReportCustomPage *page = new TQXReportPage(&report);
    auto *band = new TQXReportDataBand(&report);
    band->SetParent(page);
    auto *memo = new TQXReportMemo(&report);
    memo->SetParent(band);
    // The pointer has only the base type, so the casts below must find the real class at run time.
    TComponent *asComponent = band;
    EXPECT_EQ(ElementCast<TQXReportCustomBandWithData>(asComponent), band);
    EXPECT_EQ(ElementCast<TQXReportElementWithChildren>(asComponent), band);
    // A data band and a group header band are on different branches of the tree, so the cast gives
    // null instead of a wrong pointer.
    EXPECT_EQ(ElementCast<TQXReportCustomGroupHeaderBand>(asComponent), nullptr);
    const TQXReportElement *asElement = memo;
    EXPECT_EQ(ElementCast<const TQXReportCustomMemo>(asElement), memo);
    EXPECT_EQ(ElementCast<const TQXReportCustomBand>(asElement), nullptr);
    EXPECT_EQ(ElementCast<TQXCustomReport>(static_cast<TComponent *>(&report)), &report);
    // A report can be cast to its own class but is not an element, so elements and reports must
    // not be taken for each other.
    EXPECT_EQ(ElementCast<TQXReportElement>(static_cast<TComponent *>(&report)), nullptr);
    TComponent plain(nullptr);
    // A plain component outside the report classes gives null, and so does a null pointer.
    EXPECT_EQ(ElementCast<TQXReportComponent>(&plain), nullptr);
    EXPECT_EQ(ElementCast<TQXReportElement>(static_cast<TComponent *>(nullptr)), nullptr);
}

TEST(ElementClassTest, InheritsFromBeyondTheAncestorTable) {
    // A chain deeper than the table of ancestors each class keeps inline.
    std::vector<std::unique_ptr<TQXReportElementClassInfo>> chain;
    const TQXReportElementClassInfo *parent = TQXReportElement::StaticClass();
    for (int i = 0; i < 40; ++i) {
        // Each class keeps a pointer to its parent, so the objects are allocated one by one and
        // stay where they are as the vector grows. They share one name, so only their identity can
        // tell them apart.
        chain.push_back(
            std::make_unique<TQXReportElementClassInfo>("TDeep", parent, nullptr, nullptr));
        parent = chain.back().get();
    }
    const TQXReportElementClassInfo *deepest = chain.back().get();
    for (const auto &cls : chain) {
        EXPECT_TRUE(deepest->InheritsFrom(cls.get()));
        // A class counts as inheriting from itself. For the other 39 the answer is no, because the
        // deepest class lies below them.
        EXPECT_EQ(cls->InheritsFrom(deepest), cls.get() == deepest);
    }
    // The walk goes past the start of the chain, up to the ancestors of TQXReportElement.
    EXPECT_TRUE(deepest->InheritsFrom(TQXReportComponent::StaticClass()));
    EXPECT_FALSE(deepest->InheritsFrom(TQXReportCustomBand::StaticClass()));
    // Neighbours far down the chain, asked in the wrong direction: the parent does not inherit
    // from its child.
    EXPECT_FALSE(chain[30]->InheritsFrom(chain[31].get()));
    // The class asked about lies deeper in the tree than the memo itself, so it cannot be one of
    // its ancestors.
    EXPECT_FALSE(TQXReportMemo::StaticClass()->InheritsFrom(chain[20].get()));
    EXPECT_FALSE(deepest->InheritsFrom(nullptr));
}

TEST(ElementFactoryTest, RegistrationRulesAndCreation) {
    TQXReportElementFactory factory;
    TQXReportClassMapping *first = factory.RegisterClass("Thing", TTestElement::StaticClass());
    ASSERT_NE(first, nullptr);
    // A name that differs only in case counts as taken. The result is null and not an exception,
    // so callers must check it; the first entry stays.
    EXPECT_EQ(factory.RegisterClass("THING", TTestContainer::StaticClass()), nullptr);
    EXPECT_EQ(factory.Count(), 1);
    EXPECT_EQ(factory.IndexOfElementName("thing"), 0);
    EXPECT_EQ(factory.IndexOfElementClass(TTestElement::StaticClass()), 0);
    EXPECT_EQ(factory.IndexOfElementClass(TTestContainer::StaticClass()), -1);

    TQXCustomReport report(nullptr);
    // The lookup ignores case here too, and the report becomes the owner that frees the new
    // element.
    TQXReportElement *made = factory.CreateInstance("tHiNg", &report);
    EXPECT_EQ(made->ClassType(), TTestElement::StaticClass());
    EXPECT_EQ(made->Owner(), &report);
    // Unlike a refused registration, an unknown name throws, so CreateInstance never returns null
    // for it.
    EXPECT_THROW_MSG(factory.CreateInstance("Gadget", &report), EReportError,
                     "Unable to find registered report element <Gadget>.");

    // Removal ignores case as well, and a name that is not there is passed over silently.
    factory.RemoveClass("THING");
    factory.RemoveClass("absent");
    EXPECT_EQ(factory.Count(), 0);
}

TEST(ElementFactoryTest, ClassLevelRegistrationUsesElementType) {
    // No name is given here; the class is registered in the shared factory under its ElementType.
    EXPECT_NE(TQXReportElement::RegisterElement(TTestElement::StaticClass()), nullptr);
    EXPECT_EQ(TQXReportElement::RegisterElement(TTestElement::StaticClass()), nullptr);
    // The standard entries take indexes 0 to 16, so a later one is found at 17 or above.
    EXPECT_GE(gElementFactory()->IndexOfElementName("TTestElement"), 17);
    // Puts the shared factory back as it was, for tests that expect exactly 17 entries.
    TQXReportElement::UnregisterElement(TTestElement::StaticClass());
    EXPECT_EQ(gElementFactory()->IndexOfElementName("TTestElement"), -1);
}

TEST(ElementFactoryTest, DefaultBandTypes) {
    using B = TQXReportBandType;
    // btUnknown is a valid question with null as its answer; only a value outside the known types
    // is an error.
    const struct {
        B Type;
        TQXReportElementClass Class;
    } cases[] = {
        {B::btUnknown, nullptr},
        {B::btPageHeader, TQXReportPageHeaderBand::StaticClass()},
        {B::btReportTitle, TQXReportTitleBand::StaticClass()},
        {B::btColumnHeader, TQXReportColumnHeaderBand::StaticClass()},
        {B::btDataHeader, TQXReportDataHeaderBand::StaticClass()},
        {B::btGroupHeader, TQXReportGroupHeaderBand::StaticClass()},
        {B::btDataband, TQXReportDataBand::StaticClass()},
        {B::btGroupFooter, TQXReportGroupFooterBand::StaticClass()},
        {B::btDataFooter, TQXReportDataFooterBand::StaticClass()},
        {B::btColumnFooter, TQXReportColumnFooterBand::StaticClass()},
        {B::btReportSummary, TQXReportSummaryBand::StaticClass()},
        {B::btPageFooter, TQXReportPageFooterBand::StaticClass()},
        {B::btChild, TQXReportChildBand::StaticClass()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.Type));
        EXPECT_EQ(TQXReportElementFactory::GetDefaultBandType(c.Type), c.Class);
        if (c.Class != nullptr) {
            // The way back is checked too: a band made from the class must report the type that
            // was asked for, so the table and the classes cannot drift apart.
            std::unique_ptr<TQXReportElement> band(c.Class->Create(nullptr));
            EXPECT_EQ(dynamic_cast<TQXReportCustomBand &>(*band).ReportBandType(), c.Type);
        }
    }
    // The cast makes a value that is none of the types above, and the message has to show its
    // number.
    EXPECT_THROW_MSG(TQXReportElementFactory::GetDefaultBandType(TQXReportBandType(13)),
                     EReportError, "Unknown band type : 13");
}

} // namespace
} // namespace qx::test
