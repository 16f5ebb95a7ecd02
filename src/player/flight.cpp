/*
 * Finds the run state through the caller's cache; an inactive manager counts as lost, and a failed
 * search is repeated on the next call.
 */
#include "player/flight.h"

#include "platform/engine.h"
#include "run/game_manager_behavior.h"

namespace hs {

Ref<GameManagerBehavior> run_state(Engine& engine, KeepOnCopy<Ref<GameManagerBehavior>>& cache) {
    if (GameManagerBehavior* gm = cache.value.get(); gm && gm->object().active()) return cache.value;
    SceneObject* o = engine.find("GameManager");
    cache.value = Ref<GameManagerBehavior>(o ? o->get<GameManagerBehavior>() : nullptr);
    return cache.value;
}

}  // namespace hs
