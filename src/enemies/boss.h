// The boss fight. BossShot (one per pattern object) fires one of the 29 volley patterns at
// a fixed rate and ends its cycle after totalBullet volleys. BulletBossControl (on the gun
// object) shows one pattern object at a time and moves on after each cycle's pause.
// WaitBossBeginGun shows the gun a few seconds in. HealthBar follows the boss's health.
#pragma once

#include <cstdint>
#include <vector>

#include "enemies/boss_patterns.h"
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/registry.h"

namespace hs {

class GameManagerBehavior;

class BossShot : public Component {
public:
    static constexpr float kSweepStep = 0.07f;  // seconds between two shots of a sweep
    static constexpr float kDropFall = 10.5f;

    float fireRate = 0;
    float speedBullet = 0;
    float lastShotTime = 0;
    float ConstanTimeWait = 1;  // the pause unit C
    TemplateRef bulletPrefab;
    ObjectRef bulletBossControl;
    ObjectRef Boss;
    int totalBullet = 0;
    int countBullet = 0;    // volleys fired in this cycle
    int valueStypeGun = 0;  // the pattern, 1 to 29
    int count = 0;          // 1 once the endless slow-down is applied
    Vec3 playerPosition;
    Vec3 startPosition;
    Vec3 endPosition;

    // One volley of pattern valueStypeGun, then the cycle rule.
    void Shoot();
    void InstantiateBulletRotate(float x, float y);
    void InstantiateBullet(float x, float y);
    void InstantiateBulletRotateMAX(float x, float y, float a, float b);
    void InstantiateBulletRotateMAXSPEED(float z, float x, float y, float a, float b);
    void Cicle_bullet(float x, float y);

    void on_enable() override;
    void update() override;

    static void reflect(TypeBuilder<BossShot>& t);

private:
    Task Wait(float a, float b, float x, float y);  // one step of sweep A
    Task Wait2(float x, float y);                   // one step of sweep B
    Vec2 boss_at() const;
    void fire(Vec2 from, Vec2 to, float speed);
    void fire_step(const boss::Step& step, int n, const SceneObject* craft);
    void end_cycle(boss::Pause pause);

    ObjectRef craft_;
    Ref<GameManagerBehavior> run_;
};

class BulletBossControl : public Component {
public:
    std::vector<ObjectRef> Level;  // the pattern objects, in cycling order
    int level_current = 0;
    Ref<GameManagerBehavior> gameManager;
    bool spawnedAll = false;  // the shown pattern has ended its cycle
    float timeWait = 2;       // the pause before the next pattern
    int count = 0;            // 1 while a switch is pending

    void NextLevel();

    void awake() override;
    void on_enable() override;
    void update() override;

    static void reflect(TypeBuilder<BulletBossControl>& t);

private:
    Task Wait2TurnSpawn();
    void show_pattern(bool shown);
    ObjectRef house_;  // "ChickenHouse", for the endless items
    uint16_t player_tag_ = 0;  // the id of the tag "Player"
};

class WaitBossBeginGun : public Component {
public:
    ObjectRef shotBoss;  // the gun object, hidden until then
    float timeWait = 4;

    void awake() override;

    static void reflect(TypeBuilder<WaitBossBeginGun>& t);

private:
    Task Wait();
};

class HealthBar : public Component {
public:
    // The scene's one health bar; hits lower its currentHealth.
    static inline thread_local HealthBar* instance = nullptr;

    int maxHealth = 0;
    int currentHealth = 0;
    float originalScale = 1;  // the bar's horizontal scale at full health

    void start() override;
    void update() override;
    void on_disable() override { removing_ = false; }  // hiding stopped the pending removal
    void on_destroy() override;

    static void reflect(TypeBuilder<HealthBar>& t);

private:
    Task Wait();
    bool removing_ = false;
};

}  // namespace hs
