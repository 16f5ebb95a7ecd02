// The headless driver: its commands, its errors and its exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "backends/headless/driver.h"
#include "platform/registry.h"

namespace hs::headless {
namespace {

namespace fs = std::filesystem;

// Counts clicks and host messages; its property records how often its setter ran.
struct Panel : Component {
    int clicks = 0;
    // Written by set_Level alone, so a test can tell a write that went through the setter from one
    // that reached the value some other way.
    int level = 0, level_sets = 0;
    std::string last_message;
    void OnClick_Go() { ++clicks; }
    void GetAndroidMsg(std::string text) { last_message = text; }
    int Level() const { return level; }
    void set_Level(int v) {
        level = v;
        ++level_sets;
    }
    // The names registered here are what scenes and scripts use: the Go button's onClick finds
    // OnClick_Go, and a script reads Util.TestPanel.clicks. level_sets and last_message are not
    // registered, so tests read them through the C++ pointer.
    static void reflect(TypeBuilder<Panel>& t) {
        t.field("clicks", &Panel::clicks);
        t.property("Level", &Panel::Level, &Panel::set_Level);
        t.operation("OnClick_Go", &Panel::OnClick_Go);
        t.operation("GetAndroidMsg", &Panel::GetAndroidMsg);
    }
};

// The three buttons give the tap command its three outcomes: Go can be tapped, Locked is shown but
// not interactable, and Later is hidden. Go's Text sits on the button's own object, so the dump
// lists its label under Canvas/Go.
const char* kScene = R"({"objects": [
  {"name": "Util", "components": [{"type": "TestPanel"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Go", "position": [0, 0, 0], "components": [
      {"type": "UIRect", "size": [300, 120]},
      {"type": "Button", "onClick": [{"target": "Util", "component": "TestPanel", "operation": "OnClick_Go"}]},
      {"type": "Text", "text": "开始"}]},
    {"name": "Locked", "components": [{"type": "UIRect"}, {"type": "Button", "interactable": false}]},
    {"name": "Later", "shown": false, "components": [{"type": "UIRect"}, {"type": "Button"}]}
  ]}
]})";

class DriverTest : public ::testing::Test {
protected:
    // The scene names the component TestPanel, so the type is registered before any test loads it.
    // The process id in the folder name keeps test processes that run side by side out of each
    // other's files.
    void SetUp() override {
        register_type<Panel>("TestPanel");
        content = fs::temp_directory_path() / ("henstorm-driver-" + std::to_string(::getpid()));
        fs::create_directories(content / "scenes");
        fs::create_directories(content / "templates");
        // The stream is a temporary, closed at the end of this statement, so the scene is fully on
        // disk before the driver is made.
        std::ofstream(content / "scenes" / "Menu.json") << kScene;
        DriverOptions opt;
        opt.content_dir = content.string();
        driver = std::make_unique<Driver>(opt, out);
    }
    void TearDown() override {
        // The driver goes first, while its content folder and the stream it prints to still exist.
        driver.reset();
        fs::remove_all(content);
    }
    Outcome run(const std::string& script) { return driver->run_script(script); }

    fs::path content;
    std::ostringstream out;
    std::unique_ptr<Driver> driver;
};

TEST_F(DriverTest, ScriptsTapSetGetAndDump) {
    // Commands end at a newline or at a ';' outside quotes, and '#' starts a comment. Two taps on
    // one line must therefore count as two clicks.
    Outcome r = run(
        "load menu   # names match without regard to case\n"
        "tap Canvas/Go; tap Canvas/Go\n"
        "set Util.TestPanel.Level 4\n"
        "get Util.TestPanel.clicks\n"
        "pref GOLD int 120; pref Name string \"two words\"\n"
        "host GetAndroidMsg \"Reward;WatchAds\"\n"
        "frames 1\n"
        "dump\n");
    ASSERT_EQ(r.code, 0) << r.message;
    auto* panel = driver->engine().find("Util")->get<Panel>();
    EXPECT_EQ(panel->clicks, 2);
    EXPECT_EQ(panel->level_sets, 1);  // a property set runs its setter
    EXPECT_EQ(panel->last_message, "Reward;WatchAds");  // ';' inside quotes is text

    // In this script only get and dump print, in that order: the first line is the click count and
    // the second is the whole dump, which must stay on one line for the parse below to work.
    std::istringstream lines(out.str());
    std::string clicks, dump;
    std::getline(lines, clicks);
    std::getline(lines, dump);
    EXPECT_EQ(clicks, "2");
    json d = json::parse(dump);
    EXPECT_EQ(d["scene"], "Menu");
    EXPECT_EQ(d["prefs"]["GOLD"], 120);
    EXPECT_EQ(d["prefs"]["Name"], "two words");
    EXPECT_EQ(d["labels"]["Canvas/Go"], "开始");
    EXPECT_FALSE(d["shown"].empty());
    EXPECT_TRUE(d.contains("recorders"));
}

TEST_F(DriverTest, ErrorsAndFailuresCarryTheLineAndTheirCode) {
    ASSERT_EQ(run("load Menu").code, 0);
    struct Case {
        const char* script;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {"tap Canvas/Nothing", 2, "no object"},
        {"tap Canvas/Later", 2, "hidden"},
        {"tap Canvas/Locked", 2, "not interactable"},
        {"frames 2\nfly away", 2, "line 2: unknown command"},
        {"load Nowhere", 2, "Nowhere"},
        {"set Util.TestPanel.nope 1", 2, "nope"},
        {"pref GOLD int lots", 2, "not a valid int"},
        {"until shown Canvas/Later 0.5", 1, "not met"},
        {"expect Util.TestPanel.clicks 3", 1, "wanted 3, got 0"},
        {"expect shown Canvas/Later", 1, "hidden"},
    };
    // The cases share one driver and one loaded Menu, so each must leave the scene usable for the
    // next. The failed taps and the failed load may not change anything: the later expect still
    // wants to find 0 clicks.
    for (const Case& c : cases) {
        Outcome r = run(c.script);
        EXPECT_EQ(r.code, c.code) << c.script;
        EXPECT_NE(r.message.find(c.says), std::string::npos) << c.script << " -> " << r.message;
    }
}

TEST_F(DriverTest, WaitRunsUnscaledSecondsAtTheFixedStep) {
    ASSERT_EQ(run("load Menu").code, 0);
    // With the scale at zero game time stands still, so a wait measured in scaled seconds would
    // never end. Half a second must still run 30 frames, a step of 1/60 s, while the scaled clock
    // stays at exactly 0.
    driver->engine().time.time_scale = 0;
    ASSERT_EQ(run("wait 0.5").code, 0);
    EXPECT_EQ(driver->engine().time.frame, 30u);
    EXPECT_EQ(driver->engine().time.time, 0.0);
}

// The executable: exit codes and the message on stderr.
TEST(SimExecutable, ExitCodes) {
    struct Case {
        std::string args;
        int code;
    };
    // The single quotes keep the shell from taking ';' as its own separator, so the whole script
    // arrives as one argument.
    const Case cases[] = {
        {"-e 'load Empty; frames 3; expect pref GOLD 0'", 0},
        {"-e 'load Empty; expect pref GOLD 5'", 1},
        {"-e 'load Empty; jump'", 2},
        {"--step 0 -e 'frames 1'", 2},
    };
    for (const Case& c : cases) {
        std::string cmd = std::string(HENSTORM_SIM) + " " + c.args + " >/dev/null 2>&1";
        int status = std::system(cmd.c_str());
        // std::system returns a wait status, not the exit code. WEXITSTATUS means something only
        // after WIFEXITED has held, hence the assert before it.
        ASSERT_TRUE(WIFEXITED(status)) << cmd;
        EXPECT_EQ(WEXITSTATUS(status), c.code) << cmd;
    }
}

}  // namespace
}  // namespace hs::headless
