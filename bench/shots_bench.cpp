// Enemy shots at scale: N eggs falling across the field, each one that leaves replaced at the
// top so that N stay in flight, while the craft fires its widest volley up through them. The
// game's contact layers are in force, so eggs never pair with eggs; the craft's shots do meet
// them (the rocket clears eggs), and so does the craft. Reports the whole frame's cost and
// the heap allocations per warm frame ("allocs_per_frame"), which must be 0. The colour-safe
// run draws the eggs in their outlined art, each egg choosing its look every frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "alloc_counter.h"
#include "backends/headless/headless.h"
#include "enemies/enemy_shots.h"
#include "game/game_types.h"
#include "keys/keys.h"
#include "platform/contacts.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "platform/random.h"
#include "platform/scenes.h"

namespace hs {
namespace {

constexpr float kDt = 1.0f / 60;

// The craft sits at the right edge, clear of the eggs' lanes, so that it lives through the run
// while its shots cross the whole field.
constexpr const char* kScene = R"({"objects": [
  {"name": "GameManager", "components": [{"type": "GameManagerBehavior", "scenesValue": 1}]},
  {"name": "Player_ingame", "position": [3.0, -4.5, -2], "children": [
    {"name": "Body", "tag": "Player", "layer": "Player", "components": [
      {"type": "Player", "valuegun": 12}, {"type": "TriggerShape", "radius": 0.36}]},
    {"name": "Gun", "position": [-3.0, 0, 0], "components": [
      {"type": "GunShotStype1", "fireRate": 0.1, "bulletPrefab": "ShotStyle1A", "Player": "Player_ingame/Body"}]}]}
]})";

// Keeps `count` eggs in flight: every frame, the ones that left are replaced at the top.
struct EggRain : Component {
    const Template* egg = nullptr;
    std::size_t count = 0;
    void update() override {
        Engine& e = engine();
        while (egg->live < count) {
            const Vec3 from{e.random.range(-3.3f, 2.3f), e.random.range(5.5f, 6.0f), 1};
            SceneObject& o = e.pool().spawn(*egg, from);
            auto* b = o.get<BulletEnemy>();
            b->speed = e.random.range(1.3f, 1.7f);
            b->startPosition = from;
            b->targetPosition = {from.x + e.random.range(-0.1f, 0.1f), -7, 1};
        }
    }
};

void enemy_shots(benchmark::State& state, bool colour_safe) {
    register_game_types();
    register_type<EggRain>("BenchEggRain");
    auto engine = headless::make_engine();
    engine->scenes().load_templates();
    StagedScene staged = engine->scenes().read_text(kScene, "shots_bench");
    if (!staged.ok()) {
        state.SkipWithError(staged.error.c_str());
        return;
    }
    engine->activate_staged(staged.roots);
    keys::write(engine->prefs(), keys::ColourSafeShots, colour_safe ? 1 : 0);
    SceneObject& rain_obj = engine->create("Rain");
    auto* rain = rain_obj.add<EggRain>();
    rain->egg = engine->pool().find("EggWhite");
    rain->count = static_cast<std::size_t>(state.range(0));

    // Fill the field from the top down, then run until the pools and buffers hold their peak.
    for (std::size_t i = 0; i < rain->count; ++i) {
        const Vec3 from{engine->random.range(-3.3f, 2.3f), engine->random.range(-5.0f, 6.0f), 1};
        SceneObject& o = engine->pool().spawn(*rain->egg, from);
        auto* b = o.get<BulletEnemy>();
        b->speed = engine->random.range(1.3f, 1.7f);
        b->startPosition = from;
        b->targetPosition = {from.x, -7, 1};
    }
    for (int i = 0; i < 60 * 10; ++i) engine->frame(kDt);
    const long long allocs = hs::bench::allocations();
    for (auto _ : state) engine->frame(kDt);
    state.counters["allocs_per_frame"] =
        static_cast<double>(hs::bench::allocations() - allocs) / static_cast<double>(state.iterations());
    state.counters["eggs"] = static_cast<double>(rain->egg->live);
    state.counters["shapes"] = static_cast<double>(engine->contacts().shape_count());
    if (engine->find("Player_ingame") == nullptr) state.SkipWithError("the craft was hit");
}

void BM_EnemyShots(benchmark::State& state) { enemy_shots(state, false); }
void BM_EnemyShotsColourSafe(benchmark::State& state) { enemy_shots(state, true); }
BENCHMARK(BM_EnemyShotsColourSafe)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnemyShots)
    ->Arg(1000)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(7500)
    ->Arg(10000)
    ->Arg(15000)
    ->Arg(20000)
    ->Arg(35000)
    ->Arg(50000)
    ->Arg(75000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hs
