// The shipped menu scenes on a headless engine: a fresh preference store per test, frames at a
// fixed step, taps that refuse hidden or locked buttons as a finger would.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "audio/sound_manager.h"
#include "backends/headless/headless.h"
#include "game/game_types.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/scenes.h"
#include "platform/ui.h"

namespace hs::test {

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_game_types();
        engine = headless::make_engine();
    }
    void TearDown() override { engine.reset(); }

    Preferences& prefs() { return engine->prefs(); }
    void set(const char* key, int v) { prefs().set_int(key, v); }
    int get(const char* key) { return prefs().get_int(key); }
    std::string get_string(const char* key) { return prefs().get_string(key); }

    void load(const std::string& scene) {
        std::string error;
        ASSERT_TRUE(engine->scenes().load_now(scene, &error)) << error;
    }
    void frames(int n, float dt = 1.0f / 60) {
        for (int i = 0; i < n; ++i) engine->frame(dt);
    }
    SceneObject& at(const std::string& path) {
        SceneObject* o = engine->find_path(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    bool shown(const std::string& path) {
        SceneObject* o = engine->find_path(path);
        return o && o->active();
    }
    template <class T>
    T& comp(const std::string& path) {
        T* c = at(path).get<T>();
        if (!c) throw std::runtime_error("no component on " + path);
        return *c;
    }
    // A finger's tap: only a shown, interactable button takes it.
    void tap(const std::string& path) {
        SceneObject* o = engine->find_path(path);
        ASSERT_NE(o, nullptr) << path;
        ASSERT_TRUE(o->active()) << path << " is hidden";
        Button* b = o->get<Button>();
        ASSERT_NE(b, nullptr) << path;
        ASSERT_TRUE(b->interactable) << path << " is locked";
        b->click();
    }
    void back() { engine->input().back(); }

    headless::Recorders rec() { return headless::recorders(*engine); }
    // The messages the host application received, in order.
    std::vector<std::string> host_messages() {
        std::vector<std::string> out;
        for (auto& m : rec().host->messages) out.push_back(m.message);
        return out;
    }
    bool host_got(const std::string& message) {
        for (auto& m : host_messages())
            if (m == message) return true;
        return false;
    }
    // The host reports a watched rewarded advert, delivered in the next frame.
    void reward(const std::string& request) {
        engine->send_message("Util", "GetAndroidMsg", request);
        frames(1);
    }
    // How often the click cue played so far.
    int clicks() {
        int n = 0;
        auto* audio = rec().audio;
        for (auto& c : audio->calls)
            if (c.op == headless::AudioRecorder::Op::OneShot && audio->clip_name(c.clip) == SoundManager::Sound->audioSound[0])
                ++n;
        return n;
    }

    std::unique_ptr<Engine> engine;
};

}  // namespace hs::test
