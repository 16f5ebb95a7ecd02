/*
 * Flies the enemies' shots and settles how they end. An egg is placed by the time since its start
 * along a fixed line, while a homing shot steps each frame toward the craft's latest position.
 * Both go back to the pool when their flight ends or when they touch the craft, after touch_craft
 * has handled the contact. A shot that was handed no run state looks it up in start.
 */
#include "enemies/enemy_shots.h"

#include <cmath>

#include "enemies/craft_contact.h"
#include "enemies/move_enemy.h"
#include "platform/det_math.h"
#include "platform/engine.h"
#include "platform/particles.h"
#include "platform/pool.h"
#include "run/game_manager_behavior.h"
#include "run/scene_lookup.h"

namespace hs {

// atan2 measures from the x axis, while the up axis already stands at 90 degrees, hence the
// subtraction: a target straight above gives 90 - 90 = 0, one to the right 0 - 90 = -90.
float heading_degrees(Vec3 from, Vec3 to) {
    return det::atan2(to.y - from.y, to.x - from.x) * 180 / 3.1415927f - 90;
}

namespace {

// With no run state the answer is false, so shots still fly and hit in a scene without one.
bool run_over(const Ref<GameManagerBehavior>& run) {
    const GameManagerBehavior* r = run.get();
    return r && r->gameOver;
}

}  // namespace

void BulletEnemy::reflect(TypeBuilder<BulletEnemy>& t) {
    t.field("speed", &BulletEnemy::speed);
    t.field("damage", &BulletEnemy::damage);
    t.field("startPosition", &BulletEnemy::startPosition);
    t.field("targetPosition", &BulletEnemy::targetPosition);
    t.field("Prefab_BulletDestroy", &BulletEnemy::Prefab_BulletDestroy);
    t.field("Prefab_EnemyDestroy", &BulletEnemy::Prefab_EnemyDestroy);
    t.field("EF_PlayerDie", &BulletEnemy::EF_PlayerDie);
    t.field("distance", &BulletEnemy::distance);
    t.field("startTime", &BulletEnemy::startTime);
    t.field("gameManager", &BulletEnemy::gameManager);
    t.field("hit", &BulletEnemy::hit);
    t.operation("PlayParticle", &BulletEnemy::PlayParticle);
}

void BulletEnemy::start() {
    startTime = static_cast<float>(engine().time.time);
    // Both end points must be set before this runs, as the length is measured only here.
    distance = hs::distance(startPosition, targetPosition);
    if (!gameManager) gameManager = Ref(find_run_state(engine()));
}

void BulletEnemy::update() {
    // Share of the line already flown: at speed 5 over a distance of 10.5, 1.05 seconds give 0.5.
    // A zero distance counts as arrived, which avoids dividing by it.
    const float t =
        distance > 0 ? (static_cast<float>(engine().time.time) - startTime) * speed / distance : 1;
    // On arrival the end point itself is used, not an interpolated value, so the equality test
    // below holds exactly.
    const Vec3 at = t >= 1 ? targetPosition : lerp(startPosition, targetPosition, t);
    object().set_position(at);
    if (at == targetPosition || at.y < kBottom || at.x < kLeft || at.x > kRight)
        engine().pool().recycle(object());
}

void BulletEnemy::on_trigger(SceneObject& other) {
    if (other.tag() != "Player" || run_over(gameManager)) return;
    touch_craft({&other, gameManager.get(), EF_PlayerDie, true, &object()});
    engine().pool().recycle(object());
}

void BulletEnemy::PlayParticle() {
    if (!Prefab_BulletDestroy) return;
    SceneObject& burst = engine().pool().spawn(Prefab_BulletDestroy, targetPosition);
    burst.set_position(targetPosition);
    if (auto* fx = burst.get<ParticleEffect>(); fx && fx->is_stopped()) engine().pool().recycle(burst);
}

void InstanBulletHunt::reflect(TypeBuilder<InstanBulletHunt>& t) {
    t.field("bulletHuntPrefab", &InstanBulletHunt::bulletHuntPrefab);
    t.field("timeSpawnBullet", &InstanBulletHunt::timeSpawnBullet);
    t.field("count", &InstanBulletHunt::count);
    t.field("gameManager", &InstanBulletHunt::gameManager);
}

// The spawner has set the chicken's speed by now; the rush triples it.
void InstanBulletHunt::start() {
    gameManager = Ref(find_run_state(engine()));
    if (auto* move = object().get<MoveEnemy>()) move->speed *= 3;
}

void InstanBulletHunt::update() {
    if (run_over(gameManager)) return;
    // From the default of -0.5 the first shot is due after 1.7 seconds, later ones after 1.2.
    timeSpawnBullet += engine().time.delta;
    if (timeSpawnBullet <= kShotInterval) return;
    // The first expiry ends the rush by undoing the tripling from start, and count keeps the speed
    // from being divided again. This precedes the prefab check, so a chicken without a prefab
    // slows down too.
    if (count == 0) {
        if (auto* move = object().get<MoveEnemy>()) move->speed /= 3;
        count = 1;
    }
    timeSpawnBullet = 0;
    if (!bulletHuntPrefab) return;
    SceneObject& shot = engine().pool().spawn(bulletHuntPrefab, object().position());
    if (auto* homing = shot.get<BulletDuoiPlayer>()) homing->gameManager = gameManager;
}

void BulletDuoiPlayer::reflect(TypeBuilder<BulletDuoiPlayer>& t) {
    t.field("endPosition", &BulletDuoiPlayer::endPosition);
    t.field("speed", &BulletDuoiPlayer::speed);
    t.field("timeDieBullet", &BulletDuoiPlayer::timeDieBullet);
    t.field("timeCount", &BulletDuoiPlayer::timeCount);
    t.field("EF_PlayerDie", &BulletDuoiPlayer::EF_PlayerDie);
    t.field("gameManager", &BulletDuoiPlayer::gameManager);
}

void BulletDuoiPlayer::start() {
    if (!gameManager) gameManager = Ref(find_run_state(engine()));
}

// Follows the craft until its time is up. With the craft gone (a case the run never
// makes while it goes on) it keeps flying at the craft's last position.
void BulletDuoiPlayer::update() {
    // Once the run is over a homing shot hangs still and its lifetime stops counting, whereas eggs
    // fly on.
    if (run_over(gameManager)) return;
    timeCount += engine().time.delta;
    if (timeCount >= timeDieBullet) {
        engine().pool().recycle(object());
        return;
    }
    if (SceneObject* craft = find_craft(engine(), craft_)) endPosition = craft->position();
    const Vec3 at = move_towards(object().position(), endPosition, speed * engine().time.delta);
    object().set_position(at);
    object().set_rotation(heading_degrees(at, endPosition));
}

void BulletDuoiPlayer::on_trigger(SceneObject& other) {
    if (other.tag() != "Player" || run_over(gameManager)) return;
    touch_craft({&other, gameManager.get(), EF_PlayerDie, false, &object()});
    engine().pool().recycle(object());
}

}  // namespace hs
