// The busiest moment of a level: 40 chickens looping their paths in the swaying house,
// a boss firing its ring of 31 several times a second, the craft's 14-shot volleys, and
// about 300 eggs in flight. Reports the cost of one whole frame, how many of each are in
// play, and the heap allocations per warm frame ("allocs_per_frame"), which must be 0.
// The second benchmark lets the volleys kill: chickens of little health die, score, drop
// items and death effects, and come back as fresh copies; the boss takes hits and lowers
// its health bar.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "backends/headless/headless.h"
#include "run/game_manager_behavior.h"
#include "enemies/boss.h"
#include "enemies/enemy_fire.h"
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
  {"name": "GameManager", "components": [{"type": "GameManagerBehavior", "scenesValue": 1, "scoreIngame": "Score"}]},
  {"name": "Score", "components": [{"type": "Text"}]},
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

// One chicken of the flock: its own short loop in the house, and the copy flying it.
struct Slot {
    Waypoints path;
    Vec3 at;
    ObjectRef hen;
};

// Spawns the slot's chicken from the pool, parented to the house, looping its path.
void hatch(Engine& e, const Template& hen, SceneObject* house, Slot& slot, int heath) {
    SceneObject& c = e.pool().spawn(hen, slot.at);
    c.set_parent(house, true);
    auto* m = c.get<MoveEnemy>();
    m->waypoints.share(slot.path);
    m->ChickenHouse = ObjectRef(house);
    m->loop = true;
    m->speed = 0.6f;
    m->Heath = heath;
    slot.hen = ObjectRef(&c);
}

struct BusyLevel {
    std::unique_ptr<Engine> engine;
    std::vector<Slot> flock;
    const Template* hen = nullptr;
    SceneObject* house = nullptr;
    // Puts a fresh chicken in every slot whose chicken was killed, as a spawner would.
    void refill(int heath) {
        for (Slot& slot : flock)
            if (!slot.hen) hatch(*engine, *hen, house, slot, heath);
    }
};

// With open_centre the flock stands in six columns beside the boss instead of eight in
// front of it, so that shots reach the boss too.
BusyLevel busy_level(int heath, bool open_centre = false) {
    register_game_types();
    auto engine = headless::make_engine();
    Scenes& scenes = engine->scenes();
    scenes.load_templates();  // with the game's contact layer matrix

    BusyLevel level;
    StagedScene staged = scenes.read_text(kScene, "enemies_bench");
    if (!staged.ok()) return level;
    engine->activate_staged(staged.roots);
    level.house = engine->find("ChickenHouse");
    level.hen = engine->pool().find("ChickenPlain");

    // 40 chickens, each looping a short path of its own in the house.
    level.flock.resize(40);
    for (int k = 0; k < 40; ++k) {
        Slot& slot = level.flock[static_cast<std::size_t>(k)];
        const int columns = open_centre ? 6 : 8;
        int column = k % columns;
        if (open_centre && column >= 3) column += 2;
        const float x = -2.8f + 0.8f * static_cast<float>(column);
        const float y = 1.0f + 0.8f * static_cast<float>(k / columns);
        slot.at = {x, y, 0};
        std::vector<ObjectRef> points;
        for (Vec3 at : {Vec3{x, y, 0}, Vec3{x + 0.3f, y, 0}, Vec3{x, y + 0.2f, 0}}) {
            SceneObject& p = engine->create("Point");
            p.set_position(at);
            points.emplace_back(&p);
        }
        slot.path.path().assign(points);
        hatch(*engine, *level.hen, level.house, slot, heath);
    }
    level.house->get<Animator>()->set_trigger("move");
    level.engine = std::move(engine);
    return level;
}

// Fills the pools of the projectiles past any peak of play: copies spawned out of the field,
// one frame for the contact buffers to take their measure, and they recycle themselves.
void warm_pools(Engine& e, std::initializer_list<const char*> names, int copies) {
    int n = 0;
    for (const char* name : names)
        for (int k = 0; k < copies; ++k, ++n)
            e.pool().spawn(*e.pool().find(name),
                           {100.0f + static_cast<float>(n % 60), static_cast<float>(n / 60)});
    e.frame(kDt);
    e.frame(kDt);
}

// Fills the pools of what does not recycle itself off the field: copies spawned out of the
// field, one frame, and all handed back.
void warm_and_return(Engine& e, std::initializer_list<const char*> names, int copies) {
    std::vector<ObjectRef> spawned;
    int n = 0;
    for (const char* name : names)
        for (int k = 0; k < copies; ++k, ++n)
            spawned.emplace_back(&e.pool().spawn(*e.pool().find(name),
                                                 {100.0f + static_cast<float>(n % 60), static_cast<float>(n / 60)}));
    e.frame(kDt);
    for (ObjectRef& o : spawned)
        if (SceneObject* obj = o.get()) e.pool().recycle(*obj);
    e.frame(kDt);
}

constexpr std::initializer_list<const char*> kProjectiles = {"EggWhite", "EggBrown", "EggBig", "ShotStyle1A"};

void BM_EnemiesBusiestFrame(benchmark::State& state) {
    BusyLevel level = busy_level(1000000000);  // all but unkillable
    Engine* engine = level.engine.get();
    if (!engine) {
        state.SkipWithError("the bench scene did not load");
        return;
    }
    warm_pools(*engine, kProjectiles, 400);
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

// Every chicken dies to a few shots and is replaced; every kill scores, plays through the
// house's drop roll (items and the death effect) and recycles the chicken.
void BM_EnemiesBusiestFrameWithKills(benchmark::State& state) {
    constexpr int kHeath = 4;
    BusyLevel level = busy_level(kHeath, true);
    Engine* engine = level.engine.get();
    if (!engine) {
        state.SkipWithError("the bench scene did not load");
        return;
    }
    // Every kill rolls the whole drop: a power item while any are left, else an item.
    auto* fire = level.house->get<RandomBulletEnemy>();
    fire->rateSpawnItem = 100;
    fire->rateSpawnPower = 100;
    fire->MaxPowerSpawn = 1000000000;
    warm_pools(*engine, kProjectiles, 400);
    warm_and_return(*engine, {"ChickenPlain", "ChickenDeath", "ItemGun1", "ItemGun2", "ItemGun3", "ItemGun4",
                              "ItemLevelUp", "ItemPower"}, 100);
    auto* run = engine->find("GameManager")->get<GameManagerBehavior>();
    auto* bar = HealthBar::instance;
    for (int i = 0; i < 60 * 12; ++i) {  // the rest at working size
        engine->frame(kDt);
        level.refill(kHeath);
    }
    run->set_Score(10000000);  // a long label, as late in an endless run
    const int score = run->score, bar_health = bar ? bar->currentHealth : 0;
    const long long allocs = hs::bench::allocations();
    for (auto _ : state) {
        engine->frame(kDt);
        level.refill(kHeath);
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] = static_cast<double>(hs::bench::allocations() - allocs) / frames;
    // Five times ChickenPlain's score value per kill.
    state.counters["kills_per_frame"] = (run->score - score) / 100.0 / frames;
    state.counters["boss_hits_per_frame"] = bar ? (bar_health - bar->currentHealth) / frames : 0;
    state.counters["chickens"] = count(*engine).chickens;
}
BENCHMARK(BM_EnemiesBusiestFrameWithKills)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hs
