// Verifying a replay: plays its inputs again on a headless engine of its own and compares the
// state hash of every second with the recorded one.
//
// verify() may be called from several threads at once: each call runs its own engine, and the
// game's single instances (Sound, Music, the `instance` fields) and the engine's shared lists
// are kept per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace replay {

struct RunSummary {
    std::string level;   // scene name, e.g. "Level4" or "Level40"
    std::string result;  // "victory", "defeat" or "unfinished"
    int score = 0;
    float time = 0;  // game seconds the run lasted
    int wave = 0;    // waves cleared
};

struct Verdict {
    bool ok = false;         // read, right version and content, every hash matched
    std::string reason;      // why not, in one plain line (empty when ok)
    int desync_second = -1;  // the first second whose hash differed, or -1
    RunSummary replayed;     // what the re-played run did
};

// Reads a replay file's bytes and plays it again headlessly on the content in `content_dir`.
// Safe to call from several threads at once (each call runs its own engine).
Verdict verify(std::span<const std::byte> file, const std::filesystem::path& content_dir);

// A replay's header, read without playing it: enough for a client to claim a run.
struct ReplayInfo {
    int format = 0;            // the file format's version
    std::string game_version;  // the game that recorded it
    uint64_t content_hash = 0; // the content it ran on (content_hash() of that folder)
    std::string level;
    uint64_t seed = 0;
    uint64_t random_state = 0; // the random stream as the level went live
    uint32_t frames = 0;       // frames recorded, at `step` seconds each
    float step = 0;
    RunSummary claimed;        // what the recording game saw at its end
};
// False with the reason in `error` when the bytes are not a readable replay.
bool read_info(std::span<const std::byte> file, ReplayInfo& out, std::string& error);

// The hash of the content that decides how a run plays (scenes, templates, levels, animators,
// contact layers; not art or sounds), as replays record it. Computed once per folder.
uint64_t content_hash(const std::filesystem::path& content_dir);

}  // namespace replay
