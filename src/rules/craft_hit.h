// What an enemy's touch does to the craft, shared by the chickens' bodies, the eggs and
// the homing shots (they reach it through touch_craft).
#pragma once

#include "enemies/craft_contact.h"

namespace hs {

// The shield takes the hit (and goes down) when it is up. Otherwise the craft is hidden
// unless the endless run goes on after the hit, its power-bullet mode is made to end, the run state's
// Defeat runs, and the death effect and cue play. Either way the device vibrates when
// "Vibrate" is on. Returns true when the shield took it. A hidden craft is not hit.
bool hit_craft(const CraftHit& hit);

}  // namespace hs
