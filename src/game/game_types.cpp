#include "game/game_types.h"

namespace hs {

// Each area of the game adds its register call here as it lands.
void register_game_types() {}

}  // namespace hs
