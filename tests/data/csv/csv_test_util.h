// Shared by the CSV dataset tests: the generated fixtures (and the scratch folder for inline
// files).
#pragma once

#include "support/scratch_dir.h"

#include <string>

namespace qx::test {

// A file written by tests/fixtures/make_csv.py.
std::string CsvFixture(const std::string &name);

} // namespace qx::test
