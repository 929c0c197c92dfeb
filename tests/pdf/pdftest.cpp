/*
 * Sets up started documents for the tests and turns them into bytes or into files that external
 * tools can read. Files go into one directory per process, which is created when a path is first
 * asked for and removed when the process exits. Saving to a file and checking it are separate
 * steps linked by the returned path.
 */
#include "pdftest.h"

#include "core/fileutils.h"
#include "core/stream.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace qx::test {

std::string TempPath(const std::string &name) {
    static const std::string dir = [] {
        auto path =
            std::filesystem::temp_directory_path() / ("qx_pdf_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        // The exit handler must be a plain function without captures, so the path it removes has
        // to be static. Being constructed before the handler is registered, the string is
        // destroyed only after the handler has run.
        static const std::string removeAtExit = path.string();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removeAtExit, ignored);
        });
        return path.string();
    }();
    return dir + "/" + name;
}

TestDocument::TestDocument(TPDFOptions options, TPDFUnitOfMeasure unit) {
    // Options and unit are set before the document is started, and the page is added only
    // afterwards.
    Doc.Options = options;
    Doc.UnitOfMeasure = unit;
    Doc.StartDocument();
    Section = Doc.Sections().AddSection();
    Page = Doc.Pages().AddPage();
    Section->AddPage(Page);
}

std::string TestDocument::Content() {
    Doc.CurrentColor.clear();
    Doc.CurrentWidth.clear();
    return Page->AsString();
}

std::string TestDocument::Save() {
    TMemoryStream stream;
    Doc.SaveToStream(stream);
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

std::string TestDocument::SaveToFile(const std::string &name) {
    const std::string path = TempPath(name);
    Doc.SaveToFile(path);
    return path;
}

std::string QpdfProblems(const std::string &path) {
    const TCommandResult r = RunCommand("qpdf --check '" + path + "'");
    // Both the exit status and the closing sentence are required, so a run that ends early without
    // that sentence counts as a problem.
    if (r.Status == 0 && r.Output.find("No syntax or stream encoding errors") != std::string::npos)
        return "";
    // An empty string means success to the callers, so a failure without output gets a text of its
    // own.
    return r.Output.empty() ? "qpdf failed" : r.Output;
}

std::string LiberationSansPath() {
    return std::string(cLiberationFontDir) + "/LiberationSans-Regular.ttf";
}

} // namespace qx::test
