// What the craft's shots and rocket do to the chickens and bosses they touch. The craft
// knows no enemy: the hit rules that do (rules/hits.h) are set here once, when the game's
// types are registered; until then a shot passes through.
#pragma once

#include "platform/registry.h"

namespace hs {

class SceneObject;

struct ShotHits {
    void (*chicken)(SceneObject& chicken, int damage) = nullptr;
    void (*boss)(SceneObject& boss, int damage, TemplateRef boss_die_effect) = nullptr;
};

inline ShotHits shot_hits;

inline void shot_hits_chicken(SceneObject& chicken, int damage) {
    if (shot_hits.chicken) shot_hits.chicken(chicken, damage);
}
inline void shot_hits_boss(SceneObject& boss, int damage, TemplateRef boss_die_effect) {
    if (shot_hits.boss) shot_hits.boss(boss, damage, boss_die_effect);
}

}  // namespace hs
