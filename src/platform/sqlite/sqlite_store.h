#pragma once
// The SQLite store backend, for hosts and tests: game code sees only platform/store.h.
#ifndef SALVO_BACKEND_SQLITE
#error "platform/sqlite/ is a backend: only what links salvo_sqlite (hosts, tests) includes it"
#endif
#include <memory>
#include <string>

#include "platform/store.h"

namespace salvo {

class Log;

/// Opens (or creates) the SQLite store at `path`. A file that is not a readable store is moved
/// aside as FILE.corrupt-<unix time> with its -wal and -shm files, logged, and replaced by a new one.
/// Returns null (and logs why) when no store can be opened there at all, or when another running game
/// holds the file (then `inUse` is set). The file stays locked against other games while the result lives.
std::unique_ptr<StoreFile> openSqliteStore(const std::string& path, Log& log, bool* inUse = nullptr);

}  // namespace salvo
