// Shared pieces of the fuzz targets: quiet logs, a scratch folder, and a check that aborts (so
// that libFuzzer records the input) with a message.
#pragma once

#include <string>

namespace hs::fuzz {

// Drops the engine's log lines: a fuzzer feeds it errors by the million.
void quiet_logs();

// A private folder for this process, made once and removed at exit.
const std::string& scratch_dir();

// Aborts with `what` when `ok` is false.
void require(bool ok, const char* what);

}  // namespace hs::fuzz
