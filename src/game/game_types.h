// Registers every component type of the game with the field registry (idempotent).
#pragma once

namespace hs {
void register_game_types();
}
