/*
 * Loads the client library at run time and fills a table of function pointers from it. LibPQ()
 * does this once per process and keeps either the table or the error text.
 */
#include "data/postgres/internal/libpq_api.h"

#include "core/exception.h"
#include "data/dataset/dberror.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace qx {

namespace {

constexpr const char *cLibPQName = "libpq.so.5";

std::string LastLoadError() {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char *reason = dlerror();
    return reason ? reason : "unknown error";
}

[[noreturn]] void CannotLoad(const char *libraryName, const std::string &reason) {
    throw EDatabaseError(
        Format("The PostgreSQL client library (%s) cannot be loaded: %s", libraryName, reason));
}

template <typename TFunction>
void Resolve(void *library, const char *libraryName, const char *symbol, TFunction &function) {
    // Drops any older error, so that the reason read below belongs to this dlsym.
    dlerror();
    void *address = dlsym(library, symbol);
    if (!address) {
        const std::string reason = LastLoadError();
        // The reason is copied first, as dlclose may replace the message.
        dlclose(library);
        CannotLoad(libraryName, reason);
    }
    function = reinterpret_cast<TFunction>(address);
}

} // namespace

TLibPQ LoadLibPQ(const char *libraryName) {
    void *library = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        CannotLoad(libraryName, LastLoadError());
    TLibPQ functions;
// One name gives both symbol and member: PQexec looks up "PQexec" and fills functions.PQexec.
#define QX_LIBPQ_RESOLVE(name) Resolve(library, libraryName, #name, functions.name);
    QX_LIBPQ_FUNCTIONS(QX_LIBPQ_RESOLVE)
#undef QX_LIBPQ_RESOLVE
    return functions;
}

const TLibPQ &LibPQ() {
    static std::once_flag loaded;
    static TLibPQ functions;
    static std::string failure;
    // Nothing may escape call_once, or the next call would try again: a failure is kept.
    std::call_once(loaded, [] {
        try {
            functions = LoadLibPQ(cLibPQName);
        } catch (const EDatabaseError &e) {
            failure = e.what();
        }
    });
    // Written only inside call_once, so reading it here needs no lock.
    if (!failure.empty())
        throw EDatabaseError(failure);
    return functions;
}

} // namespace qx
