// The store in PostgreSQL, shared by any number of server processes on any number of machines.
// Runs waiting for verification are a queue in the runs table: a server claims one with
// FOR UPDATE SKIP LOCKED, so no two claim the same run, and a claim lapses after its lease, so a
// run claimed by a server that stopped is verified by another.
#pragma once

#include <memory>
#include <string>

#include "scores/store.h"

namespace hs::scores {

// `conninfo` in libpq's forms ("postgresql://user@host:port/db" or "host=... dbname=...").
std::unique_ptr<Store> open_pg_store(const std::string& conninfo);

}  // namespace hs::scores
