/*
 * Formats printf-style messages: each tagged argument goes into an fmt store under its own C++
 * type, then one vsprintf call produces the text.
 */
#include "core/exception.h"

#include <fmt/args.h>
#include <fmt/printf.h>

namespace qx {

namespace {

// The type pushed decides how fmt reads the value. An int of -1 under %x must give ffffffff, which
// pushing the stored long long would not.
void PushArg(fmt::dynamic_format_arg_store<fmt::printf_context> &store, const TFormatArg &arg) {
    using TKind = TFormatArg::TKind;
    switch (arg.Kind()) {
    case TKind::Bool:
        store.push_back(arg.Unsigned() != 0);
        break;
    case TKind::Char:
        store.push_back(char(arg.Signed()));
        break;
    case TKind::Int:
        store.push_back(int(arg.Signed()));
        break;
    case TKind::UInt:
        store.push_back(unsigned(arg.Unsigned()));
        break;
    case TKind::Int64:
        store.push_back(arg.Signed());
        break;
    case TKind::UInt64:
        store.push_back(arg.Unsigned());
        break;
    case TKind::Double:
        store.push_back(arg.Floating());
        break;
    case TKind::String:
        // The length travels with the text, so the view needs no terminating zero.
        store.push_back(fmt::string_view(arg.Text().data(), arg.Text().size()));
        break;
    }
}

} // namespace

std::string FormatArgs(const std::string &format, const TFormatArg *args, size_t count) {
    fmt::dynamic_format_arg_store<fmt::printf_context> store;
    // The second number is the count of named arguments, which printf formats do not have.
    store.reserve(count, 0);
    for (size_t i = 0; i < count; ++i)
        PushArg(store, args[i]);
    return fmt::vsprintf(fmt::string_view(format), store);
}

void RaiseListIndexError(long long index) {
    throw EListError(Format("List index (%d) out of bounds", index));
}

} // namespace qx
