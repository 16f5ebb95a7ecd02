// The shipped scenes' labels in both languages, driven headless: what a script reads is what the
// player sees, Chinese by default, and a language set by a script (as the settings' switch does)
// reaches every label at once, the map's world titles and a boss's banner too.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "driver/driver.h"
#include "enemies/boss_look.h"
#include "platform/engine.h"
#include "platform/text_table.h"
#include "platform/ui.h"

namespace hs {
namespace {

struct Label {
    const char* path;
    const char* chinese;
    const char* english;
};

class ShippedLabels : public ::testing::Test {
protected:
    ShippedLabels() : driver(driver::DriverOptions{}, out) {}

    void run(const std::string& script) {
        driver::Outcome r = driver.run_script(script);
        ASSERT_EQ(r.code, 0) << r.message << "\n" << out.str();
    }
    // Each label in Chinese first, then after the script switches to English.
    void expect_both(const std::string& load, std::initializer_list<Label> labels) {
        run(load);
        for (const Label& l : labels) run(std::string("expect ") + l.path + ".Text.text " + l.chinese);
        run("pref Language string en; frames 1; expect pref Language en");
        for (const Label& l : labels) run(std::string("expect ") + l.path + ".Text.text " + l.english);
        run("pref Language string zh; frames 1");
        for (const Label& l : labels) run(std::string("expect ") + l.path + ".Text.text " + l.chinese);
    }

    std::ostringstream out;
    driver::Driver driver;
};

TEST_F(ShippedLabels, TheMainMenuAndItsPanels) {
    expect_both("load Main; frames 2",
                {{"Canvas/MainContent/btn_Start/Label", "开始游戏", "Play"},
                 {"Canvas/MainContent/Tagline", "保卫地球，击退来袭的鸡群！", "Defend Earth from the chicken swarm!"},
                 {"Canvas/panel_Setting/Title", "设置", "Settings"},
                 {"Canvas/panel_Exit/Title", "退出", "Quit"},
                 {"Canvas/panel_Exit/btn_Yes/Label", "退出", "Quit"},
                 {"Canvas/panel_BeforeEndLess/Title", "无尽模式", "Endless Mode"}});
}

TEST_F(ShippedLabels, TheMapsWorldTitles) {
    expect_both("load Map_Level; frames 2",
                {{"Canvas/Scroll/Path/World1/Name", "世界 1 · 蛋壳星云", "World 1 · Eggshell Nebula"},
                 {"Canvas/Scroll/Path/World4/Name", "世界 4 · 母鸡女王", "World 4 · The Hen Queen"},
                 {"Canvas/TopBar/Caption", "关卡", "Level"}});
}

TEST_F(ShippedLabels, ALevelsPanelsAndTheBossBanner) {
    run("load Level1; frames 2");
    ASSERT_NE(BossBanner::instance, nullptr);
    BossBanner::instance->Show("boss.hen_mothership");
    expect_both("frames 1", {{"GameManager/Canvas/BossBanner/Strip/Name", "母鸡母舰", "Hen Mothership"},
                             {"GameManager/Canvas/BossBanner/Strip/Warning", "警告", "WARNING"},
                             {"GameManager/Canvas/Pause/Box/Resume/Label", "继续游戏", "Resume"}});
}

}  // namespace
}  // namespace hs
