// A set of pointers for free-notification lists. Most components know a handful of others and
// keep them inline without allocating; a design element that hundreds of thousands of run-time
// copies register with switches to an open-addressing table (linear probing, deletion by
// backward shift), one pointer per slot and no allocation per entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qx::internal {

template <typename T> class TPointerSet {
public:
    TPointerSet() = default;
    TPointerSet(const TPointerSet &) = delete;
    TPointerSet &operator=(const TPointerSet &) = delete;

    bool Empty() const { return FCount == 0; }
    size_t Count() const { return FCount; }

    // False when `p` was there already.
    bool Insert(T *p) {
        if (!FTable) {
            for (size_t i = 0; i < FCount; ++i)
                if (FInline[i] == p)
                    return false;
            if (FCount < cInline) {
                FInline[FCount++] = p;
                return true;
            }
            Rehash(cFirstTable);
            for (size_t i = 0; i < cInline; ++i)
                Place(FInline[i]);
        } else if (Find(p) != npos) {
            return false;
        }
        if ((FCount + 1) * 2 > FCapacity)
            Rehash(FCapacity * 2);
        Place(p);
        ++FCount;
        return true;
    }

    bool Contains(const T *p) const {
        if (!FTable) {
            for (size_t i = 0; i < FCount; ++i)
                if (FInline[i] == p)
                    return true;
            return false;
        }
        return Find(p) != npos;
    }

    // False when `p` was not there.
    bool Erase(T *p) {
        if (!FTable) {
            for (size_t i = 0; i < FCount; ++i)
                if (FInline[i] == p) {
                    FInline[i] = FInline[--FCount];
                    return true;
                }
            return false;
        }
        size_t hole = Find(p);
        if (hole == npos)
            return false;
        // Backward shift: move later members of the probe run into the hole.
        const size_t mask = FCapacity - 1;
        for (size_t next = (hole + 1) & mask; FTable[next] != nullptr; next = (next + 1) & mask) {
            const size_t home = Home(FTable[next]);
            // The member may fill the hole unless its home lies cyclically in (hole, next].
            const bool homeAfterHole =
                hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
            if (!homeAfterHole) {
                FTable[hole] = FTable[next];
                hole = next;
            }
        }
        FTable[hole] = nullptr;
        if (--FCount == 0)
            Clear();
        return true;
    }

    // True while the members are kept inline (no table); Last() is then cheap.
    bool Small() const { return !FTable; }
    // The most recently added inline member; only while Small() and not Empty().
    T *Last() const { return FInline[FCount - 1]; }

    // The members now; the set itself is left as it is.
    std::vector<T *> Snapshot() const {
        std::vector<T *> out;
        out.reserve(FCount);
        if (!FTable) {
            out.assign(FInline, FInline + FCount);
        } else {
            for (size_t i = 0; i < FCapacity; ++i)
                if (FTable[i] != nullptr)
                    out.push_back(FTable[i]);
        }
        return out;
    }

    void Clear() {
        FTable.reset();
        FCapacity = 0;
        FCount = 0;
    }

private:
    // A band keeps each of its elements here: eight covers the bands of a typical listing.
    static constexpr size_t cInline = 8;
    static constexpr size_t cFirstTable = 16;
    static constexpr size_t npos = size_t(-1);

    size_t Home(const T *p) const {
        // Fibonacci hashing of the address without its alignment bits.
        const uint64_t h = (uint64_t(reinterpret_cast<uintptr_t>(p)) >> 3) * 0x9E3779B97F4A7C15ull;
        return size_t(h >> FShift);
    }

    size_t Find(const T *p) const {
        const size_t mask = FCapacity - 1;
        for (size_t i = Home(p); FTable[i] != nullptr; i = (i + 1) & mask)
            if (FTable[i] == p)
                return i;
        return npos;
    }

    void Place(T *p) {
        const size_t mask = FCapacity - 1;
        size_t i = Home(p);
        while (FTable[i] != nullptr)
            i = (i + 1) & mask;
        FTable[i] = p;
    }

    void Rehash(size_t capacity) {
        std::unique_ptr<T *[]> old = std::move(FTable);
        const size_t oldCapacity = FCapacity;
        FTable = std::make_unique<T *[]>(capacity); // value-initialised: all empty
        FCapacity = uint32_t(capacity);
        FShift = 64;
        for (size_t c = capacity; c > 1; c >>= 1)
            --FShift;
        for (size_t i = 0; i < oldCapacity; ++i)
            if (old[i] != nullptr)
                Place(old[i]);
    }

    std::unique_ptr<T *[]> FTable;
    uint32_t FCapacity = 0;
    uint32_t FCount = 0;
    uint32_t FShift = 64;
    T *FInline[cInline] = {};
};

} // namespace qx::internal
