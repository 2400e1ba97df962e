#pragma once
// Owning handles for SQLite's connection and statement objects.
#ifndef SALVO_BACKEND_SQLITE
#error "platform/sqlite/ is a backend: only what links salvo_sqlite (hosts, tests) includes it"
#endif
#include <sqlite3.h>

#include <memory>

namespace salvo {

struct DbClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using DbPtr = std::unique_ptr<sqlite3, DbClose>;
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

#ifdef __EMSCRIPTEN__
// In the browser files live in memory and are copied whole to IndexedDB between frames. WAL's index
// needs shared memory that is not there; a rollback journal exists only inside a commit, so between
// frames the database is one self-contained file holding the last committed state.
inline constexpr const char* kJournalModePragma = "PRAGMA journal_mode=DELETE";
#else
inline constexpr const char* kJournalModePragma = "PRAGMA journal_mode=WAL";
#endif

}  // namespace salvo
