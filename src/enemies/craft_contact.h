// What an enemy's touch does to the craft, as the chickens' bodies, the eggs and the homing
// shots see it. The enemies know no craft: the rule that does (rules/craft_hit.h) is set once,
// when the game's types are registered.
#pragma once

#include "platform/registry.h"

namespace hs {

class GameManagerBehavior;
class SceneObject;

struct CraftHit {
    SceneObject* touching = nullptr;     // the craft's body, tagged "Player"
    GameManagerBehavior* run = nullptr;  // may be missing: then no Defeat
    TemplateRef death_effect;            // spawned where the body was
    bool stop_gun_sound = true;          // the homing shot leaves the gun sound alone
    const SceneObject* hitter = nullptr; // the egg, shot or chicken; marked when it ends the run
};

// The rule an enemy's touch runs; returns true when the shield took the hit.
inline bool (*craft_touch_rule)(const CraftHit& hit) = nullptr;

// Runs the rule; without one (no game types registered) the touch does nothing.
inline bool touch_craft(const CraftHit& hit) { return craft_touch_rule && craft_touch_rule(hit); }

}  // namespace hs
