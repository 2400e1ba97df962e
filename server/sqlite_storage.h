#pragma once
// Accounts and best scores in one SQLite file (WAL, full sync: an acknowledged score survives a
// kill or a power cut). Each request thread borrows a connection of its own.
#include <memory>
#include <string>

#include "score_types.h"

namespace salvo::server {

/// Opens or creates the database; throws StorageError when it cannot be used.
std::unique_ptr<Storage> openSqliteStorage(const std::string& path);

}  // namespace salvo::server
