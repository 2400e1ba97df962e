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

}  // namespace salvo
