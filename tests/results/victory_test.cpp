// The victory screen over Level1's shell: the tally branch by branch, records, the coin
// reward, the endless result and the ways on.
#include "results/victory.h"

#include <climits>
#include <vector>

#include "../screens/shell_fixture.h"
#include "keys/keys.h"
#include "run/game_manager_behavior.h"

namespace hs::testing {
namespace {

// The box path is the panel path plus "/Box", so renaming the panel in the scene means changing
// both. They are plain character pointers, which is why the code below wraps one side in
// std::string before joining a child's name to it.
constexpr const char* kPanel = "GameManager/Canvas/Victory";
constexpr const char* kBox = "GameManager/Canvas/Victory/Box";

// What the labels showed in one frame of the tally.
struct Frame {
    // The score, time, bonus and total labels as numbers. snapshot() fills this struct by
    // position, so reordering the members without reordering its return list would still compile
    // and would mix up the labels.
    int s, t, b, n;
    bool time_shown, bonus_shown, total_shown, buttons;
};

class VictoryTest : public ShellTest {
protected:
    // Loads the scene afresh, so a case starts with a newly loaded panel and not one an earlier
    // case has counted on. The returned reference belongs to the scene just loaded; callers fetch
    // it again after a load instead of keeping an old one.
    GameManagerBehavior& start_level(const char* scene = "Level1") {
        run(std::string("load ") + scene + "; frames 2");
        return comp<GameManagerBehavior>("GameManager");
    }
    // Shows the panel for a run with score S and time T, then records the tally frame by frame
    // until the buttons are up (and a few frames more).
    std::vector<Frame> tally(int S, int T, int level = 1) {
        GameManagerBehavior& gm = start_level();
        gm.scenesValue = level;
        gm.score = S;
        gm.time = T;
        gm.gameOver = true;
        // The run's values have to be in place before this call: showing the panel is what begins
        // the count, and it pays and records from them at once.
        at(kPanel).show();
        std::vector<Frame> frames;
        // The five frames after the buttons appear let a late change to a label show up in the
        // last frame. A tally that never finishes stops at 2000 frames, so callers check that the
        // last frame has its buttons before trusting its values.
        for (int i = 0, after = 0; i < 2000 && after < 5; ++i) {
            run("frames 1");
            frames.push_back(snapshot());
            if (frames.back().buttons) ++after;
        }
        return frames;
    }
    Frame snapshot() {
        // Labels are read whether their row is shown or not, so the hidden total of a run without
        // a bonus can still be checked. std::stoi throws if a label holds no number.
        auto num = [&](const char* row) { return std::stoi(text(std::string(kBox) + "/" + row)); };
        auto on = [&](const char* row) { return shown(std::string(kBox) + "/" + row); };
        return {num("Score"), num("Time"), num("Bonus"), num("Total"),
                on("Time"),   on("Bonus"), on("Total"),  on("Next") && on("Back") && on("Replay")};
    }
    Victory& victory() { return comp<Victory>(kPanel); }
};

// The largest step a label took while counting up.
int biggest_rise(const std::vector<Frame>& fs, int Frame::*label) {
    int best = 0;
    for (std::size_t i = 1; i < fs.size(); ++i) best = std::max(best, fs[i].*label - fs[i - 1].*label);
    return best;
}

TEST_F(VictoryTest, TheTallyCountsEachPhaseToItsExactValue) {
    // The bonus is S - 10 × T and the total is S plus that bonus. S 1000 with T 60 gives 400 and
    // 1400, in steps of 1000 / 50 = 20 and 400 / 50 = 8. S 300 with T 100 gives -700, so no bonus
    // is counted and the total is -400. S 1010 climbs by 20 and passes its mark at 1020, while its
    // bonus stops exactly at 1010.
    struct Case {
        int S, T;
        int score_step, time_peak, bonus_step;
        int score_end, time_end, bonus_end, total_end;
        bool bonus_shown, total_shown;
    } cases[] = {
        {1000, 60, 20, 60, 8, 1000, 0, 400, 1400, true, true},
        {1000, 97, 20, 97, 1, 1000, 0, 30, 1030, true, true},    // 30 div 50 is 0: steps of 1
        {300, 100, 6, 100, 0, 300, 100, 0, -400, false, false},  // no bonus phase: set unseen
        {0, 20, 0, 20, 0, 0, 20, 0, -200, false, false},         // no score phase
        {1010, 0, 20, 0, 20, 1020, 0, 1010, 2020, true, true},   // no time phase: overshoot kept
        {1000, 30, 20, 30, 14, 1000, 0, 700, 1700, true, true},  // the time never runs down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("S " + std::to_string(c.S) + ", T " + std::to_string(c.T));
        std::vector<Frame> fs = tally(c.S, c.T);
        ASSERT_TRUE(fs.back().buttons);
        const Frame& end = fs.back();
        EXPECT_EQ(biggest_rise(fs, &Frame::s), c.score_step);
        EXPECT_EQ(biggest_rise(fs, &Frame::b), c.bonus_step);
        // The last frame cannot tell how far the time counted, since from fifty seconds on it has
        // run back down to 0 by then; the highest value seen can.
        int peak = 0;
        for (const Frame& f : fs) peak = std::max(peak, f.t);
        EXPECT_EQ(peak, c.time_peak);
        EXPECT_EQ(end.s, c.score_end);
        EXPECT_EQ(end.t, c.time_end);
        EXPECT_EQ(end.b, c.bonus_end);
        EXPECT_EQ(end.n, c.total_end);
        EXPECT_EQ(end.bonus_shown, c.bonus_shown);
        EXPECT_EQ(end.total_shown, c.total_shown);
        EXPECT_EQ(victory().totalScore, c.total_end);
    }
}

TEST_F(VictoryTest, TheTimeRunsDownWhileTheBonusCountsOnlyFromFiftySecondsOn) {
    struct Case {
        int T;
        int time_step;  // how the time label moves in each frame of the bonus count
    } cases[] = {{60, -1}, {30, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.T);
        std::vector<Frame> fs = tally(1000, c.T);
        int bonus_frames = 0;
        for (std::size_t i = 1; i < fs.size(); ++i) {
            // Keeps just the frames in which an already visible bonus moved, so the score and time
            // phases and the frames after the count are left out.
            if (!fs[i - 1].bonus_shown || fs[i].b == fs[i - 1].b) continue;  // a bonus step
            ++bonus_frames;
            // Once the time has reached 0 it has nothing left to lose, so a step of -1 is expected
            // only from a positive value.
            if (fs[i - 1].t > 0) {
                EXPECT_EQ(fs[i].t - fs[i - 1].t, c.time_step) << "frame " << i;
            }
        }
        // Without this the loop could pass having compared nothing. Both cases need about 50
        // steps: 400 by 8 and 700 by 14.
        EXPECT_GT(bonus_frames, 40);
    }
}

TEST_F(VictoryTest, TheButtonsAreRevealedOnceAndLeadOn) {
    tally(1000, 60);
    EXPECT_EQ(victory().countUnhideBtn, 1);
    // Next is hidden by hand after the reveal, so if the panel revealed its buttons on every
    // finished frame, Next would be back within the three frames that follow.
    at(kBox + std::string("/Next")).hide();
    run("frames 3");
    EXPECT_FALSE(shown(kBox + std::string("/Next")));  // the finish branch does not reveal again
    at(kBox + std::string("/Next")).show();
    EXPECT_EQ(interstitials(), 1);
    EXPECT_EQ(keys::read(prefs(), keys::CountVictory), 1);
    run("tap GameManager/Canvas/Victory/Box/Replay");
    EXPECT_FALSE(shown(kPanel));
    EXPECT_TRUE(shown("GameManager/Canvas/ShopReplay"));
    at(kPanel).show();
    run("frames 200; tap GameManager/Canvas/Victory/Box/Next");
    EXPECT_EQ(keys::read(prefs(), keys::scenesname), "Map_Level");
    EXPECT_TRUE(host_got("OpenOnClick_Next"));
}

TEST_F(VictoryTest, ACampaignWinRecordsTheBestTotalAndTheHighestLevelDone) {
    // With total 2 × S - 10 × T, S 2600 and T 0 make 5200, which beats 5000, and S 1000 with T 10
    // makes 1900. The label holds the best from before the win, so it differs from the stored
    // value whenever a record falls.
    struct Case {
        int level, best_before, S, T, done_before;
        int label, best_after, done_after;
        bool new_record;  // marked once the buttons are up
    } cases[] = {
        {3, 5000, 2400, 0, 2, 5000, 5000, 3, false},  // total 4800: the old best stays
        {3, 5000, 2600, 0, 2, 5000, 5200, 3, true},   // total 5200: stored, the label shows the old one
        {3, 5000, 2500, 0, 2, 5000, 5000, 3, false},  // equal is no record
        {5, 0, 1000, 10, 7, 0, 1900, 7, true},        // a lower level leaves "TotalLevelDone" alone
        {8, 0, 1000, 10, 7, 0, 1900, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        GameManagerBehavior& gm = start_level();
        keys::write_high_score(prefs(), c.level, c.best_before);
        keys::write(prefs(), keys::TotalLevelDone, c.done_before);
        // Only the level number is replaced; the scene is still Level1's, which lets one shell
        // stand for levels 3, 5 and 8.
        gm.scenesValue = c.level;
        gm.score = c.S;
        gm.time = c.T;
        at(kPanel).show();
        EXPECT_EQ(text(kBox + std::string("/HighScore")), std::to_string(c.label));
        EXPECT_TRUE(shown(kBox + std::string("/HighScore/Caption")));
        EXPECT_FALSE(shown(kBox + std::string("/HighScore/CaptionEL")));
        // No frame has run since the panel was shown, so these checks also prove that the records
        // are stored at once and do not wait for the count.
        EXPECT_EQ(keys::read_high_score(prefs(), c.level), c.best_after);
        EXPECT_EQ(keys::read(prefs(), keys::TotalLevelDone), c.done_after);
        EXPECT_FALSE(shown(kBox + std::string("/NewRecord"))) << "not before the count is done";
        run("until shown GameManager/Canvas/Victory/Box/Next 30");
        EXPECT_EQ(shown(kBox + std::string("/NewRecord")), c.new_record);
    }
}

TEST_F(VictoryTest, TheCoinRewardIsPaidAtOnceAndCountedUpOnItsLabel) {
    // The values fit 15 coins per level plus 30 for each full 5000 points: level 7 with 12000
    // gives 105 + 60 = 165, and 4999 points add nothing to level 1's 15.
    EXPECT_EQ(Victory::coin_reward(1, 4999), 15);
    EXPECT_EQ(Victory::coin_reward(7, 12000), 165);
    EXPECT_EQ(Victory::coin_reward(40, 10000), 660);
    GameManagerBehavior& gm = start_level();
    keys::write(prefs(), keys::GOLD, 100);
    gm.score = 4999;
    gm.time = 10;
    at(kPanel).show();
    EXPECT_EQ(keys::read(prefs(), keys::GOLD), 115);
    // The balance in the preferences is already 115, while the label starts from the old 100 and
    // catches up frame by frame.
    EXPECT_EQ(text(kBox + std::string("/Gold")), "100");
    std::vector<int> seen;
    for (int i = 0; i < 20; ++i) {
        run("frames 1");
        seen.push_back(std::stoi(text(kBox + std::string("/Gold"))));
    }
    EXPECT_EQ(seen[0], 101);  // 15 div 40 is 0: one coin a frame
    EXPECT_EQ(seen[13], 114);
    EXPECT_EQ(seen.back(), 115);
}

TEST_F(VictoryTest, TheCoinRewardNearTheTopHoldsTheBalanceAtTheLargestInt) {
    GameManagerBehavior& gm = start_level();
    // Only 5 coins fit below the limit and the reward is 315, so a plain addition would overflow a
    // signed int, which is undefined in C++.
    keys::write(prefs(), keys::GOLD, INT_MAX - 5);
    gm.score = 50000;  // 15 + 300 coins
    gm.time = 10;
    at(kPanel).show();
    EXPECT_EQ(keys::read(prefs(), keys::GOLD), INT_MAX);
    run("frames 40");
    EXPECT_EQ(text(kBox + std::string("/Gold")), std::to_string(INT_MAX)) << "the label counts to it too";
}

TEST_F(VictoryTest, AnEndlessWinStoresItsWaveAndStartsTheNextRunFresh) {
    run("load Endless; frames 2");
    auto& gm = comp<GameManagerBehavior>("GameManager");
    keys::write(prefs(), keys::EndLessHighScore, 99);
    keys::write(prefs(), keys::HighScoreEL, 10);
    // Saves a run in progress so that the checks below can see it replaced by starting values.
    write_endless_snapshot(prefs(), {5000, 90, 7, 3, 1, 2, 1});
    keys::write(prefs(), keys::SaveKorbloADS, 1);
    gm.wave = 30;
    gm.score = 5000;
    gm.time = 100;
    at(kPanel).show();
    // The wave is stored without comparing it, so 99 gives way to 30, whereas the endless score
    // keeps the larger of 10 and 2 × 5000 - 10 × 100 = 9000.
    EXPECT_EQ(keys::read(prefs(), keys::EndLessHighScore), 30);  // even below the stored one
    EXPECT_EQ(text(kBox + std::string("/HighScore")), "30");
    EXPECT_TRUE(shown(kBox + std::string("/HighScore/CaptionEL"))) << "the row holds the best wave";
    EXPECT_FALSE(shown(kBox + std::string("/HighScore/Caption")));
    EXPECT_EQ(keys::read(prefs(), keys::HighScoreEL), 9000);
    EXPECT_EQ(keys::read(prefs(), keys::SaveScore), 0);
    EXPECT_EQ(keys::read(prefs(), keys::SaveHealth), 3);
    EXPECT_EQ(keys::read(prefs(), keys::SavePower), 1);
    // A win clears the used continue, unlike an endless defeat, which leaves this key at 1.
    EXPECT_EQ(keys::read(prefs(), keys::SaveKorbloADS), 0);
    // Matches the reward for level 40 with 5000 points: 600 + 30.
    EXPECT_EQ(keys::read(prefs(), keys::GOLD), 630);
    run("until shown GameManager/Canvas/Victory/Box/Next 30");
    EXPECT_TRUE(shown(kBox + std::string("/NewRecord"))) << "9000 beat the endless best of 10";
}

}  // namespace
}  // namespace hs::testing
