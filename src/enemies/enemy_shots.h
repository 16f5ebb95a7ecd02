// What the chickens and the boss throw at the craft. BulletEnemy: the egg, flying a
// straight line from its start to its end. InstanBulletHunt: a chicken that rushes in at
// triple speed, then fires homing shots. BulletDuoiPlayer: the homing shot, following the
// craft for a limited time. UpdateHuntPlayer: carried by templates, does nothing.
#pragma once

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/registry.h"

namespace hs {

class GameManagerBehavior;

class BulletEnemy : public Component {
public:
    // An egg leaving this area is recycled.
    static constexpr float kBottom = -5.5f, kLeft = -3.4f, kRight = 3.4f;

    float speed = 5;
    int damage = 0;  // carried, not read
    Vec3 startPosition;
    Vec3 targetPosition;
    TemplateRef Prefab_BulletDestroy;
    TemplateRef Prefab_EnemyDestroy;  // carried, not read
    TemplateRef EF_PlayerDie;
    float distance = 0;
    float startTime = 0;
    Ref<GameManagerBehavior> gameManager;  // the spawner may hand it over
    int hit = 0;                           // carried, not read

    // The burst at the end point.
    void PlayParticle();

    void start() override;
    void update() override;
    void on_trigger(SceneObject& other) override;

    static void reflect(TypeBuilder<BulletEnemy>& t);
};

class InstanBulletHunt : public Component {
public:
    static constexpr float kShotInterval = 1.2f;

    TemplateRef bulletHuntPrefab;
    float timeSpawnBullet = -0.5f;
    int count = 0;  // 1 once the rush is over
    Ref<GameManagerBehavior> gameManager;

    void start() override;
    void update() override;

    static void reflect(TypeBuilder<InstanBulletHunt>& t);
};

class BulletDuoiPlayer : public Component {
public:
    Vec3 endPosition;
    float speed = 3;
    float timeDieBullet = 0;
    float timeCount = 0;
    TemplateRef EF_PlayerDie;
    Ref<GameManagerBehavior> gameManager;

    void start() override;
    void update() override;
    void on_trigger(SceneObject& other) override;

    static void reflect(TypeBuilder<BulletDuoiPlayer>& t);

private:
    ObjectRef craft_;
};

class UpdateHuntPlayer : public Component {
public:
    static void reflect(TypeBuilder<UpdateHuntPlayer>&) {}
};

// The turn that points an object's up axis from `from` toward `to`, in degrees.
float heading_degrees(Vec3 from, Vec3 to);

}  // namespace hs
