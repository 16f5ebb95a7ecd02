// A headless engine with the UI types, for the tests of touches, keys and the controls:
// canvases, buttons that log their clicks by name, and a probe that counts the pointer hooks
// of the object it sits on.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace hs::testing {

// What a PointerProbe saw, kept apart from the probe so that it outlives the object.
struct PointerTally {
    int downs = 0, drags = 0, ups = 0;
    Vec2 last_screen;
    Vec3 last_world;
};
struct PointerProbe : Component {
    PointerTally* tally = nullptr;
    void on_pointer_down(const Pointer& p) override {
        ++tally->downs;
        saw(p);
    }
    void on_drag(const Pointer& p) override {
        ++tally->drags;
        saw(p);
    }
    void on_pointer_up(const Pointer&) override { ++tally->ups; }

private:
    void saw(const Pointer& p) {
        tally->last_screen = p.screen;
        tally->last_world = p.world;
    }
};

class UiTest : public ::testing::Test {
protected:
    static constexpr float kStep = 1.0f / 60;

    void SetUp() override {
        register_ui_types();
        register_type<PointerProbe>("TestPointerProbe");
        engine = headless::make_engine();
    }

    Input& input() { return engine->input(); }
    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) engine->frame(kStep);
    }
    // A root canvas, named by its sort order ("Canvas0").
    SceneObject& canvas(int sort_order = 0) {
        SceneObject& c = engine->create("Canvas" + std::to_string(sort_order));
        c.add<Canvas>()->sortOrder = sort_order;
        return c;
    }
    // A button centred at a canvas point, logging its clicks into `clicks`.
    Button& button(SceneObject& parent, const std::string& name, Vec2 at, Vec2 size = {200, 100}) {
        SceneObject& o = engine->create(name, &parent);
        o.set_local_position({at.x, at.y, 0});
        o.add<UIRect>()->size = size;
        Button& b = *o.add<Button>();
        b.add_listener([this, name] { clicks.push_back(name); });
        return b;
    }

    std::unique_ptr<Engine> engine;
    std::vector<std::string> clicks;
};

}  // namespace hs::testing
