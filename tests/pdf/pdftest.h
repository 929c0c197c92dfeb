// Helpers of the PDF tests: documents in memory, external validators, temporary files.
#pragma once

#include "pdf/document.h"
#include "support/liberation_fonts.h"
#include "support/run_command.h"

#include <gtest/gtest.h>

#include <string>

namespace qx::test {

// A fresh path in the test's temporary directory.
std::string TempPath(const std::string &name);

// A started document with the given options, one section and one page.
struct TestDocument {
    explicit TestDocument(TPDFOptions options = {TPDFOption::poNoTrailerID},
                          TPDFUnitOfMeasure unit = TPDFUnitOfMeasure::uomPixels);
    TPDFDocument Doc;
    TPDFPage *Page = nullptr;
    TPDFSection *Section = nullptr;
    // The page's content stream as written (colour and width tracking cleared first).
    std::string Content();
    std::string Save();                              // the whole file as bytes
    std::string SaveToFile(const std::string &name); // path of the written file
};

// qpdf --check of a file; empty when it passed, else the tool's output.
std::string QpdfProblems(const std::string &path);

std::string LiberationSansPath();

// Skips the current test when an external tool is missing.
#define QX_REQUIRE_TOOL(tool)                                                                      \
    do {                                                                                           \
        if (!::qx::test::ToolAvailable(tool))                                                      \
            GTEST_SKIP() << tool " is not installed";                                              \
    } while (0)

} // namespace qx::test
