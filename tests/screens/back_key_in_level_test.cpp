// The back key inside a level, through the driver's `back`: it pauses, resumes, leaves the
// pause shop for the pause panel, and on the result screens acts as their Back button once
// the buttons are up.
#include "audio/sound_manager.h"
#include "keys/keys.h"
#include "run/game_manager_behavior.h"
#include "shell_fixture.h"

namespace hs::testing {
namespace {

const std::string kCanvas = "GameManager/Canvas";

class BackKeyInLevelTest : public ShellTest {
protected:
    void back() { run("back; frames 1"); }
    std::string pref_scene() { return prefs().get_string("scenesname"); }
    bool gun_playing() {
        AudioSource* gun = SoundManager::Sound ? SoundManager::Sound->SoundGun.get() : nullptr;
        return gun && gun->is_playing();
    }
    // Frames until the result screen's Back button appears; -1 if it never does.
    int frames_to_back_button(const std::string& panel) {
        for (int i = 1; i < 1000; ++i) {
            run("frames 1");
            if (shown(panel + "/Box/Back")) return i;
        }
        return -1;
    }
};

TEST_F(BackKeyInLevelTest, InPlayItPausesAndOnThePausePanelItResumes) {
    run("load Level1; frames 30; pref scenesname string none");
    ASSERT_EQ(engine().time.time_scale, 1);
    back();
    EXPECT_EQ(engine().time.time_scale, 0);
    EXPECT_TRUE(shown(kCanvas + "/Pause"));
    EXPECT_TRUE(host_got("OpenPauseGame")) << "the same press as the pause button's";
    back();
    EXPECT_EQ(engine().time.time_scale, 1);
    EXPECT_FALSE(shown(kCanvas + "/Pause"));
    EXPECT_TRUE(host_got("OpenOnClick_Resume"));
    EXPECT_TRUE(gun_playing()) << "resuming brings the gun back as the Resume button does";
    // Pressed again, the cycle repeats: the key never gets stuck on one panel.
    back();
    EXPECT_TRUE(shown(kCanvas + "/Pause"));
    EXPECT_EQ(pref_scene(), "none") << "no scene change on the way";
}

TEST_F(BackKeyInLevelTest, InThePauseShopItGoesBackToThePausePanelKeepingTheCoins) {
    run("load Level1; frames 30; pref GOLD int 9000");
    run("tap GameManager/Canvas/PauseButton; tap GameManager/Canvas/Pause/Box/Shopping");
    ASSERT_TRUE(shown(kCanvas + "/ShopPause"));
    // The bonus-coin panel on top of the shop closes first, back to the shop.
    run("tap GameManager/Canvas/ShopPause/UI/BonusGOLD");
    ASSERT_TRUE(shown(kCanvas + "/ShopPause/BonusGOLD"));
    back();
    EXPECT_FALSE(shown(kCanvas + "/ShopPause/BonusGOLD"));
    EXPECT_TRUE(shown(kCanvas + "/ShopPause/UI"));
    run("tap GameManager/Canvas/ShopPause/UI/Bullet");
    back();
    EXPECT_FALSE(shown(kCanvas + "/ShopPause"));
    EXPECT_TRUE(shown(kCanvas + "/Pause"));
    EXPECT_EQ(engine().time.time_scale, 0) << "still paused under the pause panel";
    EXPECT_EQ(keys::read(prefs(), keys::GOLD), 9000) << "leaving the shop spends nothing";
    back();
    EXPECT_EQ(engine().time.time_scale, 1);
    EXPECT_FALSE(shown(kCanvas + "/Pause"));
}

TEST_F(BackKeyInLevelTest, OnTheResultScreensItWaitsForTheButtonsThenLeavesAsBack) {
    struct Case {
        const char* scene;
        bool won;
        const char* panel;
        const char* target;
    } cases[] = {
        {"Level1", true, "Victory", "Map_Level"},
        {"Level1", false, "Defeat", "Map_Level"},
        {"Endless", false, "Defeat", "Main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + " " + c.panel);
        run(std::string("load ") + c.scene + "; frames 2; pref scenesname string none");
        auto& gm = comp<GameManagerBehavior>("GameManager");
        gm.score = 1000;
        gm.time = 60;
        if (c.won) {
            gm.Victory();
        } else {
            gm.healthPlayerEndless = 0;  // the endless run's last heart
            at("GameManager/Player_ingame").hide();
            gm.Defeat();
        }
        const std::string panel = kCanvas + "/" + c.panel;
        run("until shown " + panel + " 2");
        // While the result counts, the key does nothing: no pause panel over it, no way out.
        back();
        EXPECT_FALSE(shown(kCanvas + "/Pause"));
        EXPECT_TRUE(shown(panel));
        EXPECT_EQ(pref_scene(), "none");
        ASSERT_GT(frames_to_back_button(panel), 0);
        run("back");
        run("frames 1");
        EXPECT_EQ(pref_scene(), c.target);
        EXPECT_TRUE(host_got(c.won ? "OpenVictoryOnClick_Back" : "OpenGameOverOnClick_Back"));
    }
}

TEST_F(BackKeyInLevelTest, InTheReplayShopItLeavesForTheMapButNotFromTheContinue) {
    run("load Level1; frames 2; pref scenesname string none");
    auto& gm = comp<GameManagerBehavior>("GameManager");
    gm.score = 500;
    gm.time = 40;
    at("GameManager/Player_ingame").hide();
    gm.Defeat();
    run("until shown GameManager/Canvas/Defeat 2");
    ASSERT_GT(frames_to_back_button(kCanvas + "/Defeat"), 0);
    // The continue's shop offers Continue alone; the key keeps the paid continue on screen.
    run("tap GameManager/Canvas/Defeat/Box/TakeHeath; host GetAndroidMsg RewardTakeHeath; frames 1");
    ASSERT_TRUE(shown(kCanvas + "/ShopReplay/UI/Continue"));
    back();
    EXPECT_TRUE(shown(kCanvas + "/ShopReplay"));
    EXPECT_EQ(pref_scene(), "none");
    // The replay shop has its Back: the key takes it to the map.
    run("tap GameManager/Canvas/ShopReplay/UI/Continue; frames 2");
    at("GameManager/Player_ingame").hide();
    gm.Defeat();
    run("until shown GameManager/Canvas/Defeat 2");
    ASSERT_GT(frames_to_back_button(kCanvas + "/Defeat"), 0);
    run("tap GameManager/Canvas/Defeat/Box/Replay");
    ASSERT_TRUE(shown(kCanvas + "/ShopReplay/UI/Back"));
    back();
    EXPECT_EQ(pref_scene(), "Map_Level");
}

}  // namespace
}  // namespace hs::testing
