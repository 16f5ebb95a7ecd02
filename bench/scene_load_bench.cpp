// Reading a big scene, making it live, one frame and clearing it: the cost per object must stay flat as
// the scene grows (compare the per-object time of /50000 and /200000). Each object holds a
// reference to another top-level object by name, as scene files do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "backends/headless/headless.h"
#include "game/game_types.h"
#include "platform/log.h"
#include "platform/engine.h"
#include "platform/registry.h"
#include "platform/scenes.h"

namespace hs {
namespace {

struct Pointer : Component {
    ObjectRef target;
    static void reflect(TypeBuilder<Pointer>& t) { t.field("target", &Pointer::target); }
};

std::string big_scene(int n) {
    std::string text = R"({"objects": [)";
    for (int i = 0; i < n; ++i) {
        if (i) text += ",";
        text += R"({"name": "o)" + std::to_string(i) + R"(", "position": [1, 2], "components": [{"type": "BenchPointer", "target": "o)" +
                std::to_string(n - 1 - i) + R"("}], "children": [{"name": "c"}]})";
    }
    return text + "]}";
}

void BM_SceneLoad(benchmark::State& state) {
    register_type<Pointer>("BenchPointer");
    auto engine = headless::make_engine();
    const int n = static_cast<int>(state.range(0));
    const std::string text = big_scene(n);
    for (auto _ : state) {
        StagedScene s = engine->scenes().read_text(text, "big.json");
        if (!s.ok()) state.SkipWithError(s.error.c_str());
        engine->activate_staged(s.roots);
        engine->frame(1.0f / 60);
        engine->clear_scene();
    }
    state.SetItemsProcessed(state.iterations() * n);  // objects per second
}
BENCHMARK(BM_SceneLoad)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(2);

// A shipped scene loaded the way the game changes scenes: one slice a frame. The time is the
// whole load; "longest_slice_ms" is the worst single slice (the frame the loading screen
// would miss) over the rounds after the first, "first_longest_ms" the first round's, which
// also reads the level path library once; "longest_slice_from" the progress the longest
// slice started from (0: reading the file); "slices" how many frames it took.
void BM_ShippedSceneSlices(benchmark::State& state, const char* scene) {
    register_game_types();
    auto engine = headless::make_engine();
    engine->scenes().load_templates();
    set_log_sink([](LogLevel, const std::string&) {});  // each round's load is cancelled, on purpose
    double longest = 0, first_longest = -1;
    float longest_at = 0;  // the load's progress when its longest slice began
    long slices = 0;
    for (auto _ : state) {
        AsyncLoad& load = engine->scenes().load_async(scene);
        load.allow_activation = false;
        long n = 0;
        while (!load.failed() && load.progress() < AsyncLoad::kBuilt) {
            const float before = load.progress();
            const auto t0 = std::chrono::steady_clock::now();
            engine->scenes().apply_pending();
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - t0;
            if (took.count() > longest) {
                longest = took.count();
                longest_at = before;
            }
            ++n;
        }
        if (load.failed()) state.SkipWithError(load.error().c_str());
        if (first_longest < 0) {
            first_longest = longest;
            longest = 0;
        }
        slices = n;
        state.PauseTiming();
        engine->scenes().load_now("Empty");  // drops the built, never activated scene
        state.ResumeTiming();
    }
    state.counters["longest_slice_ms"] = longest;
    state.counters["first_longest_ms"] = first_longest;
    state.counters["longest_slice_from"] = longest_at;
    state.counters["slices"] = static_cast<double>(slices);
}
BENCHMARK_CAPTURE(BM_ShippedSceneSlices, Level1, "Level1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShippedSceneSlices, Level40, "Level40")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShippedSceneSlices, Map_Level, "Map_Level")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShippedSceneSlices, Main, "Main")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hs
