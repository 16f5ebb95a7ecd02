// The data folder's replays/: the best run of each level ("best-Level4.hsr") and the last ten
// runs ("run-<n>.hsr", n counting up). Every write goes to a temporary file that is renamed over
// the old one, so a full disk or a crash leaves the old file whole; nothing else is touched.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "replay/format.h"

namespace replay {

inline constexpr std::size_t kRecentRuns = 10;

// The data folder's replay folder.
std::filesystem::path replays_dir(const std::filesystem::path& data_dir);

// Saves a run as a new recent run, or over `own_path` when that is this run's file already, and
// as its level's best when it beats the best kept. Returns the run's path, or "" with `error`.
std::string store_run(const std::filesystem::path& dir, const Replay& run, const std::string& own_path,
                      std::string& error);

// The best run's file of a level, or "" when there is none.
std::string best_run_path(const std::filesystem::path& dir, const std::string& level);
// The recent runs' files, newest first.
std::vector<std::string> recent_runs(const std::filesystem::path& dir);

// Whether run `a` beats run `b` of the same level: a victory beats the rest, then the score.
bool better(const RunSummary& a, const RunSummary& b);

// Writes bytes to `path` through a temporary file and a rename; false with `error`.
bool write_atomically(const std::filesystem::path& path, const std::vector<std::byte>& bytes, std::string& error);
// Reads a whole file (at most `limit` bytes); false with `error`.
bool read_file(const std::filesystem::path& path, std::vector<std::byte>& out, std::string& error,
               std::size_t limit = 64u << 20);

}  // namespace replay
