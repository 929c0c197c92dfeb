// Temporary files that must not outlive the process: each is created exclusively (never through
// an existing file or link) and removed when SIGINT, SIGTERM or SIGHUP ends the process; the
// signal then takes its previous action. Signals the process ignores stay ignored.
#pragma once

#include <string>

namespace qx {

// Creates path exclusively for writing (mode 0666 less the umask) and records it for removal on
// those signals, in one step they cannot split. Returns the descriptor, or -1 with errno set.
int CreateTemporaryFile(const std::string &path);

// Forgets path once it is renamed or removed.
void ForgetTemporaryFile(const std::string &path);

// Removes path and forgets it.
void RemoveTemporaryFile(const std::string &path);

} // namespace qx
