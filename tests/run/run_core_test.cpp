// The run state and the wave progression, driven through small level scenes built here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "backends/headless/recorders.h"
#include "enemies/enemy_fire.h"
#include "game/game_types.h"
#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "platform/prefs.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "player/player.h"
#include "run/game_manager_behavior.h"
#include "run/level_manager.h"
#include "run/run_listener.h"

namespace hs {
namespace {

// Sets the shape of a scene for build(): scene_value is copied into the run's scenesValue, and
// groups is how many hidden enemy groups go under the LevelManager. With scene_value 0 no
// LevelManager is made, so groups then has no effect.
struct LevelSpec {
    int scene_value = 1;  // 0 menu, 40 endless
    int groups = 5;
};

// Gives every test its own preferences file and builds a small level scene in a headless engine.
// Tests that need stored values first call new_engine(), write through prefs(), then build(); the
// others let build() make the engine. After that they step frames with run() and read the result
// from labels, panels, run fields and preferences.
class RunCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_game_types();
        // The process id and the test name go into the path so that tests run in parallel
        // processes do not share a store.
        dir = std::filesystem::temp_directory_path() /
              ("henstorm-runcore-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        // The engine was given a preferences file inside this directory, so it has to be gone
        // before the directory is removed.
        engine.reset();
        std::filesystem::remove_all(dir);
    }

    std::string prefs_path() const { return (dir / "prefs.db").string(); }
    // Starts another engine on the same preferences file, so whatever was flushed there carries
    // over as it would between two launches. The scene pointers of the fixture belong to the old
    // engine and are stale until build() fills them again.
    void new_engine() {
        engine.reset();
        item_template = nullptr;  // it belonged to the old engine
        EngineConfig cfg;
        cfg.prefs_path = prefs_path();
        engine = headless::make_engine(cfg);
    }
    Preferences& prefs() { return engine->prefs(); }

    // Makes a staged Text object under the canvas and returns the reference for a field of the
    // run. The name matters, because the tests find the label again by the path "Canvas/<name>".
    Ref<Text> label(SceneObject& canvas, const char* name, bool shown = true) {
        SceneObject& o = engine->create(name, &canvas, Engine::Mode::Staged);
        o.set_shown(shown);
        return Ref<Text>(o.add<Text>());
    }

    // A level scene in the shape the game's scene files have, made live at once.
    void build(LevelSpec spec) {
        // An engine that already exists is kept, together with the preferences written into it;
        // this is what lets a resume test store its snapshot before the scene comes alive.
        if (!engine) new_engine();
        std::vector<SceneObject*> roots;
        SceneObject& gm_obj = engine->create("GameManager", nullptr, Engine::Mode::Staged);
        SceneObject& canvas = engine->create("Canvas", nullptr, Engine::Mode::Staged);
        SceneObject& root = engine->create("Player_ingame", nullptr, Engine::Mode::Staged);
        SceneObject& body = engine->create("Body", &root, Engine::Mode::Staged);
        body.set_tag("Player");
        // craft_obj is the root while the Player component sits on the body below it, so hiding
        // craft_obj takes the whole craft out of play.
        craft_obj = &root;
        craft = body.add<Player>();
        SceneObject& house = engine->create("ChickenHouse", nullptr, Engine::Mode::Staged);
        fire = house.add<RandomBulletEnemy>();
        // One template serves an engine for its lifetime. new_engine() clears the pointer, so the
        // next build() registers the template again in the new pool.
        if (!item_template) {
            // The late help drops plain items; a bare object tagged "item" stands for one.
            Template& t = engine->pool().add_template("TestItem", "test");
            t.prototype = &engine->create("TestItem", nullptr, Engine::Mode::Prototype);
            t.prototype->set_tag("item");
            item_template = &t;
        }
        fire->itemPrefab = TemplateRef{item_template};
        gm = gm_obj.add<GameManagerBehavior>();
        gm->scenesValue = spec.scene_value;
        gm->player = Ref<Player>(craft);
        gm->waveLabel = label(canvas, "WaveLabel", false);
        gm->waveMax = label(canvas, "WaveMax", false);
        gm->finalwave = label(canvas, "FinalWave", false);
        gm->Level_Infor = label(canvas, "LevelInfo");
        gm->timeText = label(canvas, "Time");
        gm->powerText = label(canvas, "Power");
        gm->currentWaveEndLess = label(canvas, "EndlessWave", false);
        gm->currentWaveEndLessInscenes = label(canvas, "EndlessWaveCounter", false);
        gm->text_rocket = label(canvas, "Rockets", false);
        gm->text_heart = label(canvas, "Hearts", false);
        gm->scoreIngame = label(canvas, "Score");
        SceneObject& victory = engine->create("Victory", &canvas, Engine::Mode::Staged);
        victory.hide();
        SceneObject& defeat = engine->create("Defeat", &canvas, Engine::Mode::Staged);
        defeat.hide();
        gm->panel_Victory = ObjectRef(&victory);
        gm->panel_Defeat = ObjectRef(&defeat);
        // Everything above was created staged and its references filled in first; the roots go
        // live together only at the end, so no component starts with half of its fields set.
        roots = {&gm_obj, &canvas, &root, &house};
        if (spec.scene_value != 0) {
            SceneObject& lm_obj = engine->create("LevelManager", nullptr, Engine::Mode::Staged);
            lm = lm_obj.add<LevelManager>();
            for (int i = 0; i < spec.groups; ++i) {
                SceneObject& g = engine->create("Group" + std::to_string(i), &lm_obj, Engine::Mode::Staged);
                // Groups begin hidden because showing the current one is the LevelManager's work,
                // and that is what group_shown() observes.
                g.hide();
                lm->Level.push_back(ObjectRef(&g));
            }
            roots.push_back(&lm_obj);
        }
        engine->activate_staged(roots);
    }

    // Steps whole frames, with the count rounded rather than cut off so that a quotient just under
    // a whole number does not lose a frame. For example, run(0.1) is 6 frames at 1/60, and
    // run(0.9, 0.3) is 3 frames.
    void run(double seconds, double step = 1.0 / 60) {
        for (long n = std::lround(seconds / step); n > 0; --n) engine->frame(static_cast<float>(step));
    }
    // A path that finds no object counts as not shown, so a false result alone does not prove that
    // the object exists.
    bool shown(const char* path) {
        SceneObject* o = engine->find_path(path);
        return o && o->active();
    }
    // The path must lead to an object with a Text on it; there is no check for a missing one.
    std::string text(const char* path) { return engine->find_path(path)->get<Text>()->text(); }
    bool group_shown(int i) { return lm->Level[static_cast<std::size_t>(i)]->active(); }
    // Everything spawned for a group; the clear test then needs no enemy left.
    void clear_group() { lm->spawnedAll = true; }

    std::filesystem::path dir;
    std::unique_ptr<Engine> engine;
    // The pointers from here on are borrowed from the engine's scene and pool, and are good only
    // until the engine is reset.
    GameManagerBehavior* gm = nullptr;
    LevelManager* lm = nullptr;
    Player* craft = nullptr;
    RandomBulletEnemy* fire = nullptr;
    SceneObject* craft_obj = nullptr;
    Template* item_template = nullptr;
};

TEST_F(RunCoreTest, MenuWritesFirstLaunchDefaultsOnceAndNothingTicks) {
    build({0, 0});
    run(3);
    EXPECT_EQ(keys::read(prefs(), keys::Music), 1);
    EXPECT_EQ(keys::read(prefs(), keys::Sound), 1);
    EXPECT_EQ(keys::read(prefs(), keys::Vibrate), 1);
    EXPECT_EQ(keys::read(prefs(), keys::FirstOnApp), 1);
    EXPECT_EQ(gm->time, 0);
    EXPECT_EQ(text("Canvas/Time"), "");  // no label written in the menu
    {
        Preferences on_disk(prefs_path());  // flushed at once, not left for later
        EXPECT_EQ(on_disk.get_int("FirstOnApp"), 1);
    }
    // Music was written as 1 by the first launch, so a 0 that survives the second launch shows
    // that the defaults are not written again.
    keys::write(prefs(), keys::Music, 0);
    // The change has to reach the file before the engine goes, since the second launch reads only
    // what is stored there.
    prefs().flush();
    engine.reset();
    build({0, 0});  // a second launch
    run(0.1);
    EXPECT_EQ(keys::read(prefs(), keys::Music), 0);
}

TEST_F(RunCoreTest, ClockTicksOnFirstFrameAndDropsTheRemainder) {
    build({3, 5});
    // A step of 0.3 does not divide a second evenly, which makes a carried remainder visible. The
    // ticks fall on frames 1, 5 and 9.
    const double step = 0.3;
    run(step, step);
    EXPECT_EQ(gm->time, 1);
    EXPECT_EQ(text("Canvas/Time"), "时间 : 1");
    run(3 * step, step);  // 0.7, 0.4, 0.1 left
    EXPECT_EQ(gm->time, 1);
    run(step, step);  // below 0: one tick, and the next second starts from a full 1
    EXPECT_EQ(gm->time, 2);
    // Starting from a full 1, three steps leave 0.7, 0.4 and 0.1, so there is no tick yet. Had the
    // -0.2 been carried over, the count would start at 0.8 and pass zero on the third of these
    // frames.
    run(3 * step, step);
    EXPECT_EQ(gm->time, 2);
    run(step, step);
    EXPECT_EQ(gm->time, 3);
    EXPECT_EQ(text("Canvas/LevelInfo"), "关卡 : 3");
    EXPECT_EQ(text("Canvas/Score"), "分数 : 0");
    EXPECT_EQ(text("Canvas/Power"), "威力 : 1");
}

// The counters are written in the language of the moment: a switch mid-run rewrites each of
// them by the next frame, with the values they hold, and the banners keep whether they show.
TEST_F(RunCoreTest, CountersFollowALanguageSwitch) {
    struct Label {
        const char* path;
        const char* chinese;
        const char* english;
    };
    struct Case {
        const char* what;
        LevelSpec level;
        std::vector<Label> labels;
    };
    const Case cases[] = {
        {"a campaign level",
         {3, 5},
         {{"Canvas/LevelInfo", "关卡 : 3", "Level: 3"},
          {"Canvas/Score", "分数 : 4200", "Score: 4200"},
          {"Canvas/Time", "时间 : 1", "Time: 1"},
          {"Canvas/Power", "威力 : 2", "Power: 2"},
          {"Canvas/WaveLabel", "波 1 ", "Wave 1 "},
          {"Canvas/WaveMax", "/ 5", "/ 5"}}},
        {"the endless level",
         {40, 30},
         {{"Canvas/Score", "分数 : 4200", "Score: 4200"},
          {"Canvas/EndlessWave", "波 1 ", "Wave 1 "},
          {"Canvas/EndlessWaveCounter", "波 : 1", "Wave 1"},
          {"Canvas/Hearts", "X 3", "X 3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.reset();
        // The endless case must not pick up anything the campaign case stored, so it starts
        // without a preferences file.
        std::filesystem::remove(prefs_path());
        build(c.level);
        run(0.1);
        // 4200 stays below the first score bonus, so the hearts label of the endless case still
        // reads 3 afterwards.
        gm->set_Score(4200);
        gm->set_Power(2);
        // Only about 0.6 s have passed by now: the clock has made just its first tick, and a wave
        // banner that stays for 2 s has not timed out. Neither changes during the one frame that
        // follows the language switch.
        run(0.5);
        const bool banner = shown("Canvas/WaveLabel");
        for (const Label& l : c.labels) EXPECT_EQ(text(l.path), l.chinese) << l.path;
        engine->set_language(Language::English);
        run(1.0 / 60);
        for (const Label& l : c.labels) EXPECT_EQ(text(l.path), l.english) << l.path;
        EXPECT_EQ(shown("Canvas/WaveLabel"), banner);
        // The score label is rewritten inside the setter, so the text is read back without a frame
        // in between.
        gm->set_Score(4300);
        EXPECT_EQ(text("Canvas/Score"), "Score: 4300") << "and goes on in it";
        engine->set_language(Language::Chinese);
        run(1.0 / 60);
        EXPECT_EQ(text("Canvas/Score"), "分数 : 4300");
    }
}

TEST_F(RunCoreTest, FinalWaveBannerThenVictoryHalfASecondLater) {
    build({1, 5});
    run(0.1);
    EXPECT_EQ(text("Canvas/WaveLabel"), "波 1 ");
    EXPECT_EQ(text("Canvas/WaveMax"), "/ 5");
    EXPECT_TRUE(shown("Canvas/WaveLabel"));
    run(2.0);
    EXPECT_FALSE(shown("Canvas/WaveLabel"));  // the banner hides after 2 s

    // Waves count from 0, so 4 is the last of five and brings the final banner in place of the
    // numbered one.
    gm->set_Wave(4);
    EXPECT_TRUE(shown("Canvas/FinalWave"));
    EXPECT_FALSE(shown("Canvas/WaveLabel"));
    int t = gm->time;
    // A wave number equal to the number of groups means that the last one is cleared. The run ends
    // inside this call, while the victory panel follows after 0.5 s: it is still hidden at 0.45 s
    // and up at 0.55 s.
    gm->set_Wave(5);
    EXPECT_TRUE(gm->gameOver);
    run(0.45);
    EXPECT_FALSE(shown("Canvas/Victory"));
    run(0.1);
    EXPECT_TRUE(shown("Canvas/Victory"));
    EXPECT_EQ(gm->time, t);  // the clock stopped at once
}

TEST_F(RunCoreTest, EndlessHitsCostLivesOutsideTheLatch) {
    struct Case {
        int lives;
        const char* after_first_hit;
        bool over;
    };
    for (const Case& c : {Case{1, "X 0", true}, Case{2, "X 1", false}}) {
        SCOPED_TRACE(c.lives);
        engine.reset();
        build({40, 30});
        run(0.1);
        // The lives are set directly, past any setter, so the label is checked only after the hit
        // has rewritten it.
        gm->healthPlayerEndless = c.lives;
        gm->set_Power(1);
        gm->Defeat();
        EXPECT_EQ(text("Canvas/Hearts"), c.after_first_hit);
        EXPECT_EQ(keys::read(prefs(), keys::SaveHealth), c.lives - 1);
        EXPECT_EQ(gm->gameOver, c.over);
        EXPECT_EQ(gm->power, 1);  // halved power 1 stays 1
        if (c.over) {
            run(0.25);
            EXPECT_TRUE(shown("Canvas/Defeat"));
        }
    }
    // Two lives, power 8: a second hit inside 0.2 s costs no life but halves power again.
    engine.reset();
    build({40, 30});
    run(0.1);
    gm->set_Power(8);
    // valuegun starts at 8 so that the division shows: the hit halves power from 8 to 4, and 8 / 4
    // leaves a valuegun of 2.
    craft->valuegun = 8;
    gm->Defeat();
    EXPECT_EQ(gm->healthPlayerEndless, 2);
    EXPECT_EQ(gm->power, 4);
    EXPECT_EQ(craft->valuegun, 2);  // valuegun / new power
    // This puts the second hit 0.1 s after the first, inside the latch. The 0.2 s further down put
    // the third hit 0.3 s after the first, outside it.
    run(0.1);
    gm->Defeat();
    EXPECT_EQ(gm->healthPlayerEndless, 2);
    EXPECT_EQ(gm->power, 2);
    run(0.2);
    gm->Defeat();  // the latch is over
    EXPECT_EQ(gm->healthPlayerEndless, 1);
}

// The hearts label shows the lives the run has on every path, and a hit takes one off what it
// showed: resumed with 3 it reads "X 3" and one hit "X 2"; a bonus heart over 3 reads "X 4".
TEST_F(RunCoreTest, TheHeartsLabelShowsTheLivesTheRunHas) {
    struct Case {
        const char* path;
        int saved_health;  // resumed from a snapshot with this; -1: a fresh run
        int score;         // then the score reaches this
        const char* shown, *after_hit;
        bool over;
    } cases[] = {
        {"fresh run", -1, 0, "X 3", "X 2", false},
        {"resumed with 3", 3, 0, "X 3", "X 2", false},
        {"resumed with 1", 1, 0, "X 1", "X 0", true},
        {"resumed after a continue", 0, 0, "X 1", "X 0", true},  // a count of 0 still takes a hit
        {"bonus heart over 3", -1, 125000, "X 4", "X 3", false},
        {"bonus heart over a resumed 2", 2, 125000, "X 3", "X 2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        engine.reset();
        // The engine is made before the scene because the run reads the snapshot as it starts. The
        // file is shared by the cases in this test, so a fresh run needs an explicit reset to drop
        // what the case before stored.
        new_engine();
        keys::write(prefs(), keys::EndLess, 1);
        if (c.saved_health >= 0)
            write_endless_snapshot(prefs(), {5, 10, 2, 1, c.saved_health, 0, 0});
        else
            reset_endless_snapshot(prefs(), true);
        build({40, 30});
        run(0.1);
        // The case's score is added on top of what the run resumed with: 5 + 125000 passes the
        // first heart step, as 0 + 125000 reaches it exactly. Adding 0 leaves the lives as they
        // were.
        gm->set_Score(gm->score + c.score);
        EXPECT_EQ(text("Canvas/Hearts"), c.shown);
        gm->Defeat();
        EXPECT_EQ(text("Canvas/Hearts"), c.after_hit);
        EXPECT_EQ(gm->gameOver, c.over);
    }
}

TEST_F(RunCoreTest, EndlessScoreBonusesCatchUpOneAtATime) {
    build({40, 30});
    run(0.1);
    EXPECT_EQ(text("Canvas/Hearts"), "X 3");
    EXPECT_EQ(text("Canvas/Rockets"), "X 0");
    // Two rockets (260000 / 100000) and two hearts (260000 / 125000) are due, but one call pays at
    // most one of each kind: lives go from 3 to 4.
    gm->set_Score(260000);  // over 100000, 200000, 125000 and 250000 at once
    EXPECT_EQ(keys::read(prefs(), keys::rocket), 1);
    EXPECT_EQ(gm->healthPlayerEndless, 4);
    EXPECT_EQ(text("Canvas/Hearts"), "X 4");  // the lives the run has
    // Five more points cross no new step; the call pays the rocket and the heart still owed. The
    // call after it finds nothing owed and changes nothing.
    gm->set_Score(260005);
    EXPECT_EQ(keys::read(prefs(), keys::rocket), 2);
    EXPECT_EQ(gm->healthPlayerEndless, 5);
    gm->set_Score(260010);
    EXPECT_EQ(keys::read(prefs(), keys::rocket), 2);
    EXPECT_EQ(gm->healthPlayerEndless, 5);
    EXPECT_EQ(text("Canvas/Rockets"), "X 2");
}

TEST_F(RunCoreTest, EndlessWaveBonusAtTenNotAtZeroOrFive) {
    build({40, 30});
    run(0.1);
    headless::AdvertRecorder* ads_rec = headless::recorders(*engine).adverts;
    ASSERT_NE(ads_rec, nullptr);
    // Counts the interstitials recorded so far; each comparison adds 1 or 0. The total keeps
    // growing over the loop, so the cases compare differences.
    auto interstitials = [&] {
        std::size_t n = 0;
        for (auto& c : ads_rec->calls) n += c.what == "interstitial";
        return n;
    };
    struct Case {
        int wave;
        int rockets_added;
    };
    // Wave 0 divides evenly by ten and still pays nothing, 5 is no tenth wave, and 10 pays one
    // rocket along with one interstitial.
    for (const Case& c : {Case{0, 0}, Case{5, 0}, Case{10, 1}, Case{29, 0}}) {
        SCOPED_TRACE(c.wave);
        int before = keys::read(prefs(), keys::rocket);
        std::size_t ads = interstitials();
        gm->set_Wave(c.wave);
        EXPECT_EQ(keys::read(prefs(), keys::rocket) - before, c.rockets_added);
        EXPECT_EQ(interstitials() - ads, static_cast<std::size_t>(c.rockets_added));
    }
    EXPECT_TRUE(shown("Canvas/FinalWave"));  // 29 is the last index of 30: final banner, no bonus
}

TEST_F(RunCoreTest, ResumeFromSnapshotPaysNoBonusTwice) {
    new_engine();
    keys::write(prefs(), keys::EndLess, 1);
    // A score of 300000 stands for three rocket steps and two heart steps, so the bonus counters
    // must resume at 3 and 2. Starting them at 0 would pay those bonuses again on top of the 2
    // stored rockets and the 1 life.
    write_endless_snapshot(prefs(), {300000, 95, 7, 4, 1, 2, 2});
    // The enemy fire interval is not part of the snapshot and has its own key, so it is stored
    // separately.
    keys::write(prefs(), keys::SaveTimeSpawn, 1.5f);
    build({40, 30});
    run(0.1);
    EXPECT_EQ(gm->score, 300000);
    EXPECT_EQ(gm->count_bonusRocket, 3);
    EXPECT_EQ(gm->count_bonusheart, 2);
    EXPECT_EQ(gm->healthPlayerEndless, 1);
    EXPECT_EQ(text("Canvas/Hearts"), "X 1");
    EXPECT_EQ(keys::read(prefs(), keys::rocket), 2);
    EXPECT_EQ(craft->valuegun, 4);
    EXPECT_EQ(craft->numberStypeLast, 2);  // the saved gun style
    EXPECT_FLOAT_EQ(fire->timeSpawnBullet, 1.5f);
    EXPECT_EQ(lm->level_current, 7);
    EXPECT_EQ(text("Canvas/EndlessWave"), "波 8 ");
    // Together with the 0.1 s above this makes 2.95 s, just short of the 3 s before a group
    // appears; the next 0.1 s crosses it.
    run(2.85);
    EXPECT_FALSE(group_shown(7));
    run(0.1);
    EXPECT_TRUE(group_shown(7));  // the eighth group, 3 s after the start
    EXPECT_FALSE(group_shown(0));
}

// The snapshot of a tenth wave already holds the rocket its clear paid; the resume pays
// neither the rocket nor the interstitial again, and still announces the wave.
TEST_F(RunCoreTest, ResumingAtATenthWavePaysItsBonusNoSecondTime) {
    new_engine();
    keys::write(prefs(), keys::EndLess, 1);
    write_endless_snapshot(prefs(), {50000, 300, 10, 3, 2, 3, 0});
    build({40, 30});
    run(0.1);
    EXPECT_EQ(gm->wave, 10);
    EXPECT_EQ(keys::read(prefs(), keys::rocket), 3);
    EXPECT_EQ(text("Canvas/Rockets"), "X 3");
    std::size_t ads = 0;
    for (auto& c : headless::recorders(*engine).adverts->calls) ads += c.what == "interstitial";
    EXPECT_EQ(ads, 0u);
    // The label counts from 1 while the stored wave counts from 0, so wave 10 is announced as 11.
    EXPECT_EQ(text("Canvas/EndlessWave"), "波 11 ");
    EXPECT_EQ(lm->level_current, 10);
    // Reaching the next tenth wave by a clear still pays.
    gm->set_Wave(20);
    EXPECT_EQ(keys::read(prefs(), keys::rocket), 4);
}

TEST_F(RunCoreTest, SingleGroupLevelShowsFinalBannerAndWinsOnClear) {
    // With one group, index 0 is both the first and the last wave, so the final banner is due at
    // the start and a single clear wins.
    build({2, 1});
    run(0.1);
    EXPECT_TRUE(shown("Canvas/FinalWave"));
    run(3);
    EXPECT_TRUE(group_shown(0));
    clear_group();
    run(0.1);
    EXPECT_TRUE(gm->gameOver);
    run(0.5);
    EXPECT_TRUE(shown("Canvas/Victory"));
}

TEST_F(RunCoreTest, ClearWaitsForEveryEnemyAndBossAndTheCraft) {
    build({1, 3});
    // The first group appears 3 s after the start, so a clear can only be tested from here on.
    run(3.1);
    ASSERT_TRUE(group_shown(0));
    // A chicken far off the visible field still holds the clear back.
    SceneObject& stray = engine->create("Stray");
    stray.set_tag("enemy");
    stray.set_position({40, -30, 0});
    clear_group();
    run(1);
    EXPECT_EQ(gm->wave, 0);
    // Hiding is enough to release the clear: an inactive object with the enemy tag is no longer
    // counted. The boss below is let go in the same way.
    stray.hide();
    SceneObject& boss = engine->create("Boss");
    boss.set_tag("boss");
    run(1);
    EXPECT_EQ(gm->wave, 0);
    boss.hide();
    // No enemy or boss is left now, so the hidden craft alone holds the wave at 0.
    craft_obj->hide();
    run(1);
    EXPECT_EQ(gm->wave, 0);
    craft_obj->show();
    run(0.05);
    EXPECT_EQ(gm->wave, 1);
    EXPECT_EQ(lm->count, 1);
    run(3);
    EXPECT_TRUE(group_shown(1));
    EXPECT_FALSE(group_shown(0));
    // The start of a group takes the flag back. These groups hold no enemies, so a flag left set
    // would let the new group count as cleared at once.
    EXPECT_FALSE(lm->spawnedAll);
    EXPECT_EQ(lm->count, 0);
}

TEST_F(RunCoreTest, EndlessGroupStartWritesSnapshotAndLateHelp) {
    // The two powers lie on either side of the limit for the late help: 2 still gets the two
    // items, 3 gets none.
    for (int power : {2, 3}) {
        SCOPED_TRACE(power);
        engine.reset();
        std::filesystem::remove_all(dir);  // each case starts from a fresh store
        std::filesystem::create_directories(dir);
        build({40, 40});
        run(3.1);
        gm->set_Power(power);
        gm->set_Score(1234);
        fire->timeSpawnBullet = 1;
        craft->numberStypeLast = 3;
        // The LevelManager and the run each hold the wave number, so both are moved to 26
        // together. With 40 groups the clear leads on to 27 and not to a victory.
        lm->level_current = 26;
        gm->wave = 26;
        clear_group();
        run(0.1);
        EXPECT_FLOAT_EQ(fire->timeSpawnBullet, 0.989f);  // the enemy fire sped up once
        EXPECT_FLOAT_EQ(keys::read(prefs(), keys::SaveTimeSpawn), 0.989f);
        EXPECT_EQ(keys::read(prefs(), keys::SaveScore), 0);  // written at the next group's start
        run(3);
        EXPECT_EQ(keys::read(prefs(), keys::SaveScore), 1234);
        EXPECT_EQ(keys::read(prefs(), keys::SaveWave), 27);
        EXPECT_EQ(keys::read(prefs(), keys::SavePower), power);
        EXPECT_EQ(keys::read(prefs(), keys::SaveHealth), 3);
        EXPECT_EQ(keys::read(prefs(), keys::SaveStype), 3);
        EXPECT_TRUE(endless_snapshot_resumable(prefs()));
        std::vector<SceneObject*> items;
        engine->find_all_with_tag("item", items);
        ASSERT_EQ(items.size(), power <= 2 ? 2u : 0u);
        if (power <= 2) {
            float xs[2] = {items[0]->position().x, items[1]->position().x};
            // The order in which the search returns the items is no part of the expectation, so
            // their x positions are sorted before the comparison.
            std::sort(xs, xs + 2);
            EXPECT_FLOAT_EQ(xs[0], -0.5f);
            EXPECT_FLOAT_EQ(xs[1], 0.5f);
            EXPECT_FLOAT_EQ(items[0]->position().y, 5.5f);
        }
    }
}

// Writes down every announcement it hears, with what the run held at that moment.
struct RecordingListener : RunListener {
    std::vector<std::string> heard;
    int snapshot_stype = -1;  // written into the snapshot when 0 or more

    void bonus_won(GameManagerBehavior&, Bonus b) override {
        heard.push_back(b == Bonus::Rocket ? "rocket" : b == Bonus::Heart ? "heart" : "wave rocket");
    }
    // The power goes into the text to prove the order: a run hit at power 4 must already hold 2
    // when this is called.
    void heart_lost(GameManagerBehavior& run) override {
        heard.push_back("heart lost, power " + std::to_string(run.power));
    }
    void health_gone(GameManagerBehavior&) override { heard.push_back("health gone"); }
    void defeat(GameManagerBehavior&) override { heard.push_back("defeat"); }
    void victory(GameManagerBehavior&) override { heard.push_back("victory"); }
    void wave_cleared(LevelManager& waves) override {
        heard.push_back("cleared " + std::to_string(waves.level_current));
    }
    // Notes the stype it was handed before replacing it, so a test can tell what an earlier
    // listener filled in from what is finally stored.
    void snapshot_due(LevelManager&, EndlessSnapshot& snap) override {
        heard.push_back("snapshot, stype " + std::to_string(snap.stype));
        if (snapshot_stype >= 0) snap.stype = snapshot_stype;
    }
    void rescue_due(LevelManager&) override { heard.push_back("rescue"); }
};

TEST_F(RunCoreTest, AnEndlessRunAnnouncesBonusesLostHeartsClearsSnapshotsAndRescues) {
    build({40, 40});
    run(3.1);
    RecordingListener rec;
    rec.snapshot_stype = 2;
    ASSERT_TRUE(gm->listeners.add(rec));
    ASSERT_TRUE(lm->listeners.add(rec));
    // 130000 passes the rocket step at 100000 and the heart step at 125000, so this one call makes
    // two announcements and raises the lives from 3 to 4.
    gm->set_Score(130000);  // a rocket and a heart, in that order
    gm->set_Power(4);
    gm->Defeat();           // three hearts: the run goes on, its power halved first
    EXPECT_FALSE(gm->gameOver);
    craft->numberStypeLast = 3;
    // Power 2 is low enough for the rescue to be due when group 27 starts.
    gm->set_Power(2);
    lm->level_current = 26;
    gm->wave = 26;
    clear_group();
    run(0.1);
    run(3);
    EXPECT_EQ(rec.heard, (std::vector<std::string>{"rocket", "heart", "heart lost, power 2", "cleared 26",
                                                   "snapshot, stype 3", "rescue"}));
    // The run's own listener filled in the craft's gun style; a listener after it may change it.
    EXPECT_EQ(keys::read(prefs(), keys::SaveStype), 2);
}

TEST_F(RunCoreTest, TheEndOfARunIsAnnouncedOnce) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*act)(GameManagerBehavior&);
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"defeat", [](GameManagerBehavior& g) { g.Defeat(); }, {"defeat"}},
        {"victory", [](GameManagerBehavior& g) { g.Victory(); }, {"victory"}},
        {"last wave", [](GameManagerBehavior& g) { g.set_Wave(g.maxwave); }, {"victory"}},
        {"health spent twice", [](GameManagerBehavior& g) { g.set_Health(0); g.set_Health(-1); }, {"health gone"}},
        {"health left", [](GameManagerBehavior& g) { g.set_Health(1); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.reset();
        build({2, 3});
        run(0.1);
        RecordingListener rec;
        ASSERT_TRUE(gm->listeners.add(rec));
        // No frame runs between the act and the check, so the announcement has to come from within
        // the call itself, unlike the panels, which appear later.
        c.act(*gm);
        EXPECT_EQ(rec.heard, c.heard);
        // The listener dies at the end of this pass while the engine lives until the next reset,
        // so it is taken off the list first.
        gm->listeners.remove(rec);
    }
}

TEST(RunListenersTest, ListenersAreToldInTheOrderAddedEachOnceUpToTheLimit) {
    struct Tagged : RunListener {
        std::vector<int>* log = nullptr;
        int tag = 0;
        void health_gone(GameManagerBehavior&) override { log->push_back(tag); }
    };
    std::vector<int> log;
    // One listener more than the list holds, so that the last one, l[4], can be refused.
    Tagged l[RunListeners::kMax + 1];
    for (int i = 0; i <= static_cast<int>(RunListeners::kMax); ++i) l[i].log = &log, l[i].tag = i;
    RunListeners list;
    // The tags are added as 2, 0, 1, 3, so the log can match only if the list keeps the order of
    // adding and not that of tags or addresses.
    EXPECT_TRUE(list.add(l[2]));
    EXPECT_FALSE(list.add(l[2]));  // already there
    EXPECT_TRUE(list.add(l[0]));
    EXPECT_TRUE(list.add(l[1]));
    EXPECT_TRUE(list.add(l[3]));
    EXPECT_FALSE(list.add(l[4]));  // past the limit
    EXPECT_EQ(list.size(), RunListeners::kMax);
    GameManagerBehavior run;  // not in any scene: only passed along
    list.tell(&RunListener::health_gone, run);
    EXPECT_EQ(log, (std::vector<int>{2, 0, 1, 3}));
    log.clear();
    // Removing from the middle must keep the others in order and free one place: 2, 0, 1, 3
    // becomes 2, 1, 3, and l[4] then joins at the end.
    list.remove(l[0]);
    list.remove(l[4]);  // never added: nothing changes
    EXPECT_TRUE(list.add(l[4]));
    list.tell(&RunListener::health_gone, run);
    EXPECT_EQ(log, (std::vector<int>{2, 1, 3, 4}));
}

// The victory pays 15 coins a level number: a number that is no level of the game is refused when
// the scene is read, before it can pay anything.
TEST(ScenesValueTest, OnlyTheMenuTheCampaignAndTheEndlessLevelAreLetIn) {
    register_game_types();
    auto engine = headless::make_engine({});
    SceneObject& o = engine->create("GameManager", nullptr, Engine::Mode::Staged);
    auto* run = o.add<GameManagerBehavior>();
    const FieldInfo* field = TypeRegistry::global().find("GameManagerBehavior")->field("scenesValue");
    ASSERT_NE(field, nullptr);
    const ReadContext ctx{*engine};
    // The accepted values include both ends of the campaign, 1 and 32. 40 comes last on purpose,
    // because the refusals below expect to find it still in the field.
    for (int level : {0, 1, 17, 32, 40}) {
        field->read(*run, level, ctx);
        EXPECT_EQ(run->scenesValue, level);
    }
    // 33, 39 and 41 sit right next to accepted values. The largest int is here because 15 times
    // that number no longer fits an int.
    for (long long bad : {2147483647LL, 33LL, 39LL, 41LL, -1LL, -2147483648LL}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(field->read(*run, bad, ctx), FieldError);
        EXPECT_EQ(run->scenesValue, 40) << "a refused value leaves the field as it was";
    }
}

TEST(EndlessSnapshotTest, ResetsMakeItFreshAndOnlySomeClearTheContinueFlag) {
    for (bool also_flag : {true, false}) {
        Preferences p;
        // The fifth value is the lives. 0 still counts as resumable, as the check below shows,
        // while the -1 at the end of the test does not.
        write_endless_snapshot(p, {5000, 60, 4, 3, 0, 2, 1});
        keys::write(p, keys::SaveKorbloADS, 1);
        keys::write(p, keys::SaveTimeSpawn, 0.7f);
        EXPECT_TRUE(endless_snapshot_resumable(p));
        reset_endless_snapshot(p, also_flag);
        EXPECT_FALSE(endless_snapshot_resumable(p));
        EXPECT_EQ(keys::read(p, keys::SavePower), 1);
        EXPECT_EQ(keys::read(p, keys::SaveHealth), 3);
        EXPECT_EQ(keys::read(p, keys::SaveWave), 0);
        EXPECT_EQ(keys::read(p, keys::SaveKorbloADS), also_flag ? 0 : 1);
        EXPECT_FLOAT_EQ(keys::read(p, keys::SaveTimeSpawn), 0.7f);  // never reset
    }
    Preferences p;
    write_endless_snapshot(p, {5000, 60, 4, 3, -1, 2, 1});
    EXPECT_FALSE(endless_snapshot_resumable(p));  // lives below 0: nothing to resume
}

// A level opened by name is recorded as the map would record it; other scenes leave the
// stored level alone.
TEST(OpenedLevelTest, OnlyCampaignLevelsAreRecorded) {
    struct Case {
        const char* scene;
        // The stored number is one less than the number in the name, so "Level5" gives 4. An
        // expected 7 means that the name was refused, for instance for a leading zero, trailing
        // letters, a small first letter or a number past the campaign's size.
        int level;        // what "Level" holds afterwards; 7 is what was stored before
        // The limit follows the campaign's size: "Level3" of 3 is recorded, "Level4" of 3 is not,
        // "Level33" is let in once there are 33, and with 0 levels even "Level1" is refused.
        int levels = 32;  // the campaign's size
    };
    const Case cases[] = {
        {"Level1", 0},    {"Level5", 4},       {"Level32", 31},  {"Level40", 7}, {"Level33", 7},
        {"Level0", 7},    {"Level07", 7},      {"Level", 7},     {"Level5x", 7}, {"Level123", 7},
        {"Main", 7},      {"Map_Level", 7},    {"Loading", 7},   {"level5", 7},  {"Level3", 2, 3},
        {"Level4", 7, 3}, {"Level33", 32, 33}, {"Level1", 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + " of " + std::to_string(c.levels));
        Preferences p;
        keys::write(p, keys::Level, 7);
        remember_opened_level(p, c.scene, c.levels);
        EXPECT_EQ(keys::read(p, keys::Level), c.level);
    }
}

}  // namespace
}  // namespace hs
