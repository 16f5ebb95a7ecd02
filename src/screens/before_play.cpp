/*
 * Runs the shop where gold buys three boosts, before a run or in the middle of one. Enabling it
 * clears earlier purchases and loads the stored gold into a running balance. Buying sets the
 * boost's stored key at once but takes the price from the running balance only; the start and
 * continue handlers settle the difference through commit_gold, while the back handlers leave
 * without settling. An advert's reward goes to both balances, so it does not disturb that
 * difference.
 */
#include "screens/before_play.h"

#include "audio/sound_manager.h"
#include "enemies/enemy_fire.h"
#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/services.h"
#include "player/player.h"
#include "run/peers.h"
#include "services/gold.h"
#include "services/send_msg_android_util.h"
#include "ui/click_cue.h"
#include "ui/hand_off.h"

namespace hs {

namespace {

// Same order as kBoosts, the buttons and the price texts; the index 1..3 passed to OnClick_Bough
// selects from all of them.
constexpr keys::Key<int> kBoughtKeys[] = {keys::BoughtItem1, keys::BoughtItem2, keys::BoughtItem3};
constexpr Color kNotBoughtTint{1, 1, 1, 0.4f};
// The bought look's tint is (255, 255, 255, 255); colour channels saturate at 1.
constexpr Color kBoughtTint{1, 1, 1, 1};

void interstitial(Engine& e) {
    if (e.services().adverts) e.services().adverts->request_interstitial();
}

}  // namespace

void BeforePlay::reflect(TypeBuilder<BeforePlay>& t) {
    t.field("btn_Start", &BeforePlay::btn_Start);
    t.field("btn_Back", &BeforePlay::btn_Back);
    t.field("btn_Bullet", &BeforePlay::btn_Bullet);
    t.field("btn_Power", &BeforePlay::btn_Power);
    t.field("btn_Heath", &BeforePlay::btn_Heath);
    t.field("btn_BonusGOLD", &BeforePlay::btn_BonusGOLD);
    t.field("btn_Continue", &BeforePlay::btn_Continue);
    t.field("panel_BeforePlay", &BeforePlay::panel_BeforePlay);
    t.field("EscapeGOMain", &BeforePlay::EscapeGOMain);
    t.field("btn_BackInMain", &BeforePlay::btn_BackInMain);
    t.field("panel_BonusGOLD", &BeforePlay::panel_BonusGOLD);
    t.field("panel_UIBeforePlay", &BeforePlay::panel_UIBeforePlay);
    t.field("panel_Pause", &BeforePlay::panel_Pause);
    t.field("text_Gold", &BeforePlay::text_Gold);
    t.field("text_Level", &BeforePlay::text_Level);
    t.field("text_PriceBullet", &BeforePlay::text_PriceBullet);
    t.field("text_PricePower", &BeforePlay::text_PricePower);
    t.field("text_PriceHeath", &BeforePlay::text_PriceHeath);
    t.field("notice_NoGold", &BeforePlay::notice_NoGold);
    t.field("sceneName", &BeforePlay::sceneName);
    t.field("async", &BeforePlay::async);
    t.field("count", &BeforePlay::count);
    t.field("gold", &BeforePlay::gold);
    t.operation("OnClick_Bough", &BeforePlay::OnClick_Bough);
    t.operation("OnClick_BonusGOLD", &BeforePlay::OnClick_BonusGOLD);
    t.operation("OnClick_CloseBonusGOLD", &BeforePlay::OnClick_CloseBonusGOLD);
    t.operation("AddADCoin", &BeforePlay::AddADCoin);
    t.operation("refresh", &BeforePlay::refresh);
    t.operation("OnClick_StartBeforePlay", &BeforePlay::OnClick_StartBeforePlay);
    t.operation("OnClick_BackBeforePlay", &BeforePlay::OnClick_BackBeforePlay);
    t.operation("OnClick_StartInGame", &BeforePlay::OnClick_StartInGame);
    t.operation("OnClick_BackInGame", &BeforePlay::OnClick_BackInGame);
    t.operation("OnClick_Continue", &BeforePlay::OnClick_Continue);
    t.operation("OnClick_ContinueShoppingPause", &BeforePlay::OnClick_ContinueShoppingPause);
    t.operation("OnClick_BackShoppingPause", &BeforePlay::OnClick_BackShoppingPause);
}

void BeforePlay::awake() {
    if (btn_Bullet) btn_Bullet->add_listener([this] { OnClick_Bough(1); });
    if (btn_Power) btn_Power->add_listener([this] { OnClick_Bough(2); });
    if (btn_Heath) btn_Heath->add_listener([this] { OnClick_Bough(3); });
    if (btn_BonusGOLD) btn_BonusGOLD->add_listener([this] { OnClick_BonusGOLD(); });
}

void BeforePlay::on_enable() {
    Preferences& prefs = engine().prefs();
    if (text_Level) {
        const TextTable& texts = engine().texts();
        // The stored level counts from 0, so a stored 3 is shown as level 4.
        if (keys::read(prefs, keys::EndLess) == 1)
            text_Level->set_text(texts.get("shop.endless"));
        else
            text_Level->set_text(texts.format("shop.level", {{"level", keys::read(prefs, keys::Level) + 1}}));
    }
    // Reloads the balance before the bought keys are cleared below, so each opening starts from
    // the stored gold with nothing bought.
    refresh();
    set_shown(notice_NoGold, false);
    keys::write(prefs, keys::Bought, 0);
    for (auto key : kBoughtKeys) keys::write(prefs, key, 0);
    count = 0;
    set_shown(btn_BackInMain, false);
    if (SoundManager* s = SoundManager::Sound) {
        if (s->SoundGun) s->SoundGun->stop();
        if (s->SoundGame) s->SoundGame->stop();
    }
}

// Takes the 1-based boost index and gives null outside 1..3 or for an unset button;
// set_bought_look accepts that null.
Button* BeforePlay::boost_button(int index) const {
    const Ref<Button>* buttons[] = {&btn_Bullet, &btn_Power, &btn_Heath};
    return index >= 1 && index <= 3 ? buttons[index - 1]->get() : nullptr;
}

void BeforePlay::set_bought_look(Button* btn, bool bought) {
    if (!btn) return;
    if (auto* img = btn->object().get<Image>()) img->color = bought ? kBoughtTint : kNotBoughtTint;
    // The button's first child is the mark shown on a bought boost, so the order of its children
    // matters.
    if (!btn->object().children().empty()) btn->object().children().front()->set_shown(bought);
}

void BeforePlay::reset_boost_looks() {
    for (int i = 1; i <= 3; ++i) set_bought_look(boost_button(i), false);
}

// The balance, and each price drawn red while the balance does not exceed it.
void BeforePlay::show_gold() {
    if (text_Gold) text_Gold->set_text(std::to_string(gold));
    const Ref<Text>* prices[] = {&text_PriceBullet, &text_PricePower, &text_PriceHeath};
    // Uses the same test as OnClick_Bough, so a red price is one that would be refused. It runs
    // after every purchase, since a smaller balance can turn the other prices red.
    for (int i = 0; i < 3; ++i)
        if (Text* price = prices[i]->get())
            price->color = gold < kBoosts[i].price + 1 ? kPriceTooHighColor : kPriceColor;
}

void BeforePlay::show_no_gold() {
    set_shown(notice_NoGold, true);
    // Stops the timer of an earlier notice first; otherwise it would hide the new one too soon.
    stop_sequences();
    start_sequence(HideNoGoldLater());
}

Task BeforePlay::HideNoGoldLater() {
    // Measured in unscaled time, so the notice still goes away while game time stands still.
    const double until_time = engine().time.unscaled_time + kNoGoldSeconds;
    co_await until([this, until_time] { return engine().time.unscaled_time >= until_time; });
    set_shown(notice_NoGold, false);
}

void BeforePlay::OnClick_Bough(int index) {
    click_cue();
    if (index < 1 || index > 3) return;
    const Boost& boost = kBoosts[index - 1];
    Preferences& prefs = engine().prefs();
    keys::Key<int> key = kBoughtKeys[index - 1];
    // Comes before the price test, so pressing a bought boost again neither charges twice nor
    // shows the notice.
    if (keys::read(prefs, key) == 1) return;
    // The balance must exceed the price: at a price of 300, a balance of 300 is refused and 301
    // leaves 1.
    if (gold < boost.price + 1) {
        show_no_gold();
        return;
    }
    // The third boost cannot be bought while the player's saveZone is set; leaving here, before
    // the key is written, costs nothing.
    if (index == 3 && Player::instance && Player::instance->saveZone) return;
    keys::write(prefs, key, 1);
    set_bought_look(boost_button(index), true);
    // A mark that something was bought, not a tally: a second purchase leaves it at 1.
    count = 1;
    gold -= boost.price;
    show_gold();
}

void BeforePlay::OnClick_BonusGOLD() {
    report_click(engine(), "OnClick_BonusGOLD", true);
    click_cue();
    set_shown(panel_BonusGOLD, true);
    set_shown(panel_UIBeforePlay, false);
}

void BeforePlay::OnClick_CloseBonusGOLD() {
    click_cue();
    set_shown(panel_BonusGOLD, false);
    set_shown(panel_UIBeforePlay, true);
}

// The reward adds to the running balance as well, so a boost bought before the advert stays
// paid for, and it brings the shop back so the player sees the new balance.
void BeforePlay::AddADCoin() {
    SendMsgAndroidUtil::get(engine()).ClickWatchAdBtn("BackAddCoinBg",
                                                      RewardAction::on(this, [](Engine& e, BeforePlay* shop) {
                                                          // The stored gold is paid first and in any case; the
                                                          // shop may be gone by the time the reward arrives,
                                                          // and only its display depends on it.
                                                          add_gold(e, kAdvertCoins);
                                                          if (!shop) return;
                                                          shop->gold = gold_sum(shop->gold, kAdvertCoins);
                                                          shop->show_gold();
                                                          set_shown(shop->panel_BonusGOLD, false);
                                                          set_shown(shop->panel_UIBeforePlay, true);
                                                      }));
}

// The running balance becomes "GOLD": the purchases, and any advert paid meanwhile, as one change.
void BeforePlay::commit_gold() {
    Engine& e = engine();
    // With 1000 stored and a boost bought for 300, the running balance is 700. An advert paying 50
    // makes them 1050 and 750, and the change is still -300. Widening to 64 bits before
    // subtracting keeps the difference from overflowing.
    add_gold(e, int64_t(gold) - keys::read(e.prefs(), keys::GOLD));
}

// Replaces the running balance with the stored one, which drops the cost of purchases not yet
// committed.
void BeforePlay::refresh() {
    gold = keys::read(engine().prefs(), keys::GOLD);
    show_gold();
}

std::string BeforePlay::level_scene() const {
    return "Level" + std::to_string(keys::read(engine().prefs(), keys::Level) + 1);
}

void BeforePlay::OnClick_StartBeforePlay() {
    Engine& e = engine();
    Preferences& prefs = e.prefs();
    report_click(e, "OnClick_StartBeforePlay", true);
    // The first start after a victory skips its advert: the victory showed one.
    if (keys::read(prefs, keys::CountVictory) != 0)
        keys::write(prefs, keys::CountVictory, 0);
    else
        interstitial(e);
    click_cue();
    // commit_gold still uses this component afterwards, so hand_off must not destroy it before
    // returning.
    hand_off(e, level_scene());
    commit_gold();
}

void BeforePlay::OnClick_BackBeforePlay() {
    report_click(engine(), "OnClick_BackBeforePlay", true);
    click_cue();
    set_shown(panel_BeforePlay, false);
    set_shown(EscapeGOMain, true);
    set_shown(btn_BackInMain, true);
    reset_boost_looks();
}

void BeforePlay::OnClick_StartInGame() {
    Engine& e = engine();
    report_click(e, "OnClick_StartInGame", true);
    click_cue();
    // Endless play has one fixed scene; otherwise the scene follows from the stored level, so 0
    // gives "Level1".
    hand_off(e, keys::read(e.prefs(), keys::EndLess) != 0 ? std::string("Level40") : level_scene());
    commit_gold();
}

void BeforePlay::OnClick_BackInGame() {
    report_click(engine(), "OnClick_BackInGame", true);
    click_cue();
    hand_off(engine(), "Map_Level");
}

// Resumes a lost run in the same scene, so it resets the shop itself: the boost looks and count
// are cleared and the start and back buttons return in place of continue.
void BeforePlay::OnClick_Continue() {
    Engine& e = engine();
    report_click(e, "OnClick_Continue", true);
    reset_boost_looks();
    count = 0;
    click_cue();
    // The callback is optional; when set, it runs before enemy fire is started again.
    if (continue_lost_run) continue_lost_run();
    if (RandomBulletEnemy* fire = house_fire(e, house_)) fire->StartInGame();
    set_shown(btn_Back, true);
    set_shown(btn_Start, true);
    set_shown(btn_Continue, false);
    set_shown(panel_BeforePlay, false);
    commit_gold();
}

// Resumes a paused run: enemy fire and the player are started and the purchases settled before
// game time runs again at normal speed.
void BeforePlay::OnClick_ContinueShoppingPause() {
    Engine& e = engine();
    report_click(e, "OnClick_ContinueShoppingPause", true);
    reset_boost_looks();
    count = 0;
    click_cue();
    if (RandomBulletEnemy* fire = house_fire(e, house_)) fire->StartInGame();
    if (Player::instance) Player::instance->StartIngame();
    set_shown(panel_BeforePlay, false);
    commit_gold();
    e.time.time_scale = 1;
    // Restarts the two sounds that on_enable stopped when the shop opened.
    if (SoundManager* s = SoundManager::Sound) {
        if (s->SoundGun) s->SoundGun->play();
        if (s->SoundGame) s->SoundGame->play();
    }
}

void BeforePlay::OnClick_BackShoppingPause() {
    report_click(engine(), "OnClick_BackShoppingPause", true);
    click_cue();
    set_shown(panel_BeforePlay, false);
    set_shown(panel_Pause, true);
    reset_boost_looks();
}

}  // namespace hs
