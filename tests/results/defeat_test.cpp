// The defeat screen over Level1's shell: its tally, the endless records and snapshot, the
// ways out and their adverts, and the continue offered once for a rewarded advert.
#include "results/defeat.h"

#include <climits>
#include <vector>

#include "../screens/shell_fixture.h"
#include "keys/keys.h"
#include "player/player.h"
#include "rules/craft_hit.h"
#include "run/game_manager_behavior.h"
#include "screens/before_play.h"

namespace hs::testing {
namespace {

constexpr const char* kPanel = "GameManager/Canvas/Defeat";
const std::string kBox = "GameManager/Canvas/Defeat/Box";
const std::string kShop = "GameManager/Canvas/ShopReplay";

class DefeatTest : public ShellTest {
protected:
    GameManagerBehavior& start(const char* scene, int S, int T, int wave = 0) {
        run(std::string("load ") + scene + "; frames 2");
        auto& gm = comp<GameManagerBehavior>("GameManager");
        gm.score = S;
        gm.time = T;
        gm.wave = wave;
        return gm;
    }
    // Loses the run as the game does: the craft is hidden and the run state's defeat runs.
    void lose() {
        at("GameManager/Player_ingame").hide();
        comp<GameManagerBehavior>("GameManager").Defeat();
        run("until shown GameManager/Canvas/Defeat 2");
    }
    int label(const char* row) { return std::stoi(text(kBox + "/" + row)); }
    bool buttons() { return shown(kBox + "/Back") && shown(kBox + "/Replay"); }
    // Frames until the buttons appear.
    int frames_to_buttons() {
        for (int i = 1; i < 1000; ++i) {
            run("frames 1");
            if (buttons()) return i;
        }
        return -1;
    }
};

TEST_F(DefeatTest, TheTallyCountsScoreTimeAndTotal) {
    struct Case {
        int S, T;
        int score_end, total_end;
        int max_frames;  // the buttons are up by then
    } cases[] = {
        {0, 20, 0, 0, 22},  // no score: time, then the buttons at once
        {1000, 60, 1000, 1000, 165},
        {30, 10, 30, 30, 75},        // steps of 1
        {1010, 0, 1020, 1010, 110},  // no time phase: the score keeps its overshoot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("S " + std::to_string(c.S) + ", T " + std::to_string(c.T));
        start("Level1", c.S, c.T);
        lose();
        int n = frames_to_buttons();
        ASSERT_GT(n, 0);
        EXPECT_LE(n, c.max_frames);
        run("frames 3");
        EXPECT_EQ(label("Score"), c.score_end);
        EXPECT_EQ(label("Time"), c.T);
        EXPECT_EQ(label("Total"), c.total_end);
        EXPECT_TRUE(shown(kBox + "/Total"));  // a campaign defeat shows bonus and total
        EXPECT_FALSE(shown(kBox + "/Wave"));  // the endless rows stay hidden
    }
}

TEST_F(DefeatTest, TheScoreCountsInFiftiethsAndTheTimeOneByOne) {
    start("Level1", 1000, 60);
    lose();
    std::vector<int> s, t;
    for (int i = 0; i < 120; ++i) {
        run("frames 1");
        s.push_back(label("Score"));
        t.push_back(label("Time"));
    }
    EXPECT_EQ(s[0], 20);
    EXPECT_EQ(s[1], 40);
    EXPECT_EQ(s[49], 1000);
    EXPECT_EQ(t[50], 1);
    EXPECT_EQ(t[51], 2);
    EXPECT_EQ(t[109], 60);
}

TEST_F(DefeatTest, AnEndlessDefeatPaysKeepsItsRecordsAndClearsTheSnapshotButNotItsContinue) {
    struct Case {
        int S, wave, best_wave_before;
        int best_wave_after, coins;
    } cases[] = {{12000, 11, 9, 12, 60}, {4999, 11, 15, 15, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.S);
        start("Endless", c.S, 80, c.wave);
        keys::write(prefs(), keys::GOLD, 10);
        keys::write(prefs(), keys::EndLessHighScore, c.best_wave_before);
        keys::write(prefs(), keys::HighScoreEL, 5000);
        write_endless_snapshot(prefs(), {c.S, 80, c.wave, 3, 0, 1, 2});
        keys::write(prefs(), keys::SaveKorbloADS, 1);
        comp<GameManagerBehavior>("GameManager").healthPlayerEndless = 0;
        lose();
        EXPECT_EQ(keys::read(prefs(), keys::GOLD), 10 + c.coins);
        EXPECT_TRUE(shown(kBox + "/Gold"));
        EXPECT_EQ(text(kBox + "/Gold"), "+" + std::to_string(c.coins)) << "the player sees the pay";
        EXPECT_EQ(keys::read(prefs(), keys::EndLessHighScore), c.best_wave_after);
        EXPECT_EQ(label("Wave"), 12);
        EXPECT_TRUE(shown(kBox + "/Wave"));
        EXPECT_EQ(label("HighScore"), c.best_wave_after);
        EXPECT_EQ(label("HighScoreEL"), std::max(5000, c.S));
        EXPECT_EQ(keys::read(prefs(), keys::SaveScore), 0);
        EXPECT_EQ(keys::read(prefs(), keys::SaveWave), 0);
        EXPECT_EQ(keys::read(prefs(), keys::SaveHealth), 3);
        EXPECT_EQ(keys::read(prefs(), keys::SaveKorbloADS), 1);
        // The used continue is not offered again, and back leads to the main menu.
        ASSERT_GT(frames_to_buttons(), 0);
        EXPECT_FALSE(shown(kBox + "/TakeHeath"));
        EXPECT_TRUE(shown(kBox + "/Back/IconHome")) << "Back shows where it leads";
        EXPECT_FALSE(shown(kBox + "/Back/Icon"));
        EXPECT_TRUE(shown(kBox + "/HighScore/CaptionEL")) << "the best shown is a wave";
        EXPECT_FALSE(shown(kBox + "/HighScore/Caption"));
        run("tap GameManager/Canvas/Defeat/Box/Back");
        EXPECT_EQ(keys::read(prefs(), keys::scenesname), "Main");
    }
}

TEST_F(DefeatTest, AnEndlessDefeatsPayNearTheTopHoldsTheBalanceAtTheLargestInt) {
    start("Endless", 50000, 80, 11);  // 300 coins
    keys::write(prefs(), keys::GOLD, INT_MAX - 100);
    comp<GameManagerBehavior>("GameManager").healthPlayerEndless = 0;
    lose();
    EXPECT_EQ(keys::read(prefs(), keys::GOLD), INT_MAX);
}

TEST_F(DefeatTest, ACampaignDefeatPaysNothingShowsTheBestAndLeadsToTheMap) {
    start("Level1", 20000, 30);
    keys::write(prefs(), keys::GOLD, 10);
    keys::write_high_score(prefs(), 1, 7777);
    lose();
    EXPECT_EQ(keys::read(prefs(), keys::GOLD), 10);
    EXPECT_FALSE(shown(kBox + "/Gold"));
    EXPECT_EQ(label("HighScore"), 7777);
    ASSERT_GT(frames_to_buttons(), 0);
    EXPECT_TRUE(shown(kBox + "/Back/Icon")) << "Back shows the way to the map, not home";
    EXPECT_FALSE(shown(kBox + "/Back/IconHome"));
    EXPECT_TRUE(shown(kBox + "/HighScore/Caption"));
    EXPECT_FALSE(shown(kBox + "/HighScore/CaptionEL"));
    run("tap GameManager/Canvas/Defeat/Box/Back");
    EXPECT_EQ(keys::read(prefs(), keys::scenesname), "Map_Level");
    EXPECT_EQ(interstitials(), 1);
}

// A campaign result has a row fewer than an endless one; its box closes up around the rows
// it shows, so the spaces above, between and below match the endless box's.
TEST_F(DefeatTest, TheBoxClosesUpAroundTheRowsItsModeShows) {
    struct Case {
        const char* scene;
        std::vector<std::string> rows;  // top to bottom
    } cases[] = {
        {"Level1", {"Score", "Time", "Bonus", "Total", "HighScore"}},
        {"Endless", {"Score", "Time", "Wave", "HighScoreEL", "HighScore", "Gold"}},
    };
    auto y = [&](const std::string& row) { return at(kBox + "/" + row).local_position().y; };
    auto half = [&](const std::string& row) { return comp<UIRect>(kBox + "/" + row).size.y / 2; };
    struct Spaces {
        float above_title, below_rows, below_buttons;
    };
    std::vector<Spaces> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        start(c.scene, 100, 10).healthPlayerEndless = 0;  // the last life, where endless
        lose();
        ASSERT_GT(frames_to_buttons(), 0);
        for (int showing = 0; showing < 2; ++showing) {  // a second showing lays out the same
            const float box = comp<UIRect>(kBox).size.y / 2;
            for (std::size_t i = 0; i < c.rows.size(); ++i) {
                EXPECT_TRUE(shown(kBox + "/" + c.rows[i])) << c.rows[i];
                if (i > 0) {
                    EXPECT_NEAR(y(c.rows[i - 1]) - y(c.rows[i]), 80, 0.5f) << c.rows[i];
                }
            }
            seen.push_back({box - (y("Title") + half("Title")),
                            y(c.rows.back()) - half(c.rows.back()) - (y("TakeHeath") + half("TakeHeath")),
                            y("Replay") - half("Replay") + box});
            at(kPanel).hide();
            at(kPanel).show();
        }
    }
    ASSERT_EQ(seen.size(), 4u);
    for (const Spaces& s : seen) {
        EXPECT_NEAR(s.above_title, seen.back().above_title, 0.5f);
        EXPECT_NEAR(s.below_rows, seen.back().below_rows, 0.5f) << "no blank band under the rows";
        EXPECT_NEAR(s.below_buttons, seen.back().below_buttons, 0.5f);
    }
}

TEST_F(DefeatTest, TheContinueIsOfferedOnceAndPutsTheCraftBack) {
    start("Level1", 500, 40);
    keys::write(prefs(), keys::GOLD, 3500);
    lose();
    ASSERT_GT(frames_to_buttons(), 0);
    ASSERT_TRUE(shown(kBox + "/TakeHeath"));
    run("tap GameManager/Canvas/Defeat/Box/TakeHeath; frames 2");
    EXPECT_TRUE(shown(kPanel));  // nothing until the advert has been watched
    run("host GetAndroidMsg RewardTakeHeath; frames 1");
    EXPECT_FALSE(shown(kPanel));
    EXPECT_TRUE(shown(kShop));
    EXPECT_TRUE(shown(kShop + "/UI/Continue"));
    EXPECT_FALSE(shown(kShop + "/UI/Start"));
    EXPECT_FALSE(shown(kShop + "/UI/Back"));
    EXPECT_EQ(text(kBox + "/Score"), "0");
    run("tap GameManager/Canvas/ShopReplay/UI/Bullet; tap GameManager/Canvas/ShopReplay/UI/Continue");
    auto& gm = comp<GameManagerBehavior>("GameManager");
    EXPECT_FALSE(gm.gameOver);
    ASSERT_TRUE(shown("GameManager/Player_ingame"));
    EXPECT_EQ(at("GameManager/Player_ingame").position().y, -3);
    EXPECT_EQ(keys::read(prefs(), keys::GOLD), 500);
    EXPECT_EQ(keys::read(prefs(), keys::BoughtItem1), 0);  // applied by the level
    // The shop is back in its normal mode for its next showing.
    EXPECT_FALSE(shown(kShop));
    EXPECT_TRUE(at(kShop + "/UI/Start").shown_self());
    EXPECT_TRUE(at(kShop + "/UI/Back").shown_self());
    EXPECT_FALSE(at(kShop + "/UI/Continue").shown_self());
    // A second defeat on the same screen offers no continue and shows no advert on leaving.
    run("frames 30");
    int ads = interstitials();
    lose();
    ASSERT_GT(frames_to_buttons(), 0);
    EXPECT_FALSE(shown(kBox + "/TakeHeath"));
    run("tap GameManager/Canvas/Defeat/Box/Replay");
    EXPECT_TRUE(shown(kShop));
    EXPECT_TRUE(shown(kShop + "/UI/Start"));
    EXPECT_EQ(interstitials(), ads);
}

// Put back among enemies and eggs, the craft is not lost in the first instant.
TEST_F(DefeatTest, TheContinuedCraftIsShieldedForAMoment) {
    auto& gm = start("Level1", 500, 40);
    lose();
    ASSERT_GT(frames_to_buttons(), 0);
    run("tap GameManager/Canvas/Defeat/Box/TakeHeath; host GetAndroidMsg RewardTakeHeath; frames 1");
    run("tap GameManager/Canvas/ShopReplay/UI/Continue");
    SceneObject& body = at("GameManager/Player_ingame/Body");
    auto hit = [&] { return hit_craft({&body, &gm, {}, true}); };
    EXPECT_TRUE(shown("GameManager/Player_ingame/SaveZone"));
    EXPECT_TRUE(hit());
    run("wait 2");
    EXPECT_TRUE(hit());
    EXPECT_FALSE(gm.gameOver);
    EXPECT_TRUE(shown("GameManager/Player_ingame"));
    run("wait 0.6");
    EXPECT_FALSE(shown("GameManager/Player_ingame/SaveZone"));
    EXPECT_FALSE(hit());
    EXPECT_TRUE(gm.gameOver);
    EXPECT_FALSE(shown("GameManager/Player_ingame"));
}

// The endless run on its last life: the hit ends it once, though chickens fly on.
TEST_F(DefeatTest, TheLastEndlessLifeIsLostOnce) {
    run("load Level40; frames 2; set GameManager.GameManagerBehavior.healthPlayerEndless 1");
    run("until shown GameManager/Canvas/Defeat 120; wait 3");
    auto& gm = comp<GameManagerBehavior>("GameManager");
    EXPECT_EQ(gm.healthPlayerEndless, 0);  // -1 when a chicken met the craft left in play
    EXPECT_FALSE(shown("GameManager/Player_ingame"));
}

TEST_F(DefeatTest, AnEndlessContinueUsesTheRunsOneContinue) {
    start("Endless", 500, 40, 3);
    comp<GameManagerBehavior>("GameManager").healthPlayerEndless = 0;
    lose();
    ASSERT_GT(frames_to_buttons(), 0);
    ASSERT_TRUE(shown(kBox + "/TakeHeath"));
    run("tap GameManager/Canvas/Defeat/Box/TakeHeath; host GetAndroidMsg RewardTakeHeath; frames 1");
    EXPECT_EQ(keys::read(prefs(), keys::SaveKorbloADS), 1);
    EXPECT_EQ(keys::read(prefs(), keys::SaveHealth), 0);
    EXPECT_EQ(text("GameManager/Canvas/HeartText"), "X 1");
}

TEST_F(DefeatTest, AContinuedEndlessRunIsPaidOnlyForThePointsSinceItsFirstDefeat) {
    auto& gm = start("Endless", 12000, 40, 3);
    keys::write(prefs(), keys::GOLD, 10);
    gm.healthPlayerEndless = 0;
    lose();
    EXPECT_EQ(keys::read(prefs(), keys::GOLD), 70);
    ASSERT_GT(frames_to_buttons(), 0);
    run("tap GameManager/Canvas/Defeat/Box/TakeHeath; host GetAndroidMsg RewardTakeHeath; frames 1");
    run("tap GameManager/Canvas/ShopReplay/UI/Continue; frames 1");
    gm.score = 16000;  // 90 coins' worth in all, 60 of them paid
    lose();
    EXPECT_EQ(keys::read(prefs(), keys::GOLD), 100);
    EXPECT_EQ(text(kBox + "/Gold"), "+30");
}

}  // namespace
}  // namespace hs::testing
