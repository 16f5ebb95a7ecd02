// What an enemy's touch does to the craft, shared by the chickens' bodies, the eggs and
// the homing shots.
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

// The shield takes the hit (and goes down) when it is up. Otherwise the craft is hidden
// unless the endless run goes on after the hit, its power-bullet mode is made to end, the run state's
// Defeat runs, and the death effect and cue play. Either way the device vibrates when
// "Vibrate" is on. Returns true when the shield took it. A hidden craft is not hit.
bool hit_craft(const CraftHit& hit);

}  // namespace hs
