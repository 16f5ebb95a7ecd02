// Keys and pads in a real level: the pause and rocket shortcuts reach the level's own buttons,
// the pause panel takes the focus, and a held direction flies the craft.
#include <gtest/gtest.h>

#include "keys/keys.h"
#include "platform/input.h"
#include "shell_fixture.h"

namespace hs::testing {
namespace {

class KeysInLevelTest : public ShellTest {
protected:
    Input& input() { return engine().input(); }
    std::string focused() {
        Button* b = input().focused();
        return b ? b->object().path() : "";
    }
};

TEST_F(KeysInLevelTest, PauseShortcutPausesThroughThePanelAndResumes) {
    run("load Level1; frames 30");
    input().shortcut("pause");
    run("frames 1");
    EXPECT_EQ(engine().time.time_scale, 0);
    EXPECT_TRUE(shown("GameManager/Canvas/Pause"));
    EXPECT_EQ(focused(), "GameManager/Canvas/Pause/Box/Resume") << "the panel takes the focus";

    input().navigate(NavKey::Down);
    run("frames 1");
    EXPECT_EQ(focused(), "GameManager/Canvas/Pause/Box/Shopping");
    input().shortcut("pause");  // the same key again resumes
    run("frames 1");
    EXPECT_EQ(engine().time.time_scale, 1);
    EXPECT_FALSE(shown("GameManager/Canvas/Pause"));
    EXPECT_EQ(focused(), "") << "back in play the keys steer; no ring";

    // What the window does when it loses focus: the pause button, only while playing.
    EXPECT_TRUE(input().press_shortcut("pause"));
    EXPECT_TRUE(shown("GameManager/Canvas/Pause"));
}

TEST_F(KeysInLevelTest, RocketShortcutFiresInTheEndlessModeOnly) {
    run("load Level1; frames 30; pref rocket int 2");
    input().shortcut("rocket");
    run("frames 1");
    EXPECT_EQ(keys::read(prefs(), keys::rocket), 2) << "the campaign hides the rocket button";

    run("load Endless; frames 30; pref rocket int 2");
    input().shortcut("rocket");
    run("frames 1");
    EXPECT_EQ(keys::read(prefs(), keys::rocket), 1);
    EXPECT_EQ(text("GameManager/Canvas/RocketText"), "X 1");
}

TEST_F(KeysInLevelTest, AHeldDirectionFliesTheCraft) {
    run("load Level1; frames 30");
    const Vec3 before = engine().find("Player_ingame")->position();
    input().steer({-1, 0});
    run("frames 20");
    input().steer({0, 0});
    run("frames 1");
    const Vec3 after = engine().find("Player_ingame")->position();
    const float units = 19 * Input::kSteerSpeed / 60;  // the first frame presses where the craft is
    const Vec3 expect = engine().camera.screen_to_world(
        {engine().camera.world_to_screen(before).x - units, engine().camera.world_to_screen(before).y});
    EXPECT_NEAR(after.x, expect.x, 0.05f);
    EXPECT_NEAR(after.y, before.y, 0.05f);
}

}  // namespace
}  // namespace hs::testing
