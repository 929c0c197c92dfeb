// Value types shared by all modules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

// Fixed-point money value: a count of ten-thousandths.
struct TCurrency {
    int64_t Value = 0; // ten-thousandths

    static constexpr int64_t Scale = 10000;
    static TCurrency FromRaw(int64_t raw) { return TCurrency{raw}; }
    // Rounds halves to even, as the platform's currency conversion does.
    static TCurrency FromDouble(double d);
    double ToDouble() const { return double(Value) / double(Scale); }

    auto operator<=>(const TCurrency &) const = default;
};

using TBytes = std::vector<uint8_t>;

} // namespace qx
