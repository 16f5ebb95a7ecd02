// Changing scene through the loading screen, its progress bar, and the back-navigation
// components.
#include <cmath>
#include <fstream>

#include "screen_fixture.h"
#include "screens/escape_event.h"
#include "screens/loading.h"
#include "ui/hand_off.h"

namespace hs::test {
namespace {

class LoadingTest : public ScreenTest {
protected:
    // Runs frames until the named scene is live; the number of frames it took, or -1.
    int until_scene(const std::string& name, int limit = 600) {
        for (int i = 1; i <= limit; ++i) {
            frames(1);
            if (engine->scenes().current() == name) return i;
        }
        return -1;
    }
};

TEST_F(LoadingTest, BothSpellingsOfTheMapArriveAtTheMap) {
    for (const char* name : {"Map_level", "Map_Level", "MAP_LEVEL"}) {
        SCOPED_TRACE(name);
        engine = headless::make_engine();
        load("Empty");
        hand_off(*engine, name);
        EXPECT_EQ(get_string("scenesname"), name);
        frames(1);
        EXPECT_EQ(engine->scenes().current(), "Loading");
        EXPECT_GT(until_scene("Map_Level"), 0);
    }
}

// Frame by frame on a large level: the bar is the progress / 1.2 pulled back each frame, is
// set full in the frame the load is built, and the load takes many frames.
TEST_F(LoadingTest, TheBarFollowsTheLoadAndIsFullWhenTheLevelIsBuilt) {
    prefs().set_string("scenesname", "Level4");
    load("Loading");
    Loading& loading = comp<Loading>("Loader");
    SceneObject& bar = at("Canvas/Bar/Fill");
    const float dt = 1.0f / 60;
    int loading_frames = 0;
    float last_scale = 0;
    bool saw_full = false;
    while (engine->scenes().current() == "Loading" && loading_frames < 600) {
        const float before = loading.scaleX;
        frames(1, dt);
        if (engine->scenes().current() != "Loading") break;
        ++loading_frames;
        // The tick ran first: the bar shows last frame's value plus one frame's creep.
        EXPECT_FLOAT_EQ(bar.local_scale().x, std::min(before + dt / 3, 1.0f));
        if (loading.async) {
            const float p = loading.async->progress();
            if (p == AsyncLoad::kBuilt) {
                EXPECT_EQ(loading.scaleX, 1.0f);
                saw_full = true;
            } else {
                EXPECT_FLOAT_EQ(loading.scaleX, p / 1.2f);
                EXPECT_LT(loading.scaleX, 0.75f);
                EXPECT_GE(loading.scaleX, last_scale);
            }
        }
        last_scale = loading.scaleX;
    }
    EXPECT_TRUE(saw_full);
    EXPECT_EQ(engine->scenes().current(), "Level4");
    EXPECT_GE(loading_frames, 10) << "a large level should take a visible moment";
}

TEST_F(LoadingTest, ALongFrameFillsTheBarExactlyAndNoFurther) {
    prefs().set_string("scenesname", "Level1");
    load("Loading");
    Loading& loading = comp<Loading>("Loader");
    loading.scaleX = 0.9f;
    frames(1, 2.0f);
    ASSERT_EQ(engine->scenes().current(), "Loading");
    EXPECT_EQ(at("Canvas/Bar/Fill").local_scale().x, 1.0f);
    loading.scaleX = 0.99f;
    loading.update();
    EXPECT_EQ(loading.scaleX, 1.0f);
    EXPECT_EQ(at("Canvas/Bar/Fill").local_scale().x, 1.0f);
}

TEST_F(LoadingTest, ANameThatLoadsNothingLeadsToTheMainMenu) {
    for (const char* name : {"", "Level99"}) {
        SCOPED_TRACE(name);
        engine = headless::make_engine();
        prefs().set_string("scenesname", name);
        load("Loading");
        EXPECT_GT(until_scene("Main"), 0);
    }
}

// A small screen for the two back components: a panel over a map, a back button, a dialog.
const char* kBackScene = R"({"objects": [
  {"name": "Map"}, {"name": "Panel"}, {"name": "BackMain", "shown": false}, {"name": "Dialog", "shown": false},
  {"name": "Keys", "components": [{"type": "EscapeEventBack", "leaveTheApplication": true,
     "Map_GameObject": "Map", "Panel": "Panel", "btn_BackMain": "BackMain"}]},
  {"name": "Leave", "shown": false, "components": [{"type": "EscapeEventBack", "sceneName": "Main"}]},
  {"name": "Button", "components": [{"type": "EscapeEvent", "leaveTheApplication": true,
     "dialog_load": "Dialog", "sceneName": "Map_Level"}]}
]})";

class BackTest : public LoadingTest {
protected:
    void SetUp() override {
        LoadingTest::SetUp();
        StagedScene staged = engine->scenes().read_text(kBackScene);
        ASSERT_TRUE(staged.ok()) << staged.error;
        engine->activate_staged(staged.roots);
    }
};

TEST_F(BackTest, TheBackKeyUnpausesAndSwapsThePanelForTheScreenUnderIt) {
    EXPECT_FALSE(shown("Map"));  // hidden while the component is active
    engine->time.time_scale = 0;
    back();
    frames(1);
    EXPECT_EQ(engine->time.time_scale, 1.0f);
    EXPECT_FALSE(shown("Panel"));
    EXPECT_TRUE(shown("Map"));
    EXPECT_TRUE(shown("BackMain"));
    EXPECT_FALSE(shown("Dialog"));            // EscapeEvent takes no key
    EXPECT_EQ(get_string("scenesname"), "");  // neither has a scene to go to
}

TEST_F(BackTest, WithoutItsBackButtonThePanelStepStillRuns) {
    at("BackMain").set_shown(true);
    engine->destroy(at("BackMain"));
    frames(1);
    back();
    frames(1);
    EXPECT_FALSE(shown("Panel"));
    EXPECT_TRUE(shown("Map"));
}

TEST_F(BackTest, WithASceneNameBothChangeSceneThroughTheLoadingScreen) {
    at("Leave").show();
    back();
    frames(1);
    EXPECT_EQ(get_string("scenesname"), "Main");
    EXPECT_FALSE(shown("Panel"));  // the other one's panel step ran in the same frame
    frames(1);
    EXPECT_EQ(engine->scenes().current(), "Loading");
}

TEST_F(BackTest, TheButtonShowsItsDialogAndChangesScene) {
    comp<EscapeEvent>("Button").OnClick();
    EXPECT_TRUE(shown("Dialog"));
    EXPECT_EQ(get_string("scenesname"), "Map_Level");
    frames(1);
    EXPECT_EQ(engine->scenes().current(), "Loading");
}

}  // namespace
}  // namespace hs::test
