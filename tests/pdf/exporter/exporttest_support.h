// Helpers of the PDF exporter tests: prepared reports built by hand, content-stream parsing,
// external PDF tools and the Liberation fonts.
#pragma once

#include "pdf/exporter/reportexportpdf.h"
#include "report/memo/memo.h"
#include "report/model/bands.h"
#include "report/model/page.h"
#include "report/model/report.h"
#include "support/liberation_fonts.h"
#include "support/run_command.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qx::test {

// One operator of a content stream with its numeric operands and its other operands (names,
// strings, arrays as written).
struct TContentOp {
    std::string Op;
    std::vector<double> Nums;
    std::vector<std::string> Words;
};
std::vector<TContentOp> ParseContent(const std::string &content);
// The operators in `ops` whose name is one of `names`, in order.
std::vector<TContentOp> OpsNamed(const std::vector<TContentOp> &ops,
                                 const std::vector<std::string> &names);
// Operator names only, joined by blanks ("m l S re f").
std::string OpNames(const std::vector<TContentOp> &ops);

// A fresh path in the test's temporary directory.
std::string TempPdfPath(const std::string &name);

// Millimetres to points, and a report y (mm from the top) to PDF y on a page `pageHeightPt`.
inline double Pt(double mm) {
    return mm * 72.0 / 25.4;
}

// A report whose prepared pages are built directly, without a layout run.
class TRTReport {
public:
    TRTReport();

    TQXReportCustomPage *AddPage(const std::string &paperName = "A4", float width = 0,
                                 float height = 0, bool landscape = false);
    // A run-time band at an absolute rectangle.
    TQXReportCustomBand *AddBand(TQXReportCustomPage *page, const TQXReportRect &rect);
    // A run-time element at a rectangle relative to its band.
    template <typename E> E *Add(TQXReportCustomBand *band, const TQXReportRect &rect) {
        auto *element = new E(band);
        SetRect(element, rect);
        return element;
    }
    // A memo laid out with `font` (the band's font when empty).
    TQXReportMemo *AddMemo(TQXReportCustomBand *band, const TQXReportRect &rect,
                           const std::string &text, const std::string &font = "",
                           TQXReportMemoOptions options = {});

    // Exports into a fresh exporter; AutoSave only when a file name is given.
    std::unique_ptr<TQXReportExportPDF> Export(TPDFOptions options = {},
                                               const std::string &fileName = "");

    std::unique_ptr<TQXCustomReport> Report;

private:
    static void SetRect(TQXReportElement *element, const TQXReportRect &rect);
};

// The written content stream of page `index` of the exporter's document.
std::string PageContent(TQXReportExportPDF &exporter, int index = 0);

} // namespace qx::test
