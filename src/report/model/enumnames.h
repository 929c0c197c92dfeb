// Name tables of the enumerations that design files store by member name.
#pragma once

#include <cstddef>

namespace qx {

// Name table of one enumeration for the design file: member name <-> value.
template <typename E> struct TEnumName {
    E Value;
    const char *Name;
};

template <typename E, size_t N> const char *EnumName(E value, const TEnumName<E> (&table)[N]) {
    for (const auto &entry : table)
        if (entry.Value == value)
            return entry.Name;
    return "";
}

} // namespace qx
