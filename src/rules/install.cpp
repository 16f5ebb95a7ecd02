/*
 * Stores the hit and fall rules as plain function pointers in the hooks that the craft's and the
 * enemies' code expose, and joins one shared RunRules to the runs.
 */
#include "rules/install.h"

#include "enemies/craft_contact.h"
#include "enemies/enemy_fire.h"
#include "platform/scene_object.h"
#include "player/items.h"
#include "player/shot_hits.h"
#include "rules/craft_hit.h"
#include "rules/hits.h"
#include "rules/run_rules.h"
#include "run/run_listener.h"

namespace hs {

namespace {

void set_item_fall(SceneObject& item, Vec3 from, Vec3 to) {
    // Both ends of the fall are set together; an item without a MoveItem is left as it is.
    if (auto* move = item.get<MoveItem>()) {
        move->startPosition = from;
        move->targetPosition = to;
    }
}

}  // namespace

void install_rules() {
    shot_hits.chicken = &hit_chicken;
    shot_hits.boss = &hit_boss;
    craft_touch_rule = &hit_craft;
    RandomBulletEnemy::set_drop_fall = &set_item_fall;
    static RunRules run_rules;  // holds nothing of its own: one serves every engine and thread
    RunListeners::join_every_run(run_rules);
}

}  // namespace hs
