/*
 * Picks the store by the string's prefix: "pg:" and "sqlite:" are cut off, a postgres URL is
 * passed whole, and anything else goes to SQLite.
 */
#include "scores/pg_store.h"
#include "scores/sqlite_store.h"
#include "scores/store.h"

namespace hs::scores {

std::unique_ptr<Store> open_store(const std::string& where) {
    if (where.starts_with("postgresql://") || where.starts_with("postgres://") || where.starts_with("pg:"))
        return open_pg_store(where.starts_with("pg:") ? where.substr(3) : where);
    return open_sqlite_store(where.starts_with("sqlite:") ? where.substr(7) : where);
}

}  // namespace hs::scores
