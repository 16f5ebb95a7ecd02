// Reading a big scene, making it live, one frame and clearing it: the cost per object must stay flat as
// the scene grows (compare the per-object time of /50000 and /200000). Each object holds a
// reference to another top-level object by name, as scene files do.
#include <benchmark/benchmark.h>

#include <string>

#include "backends/headless/headless.h"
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

}  // namespace
}  // namespace hs
