// Design pages built in code by the report tests.
#pragma once

#include "report/model/page.h"
#include "report/model/report.h"

#include <string>

namespace qx::test {

// A design page of `report` named `name`, `width` x `height` mm (on the named paper, when
// given) with equal margins.
inline TQXReportPage *AddDesignPage(TQXCustomReport &report, const std::string &name, float width,
                                    float height, float margin, const std::string &paperName = "") {
    auto *page = new TQXReportPage(&report);
    page->SetName(name);
    if (!paperName.empty())
        page->PageSize()->SetPaperName(paperName);
    page->PageSize()->SetWidth(width);
    page->PageSize()->SetHeight(height);
    page->Margins()->SetLeft(margin);
    page->Margins()->SetTop(margin);
    page->Margins()->SetRight(margin);
    page->Margins()->SetBottom(margin);
    return page;
}

// An A4 page, 210 x 297 mm.
inline TQXReportPage *AddA4DesignPage(TQXCustomReport &report, const std::string &name,
                                      float margin) {
    return AddDesignPage(report, name, 210, 297, margin, "A4");
}

} // namespace qx::test
