// Fuzz target for the scene and template reader: any input gives objects or an error, never
// a crash, and a failed read leaves no object behind. `scripts/fuzz.sh scene_reader_fuzz 60`.
// The first input byte picks a scene (even) or a template (odd) and the slice size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "backends/headless/headless.h"
#include "fuzz_support.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/pool.h"
#include "platform/registry.h"
#include "platform/scene_reader.h"

namespace {

// One of every kind of field the reader can meet.
struct FuzzPart : hs::Component {
    float speed = 0;
    bool on = false;
    std::string label;
    std::vector<hs::Vec3> points;
    hs::Color tint;
    hs::ObjectRef target;
    hs::Ref<FuzzPart> peer;
    hs::TemplateRef shot;
    int value = 0;
    int Value() const { return value; }
    void set_Value(int v) { value = v; }
    static void reflect(hs::TypeBuilder<FuzzPart>& t) {
        t.field("speed", &FuzzPart::speed);
        t.field("on", &FuzzPart::on);
        t.field("label", &FuzzPart::label);
        t.field("points", &FuzzPart::points);
        t.field("tint", &FuzzPart::tint);
        t.field("target", &FuzzPart::target);
        t.field("peer", &FuzzPart::peer);
        t.field("shot", &FuzzPart::shot);
        t.property("Value", &FuzzPart::Value, &FuzzPart::set_Value);
    }
};

hs::Engine& fuzz_engine() {
    static std::unique_ptr<hs::Engine> engine = [] {
        hs::fuzz::quiet_logs();
        hs::register_type<FuzzPart>("FuzzPart");
        auto e = hs::headless::make_engine();
        // A template for instances to copy: "Part" with a child "Tip".
        hs::Template& t = e->pool().add_template("Part", "fuzz");
        hs::SceneObject& proto = e->create("Part", nullptr, hs::Engine::Mode::Prototype);
        proto.add<FuzzPart>();
        e->create("Tip", &proto, hs::Engine::Mode::Prototype);
        t.prototype = &proto;
        return e;
    }();
    return *engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    hs::Engine& engine = fuzz_engine();
    const bool tmpl = (data[0] & 1) != 0;
    const std::size_t slice = (data[0] >> 1) + 1u;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t before = engine.live_object_count();
    {
        hs::SceneReader reader(engine, "fuzz.json",
                               tmpl ? hs::SceneReader::Kind::Template : hs::SceneReader::Kind::Scene);
        if (reader.parse(text)) {
            while (!reader.created_all() && reader.create(slice)) {
            }
            while (!reader.finished() && reader.read_fields(slice)) {
            }
        }
        hs::fuzz::require(reader.failed() || reader.finished(), "a read neither failed nor finished");
        hs::fuzz::require(!reader.failed() || (reader.roots().empty() && engine.live_object_count() == before),
                          "a failed read left objects behind");
        if (!reader.failed()) {
            std::vector<hs::SceneObject*> roots = reader.release();
            if (!tmpl) engine.activate_staged(roots);
            for (hs::SceneObject* r : roots) engine.destroy_now(*r);
        }
    }
    hs::fuzz::require(engine.live_object_count() == before, "objects outlived their scene");
    return 0;
}
