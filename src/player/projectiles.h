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

class BulletBehavior : public Component {
public:
    // Off the field: gone above this height or outside x -3.4..3.4.
    static constexpr float kTopEdge = 5.1f;
    static constexpr float kSideEdge = 3.4f;

    float speed = 5;
    int damage = 0;
    Vec3 startPosition;  // set by the gun right after spawning
    Vec3 targetPosition;
    TemplateRef BossDie_EF;
    float distance = 0;  // taken on the first frame after each spawn
    float startTime = 0;
    Ref<GameManagerBehavior> gameManager;
    int hit = 0;

    void start() override;
    void update() override;
    void on_trigger(SceneObject& other) override;

    static void reflect(TypeBuilder<BulletBehavior>& t);

private:
    KeepOnCopy<Ref<GameManagerBehavior>> run_;
};

class Rocket : public Component {
public:
    float speed = 4;
    int damage = 0;
    int count = 0;       // 1 once the rocket has burst
    Vec3 startPosition;  // from the template
    Vec3 targetPosition;
    TemplateRef BossDie_EF;
    TemplateRef EF_rocket;
    float distance = 0;
    float startTime = 0;
    Ref<GameManagerBehavior> gameManager;
    int hit = 0;

    void start() override;
    void update() override;
    void on_trigger(SceneObject& other) override;

    static void reflect(TypeBuilder<Rocket>& t);

private:
    void burst();
    KeepOnCopy<Ref<GameManagerBehavior>> run_;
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
