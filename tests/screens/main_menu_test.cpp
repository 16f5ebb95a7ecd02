// The main menu scene: the endless lock and the resume prompt, the settings switches, the
// exit confirmation, the rate button and the decorative chickens.
#include <filesystem>

#include "audio/music_manager.h"
#include "keys/keys.h"
#include "screen_fixture.h"
#include "screens/main_menu.h"
#include "services/settings.h"

namespace hs::test {
namespace {

// The trailing slash lets the tests append a button's name directly. Globals in one file are
// initialized from top to bottom, so this must stay above the two paths built from it.
const std::string kContent = "Canvas/MainContent/";
const std::string kLock = kContent + "btn_StartEndLess/Lock";
const std::string kEndless = kContent + "btn_StartEndLess";

class MainMenuTest : public ScreenTest {
protected:
    // Loads the menu and runs one frame. Values that the menu should find at its start have to be
    // stored before this call.
    void open() {
        load("Main");
        frames(1);
    }
    // Stores a run whose other values all differ from a fresh snapshot's, such as SavePower 5
    // against 1, so a key that a reset misses shows up. Callers pass a health other than 3 for the
    // same reason.
    void save_run(int score, int health) {
        set("SaveScore", score);
        set("SaveTime", 42);
        set("SaveWave", 7);
        set("SavePower", 5);
        set("SaveHealth", health);
        set("SaveRocket", 2);
        set("SaveStype", 3);
        set("SaveKorbloADS", 1);
    }
    // What the snapshot holds once a new endless run replaces the saved one. Power and health
    // restart at 1 and 3, not at zero.
    void expect_fresh_snapshot() {
        EXPECT_EQ(get("SaveScore"), 0);
        EXPECT_EQ(get("SaveTime"), 0);
        EXPECT_EQ(get("SaveWave"), 0);
        EXPECT_EQ(get("SavePower"), 1);
        EXPECT_EQ(get("SaveHealth"), 3);
        EXPECT_EQ(get("SaveRocket"), 0);
        EXPECT_EQ(get("SaveStype"), 0);
        EXPECT_EQ(get("SaveKorbloADS"), 0);
    }
    // The scene the next frames arrive at, through the loading screen.
    std::string next_scene() {
        // A hand-off takes effect in the next frame, so a single frame shows "Loading" if a change
        // was asked for and "Main" if not. The call advances the engine, so check anything that
        // must be seen before the change first.
        frames(1);
        return engine->scenes().current();
    }
};

TEST_F(MainMenuTest, AFreshStoreOpensWithSoundAndMusicOnAndTheEndlessModeLocked) {
    open();
    EXPECT_EQ(get("Sound"), 1);
    EXPECT_EQ(get("Music"), 1);
    EXPECT_EQ(get("Vibrate"), 1);
    auto& audio = *rec().audio;
    // Stops the test here, because the next line dereferences the pointer.
    ASSERT_NE(MusicManager::Music, nullptr);
    const int bg = MusicManager::Music->MusicBG->channel();
    EXPECT_EQ(audio.clip_name(audio.clip_of(bg)), "music_main");
    EXPECT_FALSE(audio.channels().at(bg).mute);
    EXPECT_TRUE(shown(kLock));
}

struct LockCase {
    int total_level_done, watch_ads;
    bool locked;
};

TEST_F(MainMenuTest, TheEndlessButtonOpensAfterLevelThreeOrAnAdvert) {
    // 2 and 3 stand on both sides of the threshold. {2, 1} keeps the level count too low, so only
    // the advert can have opened the mode.
    const LockCase cases[] = {{0, 0, true}, {2, 0, true}, {3, 0, false}, {2, 1, false}, {32, 0, false}};
    for (const LockCase& c : cases) {
        SCOPED_TRACE("TotalLevelDone " + std::to_string(c.total_level_done) + ", WatchAds " +
                     std::to_string(c.watch_ads));
        // A new engine for each case keeps the stored values and the scene change of the case
        // before out of this one.
        engine = headless::make_engine();
        set("TotalLevelDone", c.total_level_done);
        set("WatchAds", c.watch_ads);
        set("BoughtItem1", 1);
        open();
        EXPECT_EQ(shown(kLock), c.locked);
        // Counted after opening, so the difference below belongs to the tap alone.
        const int cues = clicks();
        tap(kEndless);
        if (c.locked) {
            // Locked: neither the cue nor the boosts' reset nor a scene change.
            EXPECT_EQ(clicks(), cues);
            EXPECT_EQ(get("BoughtItem1"), 1);
            EXPECT_EQ(get_string("scenesname"), "");
            EXPECT_EQ(next_scene(), "Main");
        } else {
            EXPECT_EQ(clicks(), cues + 1);
            // No run is saved in these cases, so an unlocked tap starts the mode at once, without
            // the prompt, and clears the boosts.
            EXPECT_EQ(get("BoughtItem1"), 0);
            EXPECT_EQ(get_string("scenesname"), "Level40");
            EXPECT_EQ(next_scene(), "Loading");
        }
    }
}

struct SavedRunCase {
    int score, health;
    bool resumable;
};

TEST_F(MainMenuTest, OnlyARunWithScoreAndHealthLeftIsOfferedForResuming) {
    // Each condition fails once alone and once with the other. Health 0 still counts as a run to
    // resume and -1 does not, so {1500, 0} gets the prompt while {1500, -1} starts afresh.
    const SavedRunCase cases[] = {{0, 2, false}, {1500, -1, false}, {1500, 0, true}, {0, -1, false}};
    for (const SavedRunCase& c : cases) {
        SCOPED_TRACE("SaveScore " + std::to_string(c.score) + ", SaveHealth " + std::to_string(c.health));
        engine = headless::make_engine();
        set("TotalLevelDone", 3);
        save_run(c.score, c.health);
        open();
        tap(kEndless);
        EXPECT_EQ(shown("Canvas/panel_BeforeEndLess"), c.resumable);
        if (c.resumable) {
            EXPECT_EQ(comp<Text>("Canvas/panel_BeforeEndLess/Saved").text(),
                      "第 8 波 · 分数 " + std::to_string(c.score));  // SaveWave 7 is the 8th wave
            EXPECT_EQ(get("SaveScore"), c.score);  // untouched until answered
            EXPECT_EQ(get_string("scenesname"), "");
        } else {
            // With nothing to resume, the same tap resets the snapshot, for example SaveTime from
            // 42 to 0, and goes straight to the endless scene.
            expect_fresh_snapshot();
            EXPECT_EQ(get_string("scenesname"), "Level40");
        }
    }
}

TEST_F(MainMenuTest, ThePromptResumesAsSavedStartsAfreshOrClosesKeepingTheRun) {
    for (const char* answer : {"btn_Yes", "btn_No", "btn_Close"}) {
        SCOPED_TRACE(answer);
        // A std::string copy makes the == tests below compare text; on the bare pointers they
        // would compare addresses.
        const std::string a = answer;
        engine = headless::make_engine();
        set("TotalLevelDone", 5);
        save_run(9000, 1);
        open();
        tap(kEndless);
        // Taken after the endless button's tap, whose own cue must not count towards the answer's.
        const int cues = clicks();
        tap(std::string("Canvas/panel_BeforeEndLess/") + answer);
        EXPECT_EQ(clicks(), cues + 1);
        if (a == "btn_No") {
            // Only No discards the saved run. Yes needs it for the resumed game, and Close leaves
            // it for another time.
            expect_fresh_snapshot();
        } else {
            EXPECT_EQ(get("SaveScore"), 9000);
            EXPECT_EQ(get("SaveWave"), 7);
            EXPECT_EQ(get("SaveHealth"), 1);
            EXPECT_EQ(get("SaveKorbloADS"), 1);
        }
        if (a == "btn_Close") {
            EXPECT_FALSE(shown("Canvas/panel_BeforeEndLess"));
            EXPECT_EQ(get_string("scenesname"), "");
            EXPECT_EQ(next_scene(), "Main");
            EXPECT_TRUE(shown(kEndless));  // the menu is usable again
        } else {
            if (a == "btn_No") {
                EXPECT_FALSE(shown("Canvas/panel_BeforeEndLess"));
            }
            EXPECT_EQ(get_string("scenesname"), "Level40");
            EXPECT_EQ(next_scene(), "Loading");
        }
    }
}

// Each switch: its key, its faces, and the channel it mutes (none for vibration).
struct SwitchCase {
    // The key is both the preference's name and part of the button names: "Sound" gives
    // SoundRow/btn_SoundOn and SoundRow/btn_SoundOff.
    const char* key;
    const char* row;
    bool music;  // the music channel; otherwise both effect channels
    // False skips the mute checks, as for vibration.
    bool audible;
};

TEST_F(MainMenuTest, EachSwitchTurnsOffAndOnAgainWithItsKeyItsFaceAndItsChannel) {
    const SwitchCase cases[] = {
        {"Sound", "SoundRow", false, true}, {"Music", "MusicRow", true, true}, {"Vibrate", "VibrateRow", false, false}};
    // All the cases share this one open panel, so each has to leave its switch on again.
    open();
    tap(kContent + "btn_Setting");
    EXPECT_TRUE(shown("Canvas/panel_Setting"));
    EXPECT_FALSE(shown("Canvas/MainContent"));
    auto& audio = *rec().audio;
    // Looks the flag up at each call, so the same lambda serves before and after a tap.
    auto muted = [&](bool music) {
        const int ch = music ? MusicManager::Music->MusicBG->channel() : SoundManager::Sound->SoundGame->channel();
        return audio.channels().at(ch).mute;
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string on = std::string("Canvas/panel_Setting/") + c.row + "/btn_" + c.key + "On";
        const std::string off = std::string("Canvas/panel_Setting/") + c.row + "/btn_" + c.key + "Off";
        EXPECT_TRUE(shown(on));
        const int cues = clicks();
        // The buttons show the present state, not the action: tapping the On face turns the switch
        // off and brings up the Off face, and the other way round.
        tap(on);
        EXPECT_EQ(get(c.key), 0);
        EXPECT_FALSE(shown(on));
        if (c.audible) {
            EXPECT_TRUE(muted(c.music));
        }
        tap(off);
        EXPECT_EQ(get(c.key), 1);
        EXPECT_TRUE(shown(on));
        if (c.audible) {
            EXPECT_FALSE(muted(c.music));
        }
        // One cue for each of the two taps, also for the switch that has just muted the effects.
        EXPECT_EQ(clicks(), cues + 2);
    }
    tap("Canvas/panel_Setting/btn_ExitSetting");
    EXPECT_FALSE(shown("Canvas/panel_Setting"));
    EXPECT_TRUE(shown("Canvas/MainContent"));
}

TEST_F(MainMenuTest, TheSettingsPanelShowsTheStoredSwitches) {
    open();
    set("Sound", 0);
    set("Music", 1);
    set("Vibrate", 0);
    // The values changed after the menu had opened, so the faces are right only if the panel reads
    // the store when it is shown.
    tap(kContent + "btn_Setting");
    EXPECT_FALSE(shown("Canvas/panel_Setting/SoundRow/btn_SoundOn"));
    EXPECT_TRUE(shown("Canvas/panel_Setting/SoundRow/btn_SoundOff"));
    EXPECT_TRUE(shown("Canvas/panel_Setting/MusicRow/btn_MusicOn"));
    EXPECT_FALSE(shown("Canvas/panel_Setting/VibrateRow/btn_VibrateOn"));
}

// 相对拖动 starts off and keeps what was chosen; its face shows the stored setting whenever
// the panel opens (the craft's side of it is tests/player/touch_test.cpp).
TEST_F(MainMenuTest, TheRelativeDragSwitchStartsOffAndKeepsWhatWasChosen) {
    const std::string on = "Canvas/panel_Setting/RelativeDragRow/btn_RelativeDragOn";
    const std::string off = "Canvas/panel_Setting/RelativeDragRow/btn_RelativeDragOff";
    open();
    tap(kContent + "btn_Setting");
    EXPECT_FALSE(shown(on));
    EXPECT_TRUE(shown(off));
    const int cues = clicks();
    // The Off face is the one showing, so this tap turns the setting on.
    tap(off);
    EXPECT_EQ(get("RelativeDrag"), 1);
    EXPECT_TRUE(shown(on));
    EXPECT_EQ(clicks(), cues + 1);
    tap("Canvas/panel_Setting/btn_ExitSetting");
    set("RelativeDrag", 0);  // changed elsewhere while the panel was closed
    tap(kContent + "btn_Setting");
    EXPECT_FALSE(shown(on)) << "the face follows the stored setting when the panel opens";
    // Turned on again, then closed and reopened, this time with no outside change: the choice
    // itself has to survive.
    tap(off);
    tap("Canvas/panel_Setting/btn_ExitSetting");
    tap(kContent + "btn_Setting");
    EXPECT_TRUE(shown(on));
    tap(on);
    EXPECT_EQ(get("RelativeDrag"), 0);
    EXPECT_FALSE(shown(on));
}

TEST_F(MainMenuTest, TheLockedButtonAsksForAnAdvertThatOpensTheModeForGood) {
    // TotalLevelDone is not set, so only the advert can open the mode in this test.
    open();
    tap(kEndless);
    EXPECT_TRUE(host_got("RewardWatchAds"));
    EXPECT_FALSE(host_got("OpenOnClick_StartEndLess"));  // reported only once it starts
    EXPECT_TRUE(shown(kLock));  // nothing until the advert is watched
    EXPECT_EQ(get("WatchAds"), 0);
    // Plays the host's answer to the request. The lock goes at once, without a reload of the menu.
    reward("RewardWatchAds");
    EXPECT_EQ(get("WatchAds"), 1);
    EXPECT_FALSE(shown(kLock));
    tap(kEndless);
    EXPECT_TRUE(host_got("OpenOnClick_StartEndLess"));
    EXPECT_EQ(get_string("scenesname"), "Level40");
}

TEST_F(MainMenuTest, HandlersReportTheirControlsToTheHost) {
    set("TotalLevelDone", 3);
    // The saved run makes the endless tap open the prompt, which the Yes step needs.
    save_run(100, 2);
    open();
    struct Step {
        // Strings, not char pointers: the paths are joined from kContent, and a pointer into such
        // a temporary would dangle.
        std::string tap, message;
    };
    const Step steps[] = {
        {kContent + "btn_Setting", "OpenOnClick_Setting"},
        {"Canvas/panel_Setting/btn_ExitSetting", "OpenOnClick_ExitSetting"},
        {kEndless, "OpenOnClick_StartEndLess"},
        {"Canvas/panel_BeforeEndLess/btn_Yes", ""},  // the prompt reported itself when it opened
        {kContent + "btn_Start", "OpenOnClick_Start"},
    };
    // The order matters, as each step taps what the one before left on screen. The loop runs no
    // frames of its own, so the menu is still there for btn_Start after Yes has asked for a scene
    // change.
    for (const Step& st : steps) {
        SCOPED_TRACE(st.tap);
        // The index of the first message the tap will add. Later ones may follow it, as
        // OpenBeforeEndLess does after the endless button's own.
        const std::size_t before = host_messages().size();
        tap(st.tap);
        if (st.message.empty()) {
            EXPECT_EQ(host_messages().size(), before);
        } else {
            ASSERT_GT(host_messages().size(), before);
            EXPECT_EQ(host_messages()[before], st.message);
        }
    }
    EXPECT_TRUE(host_got("OpenBeforeEndLess"));
}

TEST_F(MainMenuTest, StartGoesToTheMapThroughTheLoadingScreen) {
    open();
    tap(kContent + "btn_Start");
    EXPECT_EQ(get_string("scenesname"), "Map_level");
    // The limit of 300 frames turns a load that never arrives into a failure instead of a hang.
    // The stored name is spelled "Map_level", the scene's own "Map_Level".
    for (int i = 0; i < 300 && engine->scenes().current() != "Map_Level"; ++i) frames(1);
    EXPECT_EQ(engine->scenes().current(), "Map_Level");
}

TEST_F(MainMenuTest, RateOpensTheStorePageAndTheTrophyTheLeaderboards) {
    open();
    const int cues = clicks();
    tap(kContent + "btn_Rate");
    EXPECT_EQ(clicks(), cues + 1);
    ASSERT_EQ(rec().url->opened.size(), 1u);
    EXPECT_EQ(rec().url->opened[0].url, settings::StoreAddress);
    EXPECT_TRUE(is_web_address(settings::StoreAddress));

    tap(kContent + "btn_LeaderBoard");  // signed out: it signs in first, then opens the boards
    // Calling front() or back() on an empty list is undefined, so the test stops here if nothing
    // was recorded.
    ASSERT_FALSE(rec().leaderboards->calls.empty());
    EXPECT_EQ(rec().leaderboards->calls.front().what, "sign_in");
    EXPECT_EQ(rec().leaderboards->calls.back().what, "show_boards");
}

TEST_F(MainMenuTest, QuittingWritesThePreferencesAndPlaysNoCueCancellingPlaysOne) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("henstorm-exit-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    EngineConfig cfg;
    // The preferences need a real file here, so that a second reader can open it below.
    cfg.prefs_path = (dir / "prefs.db").string();
    engine = headless::make_engine(cfg);
    open();

    tap(kContent + "btn_Exit");
    EXPECT_TRUE(shown("Canvas/panel_Exit"));
    EXPECT_TRUE(shown("Canvas/MainContent"));  // the menu stays under the question
    int cues = clicks();
    tap("Canvas/panel_Exit/btn_No");
    EXPECT_EQ(clicks(), cues + 1);
    EXPECT_FALSE(shown("Canvas/panel_Exit"));
    EXPECT_FALSE(rec().device->quit_asked);

    tap(kContent + "btn_Exit");
    set("GOLD", 777);  // written this frame, not yet committed by the frame's end
    cues = clicks();
    tap("Canvas/panel_Exit/btn_Yes");
    EXPECT_EQ(clicks(), cues);
    EXPECT_TRUE(rec().device->quit_asked);
    EXPECT_TRUE(engine->quit_requested());
    {
        // Reads the file through a second object while the engine is still alive and before
        // another frame has run, so 777 can only be there if quitting wrote it. The block closes
        // this reader before the directory is removed.
        Preferences other(cfg.prefs_path);
        EXPECT_EQ(other.get_int("GOLD"), 777);
    }
    // The engine goes first, since it uses the preferences file in the directory deleted next.
    engine.reset();
    fs::remove_all(dir);
}

TEST_F(MainMenuTest, TheBackKeyGoesBackOneStepFromWhatIsOnTop) {
    open();
    back();
    frames(1);
    EXPECT_TRUE(shown("Canvas/panel_Exit"));
    EXPECT_FALSE(engine->quit_requested());
    back();  // cancels the question, as its No button does
    frames(1);
    EXPECT_FALSE(shown("Canvas/panel_Exit"));
    EXPECT_TRUE(shown("Canvas/MainContent"));

    tap(kContent + "btn_Setting");
    // One key press must close only the settings. If it also reached the menu underneath, the exit
    // question would come up.
    back();  // closes the settings, as their OK button does, and asks nothing
    frames(1);
    EXPECT_FALSE(shown("Canvas/panel_Setting"));
    EXPECT_FALSE(shown("Canvas/panel_Exit"));
    EXPECT_TRUE(shown("Canvas/MainContent"));
    EXPECT_FALSE(engine->quit_requested());
    EXPECT_EQ(engine->scenes().current(), "Main");
}

TEST_F(MainMenuTest, TheChickensComeInOneEveryFiftiethOfASecondInOrder) {
    // Not open(), whose frame of default length would blur the timing; here every frame is a
    // millisecond long.
    load("Main");
    double appeared[8] = {};
    // 600 steps cover 0.6 seconds, and the eighth chicken is due at about 0.4. A time of 0 means
    // not seen yet, so one that never appears fails the lower bound below.
    for (int step = 0; step < 600; ++step) {
        frames(1, 0.001f);
        for (int i = 0; i < 8; ++i)
            if (appeared[i] == 0 && shown("Chickens/Chicken" + std::to_string(i + 1))) appeared[i] = engine->time.time;
    }
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("chicken " + std::to_string(i + 1));
        // Each wait starts when the one before it ended, so a frame's worth may add up per step.
        EXPECT_GE(appeared[i], 0.05 * (i + 1) - 1e-4);
        // For the third chicken (i = 2) the bounds are 0.1499 and 0.1533 seconds. The small slack
        // below allows for rounding in the summed time.
        EXPECT_LE(appeared[i], 0.05 * (i + 1) + 0.0011 * (i + 1));
    }
}

}  // namespace
}  // namespace hs::test
