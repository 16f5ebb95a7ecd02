// The craft's projectiles. BulletBehavior: a gun's shot, flying from its start to its
// target; it hurts the first chicken or boss it touches and is gone. Rocket: flies its own
// path, bursts once above y 0, and hurts or clears everything it touches on the way.
// StopHitBullet: ends a chicken's hit animation.
#pragma once

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/registry.h"
#include "player/flight.h"

namespace hs {

class Animator;
class GameManagerBehavior;

// What a shot and the rocket share: a straight flight from startPosition to targetPosition,
// clocked from the first frame after each spawn, and the hurt they do to a chicken or a boss.
// Each registers these fields under its own type name.
class PlayerShot : public Component {
public:
    float speed;
    int damage = 0;
    Vec3 startPosition;  // set by whoever spawns it, or by the template
    Vec3 targetPosition;
    TemplateRef BossDie_EF;
    float distance = 0;  // taken on the first frame after each spawn
    float startTime = 0;
    Ref<GameManagerBehavior> gameManager;
    int hit = 0;  // kept for scene files; nothing reads it

    void start() override;

protected:
    explicit PlayerShot(float default_speed) : speed(default_speed) {}

    // Moves the object along its flight to where it is now, and returns that point.
    Vec3 fly();
    // Hurts `other` if it is a chicken or a boss; false for anything else.
    bool strike(SceneObject& other);
    bool run_over() const;

    template <class Shot>
    static void reflect_flight(TypeBuilder<Shot>& t);

private:
    KeepOnCopy<Ref<GameManagerBehavior>> run_;
};

class BulletBehavior : public PlayerShot {
public:
    // Off the field: gone above this height or outside x -3.4..3.4.
    static constexpr float kTopEdge = 5.1f;
    static constexpr float kSideEdge = 3.4f;

    BulletBehavior() : PlayerShot(5) {}

    void update() override;
    void on_trigger(SceneObject& other) override;

    static void reflect(TypeBuilder<BulletBehavior>& t);
};

class Rocket : public PlayerShot {
public:
    int count = 0;  // 1 once the rocket has burst
    TemplateRef EF_rocket;

    Rocket() : PlayerShot(4) {}

    void update() override;
    void on_trigger(SceneObject& other) override;

    static void reflect(TypeBuilder<Rocket>& t);

private:
    void burst();
};

class StopHitBullet : public Component {
public:
    Ref<Animator> ani;

    void awake() override;
    void stop_animation();

    static void reflect(TypeBuilder<StopHitBullet>& t);

private:
    int hit_ = -1;  // "Hit" in ani's controller
};

}  // namespace hs
