// dynamic_cast for hot paths. The adjustment from a From* to a To* depends only on the most
// derived type of the object, so it is remembered per type (a small per-thread table keyed by
// the type_info address): repeated casts of objects of the same classes cost a typeid lookup
// and a compare instead of a walk over the class hierarchy with name comparisons.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

namespace qx {

namespace internal {
struct TCastCacheEntry {
    const std::type_info *Type = nullptr;
    std::ptrdiff_t Offset = 0;
    bool Ok = false;
};
} // namespace internal

template <typename To, typename From> To *FastCast(From *p) {
    static_assert(std::is_pointer_v<To *> && std::is_polymorphic_v<std::remove_cv_t<From>>);
    if (p == nullptr)
        return nullptr;
    thread_local std::array<internal::TCastCacheEntry, 16> cache;
    const std::type_info *type = &typeid(*p);
    internal::TCastCacheEntry &entry = cache[(reinterpret_cast<uintptr_t>(type) >> 4) % 16];
    const char *from = reinterpret_cast<const char *>(p);
    if (entry.Type != type) {
        To *result = dynamic_cast<To *>(p); // also rejects casting away const at compile time
        entry.Type = type;
        entry.Ok = result != nullptr;
        entry.Offset = result == nullptr ? 0 : reinterpret_cast<const char *>(result) - from;
        return result;
    }
    if (!entry.Ok)
        return nullptr;
    return reinterpret_cast<To *>(const_cast<char *>(from) + entry.Offset);
}

} // namespace qx
