// The hit rules the craft's shots and rocket share. Chickens and bosses are reached
// through their components' registered names ("MoveEnemy", the "RandomBulletEnemy" of
// "ChickenHouse", the "HealthBar"), each skipped when it is missing.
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
