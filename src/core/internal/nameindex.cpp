/*
 * Keeps a map from name to component in step with a record, for each stem asked about, of the
 * numbers taken after it. Add and Remove update both; a stem's record is built from the names held
 * at its first request and maintained from then on. LowestFreeNumber then reads the answer off the
 * first run of taken numbers instead of trying names in turn.
 */
#include "core/internal/nameindex.h"

#include "core/strutils.h"

#include <climits>
#include <iterator>

namespace qx::internal {

namespace {
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}
} // namespace

// Folds each byte to upper case before mixing, because keys that compare equal must hash alike:
// "memo1" and "MEMO1" have to land in the same bucket.
size_t TCaseInsensitiveHash::operator()(std::string_view s) const {
    uint64_t h = 14695981039346656037ull; // FNV-1a
    for (char c : s) {
        h ^= uint8_t(Upper(c));
        h *= 1099511628211ull;
    }
    return size_t(h);
}

bool TCaseInsensitiveEqual::operator()(std::string_view a, std::string_view b) const {
    return SameText(a, b);
}

int NumberAfterStem(std::string_view name, std::string_view stem) {
    if (name.size() <= stem.size() || !SameText(name.substr(0, stem.size()), stem))
        return 0;
    const std::string_view digits = name.substr(stem.size());
    // The size test above guarantees digits[0]. "Memo01" is a different name from "Memo1", so it
    // takes no number; ten digits at most keep n well inside int64_t.
    if (digits[0] == '0' || digits.size() > 10)
        return 0;
    int64_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
    }
    // INT_MAX itself is left out so that its neighbour above never overflows.
    return n < INT_MAX ? int(n) : 0;
}

// ---- numbers after a stem

void TStemNumbers::Take(int n) {
    // Several names can carry one number, so the runs change only when the first holder arrives.
    if (++FHolders[n] > 1)
        return;
    // n lies in no run here, so the runs on either side of it are the only ones it can extend.
    const auto next = FRuns.upper_bound(n);
    const auto prev = next == FRuns.begin() ? FRuns.end() : std::prev(next);
    const bool joinsPrev = prev != FRuns.end() && prev->second == n - 1;
    const bool joinsNext = next != FRuns.end() && next->first == n + 1;
    // With runs 1-2 and 4-5, taking 3 closes the gap: the first becomes 1-5 and the second goes.
    if (joinsPrev && joinsNext) {
        prev->second = next->second;
        FRuns.erase(next);
    } else if (joinsPrev) {
        prev->second = n;
    } else if (joinsNext) {
        // A map key cannot be changed, so the run is entered again under its new first number; its
        // end is saved before the erase invalidates the iterator.
        const int last = next->second;
        FRuns.erase(next);
        FRuns.emplace(n, last);
    } else {
        FRuns.emplace(n, n);
    }
}

void TStemNumbers::Release(int n) {
    const auto holders = FHolders.find(n);
    if (holders == FHolders.end() || --holders->second > 0)
        return;
    FHolders.erase(holders);
    // A held number is always inside a run, so the predecessor exists. Releasing 3 from 1-5 leaves
    // 1-2 and 4-5.
    const auto run = std::prev(FRuns.upper_bound(n));
    const int first = run->first;
    const int last = run->second;
    FRuns.erase(run);
    if (first < n)
        FRuns.emplace(first, n - 1);
    if (n < last)
        FRuns.emplace(n + 1, last);
}

int TStemNumbers::LowestFree() const {
    // Touching runs are merged, so the number after a first run starting at 1 is free.
    if (FRuns.empty() || FRuns.begin()->first != 1)
        return 1;
    return FRuns.begin()->second + 1;
}

// ---- name index

void TNameIndex::Add(TComponent *component, std::string_view name, uint64_t order) {
    if (name.empty())
        return;
    FByName.emplace(name, TEntry{component, order});
    for (auto &[stem, numbers] : FStems)
        if (const int n = NumberAfterStem(name, stem))
            numbers->Take(n);
}

void TNameIndex::Remove(TComponent *component, std::string_view name) {
    if (name.empty())
        return;
    auto [it, end] = FByName.equal_range(name);
    while (it != end && it->second.Component != component)
        ++it;
    // Leaving here for an unknown component keeps the holder counts matched to the names in the
    // map.
    if (it == end)
        return;
    FByName.erase(it);
    for (auto &[stem, numbers] : FStems)
        if (const int n = NumberAfterStem(name, stem))
            numbers->Release(n);
}

TComponent *TNameIndex::Find(std::string_view name) const {
    const TEntry *first = nullptr;
    // The multimap's order among equal names is unrelated to the owner's order, so all of them are
    // compared.
    for (auto [it, end] = FByName.equal_range(name); it != end; ++it)
        if (first == nullptr || it->second.Order < first->Order)
            first = &it->second;
    return first == nullptr ? nullptr : first->Component;
}

TStemNumbers &TNameIndex::Stem(const std::string &stem) {
    for (auto &[known, numbers] : FStems)
        if (SameText(known, stem))
            return *numbers;
    auto numbers = std::make_unique<TStemNumbers>();
    for (const auto &[name, entry] : FByName)
        if (const int n = NumberAfterStem(name, stem))
            numbers->Take(n);
    // The unique_ptr keeps returned references valid when the vector grows.
    FStems.emplace_back(stem, std::move(numbers));
    return *FStems.back().second;
}

int TNameIndex::LowestFreeNumber(const std::string &stem, const TComponent *self,
                                 std::string_view selfName) {
    const int lowest = Stem(stem).LowestFree();
    // Every number below `lowest` is taken; the one `self` takes is free to `self` when no
    // component before it carries the same name.
    const int own = self == nullptr ? 0 : NumberAfterStem(selfName, stem);
    // If self is "Memo2" between "Memo1" and "Memo3", lowest is 4 but self keeps 2.
    if (own > 0 && own < lowest && Find(selfName) == self)
        return own;
    return lowest;
}

} // namespace qx::internal
