/*
 * Decides what the chicken group lets fall: eggs on a timer, a possible drop where a chicken died,
 * and bought extras as the level starts. Start-up finds the run state first, because the rocket
 * label and each egg use it. From then on the per-frame update rolls for eggs, while kills and the
 * endless speed-up come in through separate calls. Eggs and drops are taken from the engine's pool
 * and then given their path, and the rolls draw on the engine's shared random stream.
 */
#include "enemies/enemy_fire.h"

#include <algorithm>
#include <string>

#include "audio/sound_manager.h"
#include "enemies/enemy_shots.h"
#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "platform/ui.h"
#include "run/game_manager_behavior.h"
#include "run/scene_lookup.h"

namespace hs {

void RandomBulletEnemy::reflect(TypeBuilder<RandomBulletEnemy>& t) {
    t.field("timecount", &RandomBulletEnemy::timecount);
    t.field("timeSpawnBullet", &RandomBulletEnemy::timeSpawnBullet);
    t.field("minSpeedBullet", &RandomBulletEnemy::minSpeedBullet);
    t.field("maxSpeedBullet", &RandomBulletEnemy::maxSpeedBullet);
    t.field("gameManager", &RandomBulletEnemy::gameManager);
    t.field("rateSpawn", &RandomBulletEnemy::rateSpawn);
    t.field("numberRandom", &RandomBulletEnemy::numberRandom);
    t.field("bulletPrefab", &RandomBulletEnemy::bulletPrefab);
    t.field("rateSpawnItem", &RandomBulletEnemy::rateSpawnItem);
    t.field("rateSpawnPower", &RandomBulletEnemy::rateSpawnPower);
    t.field("MaxPowerSpawn", &RandomBulletEnemy::MaxPowerSpawn);
    t.field("SpawnedPower", &RandomBulletEnemy::SpawnedPower);
    t.field("GunPrefab", &RandomBulletEnemy::GunPrefab);
    t.field("itemPrefab", &RandomBulletEnemy::itemPrefab);
    t.field("PowerPrefab", &RandomBulletEnemy::PowerPrefab);
    t.field("chickenDieEF", &RandomBulletEnemy::chickenDieEF);
    t.field("numberGetChild", &RandomBulletEnemy::numberGetChild);
    t.field("begin", &RandomBulletEnemy::begin);
    t.operation("StartInGame", &RandomBulletEnemy::StartInGame);
    t.operation("InstantiateBullet", &RandomBulletEnemy::InstantiateBullet);
    t.operation("RandonItem", &RandomBulletEnemy::RandonItem);
    t.operation("SpawnItem", &RandomBulletEnemy::SpawnItem);
    t.operation("ChangeRateSpawnBullet", &RandomBulletEnemy::ChangeRateSpawnBullet);
}

// On the first frame, once the run state has written "EndLess".
void RandomBulletEnemy::start() {
    gameManager = Ref(find_run_state(engine()));
    StartInGame();
}

// Each bought flag is cleared as it is used, so one purchase pays out in one level only. The first
// gives three items side by side at y 6; the second gives a falling power drop in a normal level,
// or one more rocket in the endless run.
void RandomBulletEnemy::StartInGame() {
    Preferences& prefs = engine().prefs();
    if (keys::read(prefs, keys::BoughtItem1) == 1) {
        keys::write(prefs, keys::BoughtItem1, 0);
        SpawnItem({-0.5f, 6, 0});
        SpawnItem({0, 6, 0});
        SpawnItem({0.5f, 6, 0});
    }
    if (keys::read(prefs, keys::BoughtItem2) != 1) return;
    keys::write(prefs, keys::BoughtItem2, 0);
    if (keys::read(prefs, keys::EndLess) == 0) {
        if (!PowerPrefab) return;
        SceneObject& power = engine().pool().spawn(PowerPrefab, Vec3{0, 6, 0});
        if (set_drop_fall) set_drop_fall(power, {0, 6, 0}, {0, -6, 0});
        return;
    }
    const int rockets = keys::read(prefs, keys::rocket) + 1;
    keys::write(prefs, keys::rocket, rockets);
    if (GameManagerBehavior* run = gameManager.get())
        if (Text* label = run->text_rocket.get()) label->set_text("X " + std::to_string(rockets));
}

// The egg roll: one every timeSpawnBullet seconds while the wave drops eggs and the craft
// is in play; a single chicken left drops none.
void RandomBulletEnemy::update() {
    // Without a craft the timer holds its value instead of restarting, so the wait resumes where
    // it stopped.
    if (!begin || !find_craft(engine(), craft_)) return;
    timecount += engine().time.delta;
    if (timecount < timeSpawnBullet) return;
    Random& rnd = engine().random;
    numberRandom = rnd.range(0, 100);
    const int children = object().child_count();
    // The roll is 0 to 99 and the test is strict, so a rateSpawn of 30 passes on 0 to 29, and 0
    // never passes.
    if (numberRandom < rateSpawn && children >= 2) {
        numberGetChild = rnd.range(0, children);
        if (SceneObject* c = object().child(numberGetChild)) InstantiateBullet(c->position());
    }
    // A failed roll also restarts the wait, so the next chance comes a full timeSpawnBullet later.
    timecount = 0;
}

void RandomBulletEnemy::InstantiateBullet(Vec3 value) {
    const Vec3 from{value.x, value.y, 1};
    const Vec3 to{value.x, value.y - kEggFall, 1};
    // Only the first three kinds are used, however long the list is; an empty list leaves before
    // the random pick.
    const int kinds = static_cast<int>(std::min<std::size_t>(bulletPrefab.size(), 3));
    if (kinds == 0) return;
    Engine& e = engine();
    TemplateRef kind = bulletPrefab[static_cast<std::size_t>(e.random.range(0, kinds))];
    if (!kind) return;
    SceneObject& egg = e.pool().spawn(kind, from);
    // The speed and path are written after the spawn, so they replace whatever the pooled egg
    // carried from earlier use.
    if (auto* b = egg.get<BulletEnemy>()) {
        b->speed = e.random.range(minSpeedBullet, maxSpeedBullet);
        b->startPosition = from;
        b->targetPosition = to;
        b->gameManager = gameManager;  // saves every egg a look-up by name
    }
    if (SoundManager::Sound) SoundManager::Sound->Sound_DropBoom();
}

// Sends a drop straight down from the given point, at depth 1 whatever depth the caller passed. An
// empty template drops nothing.
void RandomBulletEnemy::release(TemplateRef item, Vec3 at) {
    if (!item) return;
    const Vec3 from{at.x, at.y, 1};
    SceneObject& o = engine().pool().spawn(item, from);
    if (set_drop_fall) set_drop_fall(o, from, {at.x, at.y - kItemFall, 1});
}

// The drop after a kill. Both thresholds are inclusive: 0 still gives 1 in 100.
void RandomBulletEnemy::RandonItem(Vec3 positionChicken) {
    Random& rnd = engine().random;
    bool power = false;
    // The cap is tested first, so once it is reached no power roll is drawn. A power drop rules
    // out an item or gun from the same kill.
    if (SpawnedPower < MaxPowerSpawn && rnd.range(0, 100) <= rateSpawnPower) {
        release(PowerPrefab, positionChicken);
        ++SpawnedPower;
        power = true;
    }
    if (!power && rnd.range(0, 100) <= rateSpawnItem) {
        // 0 to 49 is half of the 100 values: a gun on those, the plain item on 50 to 99.
        if (rnd.range(0, 100) <= 49) {
            if (!GunPrefab.empty()) {
                const int guns = static_cast<int>(std::min<std::size_t>(GunPrefab.size(), 4));
                release(GunPrefab[static_cast<std::size_t>(rnd.range(0, guns))], positionChicken);
            }
        } else {
            release(itemPrefab, positionChicken);
        }
    }
    // The death effect does not depend on the rolls; it appears even when nothing drops.
    if (chickenDieEF) engine().pool().spawn(chickenDieEF, positionChicken);
}

void RandomBulletEnemy::SpawnItem(Vec3 positionChicken) { release(itemPrefab, positionChicken); }

// The factors apply to the current values, so repeated calls compound. The results are saved after
// scaling, so the stored numbers match the ones in use.
void RandomBulletEnemy::ChangeRateSpawnBullet() {
    minSpeedBullet *= kEndlessSpeedUp;
    maxSpeedBullet *= kEndlessSpeedUp;
    timeSpawnBullet *= kEndlessQuicken;
    Preferences& prefs = engine().prefs();
    keys::write(prefs, keys::SaveTimeSpawn, timeSpawnBullet);
    keys::write(prefs, keys::SaveMinSpeed, minSpeedBullet);
    keys::write(prefs, keys::SaveMaxSpeed, maxSpeedBullet);
}

// The caller keeps the handle in house for later look-ups. The result is null when there is no
// such object or it has no egg component, so test it before use.
RandomBulletEnemy* house_fire(Engine& engine, ObjectRef& house) {
    SceneObject* h = find_kept(engine, house, "ChickenHouse");
    return h ? h->get<RandomBulletEnemy>() : nullptr;
}

}  // namespace hs
