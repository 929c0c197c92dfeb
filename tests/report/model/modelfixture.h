// Small element classes and a report fixture shared by the model tests.
#pragma once

#include "report/memo/memo.h"
#include "report/model/bands.h"
#include "report/model/element.h"
#include "report/model/page.h"
#include "report/model/report.h"
#include "support/design_pages.h"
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
    ReportFixture() : Page(AddDesignPage(Report, "Page1", 210, 297, 20)) {}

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
