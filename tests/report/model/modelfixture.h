// Small element classes and a report fixture shared by the model tests.
#pragma once

#include "report/bands.h"
#include "report/element.h"
#include "report/memo.h"
#include "report/page.h"
#include "report/report.h"
#include "support/expect_throw_msg.h"

#include <gtest/gtest.h>

namespace qx::test {

// A plain leaf element that counts its RecalcLayout calls.
class TTestElement : public TQXReportElement {
    QX_REPORT_ELEMENT_CLASS(TTestElement)
public:
    explicit TTestElement(TComponent *owner) : TQXReportElement(owner) {}
    void RecalcLayout() override { ++RecalcCount; }
    int RecalcCount = 0;
};

// An element that holds children but is neither a page nor a band.
class TTestContainer : public TQXReportElementWithChildren {
    QX_REPORT_ELEMENT_CLASS(TTestContainer)
public:
    explicit TTestContainer(TComponent *owner) : TQXReportElementWithChildren(owner) {}
};

// A report with one A4 page (margins 20) holding nothing yet.
class ReportFixture : public ::testing::Test {
protected:
    ReportFixture() {
        Page = new TQXReportPage(&Report);
        Page->SetName("Page1");
        Page->Margins()->SetTop(20);
        Page->Margins()->SetBottom(20);
        Page->Margins()->SetLeft(20);
        Page->Margins()->SetRight(20);
        Page->PageSize()->SetWidth(210);
        Page->PageSize()->SetHeight(297);
    }

    // A band of class T owned by the report and placed on the page.
    template <typename T> T *AddBand(const std::string &name) {
        auto *band = new T(&Report);
        band->SetName(name);
        band->SetParent(Page);
        return band;
    }
    template <typename T>
    T *AddElement(TQXReportElementWithChildren *parent, const std::string &name) {
        auto *element = new T(&Report);
        element->SetName(name);
        element->SetParent(parent);
        return element;
    }

    TQXCustomReport Report{nullptr};
    TQXReportPage *Page;
};

} // namespace qx::test
