// Fresh stores for the score server's tests: an SQLite file in a temporary folder, or a new
// database on the PostgreSQL server that HENSTORM_TEST_PG names ("postgresql://user@host:port",
// no database; tests/scores/postgres_test.sh starts one). Without it the PostgreSQL cases skip.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <pqxx/pqxx>
#include <string>

#include "scores/secrets.h"
#include "scores/store.h"

namespace hs::scores::test {

inline const char* pg_base() {
    const char* url = std::getenv("HENSTORM_TEST_PG");
    return url && *url ? url : nullptr;
}

// A database of its own for one test, on the PostgreSQL server under test; its address.
inline std::string fresh_pg_database() {
    std::string name = "scores_" + random_hex(6);
    pqxx::connection admin(std::string(pg_base()) + "/postgres");
    pqxx::nontransaction w(admin);
    w.exec("CREATE DATABASE " + name);
    return std::string(pg_base()) + "/" + name;
}

struct TempDir {
    TempDir() {
        path = std::filesystem::temp_directory_path() / ("henstorm-scores-" + random_hex(6));
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

// "sqlite" or "postgresql": the address of a fresh, empty store of that kind, or empty when the
// kind cannot be had here.
inline std::string fresh_store_address(const std::string& kind, const TempDir& dir) {
    if (kind == "sqlite") return "sqlite:" + (dir.path / "scores.db").string();
    return pg_base() ? fresh_pg_database() : std::string();
}

}  // namespace hs::scores::test
