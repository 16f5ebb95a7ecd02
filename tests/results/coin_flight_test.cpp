// Coins flying on the result screens over Level1's shell: on a victory they leave the coin row
// while its balance counts up and are all home once it has; an endless defeat that pays shows
// the balance, which goes from the old to the new as they land; a campaign defeat pays
// nothing and flies nothing.
#include "results/coin_flight.h"

#include "../screens/shell_fixture.h"
#include "keys/keys.h"
#include "run/game_manager_behavior.h"

namespace hs::testing {
namespace {

class CoinFlightTest : public ShellTest {
protected:
    GameManagerBehavior& start(const char* scene, int score) {
        run(std::string("load ") + scene + "; frames 2");
        auto& gm = comp<GameManagerBehavior>("GameManager");
        gm.score = score;
        gm.time = 60;
        gm.gameOver = true;
        return gm;
    }
    int in_air(const std::string& panel) {
        int n = 0;
        for (int i = 1; i <= 8; ++i) n += shown(panel + "/Coins/C" + std::to_string(i));
        return n;
    }
};

TEST_F(CoinFlightTest, VictoryCoinsFlyToTheBalanceWhileItCountsAndAllLand) {
    const std::string panel = "GameManager/Canvas/Victory";
    keys::write(prefs(), keys::GOLD, 500);
    start("Level1", 20000);
    at(panel).show();
    const int paid = keys::read(prefs(), keys::GOLD) - 500;
    ASSERT_GT(paid, 0);
    int most = 0;
    bool moved = false;
    Vec3 first_seen;
    for (int i = 0; i < 30; ++i) {
        run("frames 1");
        most = std::max(most, in_air(panel));
        if (shown(panel + "/Coins/C1")) {
            const Vec3 p = at(panel + "/Coins/C1").local_position();
            if (first_seen == Vec3{}) first_seen = p;
            moved = moved || p != first_seen;
        }
    }
    EXPECT_GE(most, 3) << "coins in the air while the balance counts";
    EXPECT_TRUE(moved);
    run("wait 2");
    EXPECT_EQ(in_air(panel), 0);
    EXPECT_EQ(text(panel + "/Box/Gold"), std::to_string(500 + paid));
    EXPECT_EQ(keys::read(prefs(), keys::GOLD), 500 + paid) << "the coins are only a look";
}

TEST_F(CoinFlightTest, AnEndlessDefeatShowsTheBalanceRisingAsTheCoinsLand) {
    const std::string panel = "GameManager/Canvas/Defeat";
    keys::write(prefs(), keys::GOLD, 1000);
    start("Endless", 25000).healthPlayerEndless = 0;  // 30 × 5 = 150 coins
    at("GameManager/Player_ingame").hide();
    comp<GameManagerBehavior>("GameManager").Defeat();
    run("until shown " + panel + " 2; frames 2");
    ASSERT_TRUE(shown(panel + "/Box/Balance"));
    const int first = std::stoi(text(panel + "/Box/Balance/Amount"));
    EXPECT_EQ(first, 1000);
    run("wait 0.75");
    const int mid = std::stoi(text(panel + "/Box/Balance/Amount"));
    EXPECT_GT(mid, 1000);
    EXPECT_LT(mid, 1150);
    run("wait 3");
    EXPECT_EQ(text(panel + "/Box/Balance/Amount"), "1150");
    EXPECT_EQ(in_air(panel), 0);
    EXPECT_EQ(keys::read(prefs(), keys::GOLD), 1150);
}

TEST_F(CoinFlightTest, ACampaignDefeatFliesNoCoins) {
    const std::string panel = "GameManager/Canvas/Defeat";
    keys::write(prefs(), keys::GOLD, 1000);
    start("Level1", 25000);
    at("GameManager/Player_ingame").hide();
    comp<GameManagerBehavior>("GameManager").Defeat();
    run("until shown " + panel + " 2");
    for (int i = 0; i < 60; ++i) {
        run("frames 1");
        ASSERT_EQ(in_air(panel), 0);
    }
    EXPECT_FALSE(shown(panel + "/Box/Balance"));
}

}  // namespace
}  // namespace hs::testing
