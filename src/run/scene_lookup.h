// Look-ups the run and the enemies repeat every frame, kept cheap: the object found by name is
// remembered and looked for again only once it is gone.
#pragma once

#include <string_view>

#include "platform/engine.h"
#include "platform/handle.h"

namespace hs {

class GameManagerBehavior;

// The active object with this name, or nullptr. A remembered object that is only hidden
// counts as absent without a new search; one that was destroyed or recycled is searched for.
inline SceneObject* find_kept(Engine& engine, ObjectRef& kept, std::string_view name) {
    if (SceneObject* o = kept.get()) return o->active() ? o : nullptr;
    SceneObject* found = engine.find(name);
    kept = ObjectRef(found);
    return found;
}

// The craft as the enemies see it: the active scene object "Player_ingame".
inline SceneObject* find_craft(Engine& engine, ObjectRef& kept) {
    return find_kept(engine, kept, "Player_ingame");
}

// The run state on the scene object "GameManager", or nullptr.
GameManagerBehavior* find_run_state(Engine& engine);

}  // namespace hs
