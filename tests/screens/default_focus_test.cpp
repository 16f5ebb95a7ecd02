// Where keys and pads start on each screen: on its obvious next step, not on its first button
// in reading order (the coins button of the map and the shop, the victory's share button).
#include <functional>
#include <string>

#include "keys/keys.h"
#include "platform/input.h"
#include "run/game_manager_behavior.h"
#include "shell_fixture.h"

namespace hs::testing {
namespace {

class DefaultFocusTest : public ShellTest {
public:  // for the cases' steps
    using ShellTest::at;
    using ShellTest::prefs;
    using ShellTest::shown;
    Input& input() { return engine().input(); }
    std::string focused() {
        Button* b = input().focused();
        return b ? b->object().path() : "";
    }
    GameManagerBehavior& run_state() { return comp<GameManagerBehavior>("GameManager"); }
    // Tabs through the screen until the ring is on the button.
    bool focus_on(const std::string& path) {
        for (int i = 0; i < 40 && focused() != path; ++i) {
            input().navigate(NavKey::Next);
            run("frames 1");
        }
        return focused() == path;
    }
};

TEST_F(DefaultFocusTest, EachScreenStartsOnItsNextStep) {
    struct Case {
        const char* screen;
        const char* script;                           // driver commands that open it
        std::function<void(DefaultFocusTest&)> then;  // and what the game does after them
        const char* focus;                            // where the ring starts
    };
    const Case cases[] = {
        {"main menu", "load Main; frames 2", nullptr, "Canvas/MainContent/btn_Start"},
        {"exit prompt", "load Main; frames 2; tap Canvas/MainContent/btn_Exit", nullptr,
         "Canvas/panel_Exit/btn_No"},
        {"map", "pref TotalLevelDone int 3; load Map_Level; frames 2", nullptr,
         "Canvas/Scroll/Path/Levels/Level4"},
        {"map of a new player", "pref TotalLevelDone int 0; load Map_Level; frames 2", nullptr,
         "Canvas/Scroll/Path/Levels/Level1"},
        {"shop", "load Map_Level; frames 2; tap Canvas/Scroll/Path/Levels/Level1", nullptr,
         "Canvas/panelStart/UI/Start"},
        {"pause", "load Level1; frames 30", [](DefaultFocusTest& t) { t.input().shortcut("pause"); },
         "GameManager/Canvas/Pause/Box/Resume"},
        {"victory", "load Level1; frames 30",
         [](DefaultFocusTest& t) {
             t.run_state().gameOver = true;
             t.at("GameManager/Canvas/Victory").show();
         },
         "GameManager/Canvas/Victory/Box/Next"},
        {"defeat", "load Level1; frames 30",
         [](DefaultFocusTest& t) {
             t.at("GameManager/Player_ingame").hide();
             t.run_state().Defeat();
         },
         "GameManager/Canvas/Defeat/Box/Replay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        input().navigate(NavKey::Next);  // the player is on keys before the screen opens
        run(c.script);
        if (c.then) c.then(*this);
        // Result screens reveal their buttons after the count.
        run(std::string("until shown ") + c.focus + " 30; frames 2");
        EXPECT_EQ(focused(), c.focus);
    }
}

TEST_F(DefaultFocusTest, OnceTheVictoryButtonsAreUpThePlayersMovesStand) {
    input().navigate(NavKey::Next);
    run("load Level1; frames 30");
    run_state().gameOver = true;
    at("GameManager/Canvas/Victory").show();
    run("frames 1");
    EXPECT_EQ(focused(), "GameManager/Canvas/Victory/Box/Share") << "the only button during the count";
    run("until shown GameManager/Canvas/Victory/Box/Next 30; frames 2");
    ASSERT_EQ(focused(), "GameManager/Canvas/Victory/Box/Next");
    input().navigate(NavKey::Left);
    run("frames 30");
    EXPECT_EQ(focused(), "GameManager/Canvas/Victory/Box/Replay");
}

// Closing a panel with keys puts the ring back on the button that opened it while that button
// is still shown; one hidden with its screen under the panel gives way to the screen's marker.
TEST_F(DefaultFocusTest, AClosedPanelGivesTheFocusBackToItsOpener) {
    struct Case {
        const char* panel;
        const char* script;  // driver commands that open the screen under it
        bool pause;          // and the pause key after them
        const char* opener;
        const char* closer;  // the panel's button that closes it
        const char* focus;   // where the ring lands after
    };
    const Case cases[] = {
        {"settings", "load Main; frames 2", false, "Canvas/MainContent/btn_Setting",
         "Canvas/panel_Setting/btn_ExitSetting", "Canvas/MainContent/btn_Setting"},
        {"exit prompt", "load Main; frames 2", false, "Canvas/MainContent/btn_Exit", "Canvas/panel_Exit/btn_No",
         "Canvas/MainContent/btn_Exit"},
        {"map shop", "pref TotalLevelDone int 3; load Map_Level; frames 2", false, "Canvas/Scroll/Path/Levels/Level2",
         "Canvas/panelStart/UI/Back", "Canvas/Scroll/Path/Levels/Level2"},
        {"pause shop", "load Level1; frames 30", true, "GameManager/Canvas/Pause/Box/Shopping",
         "GameManager/Canvas/ShopPause/UI/Back", "GameManager/Canvas/Pause/Box/Shopping"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        input().navigate(NavKey::Next);
        run(c.script);
        if (c.pause) {
            input().shortcut("pause");
            run("frames 2");
        }
        ASSERT_TRUE(focus_on(c.opener));
        input().submit();
        run("frames 5");
        ASSERT_NE(focused(), c.opener) << "the panel takes the focus";
        ASSERT_TRUE(focus_on(c.closer));
        input().submit();
        run("frames 5");
        EXPECT_EQ(focused(), c.focus);
    }
}

// The first key acts: on a screen nobody has touched, and on a panel the back key opened,
// Enter presses the button the ring is drawn on (or would start on) and a direction moves on
// from it, from the first frame the panel is up.
TEST_F(DefaultFocusTest, TheFirstKeyActsOnTheButtonTheRingIsOn) {
    struct Case {
        const char* screen;
        const char* script;     // driver commands that open the screen
        bool back;              // then the back key opens a panel over it
        const char* ring;       // where the ring is the frame after ("" for none yet)
        int downs;              // then this many Downs
        const char* then_ring;  // and where they lead
        // Then Enter: what its press did (none: not pressed here)
        std::function<void(DefaultFocusTest&)> pressed;
    };
    auto started = [](DefaultFocusTest& t) {
        EXPECT_EQ(keys::read(t.prefs(), keys::scenesname), "Map_level") << "Start was pressed";
    };
    auto closed = [](DefaultFocusTest& t) {
        EXPECT_FALSE(t.shown("Canvas/panel_Exit")) << "取消 was pressed";
        EXPECT_TRUE(t.shown("Canvas/MainContent"));
    };
    const Case cases[] = {
        {"main menu at launch", "load Main; frames 2", false, "", 0, "", started},
        {"main menu, a Down first", "load Main; frames 2", false, "", 1,
         "Canvas/MainContent/btn_StartEndLess", nullptr},
        {"exit prompt by the back key", "load Main; frames 2", true, "Canvas/panel_Exit/btn_No", 0,
         "Canvas/panel_Exit/btn_No", closed},
        {"pause by the back key", "load Level1; frames 30", true, "GameManager/Canvas/Pause/Box/Resume", 3,
         "GameManager/Canvas/Pause/Box/Home", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        driver::DriverOptions opt;  // a fresh game: no key used yet
        opt.content_dir = content.string();
        driver = std::make_unique<driver::Driver>(opt, out);
        run(c.script);
        if (c.back) {
            input().back();
            run("frames 1");
        }
        EXPECT_EQ(focused(), c.ring);
        for (int i = 0; i < c.downs; ++i) {
            input().navigate(NavKey::Down);
            run("frames 1");
        }
        if (c.downs) {
            EXPECT_EQ(focused(), c.then_ring);
        }
        if (!c.pressed) continue;
        input().submit();
        run("frames 1");
        c.pressed(*this);
    }
}

}  // namespace
}  // namespace hs::testing
