/*
 * Joins a fixture's name to the QX_CSV_FIXTURES folder, without checking that it exists.
 */
#include "data/csv/csv_test_util.h"

#include <string>

namespace qx::test {

std::string CsvFixture(const std::string &name) {
    return std::string(QX_CSV_FIXTURES) + "/" + name;
}

} // namespace qx::test
