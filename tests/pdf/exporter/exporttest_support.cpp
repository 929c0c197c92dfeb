/*
 * Builds prepared reports by hand, exports them and turns the written page content into operators
 * that tests can compare. A test usually goes from TRTReport's Add methods to Export, hands the
 * exporter to PageContent and the resulting text to ParseContent, then narrows the list with
 * OpsNamed or OpNames. The report owns its pages, and the exporter returned by Export holds the
 * document, so it must outlive the reading of the content. Files go to a folder that belongs to
 * the process and is removed when the process ends.
 */
#include "exporttest_support.h"

#include "fonts/fontcache.h"
#include "pdf/output.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace qx::test {

namespace {

// The whole token has to be consumed: "1.5" is a number, while "1.5x" stops early and is not.
bool IsNumber(const std::string &token) {
    if (token.empty())
        return false;
    char *end = nullptr;
    std::strtod(token.c_str(), &end);
    return end == token.c_str() + token.size();
}

// Reads a delimited operand starting at `i` ("(...)", "<...>", "[...]").
std::string ReadDelimited(const std::string &s, size_t &i, char open, char close) {
    // Depth counts nested pairs, so "(a(b)c)" is one operand and a dictionary "<<...>>" closes at
    // its second ">". The result includes the delimiters, and `i` ends behind the closing one.
    // Without a closing one, the rest of the text is returned.
    const size_t start = i;
    int depth = 0;
    for (; i < s.size(); ++i) {
        // Inside a string, a backslash takes the next character with it, so the bracket in
        // "(a\)b)" does not end the operand.
        if (s[i] == '\\' && open == '(') {
            ++i;
            continue;
        }
        if (s[i] == open)
            ++depth;
        else if (s[i] == close && --depth == 0) {
            ++i;
            break;
        }
    }
    return s.substr(start, i - start);
}

} // namespace

// Operands come before their operator, so they collect in `current` until an operator token closes
// the entry: "10 20 m" gives Nums {10, 20} and Op "m". Operands left at the end without an
// operator are dropped.
std::vector<TContentOp> ParseContent(const std::string &content) {
    std::vector<TContentOp> ops;
    TContentOp current;
    size_t i = 0;
    while (i < content.size()) {
        const char c = content[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '(' || c == '<' || c == '[') {
            const char close = c == '(' ? ')' : c == '<' ? '>' : ']';
            // An array stays one word as written, so the numbers within "[(A) -20 (B)]" do not
            // reach Nums.
            current.Words.push_back(ReadDelimited(content, i, c, close));
            continue;
        }
        // The first character is neither a blank nor an opening delimiter, so the token has at
        // least one character. That keeps the outer loop moving and makes token[0] valid below.
        const size_t start = i;
        while (i < content.size() && !std::isspace(static_cast<unsigned char>(content[i])) &&
               content[i] != '(' && content[i] != '<' && content[i] != '[')
            ++i;
        const std::string token = content.substr(start, i - start);
        if (IsNumber(token)) {
            current.Nums.push_back(std::strtod(token.c_str(), nullptr));
        } else if (token[0] == '/') {
            current.Words.push_back(token);
        } else {
            current.Op = token;
            ops.push_back(std::move(current));
            // A moved-from object has no guaranteed content, so the next operator starts from a
            // new one.
            current = TContentOp();
        }
    }
    return ops;
}

// The order is that of the stream, not of `names`. A name listed twice would add its operators
// twice.
std::vector<TContentOp> OpsNamed(const std::vector<TContentOp> &ops,
                                 const std::vector<std::string> &names) {
    std::vector<TContentOp> result;
    for (const TContentOp &op : ops)
        for (const std::string &name : names)
            if (op.Op == name)
                result.push_back(op);
    return result;
}

std::string OpNames(const std::vector<TContentOp> &ops) {
    std::string text;
    for (const TContentOp &op : ops)
        text += (text.empty() ? "" : " ") + op.Op;
    return text;
}

namespace {
// One folder per process: the same tests of another build tree may run at the same time, and
// would replace the files (tables read in place among them) under this one's feet.
const std::filesystem::path &ProcessTempDir() {
    // Created on the first call and destroyed at normal process exit, which deletes the folder
    // with all its files.
    static const struct TDir {
        std::filesystem::path Path = std::filesystem::path(::testing::TempDir()) /
                                     ("qx_pdf_exporter_" + std::to_string(getpid()));
        ~TDir() {
            std::error_code ignored;
            // The overload with an error code is used because an exception leaving a destructor
            // would end the process.
            std::filesystem::remove_all(Path, ignored);
        }
    } dir;
    return dir.Path;
}
} // namespace

std::string TempPdfPath(const std::string &name) {
    // There is a current test only while one is running, so this must be called from within a test
    // or its fixture.
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path dir = ProcessTempDir() / info->test_suite_name();
    std::filesystem::create_directories(dir);
    std::string file = std::string(info->name()) + "_" + name;
    // Names of parameterized tests contain "/", which would otherwise act as a folder separator:
    // "Case/0_a.pdf" becomes "Case_0_a.pdf".
    for (char &c : file)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_')
            c = '_';
    const std::filesystem::path path = dir / file;
    // A second call with the same name in the same test returns the same path and deletes the file
    // written there before. A file that does not exist is no error.
    std::filesystem::remove(path);
    return path.string();
}

TRTReport::TRTReport() : Report(std::make_unique<TQXCustomReport>(nullptr)) {
    UseLiberationFontCache();
}

TQXReportCustomPage *TRTReport::AddPage(const std::string &paperName, float width, float height,
                                        bool landscape) {
    auto page = std::make_unique<TQXReportCustomPage>(nullptr);
    // The paper name comes first so that an explicit width or height has the last word; 0 leaves
    // that side as it is.
    page->PageSize()->SetPaperName(paperName);
    if (width > 0)
        page->PageSize()->SetWidth(width);
    if (height > 0)
        page->PageSize()->SetHeight(height);
    if (landscape)
        page->SetOrientation(TQXReportPaperOrientation::poLandscape);
    // The pointer is taken before the move empties `page`; it stays valid as long as the report
    // keeps the page.
    TQXReportCustomPage *result = page.get();
    Report->RTObjects().push_back(std::move(page));
    return result;
}

TQXReportCustomBand *TRTReport::AddBand(TQXReportCustomPage *page, const TQXReportRect &rect) {
    auto *band = new TQXReportTitleBand(page);
    SetRect(band, rect);
    return band;
}

TQXReportMemo *TRTReport::AddMemo(TQXReportCustomBand *band, const TQXReportRect &rect,
                                  const std::string &text, const std::string &font,
                                  TQXReportMemoOptions options) {
    auto *memo = Add<TQXReportMemo>(band, rect);
    if (!font.empty())
        memo->Font()->SetName(font);
    memo->SetOptions(options);
    memo->SetText(text);
    // Comes last because the layout depends on the font, options and text set above.
    memo->RecalcLayout();
    return memo;
}

void TRTReport::SetRect(TQXReportElement *element, const TQXReportRect &rect) {
    element->Layout()->SetLeft(rect.Left);
    element->Layout()->SetTop(rect.Top);
    element->Layout()->SetWidth(rect.Width);
    element->Layout()->SetHeight(rect.Height);
    element->CreateRTLayout();
    // The run-time layout has to exist before it can be assigned, and it takes its values from the
    // design layout, so the rectangle must be complete by then.
    element->RTLayout()->Assign(*element->Layout());
}

std::unique_ptr<TQXReportExportPDF> TRTReport::Export(TPDFOptions options,
                                                      const std::string &fileName) {
    auto exporter = std::make_unique<TQXReportExportPDF>(nullptr);
    exporter->SetOptions(options);
    // Without a file name nothing is saved, and the result is read from the exporter's document.
    exporter->SetAutoSave(!fileName.empty());
    if (!fileName.empty())
        exporter->SetFileName(fileName);
    Report->RenderReport(exporter.get());
    return exporter;
}

std::string PageContent(TQXReportExportPDF &exporter, int index) {
    TPDFDocument &document = *exporter.Document();
    // Clearing the remembered colour and line width makes the page's stream independent of what an
    // earlier write left in them, so repeated calls start alike.
    document.CurrentColor.clear();
    document.CurrentWidth.clear();
    TPDFOutput out;
    document.Pages().Pages(index)->Write(out);
    return out.Buffer();
}

} // namespace qx::test
