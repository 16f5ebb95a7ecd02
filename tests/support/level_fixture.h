// A level's bare stage on a headless engine, for the tests of chickens, their fire and the
// craft's shots: the run state "GameManager", the chicken house "ChickenHouse" and the craft
// ("Player_ingame" at kCraft, its body "Body" tagged "Player" with the shield "Shield"). Each
// is staged by its own call, so a test adds its components in between as a scene file would
// list them, and activate() then shows them all at once, as a scene load does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "run/game_manager_behavior.h"
#include "game/game_types.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "player/player.h"

namespace hs::testing {

class LevelTest : public ::testing::Test {
protected:
    static constexpr float kStep = 1.0f / 64;
    static constexpr Vec3 kCraft{0.5f, -4.0f, -2.0f};

    // A fresh engine with the run state, its scenesValue taken from scene_value.
    void stage_run() {
        register_game_types();
        engine = headless::make_engine();
        run_obj = &engine->create("GameManager", nullptr, Engine::Mode::Staged);
        run = run_obj->add<GameManagerBehavior>();
        run->scenesValue = scene_value;
    }
    void stage_house() { house = &engine->create("ChickenHouse", nullptr, Engine::Mode::Staged); }
    void stage_craft() {
        craft_root = &engine->create("Player_ingame", nullptr, Engine::Mode::Staged);
        craft_root->set_position(kCraft);
        body = &engine->create("Body", craft_root, Engine::Mode::Staged);
        body->set_tag("Player");
        craft = body->add<Player>();
        shield = &engine->create("Shield", body, Engine::Mode::Staged);
        craft->SaveZone = ObjectRef(shield);
    }
    // Shows what was staged, together with `more`.
    void activate(std::vector<SceneObject*> more = {}) {
        std::vector<SceneObject*> roots;
        for (SceneObject* o : {run_obj, house, craft_root})
            if (o) roots.push_back(o);
        roots.insert(roots.end(), more.begin(), more.end());
        engine->activate_staged(roots);
    }

    // A template whose prototype is an empty object of the same name.
    Template& add_template(const std::string& name) {
        Template& t = engine->pool().add_template(name, "test");
        t.prototype = &engine->create(name, nullptr, Engine::Mode::Prototype);
        return t;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(kStep);
    }
    int vibrations() const {
        int n = 0;
        for (auto& c : headless::recorders(*engine).device->calls) n += c.what == "vibrate";
        return n;
    }

    int scene_value = 1;
    std::unique_ptr<Engine> engine;
    SceneObject* run_obj = nullptr;
    GameManagerBehavior* run = nullptr;
    SceneObject* house = nullptr;
    SceneObject* craft_root = nullptr;
    SceneObject* body = nullptr;
    SceneObject* shield = nullptr;
    Player* craft = nullptr;
};

}  // namespace hs::testing
