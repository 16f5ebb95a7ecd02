// The shop panel, on the map and in a level: purchases, what reaches "GOLD", the caption,
// the advert skip after a victory, the bonus-coin panel and the rewarded coins.
#include "screens/before_play.h"

#include <climits>

#include "keys/keys.h"
#include "player/player.h"
#include "shell_fixture.h"

namespace hs::testing {
namespace {

// Drives the shop panel by scripted taps, preference writes and host messages, then checks the
// component, the visible objects and the stored preferences. The shop is reached in two ways, from
// the map and from a paused level, and much of the behaviour is shared. Two balances matter
// throughout: the shop's running `gold`, which a purchase lowers at once, and the stored "GOLD",
// which stays as it was until Start writes the running balance over it. Back therefore gives up
// the purchases. Coins from an advert are added to both balances.
constexpr const char* kShop = "Canvas/Shop";
constexpr const char* kPauseShop = "GameManager/Canvas/ShopPause";

class BeforePlayTest : public ShellTest {
protected:
    // The map's shop, shown with a balance.
    BeforePlay& open_map_shop(int gold) {
        // "GOLD" has to be written before the panel is shown, because the shop takes its running
        // balance from the preference on showing.
        run("load Map; frames 1; pref GOLD int " + std::to_string(gold));
        at(kShop).show();
        return comp<BeforePlay>(kShop);
    }
    // Level1's shop from the pause panel.
    BeforePlay& open_pause_shop(int gold) {
        // The pause button comes first, so the shop opens over a level whose time scale is 0. The
        // balance is set before the Shopping tap for the same reason as on the map.
        run("load Level1; frames 2; pref GOLD int " + std::to_string(gold) +
            "; tap GameManager/Canvas/PauseButton; tap GameManager/Canvas/Pause/Box/Shopping");
        return comp<BeforePlay>(kPauseShop);
    }
    // Needs both full opacity and the "Bought" mark. A false result therefore tells that at least
    // one of them is missing, not that both are.
    bool looks_bought(const std::string& button) {
        return comp<Image>(button).color.a == 1 && shown(button + "/Bought");
    }
};

// The comparison is strict: 3000 coins do not buy the 3000-coin boost, while 3001 do and leave 1.
// Two presses on Power from 9000 leave 7000, not 5000, as the second one is refused.
TEST_F(BeforePlayTest, APurchaseNeedsMoreThanThePriceAndOnlyOnce) {
    struct Case {
        int gold;
        const char* button;
        int presses;
        int gold_after;
        bool bought;
    } cases[] = {
        {3000, "Bullet", 1, 3000, false}, {3001, "Bullet", 1, 1, true},   {2000, "Power", 1, 2000, false},
        {2001, "Power", 1, 1, true},      {9000, "Power", 2, 7000, true},  // the second press finds
                                                                           // "BoughtItem2" set
        {8000, "Heath", 1, 8000, false},  {8001, "Heath", 1, 1, true},     // no craft on the map
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " with " + std::to_string(c.gold));
        BeforePlay& shop = open_map_shop(c.gold);
        for (int i = 0; i < c.presses; ++i) run(std::string("tap Canvas/Shop/UI/") + c.button);
        EXPECT_EQ(shop.gold, c.gold_after);
        EXPECT_EQ(text("Canvas/Shop/UI/Gold"), std::to_string(c.gold_after));
        EXPECT_EQ(looks_bought(std::string(kShop) + "/UI/" + c.button), c.bought);
        // The count follows boosts bought, not presses, so two presses on one boost still give 1.
        EXPECT_EQ(shop.count, c.bought ? 1 : 0);
        EXPECT_EQ(keys::read(prefs(), keys::GOLD), c.gold);  // a purchase never writes "GOLD"
    }
}

// The colours follow the same strict rule as the purchase, against what is left after buying. With
// 8001 coins, buying Power leaves 6001, which turns the 8000-coin shield red but not the other
// two.
TEST_F(BeforePlayTest, APriceIsDrawnRedWhileTheBalanceDoesNotExceedIt) {
    struct Case {
        int gold;
        const char* buy;  // bought first, or nullptr
        bool bullet_red, power_red, heath_red;
    } cases[] = {
        {0, nullptr, true, true, true},        {2000, nullptr, true, true, true},
        {2001, nullptr, true, false, true},    {3001, nullptr, false, false, true},
        {8001, nullptr, false, false, false},  {8001, "Power", false, false, true},  // 6001 left
        {5001, "Bullet", true, false, true},   // 2001 left
    };
    // Compares the red and green channels alone, so a difference in blue or alpha goes unnoticed
    // here.
    auto red = [&](const char* boost) {
        const Color& c = comp<Text>(std::string(kShop) + "/UI/" + boost + "/Price").color;
        return c.r == BeforePlay::kPriceTooHighColor.r && c.g == BeforePlay::kPriceTooHighColor.g;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.gold) + (c.buy ? std::string(" then ") + c.buy : ""));
        open_map_shop(c.gold);
        if (c.buy) run(std::string("tap Canvas/Shop/UI/") + c.buy);
        EXPECT_EQ(red("Bullet"), c.bullet_red);
        EXPECT_EQ(red("Power"), c.power_red);
        EXPECT_EQ(red("Heath"), c.heath_red);
    }
}

TEST_F(BeforePlayTest, APressRefusedForCoinsShowsANoticeForARealSecond) {
    // Over the paused level: the notice's second runs on real time, not the frozen game time.
    BeforePlay& shop = open_pause_shop(2000);
    // The frozen clock is a precondition: in a running level the test could not tell real time
    // from game time.
    ASSERT_EQ(engine().time.time_scale, 0);
    const std::string notice = std::string(kPauseShop) + "/UI/NoGold";
    EXPECT_FALSE(shown(notice));
    run("tap GameManager/Canvas/ShopPause/UI/Power");
    EXPECT_TRUE(shown(notice));
    EXPECT_EQ(shop.gold, 2000);
    EXPECT_EQ(keys::read(prefs(), keys::BoughtItem2), 0);
    // The two waits bracket the second: the notice is still up at 0.9 and gone by 1.1.
    run("wait 0.9");
    EXPECT_TRUE(shown(notice));
    run("wait 0.2");
    EXPECT_FALSE(shown(notice));
    // A boost already bought is refused without it: coins are not what is missing.
    run("pref GOLD int 9000; tap GameManager/Canvas/ShopPause/UI/Back; tap GameManager/Canvas/Pause/Box/Shopping");
    run("tap GameManager/Canvas/ShopPause/UI/Power; tap GameManager/Canvas/ShopPause/UI/Power");
    EXPECT_EQ(shop.gold, 7000);
    EXPECT_FALSE(shown(notice));
    // Left up when the shop closes, it is gone on the next showing.
    run("tap GameManager/Canvas/ShopPause/UI/Heath");
    ASSERT_TRUE(shown(notice));
    run("tap GameManager/Canvas/ShopPause/UI/Back; tap GameManager/Canvas/Pause/Box/Shopping");
    EXPECT_FALSE(shown(notice));
}

// The 20000 coins are well above the shield's price of 8000, so the refusal can come only from the
// raised shield.
TEST_F(BeforePlayTest, TheShieldIsRefusedWhileTheCraftsShieldIsUp) {
    BeforePlay& shop = open_pause_shop(20000);
    ASSERT_NE(Player::instance, nullptr);
    Player::instance->saveZone = true;
    run("tap GameManager/Canvas/ShopPause/UI/Heath");
    EXPECT_EQ(keys::read(prefs(), keys::BoughtItem3), 0);
    EXPECT_EQ(shop.gold, 20000);
    shop.OnClick_Bough(4);  // no such boost
    EXPECT_EQ(shop.gold, 20000);
    EXPECT_EQ(shop.count, 0);
}

TEST_F(BeforePlayTest, BackOnTheMapKeepsTheBalanceAndTheNextShowingClearsTheBoost) {
    open_map_shop(5000);
    // Hidden by hand, so that finding it shown further down proves that Back brings it up.
    at("EscapeGOMain").hide();
    EXPECT_FALSE(shown("Canvas/BackInMain"));  // hidden while the shop is open
    run("tap Canvas/Shop/UI/Bullet");
    EXPECT_EQ(keys::read(prefs(), keys::BoughtItem1), 1);
    run("tap Canvas/Shop/UI/Back");
    EXPECT_FALSE(shown(kShop));
    EXPECT_TRUE(shown("EscapeGOMain"));
    EXPECT_TRUE(shown("Canvas/BackInMain"));
    // The purchase had brought the running balance to 2000, but Back does not write it, so the
    // stored 5000 survives.
    EXPECT_EQ(keys::read(prefs(), keys::GOLD), 5000);
    EXPECT_FALSE(looks_bought("Canvas/Shop/UI/Bullet"));
    at(kShop).show();
    // Reopening wipes the boost chosen earlier. As Back had not charged for it, keeping the key
    // would give the boost away free.
    EXPECT_EQ(keys::read(prefs(), keys::BoughtItem1), 0);
    EXPECT_EQ(text("Canvas/Shop/UI/Gold"), "5000");
}

// "Level" counts from zero, so a stored 4 is captioned as level 5. Once "EndLess" is set it
// decides the caption, although "Level" still holds 4.
TEST_F(BeforePlayTest, TheCaptionNamesTheLevelOrTheEndlessMode) {
    run("load Map; frames 1; pref Level int 4");
    at(kShop).show();
    EXPECT_EQ(text("Canvas/Shop/UI/Caption"), "关卡 5");
    at(kShop).hide();
    run("pref EndLess int 1");
    at(kShop).show();
    EXPECT_EQ(text("Canvas/Shop/UI/Caption"), "无尽");
}

TEST_F(BeforePlayTest, TheFirstStartAfterAVictorySkipsItsAdvert) {
    open_map_shop(4000);
    // A stored "Level" of 2 leads to the scene "Level3". The non-zero "CountVictory" is used up by
    // this start, so the second Start below asks for an advert.
    run("pref Level int 2; pref CountVictory int 1; tap Canvas/Shop/UI/Bullet; tap Canvas/Shop/UI/Start");
    EXPECT_EQ(interstitials(), 0);
    EXPECT_EQ(keys::read(prefs(), keys::CountVictory), 0);
    EXPECT_EQ(keys::read(prefs(), keys::scenesname), "Level3");
    EXPECT_EQ(keys::read(prefs(), keys::GOLD), 1000);  // start writes the running balance
    run("tap Canvas/Shop/UI/Start");
    EXPECT_EQ(interstitials(), 1);
}

// Both boosts are paid from one balance, 6000 - 3000 - 2000 = 1000, and Start stores the result.
// The level is already running, so it takes the boosts at once, whereas Start on the map leaves
// their keys set.
TEST_F(BeforePlayTest, ContinuingFromThePauseShopPaysAppliesTheBoostsAndResumes) {
    BeforePlay& shop = open_pause_shop(6000);
    EXPECT_EQ(engine().time.time_scale, 0);
    run("tap GameManager/Canvas/ShopPause/UI/Bullet; tap GameManager/Canvas/ShopPause/UI/Power");
    EXPECT_EQ(shop.gold, 1000);
    run("tap GameManager/Canvas/ShopPause/UI/Start");
    EXPECT_EQ(engine().time.time_scale, 1);
    EXPECT_FALSE(shown(kPauseShop));
    EXPECT_EQ(keys::read(prefs(), keys::GOLD), 1000);
    // The level took both boosts: the keys are cleared and the looks reset.
    EXPECT_EQ(keys::read(prefs(), keys::BoughtItem1), 0);
    EXPECT_EQ(keys::read(prefs(), keys::BoughtItem2), 0);
    EXPECT_FALSE(looks_bought(std::string(kPauseShop) + "/UI/Bullet"));
    EXPECT_EQ(shop.count, 0);
}

// The 3000 spent is dropped with the running balance, and time stays frozen because the player is
// back on the pause panel.
TEST_F(BeforePlayTest, BackFromThePauseShopReturnsToThePausedPanelWithTheBalanceKept) {
    open_pause_shop(4000);
    run("tap GameManager/Canvas/ShopPause/UI/Bullet; tap GameManager/Canvas/ShopPause/UI/Back");
    EXPECT_TRUE(shown("GameManager/Canvas/Pause"));
    EXPECT_FALSE(shown(kPauseShop));
    EXPECT_EQ(engine().time.time_scale, 0);
    EXPECT_EQ(keys::read(prefs(), keys::GOLD), 4000);
}

TEST_F(BeforePlayTest, TheBonusCoinPanelOpensClosesAndPaysOnlyForAWatchedAdvert) {
    open_map_shop(100);
    run("tap Canvas/Shop/UI/BonusGOLD");
    EXPECT_TRUE(shown("Canvas/Shop/BonusGOLD"));
    EXPECT_FALSE(shown("Canvas/Shop/UI"));
    run("tap Canvas/Shop/BonusGOLD/Close");
    EXPECT_FALSE(shown("Canvas/Shop/BonusGOLD"));
    EXPECT_TRUE(shown("Canvas/Shop/UI"));
    // Two frames pass with no message from the host, showing that the tap on Watch pays nothing by
    // itself.
    run("tap Canvas/Shop/UI/BonusGOLD; tap Canvas/Shop/BonusGOLD/Watch; frames 2");
    EXPECT_EQ(keys::read(prefs(), keys::GOLD), 100);  // asked, not yet watched
    EXPECT_TRUE(shown("Canvas/Shop/BonusGOLD"));
}

TEST_F(BeforePlayTest, TheAdvertsCoinsJoinTheRunningBalanceAndTheShopComesBack) {
    // 3100 buys boost 1 (100 left); the advert's 2000 must not give the 3000 back.
    BeforePlay& shop = open_map_shop(3100);
    run("tap Canvas/Shop/UI/Bullet; tap Canvas/Shop/UI/BonusGOLD; tap Canvas/Shop/BonusGOLD/Watch");
    // This host message is what reports the reward. It adds 2000 to each balance separately: the
    // stored 3100 becomes 5100 and the running 100 becomes 2100.
    run("host GetAndroidMsg RewardBackAddCoinBg; frames 1");
    EXPECT_EQ(keys::read(prefs(), keys::GOLD), 5100);
    EXPECT_EQ(shop.gold, 2100);
    EXPECT_EQ(text("Canvas/Shop/UI/Gold"), "2100");
    EXPECT_FALSE(shown("Canvas/Shop/BonusGOLD"));
    EXPECT_TRUE(shown("Canvas/Shop/UI"));
    EXPECT_TRUE(looks_bought(std::string(kShop) + "/UI/Bullet"));
    // Start replaces the stored 5100 with the running 2100, which is 3100 + 2000 - 3000, so the
    // boost is paid for after all.
    run("tap Canvas/Shop/UI/Start");
    EXPECT_EQ(keys::read(prefs(), keys::GOLD), 2100);
    EXPECT_EQ(keys::read(prefs(), keys::BoughtItem1), 1);
}

// Adding 2000 to INT_MAX - 500 would overflow by 1500, so both balances must stop at INT_MAX
// instead of wrapping to a negative number.
TEST_F(BeforePlayTest, AnAdvertsCoinsNearTheTopHoldTheShopsBalanceAtTheLargestInt) {
    BeforePlay& shop = open_map_shop(INT_MAX - 500);
    run("tap Canvas/Shop/UI/BonusGOLD; tap Canvas/Shop/BonusGOLD/Watch");
    run("host GetAndroidMsg RewardBackAddCoinBg; frames 1");
    EXPECT_EQ(shop.gold, INT_MAX);
    EXPECT_EQ(keys::read(prefs(), keys::GOLD), INT_MAX);
    run("tap Canvas/Shop/UI/Power; tap Canvas/Shop/UI/Start");  // a purchase at the top still spends
    EXPECT_EQ(keys::read(prefs(), keys::GOLD), INT_MAX - 2000);
}

}  // namespace
}  // namespace hs::testing
