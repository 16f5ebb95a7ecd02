// Engine benchmarks: a whole frame of a busy scene, and the contact pass alone. Every run
// reports the heap allocations made per frame once warm ("allocs_per_frame"), which must be 0.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "alloc_counter.h"
#include "backends/headless/headless.h"
#include "platform/contacts.h"
#include "platform/engine.h"
#include "platform/random.h"
#include "platform/registry.h"

namespace hs {
namespace {

constexpr float kDt = 1.0f / 60;
constexpr float kHalfWidth = 3.4f, kHalfHeight = 6.0f;

// Drifts its object across the play field, wrapping at the edges.
struct Drift : Component {
    Vec3 velocity;
    void update() override {
        Vec3 p = object().local_position() + velocity * engine().time.delta;
        if (p.x < -kHalfWidth) p.x += 2 * kHalfWidth;
        if (p.x > kHalfWidth) p.x -= 2 * kHalfWidth;
        if (p.y < -kHalfHeight) p.y += 2 * kHalfHeight;
        if (p.y > kHalfHeight) p.y -= 2 * kHalfHeight;
        object().set_local_position(p);
    }
};

// Counts the contacts delivered to it.
struct Tally : Component {
    static inline long long heard = 0;
    void on_trigger(SceneObject&) override { ++heard; }
};

std::unique_ptr<Engine> make_bench_engine() {
    register_contact_types();
    register_type<Drift>("BenchDrift");
    register_type<Tally>("BenchTally");
    return headless::make_engine();
}

// Mostly shots (small circles), some chicken-sized boxes.
void add_shape(SceneObject& o, Random& rnd) {
    o.add<Tally>();
    auto* s = o.add<TriggerShape>();
    if (rnd.range(0, 10) < 7) {
        s->radius = rnd.range(0.06f, 0.15f);
    } else {
        s->shape = "box";
        s->size = {rnd.range(0.3f, 0.6f), rnd.range(0.3f, 0.6f)};
    }
}

Vec3 random_point(Random& rnd) {
    return {rnd.range(-kHalfWidth, kHalfWidth), rnd.range(-kHalfHeight, kHalfHeight)};
}

// Heap allocations and contacts (each counted once per side) per timed frame.
void report(benchmark::State& state, long long allocs_before, long long heard_before) {
    double frames = static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] = static_cast<double>(hs::bench::allocations() - allocs_before) / frames;
    state.counters["contacts_per_frame"] = static_cast<double>(Tally::heard - heard_before) / frames / 2;
}

// A whole frame: 1,000 drifting objects, 600 of them with a trigger shape.
void BM_EngineFrame(benchmark::State& state) {
    auto engine = make_bench_engine();
    Random rnd(7);
    for (int i = 0; i < 1000; ++i) {
        SceneObject& o = engine->create("Mover");
        o.set_position(random_point(rnd));
        o.add<Drift>()->velocity = {rnd.range(-1.0f, 1.0f), rnd.range(-1.5f, 1.5f)};
        if (i < 600) add_shape(o, rnd);
    }
    for (int i = 0; i < 600; ++i) engine->frame(kDt);  // warm: buffers at their working size
    long long allocs = hs::bench::allocations(), heard = Tally::heard;
    for (auto _ : state) engine->frame(kDt);
    report(state, allocs, heard);
    state.counters["shapes"] = static_cast<double>(engine->contacts().shape_count());
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);

// The contact pass alone over N shapes; every shape moves a little each pass (included in
// the time), so overlaps begin and end as in play.
void BM_ContactPass(benchmark::State& state) {
    auto engine = make_bench_engine();
    Random rnd(11);
    const int n = static_cast<int>(state.range(0));
    std::vector<SceneObject*> objs;
    std::vector<Vec3> velocity;
    for (int i = 0; i < n; ++i) {
        SceneObject& o = engine->create("Shape");
        o.set_position(random_point(rnd));
        add_shape(o, rnd);
        objs.push_back(&o);
        velocity.push_back(Vec3{rnd.range(-1.0f, 1.0f), rnd.range(-1.5f, 1.5f)} * kDt);
    }
    Contacts& contacts = engine->contacts();
    auto pass = [&] {
        for (std::size_t i = 0; i < objs.size(); ++i) {
            Vec3 p = objs[i]->local_position() + velocity[i];
            if (p.x < -kHalfWidth || p.x > kHalfWidth) velocity[i].x = -velocity[i].x;
            if (p.y < -kHalfHeight || p.y > kHalfHeight) velocity[i].y = -velocity[i].y;
            objs[i]->set_local_position(p);
        }
        contacts.step();
    };
    for (int i = 0; i < 600; ++i) pass();
    long long allocs = hs::bench::allocations(), heard = Tally::heard;
    for (auto _ : state) pass();
    report(state, allocs, heard);
}
BENCHMARK(BM_ContactPass)->Arg(600)->Arg(3000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hs
