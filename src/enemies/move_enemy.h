// MoveEnemy: every chicken's (and the boss's) movement, health and score value. Each frame
// it follows its path, starts and flies a flock dive, returns from it, and starts a lone
// dive at the craft, in that order; its body touching the craft costs the craft.
#pragma once

#include "enemies/waypoints.h"
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/registry.h"

namespace hs {

class Animator;
class GameManagerBehavior;
class RandomBulletEnemy;

class MoveEnemy : public Component {
public:
    static constexpr float kGravity = 19.8f;       // of the flock dive's arc
    static constexpr float kDiveStartBand = 0.2f;  // the house's x must be this close to 0
    static constexpr float kReturnBand = 0.01f;

    Waypoints waypoints;      // entry 0 the start, then the targets in order
    int currentWaypoint = 0;  // the entry last reached
    int scoreBonus = 0;       // a kill scores five times this
    ObjectRef ChickenHouse;
    ObjectRef ChickenStartHunt;  // parent during a flock dive
    TemplateRef EF_PlayerDie;
    Ref<GameManagerBehavior> gameManager;
    int Heath = 0;
    int ChickenValue = 0;  // 2 a stone, 3 always drops the plain item
    ObjectRef Dot;         // aim marker of the lone dive
    float HeSovy = 0;      // vertical factor of the flock dive
    float HeSoelapse_time = 1.5f;
    bool lastSpawnChicken = false;
    bool beginMove = true;
    bool loop = false;
    bool huntAlone = false;
    bool beginHuntAlone = false;
    bool beginHunt = false;
    bool checkInHunt = false;
    bool checkOutHunt = false;
    float speed = 0;
    float timeHunt = 0;
    float vx = 0;
    float vy = 0;
    float PlayerY = 0;
    float elapse_time = 0;  // the dive clock, never reset

    void ScoreAdd();
    // What a hit needs, held from the chicken's first frame so that no hit searches for
    // it: its hit animation (on the chicken or a child) and the house's enemy fire, which
    // releases the drop (nullptr when absent or hidden).
    void play_hit() const;
    RandomBulletEnemy* house_fire() const;
    // Aims a flock dive from start to end taking t seconds.
    void moveparabol(Vec3 start, Vec3 end, float t);

    void start() override;
    void update() override;
    void on_trigger(SceneObject& other) override;
    void on_disable() override;
    void on_destroy() override;

    static void reflect(TypeBuilder<MoveEnemy>& t);

private:
    void follow_path(float dt);
    void start_flock_dive();
    void fly_flock_dive(float dt);
    void fly_back(float dt);
    void start_lone_dive();
    void drop_marker();

    ObjectRef craft_;  // "Player_ingame", remembered
    ObjectRef house_;  // ChickenHouse, else the scene's "ChickenHouse" when it started
    Ref<Animator> look_;
    int hit_trigger_ = -1;  // "Hit" in look_'s controller
    Ref<RandomBulletEnemy> fire_;
};

}  // namespace hs
