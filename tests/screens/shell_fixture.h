// A driver over the game's own content, with a few extra scenes beside the levels: "Map"
// (the shop panel on its own, as the level map places it) and "Endless" (Level1's shell as
// the endless level, level number 40).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "driver/driver.h"
#include "backends/headless/headless.h"
#include "backends/headless/recorders.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/scene_object.h"
#include "platform/ui.h"

namespace hs::testing {

namespace fs = std::filesystem;

// Builds a throwaway content directory for each test, links the game's real content into it, adds
// two scenes written on the spot and starts a driver over the result. Tests then push scripts in
// through the driver and read the outcome back from scene objects, preferences and the headless
// recorders. Each helper goes through the driver, so none works before SetUp has made it. TearDown
// lets go of the driver first and deletes the directory after it.
inline const std::string kGameContent = std::string(HENSTORM_SOURCE_DIR) + "/content";

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run in parallel out of each other's
        // directory.
        content =
            fs::temp_directory_path() / ("henstorm-shell-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Links left by an aborted run would make create_symlink throw, so the directory starts
        // empty.
        fs::remove_all(content);
        fs::create_directories(content / "scenes");
        // "scenes" becomes a real directory with links inside it, so that the new scene files land
        // here and not in the source tree.
        for (auto& entry : fs::directory_iterator(kGameContent))
            if (entry.path().filename() != "scenes")
                fs::create_symlink(entry.path(), content / entry.path().filename());
        for (auto& f : fs::directory_iterator(fs::path(kGameContent) / "scenes"))
            fs::create_symlink(f.path(), content / "scenes" / f.path().filename());
        std::ofstream(content / "scenes" / "Map.json") << R"({"objects": [
          {"name": "EscapeGOMain", "shown": false},
          {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "BackInMain", "components": [{"type": "UIRect"}, {"type": "Button"}]},
            {"template": "PanelBeforePlay", "name": "Shop", "shown": false, "overrides": {"": {"BeforePlay":
              {"EscapeGOMain": "EscapeGOMain", "btn_BackInMain": "Canvas/BackInMain"}}}}]}]})";
        std::ifstream level1(fs::path(kGameContent) / "scenes" / "Level1.json");
        std::string endless((std::istreambuf_iterator<char>(level1)), {});
        const std::string shell = "{\"expand\": \"LevelShell\"}";
        // Throws std::out_of_range when Level1 no longer holds this exact text, since find then
        // gives npos; set-up fails instead of running Endless as a plain level.
        endless.replace(
            endless.find(shell), shell.size(),
            R"({"template": "LevelShell", "overrides": {"": {"GameManagerBehavior": {"scenesValue": 40}}}})");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the driver starts.
        std::ofstream(content / "scenes" / "Endless.json") << endless;
        driver::DriverOptions opt;
        opt.content_dir = content.string();
        driver = std::make_unique<driver::Driver>(opt, out);
    }
    void TearDown() override {
        driver.reset();
        fs::remove_all(content);
    }

    // Runs driver commands; a failure names the command.
    void run(const std::string& script) {
        // ASSERT_EQ returns from run only; the calling test goes on after a failed script.
        driver::Outcome r = driver->run_script(script);
        ASSERT_EQ(r.code, 0) << r.message;
    }
    Engine& engine() { return driver->engine(); }
    Preferences& prefs() { return engine().prefs(); }
    headless::Recorders rec() { return headless::recorders(engine()); }
    SceneObject& at(const std::string& path) {
        SceneObject* o = engine().find_path(path);
        // An exception fails the test with the path in its message, where a null reference would
        // crash the whole run.
        if (!o) throw std::runtime_error("no object at " + path);
        return *o;
    }
    template <class T>
    T& comp(const std::string& path) {
        T* c = at(path).get<T>();
        if (!c) throw std::runtime_error("no component at " + path);
        return *c;
    }
    std::string text(const std::string& path) { return comp<Text>(path).text(); }
    bool shown(const std::string& path) { return at(path).active(); }
    int interstitials() {
        int n = 0;
        for (auto& c : rec().adverts->calls) n += c.what == "interstitial";
        return n;
    }
    bool host_got(const std::string& message) {
        for (auto& m : rec().host->messages)
            if (m.message == message) return true;
        return false;
    }

    fs::path content;
    // Declared before the driver that is given it, so it is destroyed after it.
    std::ostringstream out;
    std::unique_ptr<driver::Driver> driver;
};

}  // namespace hs::testing
