#include "player/projectiles.h"

#include "audio/sound_manager.h"
#include "platform/animator.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "player/shot_hits.h"
#include "run/game_manager_behavior.h"

namespace hs {

// --- PlayerShot

// The fields are the base's, so each is named with its type to read as a member of Shot.
template <class Shot>
void PlayerShot::reflect_flight(TypeBuilder<Shot>& t) {
    t.template field<float>("speed", &Shot::speed);
    t.template field<int>("damage", &Shot::damage);
    t.template field<Vec3>("startPosition", &Shot::startPosition);
    t.template field<Vec3>("targetPosition", &Shot::targetPosition);
    t.template field<TemplateRef>("BossDie_EF", &Shot::BossDie_EF);
    t.template field<float>("distance", &Shot::distance);
    t.template field<float>("startTime", &Shot::startTime);
    t.template field<Ref<GameManagerBehavior>>("gameManager", &Shot::gameManager);
    t.template field<int>("hit", &Shot::hit);
}

void PlayerShot::start() {
    begin_flight(engine().time.time, startPosition, targetPosition, startTime, distance);
    gameManager = run_state(engine(), run_);
}

Vec3 PlayerShot::fly() {
    Vec3 p = flight_position(startPosition, targetPosition, distance, speed, engine().time.time - startTime);
    object().set_position(p);
    return p;
}

bool PlayerShot::strike(SceneObject& other) {
    const std::string& tag = other.tag();
    if (tag == "enemy")
        shot_hits_chicken(other, damage);
    else if (tag == "boss")
        shot_hits_boss(other, damage, BossDie_EF);
    else
        return false;
    return true;
}

bool PlayerShot::run_over() const { return gameManager && gameManager->gameOver; }

// --- BulletBehavior

void BulletBehavior::reflect(TypeBuilder<BulletBehavior>& t) { reflect_flight(t); }

void BulletBehavior::update() {
    Vec3 p = fly();
    if (p == targetPosition || p.y > kTopEdge || p.x < -kSideEdge || p.x > kSideEdge)
        engine().pool().recycle(object());
}

void BulletBehavior::on_trigger(SceneObject& other) {
    if (run_over()) return;
    if (strike(other)) engine().pool().recycle(object());  // spent on its first chicken or boss, kill or not
}

// --- Rocket

void Rocket::reflect(TypeBuilder<Rocket>& t) {
    reflect_flight(t);
    t.field("count", &Rocket::count);
    t.field("EF_rocket", &Rocket::EF_rocket);
}

void Rocket::update() {
    Vec3 p = fly();
    if (p.y > 0 && count == 0) burst();
    if (p == targetPosition) engine().pool().recycle(object());
}

// Once per rocket, when it first flies above y 0; it flies on to its target.
void Rocket::burst() {
    SceneObject& self = object();
    if (EF_rocket) engine().pool().spawn(EF_rocket, self.position());
    if (SceneObject* body = self.child(0)) body->hide();
    if (SoundManager* s = SoundManager::Sound) s->Sound_Rocket();
    count = 1;
}

// Passes through: hurts every chicken and boss and clears every enemy shot on its way.
void Rocket::on_trigger(SceneObject& other) {
    if (run_over()) return;
    if (!strike(other) && other.tag() == "bulletenemy") engine().pool().recycle(other);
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
