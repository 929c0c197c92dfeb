// Shared helpers of the font tests: the system fonts, the generated fixture fonts and the
// fontTools oracle.
#pragma once

#include "support/liberation_fonts.h"

#include <nlohmann/json.hpp>

#include <string>

namespace qx::test {

inline const std::string kLiberationDir = std::string(cLiberationFontDir) + "/";
inline const std::string kDejaVuDir = "/usr/share/fonts/truetype/dejavu/";
inline const std::string kLiberationSans = kLiberationDir + "LiberationSans-Regular.ttf";
inline const std::string kDejaVuSans = kDejaVuDir + "DejaVuSans.ttf";

// Folder of the fonts made by tests/fixtures/fonts/make_fonts.py (made once per build tree).
std::string FixtureFont(const std::string &name);

// Runs a Python program with /usr/bin/python3 (fontTools available) and parses its
// standard output as JSON. Arguments are passed as sys.argv[1:].
nlohmann::json RunPython(const std::string &program, const std::string &args = "");

// A fresh empty directory, removed when the test process ends.
std::string MakeTempDir(const std::string &stem);

} // namespace qx::test
