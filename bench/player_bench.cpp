// The craft in steady play: the top gun level firing its widest volley, shots flying off
// the field or into a wall of chickens that never dies. Allocations per frame must be 0.
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "backends/headless/headless.h"
#include "run/game_manager_behavior.h"
#include "enemies/move_enemy.h"
#include "game/game_types.h"
#include "platform/contacts.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "player/guns.h"
#include "player/player.h"
#include "player/projectiles.h"

namespace hs {
namespace {

void BM_TopLevelVolleys(benchmark::State& state) {
    const bool wall = state.range(0) != 0;
    register_game_types();
    auto engine = headless::make_engine();
    Template& t = engine->pool().add_template("BenchShot", "bench");
    SceneObject& proto = engine->create("BenchShot", nullptr, Engine::Mode::Prototype);
    proto.add<TriggerShape>()->radius = 0.08f;
    auto* b = proto.add<BulletBehavior>();
    b->speed = 12;
    b->damage = 1;
    t.prototype = &proto;

    SceneObject& gm_obj = engine->create("GameManager", nullptr, Engine::Mode::Staged);
    gm_obj.add<GameManagerBehavior>()->scenesValue = 1;
    SceneObject& root = engine->create("Player_ingame", nullptr, Engine::Mode::Staged);
    root.set_position({0, -4, -2});
    SceneObject& body = engine->create("Body", &root, Engine::Mode::Staged);
    body.set_tag("Player");
    body.add<Player>()->valuegun = 12;
    SceneObject& gun_obj = engine->create("Gun", &root, Engine::Mode::Staged);
    auto* gun = gun_obj.add<GunShotStype1>();
    gun->bulletPrefab = TemplateRef{&t};
    gun->Player = ObjectRef(&body);
    gun->fireRate = 0.05f;
    engine->activate_staged({&gm_obj, &root});
    if (wall) {
        for (int i = 0; i < 40; ++i) {
            SceneObject& hen = engine->create("Hen");
            hen.set_tag("enemy");
            hen.set_position({-3.2f + 0.16f * static_cast<float>(i), 2.5f, 0});
            hen.add<TriggerShape>()->radius = 0.35f;
            hen.add<MoveEnemy>()->Heath = 1 << 30;  // a wall that never dies
        }
    }
    for (int i = 0; i < 240; ++i) engine->frame(1.0f / 60);  // warm: the pool holds every shot in flight
    long long before = bench::allocations();
    for (auto _ : state) engine->frame(1.0f / 60);
    state.counters["allocs_per_frame"] =
        static_cast<double>(bench::allocations() - before) / static_cast<double>(state.iterations());
    state.counters["shots_live"] = static_cast<double>(t.live);
}
BENCHMARK(BM_TopLevelVolleys)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hs
