/*
 * Searches the engine by name on each call, keeping no reference in between.
 */
#include "run/scene_lookup.h"

#include "run/game_manager_behavior.h"

namespace hs {

GameManagerBehavior* find_run_state(Engine& engine) {
    SceneObject* o = engine.find("GameManager");
    return o ? o->get<GameManagerBehavior>() : nullptr;
}

}  // namespace hs
