#include "player/projectiles.h"

#include "audio/sound_manager.h"
#include "core/game_manager_behavior.h"
#include "platform/animator.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "player/hits.h"

namespace hs {

namespace {

bool run_over(const Ref<GameManagerBehavior>& gm) { return gm && gm->gameOver; }

}  // namespace

// --- BulletBehavior

void BulletBehavior::reflect(TypeBuilder<BulletBehavior>& t) {
    t.field("speed", &BulletBehavior::speed);
    t.field("damage", &BulletBehavior::damage);
    t.field("startPosition", &BulletBehavior::startPosition);
    t.field("targetPosition", &BulletBehavior::targetPosition);
    t.field("BossDie_EF", &BulletBehavior::BossDie_EF);
    t.field("distance", &BulletBehavior::distance);
    t.field("startTime", &BulletBehavior::startTime);
    t.field("gameManager", &BulletBehavior::gameManager);
    t.field("hit", &BulletBehavior::hit);
}

void BulletBehavior::start() {
    begin_flight(engine().time.time, startPosition, targetPosition, startTime, distance);
    gameManager = run_state(engine(), run_);
}

void BulletBehavior::update() {
    SceneObject& self = object();
    Vec3 p = flight_position(startPosition, targetPosition, distance, speed, engine().time.time - startTime);
    self.set_position(p);
    if (p == targetPosition || p.y > kTopEdge || p.x < -kSideEdge || p.x > kSideEdge)
        engine().pool().recycle(self);
}

void BulletBehavior::on_trigger(SceneObject& other) {
    if (run_over(gameManager)) return;
    const std::string& tag = other.tag();
    if (tag == "enemy")
        hit_chicken(other, damage);
    else if (tag == "boss")
        hit_boss(other, damage, BossDie_EF);
    else
        return;
    engine().pool().recycle(object());  // spent on its first chicken or boss, kill or not
}

// --- Rocket

void Rocket::reflect(TypeBuilder<Rocket>& t) {
    t.field("speed", &Rocket::speed);
    t.field("damage", &Rocket::damage);
    t.field("count", &Rocket::count);
    t.field("startPosition", &Rocket::startPosition);
    t.field("targetPosition", &Rocket::targetPosition);
    t.field("BossDie_EF", &Rocket::BossDie_EF);
    t.field("EF_rocket", &Rocket::EF_rocket);
    t.field("distance", &Rocket::distance);
    t.field("startTime", &Rocket::startTime);
    t.field("gameManager", &Rocket::gameManager);
    t.field("hit", &Rocket::hit);
}

void Rocket::start() {
    begin_flight(engine().time.time, startPosition, targetPosition, startTime, distance);
    gameManager = run_state(engine(), run_);
}

void Rocket::update() {
    SceneObject& self = object();
    Vec3 p = flight_position(startPosition, targetPosition, distance, speed, engine().time.time - startTime);
    self.set_position(p);
    if (p.y > 0 && count == 0) burst();
    if (p == targetPosition) engine().pool().recycle(self);
}

// Once per rocket, when it first flies above y 0; it flies on to its target.
void Rocket::burst() {
    SceneObject& self = object();
    if (EF_rocket) engine().pool().spawn(EF_rocket, self.position());
    if (SceneObject* body = self.child(0)) body->hide();
    if (SoundManager* s = SoundManager::Sound) s->Sound_Rocket();
    count = 1;
}

void Rocket::on_trigger(SceneObject& other) {
    if (run_over(gameManager)) return;
    const std::string& tag = other.tag();
    if (tag == "enemy")
        hit_chicken(other, damage);
    else if (tag == "boss")
        hit_boss(other, damage, BossDie_EF);
    else if (tag == "bulletenemy")
        engine().pool().recycle(other);
}

// --- StopHitBullet

void StopHitBullet::reflect(TypeBuilder<StopHitBullet>& t) {
    t.field("ani", &StopHitBullet::ani);
    t.operation("stop_animation", &StopHitBullet::stop_animation);
}

void StopHitBullet::awake() {
    ani = Ref<Animator>(object().get<Animator>());
    hit_ = -1;
}

// Ends every hit flash: the parameter's place is looked up on the first.
void StopHitBullet::stop_animation() {
    Animator* a = ani.get();
    if (!a) return;
    if (hit_ < 0) hit_ = a->parameter_index("Hit");
    a->set_bool(hit_, false);
}

}  // namespace hs
