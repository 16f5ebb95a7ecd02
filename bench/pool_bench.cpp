// Spawning from a warm pool and recycling back, with the creation hooks and a timed
// sequence per copy: what every shot, egg and chicken costs. Allocations must be 0.
#include <benchmark/benchmark.h>

#include <vector>

#include "alloc_counter.h"
#include "backends/headless/headless.h"
#include "platform/contacts.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "platform/registry.h"

namespace hs {
namespace {

// A shot in miniature: a field from its template, a trigger shape and a fuse sequence.
struct Fuse : Component {
    float life = 0.5f;
    int burned = 0;
    void awake() override { start_sequence(burn()); }
    Task burn() {
        co_await wait(life);
        ++burned;
    }
    static void reflect(TypeBuilder<Fuse>& t) { t.field("life", &Fuse::life); }
};

void BM_PoolSpawnRecycle(benchmark::State& state) {
    register_type<Fuse>("BenchFuse");
    auto engine = headless::make_engine();
    Template& t = engine->pool().add_template("BenchShot", "bench");
    SceneObject& proto = engine->create("BenchShot", nullptr, Engine::Mode::Prototype);
    proto.add<Fuse>();
    proto.add<TriggerShape>()->radius = 0.1f;
    SceneObject& child = engine->create("Glow", &proto, Engine::Mode::Prototype);
    (void)child;
    t.prototype = &proto;
    const int batch = static_cast<int>(state.range(0));
    std::vector<SceneObject*> live;
    live.reserve(static_cast<std::size_t>(batch));
    auto cycle = [&] {
        for (int i = 0; i < batch; ++i) live.push_back(&engine->pool().spawn(t, {i * 0.01f, 0, 0}));
        engine->frame(1.0f / 60);
        for (auto* o : live) engine->pool().recycle(*o);
        live.clear();
    };
    for (int i = 0; i < 4; ++i) cycle();  // warm the pool, the frame buffers and the sequence frames
    long long before = bench::allocations();
    for (auto _ : state) cycle();
    state.counters["allocs_per_cycle"] =
        static_cast<double>(bench::allocations() - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_PoolSpawnRecycle)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hs
