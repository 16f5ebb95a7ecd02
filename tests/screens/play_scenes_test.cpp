// The in-level controls and the pause panel over Level1's shell and the endless level.
#include "screens/play_scenes.h"

#include "audio/sound_manager.h"
#include "keys/keys.h"
#include "platform/pool.h"
#include "player/player.h"
#include "shell_fixture.h"

namespace hs::testing {
namespace {

// The object that carries the PlayScenes component, and the prefix of the control and panel paths
// checked below.
const std::string kCanvas = "GameManager/Canvas";

class PlayScenesTest : public ShellTest {
protected:
    PlayScenes& controls() { return comp<PlayScenes>(kCanvas); }
    // Counts the active objects made from the template named "Rocket". `where` takes the position
    // of the last one visited and is left untouched when there is none, so check the count before
    // reading it.
    int rockets_in_flight(Vec3* where = nullptr) {
        int n = 0;
        engine().for_each_live([&](SceneObject& o) {
            // An object may have no template, so the null test has to come before its name is
            // read.
            if (!o.active() || !o.from_template() || o.from_template()->name != "Rocket") return;
            ++n;
            if (where) *where = o.position();
        });
        return n;
    }
};

TEST_F(PlayScenesTest, ARocketPressSpendsOneFromTheStockOrShowsTheNoticeForASecond) {
    run("load Endless; frames 2");
    ASSERT_TRUE(shown(kCanvas + "/RocketButton"));
    // None in stock: the notice, nothing fired, nothing changed.
    run("tap GameManager/Canvas/RocketButton");
    EXPECT_TRUE(shown(kCanvas + "/WDD"));
    EXPECT_EQ(rockets_in_flight(), 0);
    // A press with an empty stock must leave it at 0, not take it to -1.
    EXPECT_EQ(keys::read(prefs(), keys::rocket), 0);
    EXPECT_EQ(text(kCanvas + "/RocketText"), "X 0");
    // The two waits bracket the notice's one second: still up after 0.9, gone after 1.05.
    run("wait 0.9");
    EXPECT_TRUE(shown(kCanvas + "/WDD"));
    run("wait 0.15");
    EXPECT_FALSE(shown(kCanvas + "/WDD"));
    // One in stock: one rocket from the bottom of the screen, the stock and label at 0.
    run("pref rocket int 1; tap GameManager/Canvas/RocketButton");
    Vec3 at_start;
    // An ASSERT, because at_start holds a rocket's position only if one was found.
    ASSERT_EQ(rockets_in_flight(&at_start), 1);
    EXPECT_EQ(at_start.x, 0);
    EXPECT_EQ(at_start.y, -6);
    EXPECT_EQ(keys::read(prefs(), keys::rocket), 0);
    EXPECT_EQ(text(kCanvas + "/RocketText"), "X 0");
    EXPECT_FALSE(shown(kCanvas + "/WDD"));
}

TEST_F(PlayScenesTest, TheNoticesSecondRunsOnGameTimeSoAPauseKeepsItUp) {
    // Half of the notice's second is used up before the pause. The 3 seconds spent paused must not
    // count, so 0.4 after resuming makes 0.9 (still up) and a further 0.2 makes 1.1 (gone).
    run("load Endless; frames 2; tap GameManager/Canvas/RocketButton; wait 0.5");
    run("tap GameManager/Canvas/PauseButton; wait 3");
    EXPECT_TRUE(shown(kCanvas + "/WDD"));
    run("tap GameManager/Canvas/Pause/Box/Resume; wait 0.4");
    EXPECT_TRUE(shown(kCanvas + "/WDD"));
    run("wait 0.2");
    EXPECT_FALSE(shown(kCanvas + "/WDD"));
}

TEST_F(PlayScenesTest, PauseAndResumeSwitchTheGameTimeAndTheGunSound) {
    run("load Level1; frames 2");
    EXPECT_FALSE(shown(kCanvas + "/Shopping"));  // hidden on creation
    EXPECT_FALSE(shown(kCanvas + "/Pause/Box/Quit"));
    // The second press arrives with the game already paused: it must leave the time stopped and
    // the panel up, not toggle them back.
    for (int press = 0; press < 2; ++press) {
        run("tap GameManager/Canvas/PauseButton");
        EXPECT_EQ(engine().time.time_scale, 0);
        EXPECT_TRUE(shown(kCanvas + "/Pause"));
    }
    EXPECT_TRUE(host_got("OpenPauseGame"));
    const double frozen = engine().time.time;
    run("frames 30");
    // Exact equality is meant: at a time scale of 0, thirty frames add nothing at all to the game
    // time.
    EXPECT_EQ(engine().time.time, frozen);
    run("tap GameManager/Canvas/Pause/Box/Resume");
    EXPECT_EQ(engine().time.time_scale, 1);
    EXPECT_FALSE(shown(kCanvas + "/Pause"));
    auto& gun = *SoundManager::Sound->SoundGun;
    EXPECT_TRUE(gun.is_playing());
}

TEST_F(PlayScenesTest, LeavingFromThePausePanelRestoresTheGameTime) {
    run("load Level1; frames 2; tap GameManager/Canvas/PauseButton; tap GameManager/Canvas/Pause/Box/Home");
    EXPECT_EQ(engine().time.time_scale, 1);
    EXPECT_EQ(keys::read(prefs(), keys::scenesname), "Main");
    run("load Level1; frames 2; tap GameManager/Canvas/PauseButton");
    // The panel's Quit button is hidden on creation, as the test above checks, so its handler is
    // called directly instead of through a tap.
    comp<PauseInGame>(kCanvas + "/Pause").OnClick_Quit();
    EXPECT_EQ(engine().time.time_scale, 1);
    EXPECT_TRUE(rec().device->quit_asked);
}

TEST_F(PlayScenesTest, TheShopFromThePausePanelKeepsTheGamePaused) {
    run("load Level1; frames 2; tap GameManager/Canvas/PauseButton; tap "
        "GameManager/Canvas/Pause/Box/Shopping");
    EXPECT_FALSE(shown(kCanvas + "/Pause"));
    EXPECT_TRUE(shown(kCanvas + "/ShopPause"));
    // Swapping the pause panel for the shop is not a resume, so the time scale has to stay at 0.
    EXPECT_EQ(engine().time.time_scale, 0);
}

TEST_F(PlayScenesTest, TheCoinAdvertPaysTwoThousandEvenAfterTheShopClosed) {
    run("load Level1; frames 2; pref GOLD int 50; tap GameManager/Canvas/PauseButton");
    EXPECT_EQ(text(kCanvas + "/Pause/Box/Gold/Amount"), "50") << "the pause panel shows the balance";
    run("tap GameManager/Canvas/Pause/Box/Coins");
    // Pressing Coins pays nothing by itself; the balance stays at 50 until the host reports the
    // reward.
    EXPECT_EQ(keys::read(prefs(), keys::GOLD), 50);
    run("tap GameManager/Canvas/Pause/Box/Shopping; tap GameManager/Canvas/ShopPause/UI/Back");
    // The reward arrives after the shop was opened and closed again. 50 + 2000 = 2050 must reach
    // the store and the labels of both panels, whichever one is showing.
    run("host GetAndroidMsg RewardBackAddCoinBg; frames 1");
    EXPECT_EQ(keys::read(prefs(), keys::GOLD), 2050);
    EXPECT_EQ(text(kCanvas + "/ShopPause/UI/Gold"), "2050");
    EXPECT_EQ(text(kCanvas + "/Pause/Box/Gold/Amount"), "2050") << "the reward shows where it was asked";
    // Coins spent in the pause shop show on the panel's next showing.
    run("tap GameManager/Canvas/Pause/Box/Resume; pref GOLD int 700; tap GameManager/Canvas/PauseButton");
    EXPECT_EQ(text(kCanvas + "/Pause/Box/Gold/Amount"), "700");
}

TEST_F(PlayScenesTest, TheTestHandlersCycleTheGunStyleAndPlaceTheCraft) {
    run("load Level1; frames 2");
    Player& craft = *Player::instance;
    struct Case {
        int before, after;
    } cases[] = {{0, 1}, {1, 2}, {2, 0}, {3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        craft.numberStypeLast = c.before;
        controls().ChangeStype();
        EXPECT_EQ(craft.numberStypeLast, c.after);
    }
    // Hidden and moved to (2, 1) first, so the checks pass only if UpLevel both shows the craft
    // and places it at (0, -3).
    at("GameManager/Player_ingame").hide();
    at("GameManager/Player_ingame").set_position({2, 1, -2});
    controls().UpLevel();
    EXPECT_TRUE(shown("GameManager/Player_ingame"));
    EXPECT_EQ(at("GameManager/Player_ingame").position().x, 0);
    EXPECT_EQ(at("GameManager/Player_ingame").position().y, -3);
}

}  // namespace
}  // namespace hs::testing
