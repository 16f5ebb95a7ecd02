/*
 * Turns presses during a level into changes of the game-time scale, the panels on show, the rocket
 * stock and the coin balance. Pausing freezes time and stops the gun channel; resuming undoes
 * both, while leaving for the menu or quitting restores the time scale first. The rocket count and
 * the coins live in the preferences, so the two components share them through storage, and a label
 * has to be set again after a change.
 */
#include "screens/play_scenes.h"

#include <string>

#include "audio/sound_manager.h"
#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "platform/prefs.h"
#include "platform/services.h"
#include "player/player.h"
#include "run/game_manager_behavior.h"
#include "run/peers.h"
#include "run/scene_lookup.h"
#include "screens/before_play.h"
#include "services/gold.h"
#include "services/send_msg_android_util.h"
#include "ui/click_cue.h"
#include "ui/hand_off.h"

namespace hs {

namespace {

// Null when there is no sound manager or its gun source is unset, so callers test the result
// before using it.
AudioSource* gun_channel() { return SoundManager::Sound ? SoundManager::Sound->SoundGun.get() : nullptr; }

}  // namespace

void PlayScenes::reflect(TypeBuilder<PlayScenes>& t) {
    t.field("WDD", &PlayScenes::WDD);
    t.field("beforePlay", &PlayScenes::beforePlay);
    t.field("btn_Pause", &PlayScenes::btn_Pause);
    t.field("btn_Rocket", &PlayScenes::btn_Rocket);
    t.field("btn_shopping", &PlayScenes::btn_shopping);
    t.field("btn_ExitShopping", &PlayScenes::btn_ExitShopping);
    t.field("Player_Ingame", &PlayScenes::Player_Ingame);
    t.field("panel_Pause", &PlayScenes::panel_Pause);
    t.field("prefab_Rocket", &PlayScenes::prefab_Rocket);
    t.field("panel_shopping", &PlayScenes::panel_shopping);
    t.field("gameManager", &PlayScenes::gameManager);
    t.operation("PauseGame", &PlayScenes::PauseGame);
    t.operation("Shopping", &PlayScenes::Shopping);
    t.operation("Onclick_Rocket", &PlayScenes::Onclick_Rocket);
    t.operation("CloseWDD", &PlayScenes::CloseWDD);
    t.operation("AddADCoin", &PlayScenes::AddADCoin);
    t.operation("UpLevel", &PlayScenes::UpLevel);
    t.operation("ChangeStype", &PlayScenes::ChangeStype);
}

void PlayScenes::awake() {
    if (btn_Pause) btn_Pause->add_listener([this] { PauseGame(); });
    if (btn_shopping) {
        // Starts hidden but still gets its listener, so it works as soon as something shows it.
        btn_shopping->object().hide();
        btn_shopping->add_listener([this] { Shopping(); });
    }
    // This lookup replaces whatever the scene bound to the field; the rocket label is reached
    // through it.
    gameManager = find_run_state(engine());
}

void PlayScenes::PauseGame() {
    report_click(engine(), "PauseGame", true);
    click_cue();
    engine().time.time_scale = 0;
    // The gun channel is stopped separately from the time scale, and OnClick_Resume starts it
    // again.
    if (AudioSource* gun = gun_channel()) gun->stop();
    set_shown(panel_Pause, true);
}

void PlayScenes::Shopping() {
    report_click(engine(), "Shopping", true);
    engine().time.time_scale = 0;
    set_shown(panel_shopping, true);
}

void PlayScenes::Onclick_Rocket() {
    Engine& e = engine();
    Preferences& prefs = e.prefs();
    click_cue();
    // With 1 in stock the press spawns a rocket, stores 0 and shows "X 0"; the next press ends
    // here with the notice and leaves the stock untouched.
    if (keys::read(prefs, keys::rocket) < 1) {
        set_shown(WDD, true);
        start_sequence(HideNoticeLater());
        return;
    }
    if (prefab_Rocket) e.pool().spawn(prefab_Rocket, Vec3{0, -6, 0});
    const int left = keys::read(prefs, keys::rocket) - 1;
    keys::write(prefs, keys::rocket, left);
    if (GameManagerBehavior* run = gameManager.get())
        if (run->text_rocket) run->text_rocket->set_text("X " + std::to_string(left));
}

// The notice's second runs on game time, so a pause keeps it up.
Task PlayScenes::HideNoticeLater() {
    co_await wait(kNoticeSeconds);
    CloseWDD();
}

void PlayScenes::CloseWDD() { set_shown(WDD, false); }

void PlayScenes::AddADCoin() {
    // The reward arrives through the callback. Coins are added before controls is tested, because
    // the payment needs only the engine; a null controls skips just the repaint.
    SendMsgAndroidUtil::get(engine()).ClickWatchAdBtn(
        "BackAddCoinBg", RewardAction::on(this, [](Engine& e, PlayScenes* controls) {
            add_gold(e, BeforePlay::kAdvertCoins);
            if (controls) controls->refresh_coins();
        }));
    // Runs once the request has been made, without waiting for the reward; the callback does its
    // own repaint through refresh_coins.
    if (BeforePlay* shop = beforePlay.get()) shop->refresh();
}

void PlayScenes::refresh_coins() {
    if (BeforePlay* shop = beforePlay.get()) shop->refresh();
    // The pause component is looked up on the panel object itself. A panel that is closed now
    // reads the balance again in its on_enable.
    if (SceneObject* panel = panel_Pause.get())
        if (auto* pause = panel->get<PauseInGame>()) pause->show_gold();
}

void PlayScenes::UpLevel() {
    if (SceneObject* craft = Player_Ingame.get()) {
        // Moved before it is shown, so the craft appears already in place.
        craft->set_position({0, -3, 0});
        craft->show();
    }
}

// Steps the gun style round 0, 1, 2 and back to 0: from 2, (2 + 1) % 3 gives 0. A last style
// outside 0 to 2 is left alone, as is a missing craft.
void PlayScenes::ChangeStype() {
    Player* craft = Player::instance;
    if (!craft || craft->numberStypeLast < 0 || craft->numberStypeLast > 2) return;
    craft->ChangeStypeGun((craft->numberStypeLast + 1) % 3);
}

void PauseInGame::reflect(TypeBuilder<PauseInGame>& t) {
    t.field("btn_Resume", &PauseInGame::btn_Resume);
    t.field("btn_Home", &PauseInGame::btn_Home);
    t.field("btn_Quit", &PauseInGame::btn_Quit);
    t.field("btn_Shopping", &PauseInGame::btn_Shopping);
    t.field("panel_Pause", &PauseInGame::panel_Pause);
    t.field("panel_Shopping", &PauseInGame::panel_Shopping);
    t.field("text_Gold", &PauseInGame::text_Gold);
    t.operation("OnClick_Resume", &PauseInGame::OnClick_Resume);
    t.operation("OnClick_Home", &PauseInGame::OnClick_Home);
    t.operation("OnClick_Quit", &PauseInGame::OnClick_Quit);
    t.operation("OnClick_Shopping", &PauseInGame::OnClick_Shopping);
}

void PauseInGame::awake() {
    if (btn_Resume) btn_Resume->add_listener([this] { OnClick_Resume(); });
    if (btn_Home) btn_Home->add_listener([this] { OnClick_Home(); });
    if (btn_Quit) {
        // Hidden at the start with its listener bound, like the shop button of PlayScenes.
        btn_Quit->object().hide();
        btn_Quit->add_listener([this] { OnClick_Quit(); });
    }
    if (btn_Shopping) btn_Shopping->add_listener([this] { OnClick_Shopping(); });
}

void PauseInGame::show_gold() {
    if (text_Gold) text_Gold->set_text(std::to_string(keys::read(engine().prefs(), keys::GOLD)));
}

void PauseInGame::OnClick_Resume() {
    report_click(engine(), "OnClick_Resume", true);
    click_cue();
    engine().time.time_scale = 1;
    if (AudioSource* gun = gun_channel()) gun->play();
    set_shown(panel_Pause, false);
}

void PauseInGame::OnClick_Home() {
    report_click(engine(), "OnClick_Home", true);
    click_cue();
    // The scale belongs to the engine, not to this panel, so it is set back to 1 before the
    // hand-off; left at 0, it would still hold game time frozen in the menu.
    engine().time.time_scale = 1;
    hand_off(engine(), "Main");
}

void PauseInGame::OnClick_Quit() {
    click_cue();
    engine().time.time_scale = 1;
    // The platform's device service does the quitting where there is one; otherwise the engine is
    // asked to end.
    if (Device* device = engine().services().device.get())
        device->quit();
    else
        engine().request_quit();
}

void PauseInGame::OnClick_Shopping() {
    report_click(engine(), "OnClick_Shopping", true);
    click_cue();
    // Swaps one panel for the other and leaves the time scale as it is, so a level paused at 0
    // stays frozen behind the shop.
    set_shown(panel_Pause, false);
    set_shown(panel_Shopping, true);
}

}  // namespace hs
