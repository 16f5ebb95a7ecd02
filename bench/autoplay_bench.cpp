// The autoplay bot in a storm of enemy shots (the demo and level validation use it): N eggs
// falling through the craft's band while the bot picks where to go every frame. Its work is
// bounded, so the frame's cost levels off as N grows instead of growing with it. Reports the
// frame's cost with the bot and the heap allocations per warm frame, which must be 0.
#include <benchmark/benchmark.h>

#include <memory>

#include "alloc_counter.h"
#include "driver/autoplay.h"
#include "backends/headless/headless.h"
#include "enemies/enemy_shots.h"
#include "game/game_types.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "platform/random.h"
#include "platform/scenes.h"

namespace hs {
namespace {

constexpr float kDt = 1.0f / 60;

constexpr const char* kScene = R"({"objects": [
  {"name": "GameManager", "components": [{"type": "GameManagerBehavior", "scenesValue": 1}]},
  {"name": "Player_ingame", "position": [0, -3, -2], "children": [
    {"name": "Body", "tag": "Player", "layer": "Player", "components": [
      {"type": "Player", "valuegun": 1}, {"type": "TriggerShape", "radius": 0.36}]}]}
]})";

// Keeps `count` eggs falling: each one that leaves is replaced at the top of the band.
struct BandRain : Component {
    const Template* egg = nullptr;
    std::size_t count = 0;
    void update() override {
        Engine& e = engine();
        while (egg->live < count) {
            const Vec3 from{e.random.range(-3.3f, 3.3f), e.random.range(-1.0f, 0.0f), 1};
            SceneObject& o = e.pool().spawn(*egg, from);
            auto* b = o.get<BulletEnemy>();
            b->speed = e.random.range(1.3f, 1.7f);
            b->startPosition = from;
            b->targetPosition = {from.x, -7, 1};
        }
    }
};

void BM_AutoplayStorm(benchmark::State& state) {
    register_game_types();
    register_type<BandRain>("BenchBandRain");
    auto engine = headless::make_engine();
    engine->scenes().load_templates();
    StagedScene staged = engine->scenes().read_text(kScene, "autoplay_bench");
    if (!staged.ok()) {
        state.SkipWithError(staged.error.c_str());
        return;
    }
    engine->activate_staged(staged.roots);
    driver::set_untouchable(*engine, true);  // the craft lives through the storm
    driver::set_autoplay(*engine, true, 1);
    auto* rain = engine->create("Rain").add<BandRain>();
    rain->egg = engine->pool().find("EggWhite");
    rain->count = static_cast<std::size_t>(state.range(0));
    for (int i = 0; i < 60 * 8; ++i) engine->frame(kDt);
    const long long allocs = hs::bench::allocations();
    for (auto _ : state) engine->frame(kDt);
    state.counters["allocs_per_frame"] =
        static_cast<double>(hs::bench::allocations() - allocs) / static_cast<double>(state.iterations());
    state.counters["eggs"] = static_cast<double>(rain->egg->live);
}
BENCHMARK(BM_AutoplayStorm)->Arg(50)->Arg(200)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hs
