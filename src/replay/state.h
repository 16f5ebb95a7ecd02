// What a replay hashes once a second, and the run's result as the level shows it.
#pragma once

#include <cstdint>
#include <string>

#include "replay/format.h"

namespace hs {
class Engine;
class GameManagerBehavior;
}  // namespace hs

namespace replay {

// The run state's figures, the random stream's state and every shape in play (the craft,
// chickens, bosses, shots, eggs, items: whatever can touch something), hashed so that the
// order the engine keeps them in does not count.
StateHash take_hash(const hs::Engine& engine, const hs::GameManagerBehavior* run, uint32_t frame);

// The first way `got` differs from `want`, in words ("score 1200, recorded 1250").
std::string describe_difference(const StateHash& want, const StateHash& got);

// "victory" or "defeat" once the level shows that panel, else "unfinished".
std::string result_of(const hs::GameManagerBehavior* run);

// The level's run state, or nullptr outside a level.
hs::GameManagerBehavior* find_run(hs::Engine& engine);

// Whether a scene is a level that records a run ("Level" and a number: the campaign and endless).
bool is_level(const std::string& scene);

}  // namespace replay
