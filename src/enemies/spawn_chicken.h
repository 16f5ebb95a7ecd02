// SpawnChicken: releases a wave's chickens one by one onto its seven paths and hangs them
// under the chicken house; the spawner marked lastSpawnChicken hands the wave off to the
// wave progression and registers the flock. ChickenControl: the flock dive, one chicken
// aimed at the craft every half second.
#pragma once

#include <vector>

#include "enemies/waypoints.h"
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/registry.h"

namespace hs {

// The spawn list: chicken templates in order, and the path number of each.
struct Wave {
    std::vector<TemplateRef> enemyPrefab;
    std::vector<int> numberWave;  // 1 to 7 pick a spawner path; anything else keeps the template's
};
void read_field(const json& j, Wave& out, const ReadContext& ctx);
json write_field(const Wave& v);

class SpawnChicken : public Component {
public:
    static constexpr int kPaths = 7;

    Waypoints waypoints, waypoints2, waypoints3, waypoints4, waypoints5, waypoints6, waypoints7;
    Wave waves;
    float timeBeginWaves = 0.5f;
    float speedChicken = 0;
    int HeathChicken = 0;
    bool check_NextWave = false;
    float timeSpawn = 0;
    ObjectRef ChickenHouse;
    ObjectRef ChickenHunt;  // carried by the scene, not read
    bool lastSpawnChicken = false;
    bool loop = false;
    bool huntAlone = false;
    int i = 0;

    // The path with this number (1 to 7), or nullptr.
    Waypoints* path(int number);

    void on_enable() override;
    void update() override;

    static void reflect(TypeBuilder<SpawnChicken>& t);

private:
    Task WaitTimeBeginWave(float index);
    Task WaitBetween2Chicken();
};

class ChickenControl : public Component {
public:
    static constexpr int kMaxFlock = 40;  // more children than this register nothing
    static constexpr int kLastPick = 34;  // slots 0 to 34 are picked
    static constexpr float kPickInterval = 0.5f;

    ObjectRef ChickenHouse;
    ObjectRef ChickenStartHunt;
    bool checkHunt = false;
    bool willSpawnBullet = false;
    float timeHunt = 0;
    float timeBeginHunt = 2;
    float HeSovy = 0.1f;
    float HeSoElapse_time = 2;
    std::vector<ObjectRef> chicken;
    bool beginHunt = false;
    float timeCount = 0;
    int chickenCount = 0;

    void MakeArrayWithChicken();

    void awake() override;
    void update() override;

    static void reflect(TypeBuilder<ChickenControl>& t);

private:
    Task WaitTime();
    SceneObject* slot(int k) const;
    void aim(SceneObject& picked, SceneObject* craft);

    ObjectRef craft_;
};

}  // namespace hs
