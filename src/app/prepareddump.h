// The prepared report as JSON, for tests and for inspecting a layout.
#pragma once

#include <string>

namespace qx {

class TQXCustomReport;

// {"pages":[{"paperWidth","paperHeight","orientation","layout":{...},"bands":[{"class",
// "source","left","top","width","height","elements":[{"class","source","left","top","width",
// "height","text","blocks":[...],"checked"}]}]}]}; positions in mm (bands absolute, elements
// relative to their band).
std::string PreparedReportJSON(const TQXCustomReport &report);
void WritePreparedReport(const TQXCustomReport &report, const std::string &fileName);

} // namespace qx
