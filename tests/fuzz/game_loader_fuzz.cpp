// Fuzz target for the game's own scene loader with every game component type registered and the
// real templates loaded: any text gives a scene or an error, never a crash; a scene that reads
// is made live (its creation hooks run) and then cleared, leaving nothing behind.
// `scripts/fuzz.sh game_loader_fuzz 60`. With HENSTORM_FUZZ_ALL_TYPES=FILE set it instead writes
// a scene holding one object per registered component type, fields at their defaults (the
// corpus's all_types seed).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string_view>
#include <vector>

#include "backends/headless/headless.h"
#include "fuzz_support.h"
#include "game/game_types.h"
#include "platform/engine.h"
#include "platform/registry.h"
#include "platform/scenes.h"

namespace {

hs::Engine& fuzz_engine() {
    static std::unique_ptr<hs::Engine> engine = [] {
        hs::fuzz::quiet_logs();
        hs::register_game_types();
        hs::EngineConfig cfg;
        cfg.data_dir = hs::fuzz::scratch_dir();
        auto e = hs::headless::make_engine(cfg);
        e->scenes().load_templates();
        return e;
    }();
    return *engine;
}

void write_all_types(const char* path) {
    nlohmann::json objects = nlohmann::json::array();
    for (const auto& type : hs::TypeRegistry::global().types()) {
        std::unique_ptr<hs::Component> c = type->create();
        nlohmann::json comp = {{"type", type->name}};
        for (const hs::FieldInfo& f : type->fields) {
            nlohmann::json v = f.write(*c);
            if (!v.is_null()) comp[f.name] = v;
        }
        objects.push_back({{"name", type->name}, {"components", nlohmann::json::array({comp})}});
    }
    std::ofstream(path) << nlohmann::json{{"objects", objects}}.dump(1) << "\n";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hs::Engine& engine = fuzz_engine();
    (void)engine;
    if (const char* out = std::getenv("HENSTORM_FUZZ_ALL_TYPES")) {
        write_all_types(out);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs::Engine& engine = fuzz_engine();
    const std::size_t before = engine.live_object_count();
    hs::StagedScene staged =
        engine.scenes().read_text(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json");
    if (staged.ok()) {
        engine.activate_staged(staged.roots);
        engine.clear_scene();
        // What asked to outlive the scene (music, managers) goes too, so that inputs stay apart.
        const std::vector<hs::SceneObject*> kept = engine.roots();
        for (hs::SceneObject* o : kept) engine.destroy_now(*o);
        engine.clear_scene();
    }
    hs::fuzz::require(engine.live_object_count() == before, "the scene left objects behind");
    return 0;
}
