/*
 * Supplies the implementation part of the element class macro for both fixture classes.
 */
#include "report/model/modelfixture.h"

namespace qx::test {

QX_REPORT_ELEMENT_CLASS_IMPL(TTestElement, TQXReportElement, nullptr)
QX_REPORT_ELEMENT_CLASS_IMPL(TTestContainer, TQXReportElementWithChildren, nullptr)

} // namespace qx::test
