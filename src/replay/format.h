// The replay file: what a level run read at its start and every input the engine's input layer
// heard during it, with a state hash once a second. Layout in docs/replays.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/input.h"
#include "platform/prefs.h"
#include "replay/verify.h"

namespace replay {

// Changes whenever the simulation may play the same inputs differently.
inline constexpr const char* kGameVersion = "henstorm 1.0";
inline constexpr uint16_t kFormatVersion = 1;
// Frames between two state hashes: a second at the game's 60 steps a second.
inline constexpr uint32_t kHashFrames = 60;

// One event the input layer heard, due before frame `frame` of the run (0: the frame the
// level went live in).
struct Event {
    uint32_t frame = 0;
    hs::HeardInput::Kind kind = hs::HeardInput::Kind::Back;
    int32_t id = 0;
    float x = 0, y = 0;
    std::string text, object, method;
};

// The run's state at the end of a frame, hashed, with the plain figures that say what differed.
struct StateHash {
    uint32_t frame = 0;
    uint64_t hash = 0;  // the shapes in play and the random stream
    int32_t score = 0, wave = 0, lives = 0, power = 0, objects = 0;
};

struct Header {
    uint16_t format = kFormatVersion;
    std::string game_version = kGameVersion;
    uint64_t content_hash = 0;
    std::string level;
    uint64_t seed = 0;       // the engine's seed, for the record
    float step = 1.0f / 60;  // frame time
    // The clock and the random stream as the level went live.
    double time = 0, unscaled_time = 0;
    uint64_t frame = 0;
    float time_scale = 1;
    float delta = 0, unscaled_delta = 0;  // the frame's, as it went live
    uint64_t random_state = 0;
    bool untouchable = false;  // level validation: nothing can hit the craft
    bool between_frames = false;  // the level went live outside a frame (a tool loaded it at once)
    float steer_x = 0, steer_y = 0;  // a direction held as the level went live
    // The whole preference store as the level went live (boosts, endless snapshot, settings).
    std::vector<std::pair<std::string, hs::PrefValue>> prefs;
    // What the recording game saw at its end.
    RunSummary summary;
    uint32_t frames = 0;  // frames recorded
};

struct Replay {
    Header header;
    std::vector<Event> events;
    std::vector<StateHash> hashes;
};

std::vector<std::byte> encode(const Replay& replay);
// The file's last eight bytes: a hash of every byte before them (FNV-1a, 64 bits).
uint64_t checksum(std::span<const std::byte> bytes);
// Reads a whole file, or only its header (events and hashes left empty). False with a plain
// reason in `error` when the bytes are not a whole, undamaged replay.
bool decode(std::span<const std::byte> bytes, Replay& out, std::string& error, bool header_only = false);

}  // namespace replay
