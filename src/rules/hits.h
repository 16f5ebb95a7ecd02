// The hit rules the craft's shots and rocket share. They call the touched object's
// MoveEnemy, the run state it holds, its house's RandomBulletEnemy and the HealthBar
// instance directly; whatever is missing is skipped.
#pragma once

#include "platform/registry.h"

namespace hs {

class SceneObject;

// Lowers a chicken's Heath by damage and plays its "Hit"; a kill scores, recycles the
// chicken, plays its death sound and releases its drop.
void hit_chicken(SceneObject& chicken, int damage);
// Lowers a boss's Heath and the health bar by damage; a kill scores, recycles the boss,
// spawns the boss-death effect and plays its sound.
void hit_boss(SceneObject& boss, int damage, TemplateRef boss_die_effect);

}  // namespace hs
