// The store in one SQLite file, for a single server process: one connection, one transaction
// at a time (the server's threads take turns), write-ahead logging.
#pragma once

#include <memory>
#include <string>

#include "scores/store.h"

namespace hs::scores {

std::unique_ptr<Store> open_sqlite_store(const std::string& path);

}  // namespace hs::scores
