// A small bit set over an enumeration: bit n stands for the member with ordinal n.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace qx {

// All members share one 64-bit word, so ordinals must lie in 0 to 63; a larger shift count is
// undefined. The operators return new sets and leave their operands alone.
template <typename E> class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> members) {
        for (E m : members)
            Include(m);
    }
    // Bits are taken unfiltered: one that matches no enumerator still counts in Empty and in
    // comparisons.
    static constexpr TSet FromBits(uint64_t bits) {
        TSet s;
        s.FBits = bits;
        return s;
    }

    constexpr bool Contains(E m) const { return (FBits >> Ordinal(m)) & 1u; }
    constexpr void Include(E m) { FBits |= uint64_t(1) << Ordinal(m); }
    constexpr void Exclude(E m) { FBits &= ~(uint64_t(1) << Ordinal(m)); }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr uint64_t Bits() const { return FBits; }

    constexpr TSet operator+(TSet o) const { return FromBits(FBits | o.FBits); }
    // Members 0, 1, 2 minus member 1: 7 & ~2 gives 5, members 0 and 2.
    constexpr TSet operator-(TSet o) const { return FromBits(FBits & ~o.FBits); }
    constexpr TSet operator*(TSet o) const { return FromBits(FBits & o.FBits); }
    constexpr bool operator==(const TSet &) const = default;

private:
    static constexpr unsigned Ordinal(E m) { return static_cast<unsigned>(m); }
    uint64_t FBits = 0;
};

} // namespace qx
