// Sets the rules where the craft and the enemies meet into the hooks the two sides leave for
// them: what a shot does to an enemy, what an enemy's touch does to the craft, how a dropped
// pickup falls; and the run's listener (run_rules.h). Called once with the registration of the game's types.
#pragma once

namespace hs {
void install_rules();
}
