// The busiest moment of a level: 40 chickens looping their paths in the swaying house,
// a boss firing its ring of 31 several times a second, the craft's 14-shot volleys, and
// about 300 eggs in flight. Reports the cost of one whole frame, how many of each are in
// play, and the heap allocations per warm frame ("allocs_per_frame"), which must be 0.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "backends/headless/headless.h"
#include "enemies/enemy_shots.h"
#include "enemies/move_enemy.h"
#include "game/game_types.h"
#include "platform/animator.h"
#include "platform/contacts.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "platform/scenes.h"
#include "player/projectiles.h"

namespace hs {
namespace {

constexpr float kDt = 1.0f / 60;

constexpr const char* kScene = R"({"objects": [
  {"name": "GameManager", "components": [{"type": "GameManagerBehavior", "scenesValue": 1}]},
  {"template": "ChickenHouse", "overrides": {"": {"RandomBulletEnemy": {
      "timeSpawnBullet": 0, "rateSpawn": 100, "minSpeedBullet": 1.3, "maxSpeedBullet": 1.7, "begin": true}}}},
  {"name": "Player_ingame", "position": [0, -4.5, -2], "children": [
    {"name": "Body", "tag": "Player", "components": [{"type": "Player", "valuegun": 12}]},
    {"name": "Gun", "components": [{"type": "GunShotStype1", "fireRate": 0.2, "bulletPrefab": "ShotStyle1A",
                                    "Player": "Player_ingame/Body"}]}]},
  {"template": "Boss1", "overrides": {
    "Body": {"MoveEnemy": {"Heath": 1000000000}, "WaitBossBeginGun": {"timeWait": 0}},
    "Body/Gun": {"BulletBossControl": {"level_current": 3}},
    "Body/Gun/Ring": {"BossShot": {"fireRate": 0.3, "speedBullet": 2.5, "totalBullet": 1000000000}}}}
]})";

struct Census {
    int chickens = 0, eggs = 0, boss_eggs = 0, player_shots = 0;
};

Census count(Engine& e) {
    Census c;
    e.for_each_live([&](SceneObject& o) {
        if (!o.active()) return;
        if (auto* egg = o.get<BulletEnemy>()) (egg->startPosition.z == 1 ? c.eggs : c.boss_eggs)++;
        if (o.get<BulletBehavior>()) ++c.player_shots;
        if (o.tag() == "enemy") ++c.chickens;
    });
    return c;
}

std::unique_ptr<Engine> busy_level() {
    register_game_types();
    auto engine = headless::make_engine();
    Scenes& scenes = engine->scenes();
    scenes.load_templates();  // with the game's contact layer matrix

    StagedScene staged = scenes.read_text(kScene, "enemies_bench");
    if (!staged.ok()) return nullptr;
    engine->activate_staged(staged.roots);
    SceneObject* house = engine->find("ChickenHouse");

    // 40 chickens, each looping a short path of its own in the house, all but unkillable.
    const Template* hen = engine->pool().find("ChickenPlain");
    for (int k = 0; k < 40; ++k) {
        const float x = -2.8f + 0.8f * static_cast<float>(k % 8), y = 1.0f + 0.8f * static_cast<float>(k / 8);
        std::vector<ObjectRef> points;
        for (Vec3 at : {Vec3{x, y, 0}, Vec3{x + 0.3f, y, 0}, Vec3{x, y + 0.2f, 0}}) {
            SceneObject& p = engine->create("Point");
            p.set_position(at);
            points.emplace_back(&p);
        }
        SceneObject& c = engine->pool().spawn(*hen, {x, y, 0});
        c.set_parent(house, true);
        auto* m = c.get<MoveEnemy>();
        m->waypoints.path().assign(points);
        m->loop = true;
        m->speed = 0.6f;
        m->Heath = 1000000000;
    }
    house->get<Animator>()->set_trigger("move");
    return engine;
}

// Fills the pools of the projectiles past any peak of play: copies spawned out of the field,
// one frame for the contact buffers to take their measure, and they recycle themselves.
void warm_pools(Engine& e) {
    int n = 0;
    for (const char* name : {"EggWhite", "EggBrown", "EggBig", "ShotStyle1A"})
        for (int k = 0; k < 400; ++k, ++n)
            e.pool().spawn(*e.pool().find(name),
                           {100.0f + static_cast<float>(n % 60), static_cast<float>(n / 60)});
    e.frame(kDt);
    e.frame(kDt);
}

void BM_EnemiesBusiestFrame(benchmark::State& state) {
    auto engine = busy_level();
    if (!engine) {
        state.SkipWithError("the bench scene did not load");
        return;
    }
    warm_pools(*engine);
    for (int i = 0; i < 60 * 12; ++i) engine->frame(kDt);  // the rest at working size
    const long long allocs = hs::bench::allocations();
    for (auto _ : state) engine->frame(kDt);
    const double frames = static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] = static_cast<double>(hs::bench::allocations() - allocs) / frames;
    const Census c = count(*engine);
    state.counters["chickens"] = c.chickens;
    state.counters["eggs"] = c.eggs;
    state.counters["boss_eggs"] = c.boss_eggs;
    state.counters["player_shots"] = c.player_shots;
}
BENCHMARK(BM_EnemiesBusiestFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hs
