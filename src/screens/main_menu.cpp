/*
 * Runs the main menu: swaps its content with the settings, raises the exit confirmation, turns
 * sound and music with their switch rows, and opens the level map or the endless level. Stored
 * progress or a watched advert unlocks the endless mode. A press there starts a new run, or raises
 * a prompt when a saved one can be resumed; both answers to the prompt open the same scene and
 * differ in whether the snapshot was reset first. Apart from this, a chain of sequences reveals a
 * list of chickens one by one.
 */
#include "screens/main_menu.h"

#include "audio/music_manager.h"
#include "audio/sound_manager.h"
#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/services.h"
#include "services/send_msg_android_util.h"
#include "services/settings.h"
#include "ui/click_cue.h"
#include "ui/hand_off.h"
#include "ui/pref_switch.h"

namespace hs {

namespace {

void tell_host(Engine& e, const char* control) { SendMsgAndroidUtil::get(e).ClickOpenUIBtn(control, true); }

constexpr int kEndlessOpensAfter = 2;  // levels won before the endless mode opens by itself

// The switch row a face belongs to: the PrefSwitch on the face's parent.
PrefSwitch* row_of(const Ref<Button>& face) {
    // A missing button, parent or switch gives null, so callers need to test only the result.
    SceneObject* row = face ? face->object().parent() : nullptr;
    return row ? row->get<PrefSwitch>() : nullptr;
}

}  // namespace

void Main::reflect(TypeBuilder<Main>& t) {
    t.field("btn_Exit", &Main::btn_Exit);
    t.field("btn_SoundOn", &Main::btn_SoundOn);
    t.field("btn_SoundOff", &Main::btn_SoundOff);
    t.field("btn_MusicOn", &Main::btn_MusicOn);
    t.field("btn_MusicOff", &Main::btn_MusicOff);
    t.field("btn_Start", &Main::btn_Start);
    t.field("btn_LeaderBoard", &Main::btn_LeaderBoard);
    t.field("btn_Freecoins", &Main::btn_Freecoins);
    t.field("btn_Rate", &Main::btn_Rate);
    t.field("btn_StartEndLess", &Main::btn_StartEndLess);
    t.field("btn_Setting", &Main::btn_Setting);
    t.field("btn_VibrateOn", &Main::btn_VibrateOn);
    t.field("btn_VibrateOff", &Main::btn_VibrateOff);
    t.field("btn_ExitSetting", &Main::btn_ExitSetting);
    t.field("panel_Exit", &Main::panel_Exit);
    t.field("panel_BeforeEndLess", &Main::panel_BeforeEndLess);
    t.field("panel_Setting", &Main::panel_Setting);
    t.field("gameobjectMain", &Main::gameobjectMain);
    t.operation("OnClick_Exit", &Main::OnClick_Exit);
    t.operation("OnClick_Setting", &Main::OnClick_Setting);
    t.operation("OnClick_ExitSetting", &Main::OnClick_ExitSetting);
    t.operation("OnClick_SoundOn", &Main::OnClick_SoundOn);
    t.operation("OnClick_SoundOff", &Main::OnClick_SoundOff);
    t.operation("OnClick_MusicOn", &Main::OnClick_MusicOn);
    t.operation("OnClick_MusicOff", &Main::OnClick_MusicOff);
    t.operation("OnClick_VibrateOn", &Main::OnClick_VibrateOn);
    t.operation("OnClick_VibrateOff", &Main::OnClick_VibrateOff);
    t.operation("OnClick_Start", &Main::OnClick_Start);
    t.operation("OnClick_Rate", &Main::OnClick_Rate);
    t.operation("OnClick_StartEndLess", &Main::OnClick_StartEndLess);
    t.operation("OnClick_LeaderBoard", &Main::OnClick_LeaderBoard);
    t.operation("OnClick_FreeCoins", &Main::OnClick_FreeCoins);
}

void Main::awake() {
    Ref<Main> self(this);
    // Skips a button the scene leaves out. The listener copies self and op, since bind's
    // parameters are gone by the time of a press, and tests self in case the menu is gone too.
    auto bind = [&](const Ref<Button>& b, void (Main::*op)()) {
        if (b) b->add_listener([self, op] { if (self) (self.get()->*op)(); });
    };
    bind(btn_Exit, &Main::OnClick_Exit);
    bind(btn_ExitSetting, &Main::OnClick_ExitSetting);
    bind(btn_Setting, &Main::OnClick_Setting);
    // The switch rows take their own presses; the menu turns the channels with them.
    if (PrefSwitch* sound = row_of(btn_SoundOn))
        sound->add_listener([](bool on) {
            // The manager is looked up at each press and not captured here, so one that appears
            // after awake is still found.
            if (SoundManager::Sound) on ? SoundManager::Sound->SoundOn() : SoundManager::Sound->SoundOff();
        });
    if (PrefSwitch* music = row_of(btn_MusicOn))
        music->add_listener([](bool on) {
            if (MusicManager::Music) on ? MusicManager::Music->MusicOn() : MusicManager::Music->MusicOff();
        });
    bind(btn_Start, &Main::OnClick_Start);
    bind(btn_Rate, &Main::OnClick_Rate);
    bind(btn_StartEndLess, &Main::OnClick_StartEndLess);
}

SceneObject* Main::lock_mark() const {
    // The lock is whichever child comes first under the button, so reordering the children in the
    // scene changes what is shown and hidden as the lock.
    if (!btn_StartEndLess) return nullptr;
    const auto& kids = btn_StartEndLess->object().children();
    return kids.empty() ? nullptr : kids.front();
}

void Main::on_enable() {
    const Preferences& p = engine().prefs();
    // Mirrors the unlocked test in OnClick_StartEndLess, and the two must change together. With no
    // advert watched, a total of 2 shows the lock and 3 does not. This only shows the lock and
    // never hides it.
    if (keys::read(p, keys::TotalLevelDone) <= kEndlessOpensAfter && keys::read(p, keys::WatchAds) == 0)
        if (SceneObject* lock = lock_mark()) lock->show();
}

void Main::OnClick_Setting() {
    tell_host(engine(), "OnClick_Setting");
    click_cue();
    set_shown(panel_Setting, true);  // each switch row shows its stored value as it appears
    set_shown(gameobjectMain, false);
}

void Main::OnClick_ExitSetting() {
    tell_host(engine(), "OnClick_ExitSetting");
    click_cue();
    set_shown(panel_Setting, false);
    set_shown(gameobjectMain, true);
}

// The switch faces' handlers, for scripts that press them by name: each is its row's press.
void Main::OnClick_SoundOn() { if (PrefSwitch* s = row_of(btn_SoundOn)) s->OnClick_On(); }
// The row is found through the On button for both directions; music and vibration do the same.
void Main::OnClick_SoundOff() { if (PrefSwitch* s = row_of(btn_SoundOn)) s->OnClick_Off(); }
void Main::OnClick_MusicOn() { if (PrefSwitch* s = row_of(btn_MusicOn)) s->OnClick_On(); }
void Main::OnClick_MusicOff() { if (PrefSwitch* s = row_of(btn_MusicOn)) s->OnClick_Off(); }
void Main::OnClick_VibrateOn() { if (PrefSwitch* s = row_of(btn_VibrateOn)) s->OnClick_On(); }
void Main::OnClick_VibrateOff() { if (PrefSwitch* s = row_of(btn_VibrateOn)) s->OnClick_Off(); }

// The menu content stays shown under the confirmation.
void Main::OnClick_Exit() {
    click_cue();
    set_shown(panel_Exit, true);
}

void Main::OnClick_Start() {
    tell_host(engine(), "OnClick_Start");
    click_cue();
    hand_off(engine(), "Map_level");
}

void Main::OnClick_Rate() {
    click_cue();
    // Without a URL service the press gives its cue and nothing else.
    if (UrlOpener* url = engine().services().url.get()) url->open(settings::StoreAddress);
}

void Main::OnClick_StartEndLess() {
    Preferences& p = engine().prefs();
    const bool unlocked =
        keys::read(p, keys::TotalLevelDone) > kEndlessOpensAfter || keys::read(p, keys::WatchAds) == 1;
    if (!unlocked) {
        // A rewarded advert opens the mode for good; the player then presses again to start.
        SendMsgAndroidUtil::get(engine()).ClickWatchAdBtn(
            "WatchAds", RewardAction::on(this, [](Engine& e, Main* menu) {
                // Written even when the menu is gone by the time the reward arrives, so the unlock
                // is kept; only hiding the lock needs the menu.
                keys::write(e.prefs(), keys::WatchAds, 1);
                if (SceneObject* lock = menu ? menu->lock_mark() : nullptr) lock->hide();
            }));
        return;
    }
    tell_host(engine(), "OnClick_StartEndLess");
    // Boosts bought for a level are cleared before either route, so they do not carry over into an
    // endless run.
    keys::write(p, keys::BoughtItem1, 0);
    keys::write(p, keys::BoughtItem2, 0);
    keys::write(p, keys::BoughtItem3, 0);
    click_cue();
    // The snapshot is left untouched here, because the prompt's answer decides whether it is kept.
    if (endless_snapshot_resumable(p)) {
        set_shown(panel_BeforeEndLess, true);
        return;
    }
    // Reset before the scene change, so the endless level does not start with old values.
    reset_endless_snapshot(p, true);
    hand_off(engine(), "Level40");
}

void Main::OnClick_LeaderBoard() { click_cue(); }
void Main::OnClick_FreeCoins() { click_cue(); }

void BeforeEndLess::reflect(TypeBuilder<BeforeEndLess>& t) {
    t.field("btn_Yes", &BeforeEndLess::btn_Yes);
    t.field("btn_No", &BeforeEndLess::btn_No);
    t.field("GameObjectMain", &BeforeEndLess::GameObjectMain);
    t.field("text_Saved", &BeforeEndLess::text_Saved);
    t.operation("OnClick_Yes", &BeforeEndLess::OnClick_Yes);
    t.operation("OnClick_No", &BeforeEndLess::OnClick_No);
    t.operation("OnClick_Close", &BeforeEndLess::OnClick_Close);
}

void BeforeEndLess::awake() {
    tell_host(engine(), "BeforeEndLess");
    Ref<BeforeEndLess> self(this);
    if (btn_Yes) btn_Yes->add_listener([self] { if (self) self->OnClick_Yes(); });
    if (btn_No) btn_No->add_listener([self] { if (self) self->OnClick_No(); });
}

// The player sees which run the prompt would resume: its wave as play showed it, and its score.
void BeforeEndLess::on_enable() {
    if (!text_Saved) return;
    const Preferences& prefs = engine().prefs();
    // The stored wave counts from 0, so a SaveWave of 4 reads as wave 5; the score is passed as
    // stored.
    text_Saved->set_text(engine().texts().format(
        "menu.saved_run",
        {{"wave", keys::read(prefs, keys::SaveWave) + 1}, {"score", keys::read(prefs, keys::SaveScore)}}));
}

// The snapshot stays as saved, so the endless level resumes from it.
void BeforeEndLess::OnClick_Yes() {
    click_cue();
    hand_off(engine(), "Level40");
}

void BeforeEndLess::OnClick_No() {
    click_cue();
    object().hide();
    // Must precede the hand-off: OnClick_Yes opens the same scene, and the snapshot is what tells
    // the two answers apart.
    reset_endless_snapshot(engine().prefs(), true);
    hand_off(engine(), "Level40");
}

void BeforeEndLess::OnClick_Close() {
    click_cue();
    // Neither the snapshot nor the scene changes, so the next press on the endless button can
    // raise the prompt again.
    object().hide();
}

void UnhideChickenMain::reflect(TypeBuilder<UnhideChickenMain>& t) {
    t.field("chicken", &UnhideChickenMain::chicken);
}

void UnhideChickenMain::awake() {
    // The empty list is stopped here because Wait indexes the list without checking its first
    // index.
    if (!chicken.empty()) start_sequence(Wait(0));
}

// Each step starts the next before showing its own chicken, one every 0.05 s.
Task UnhideChickenMain::Wait(std::size_t index) {
    co_await wait(0.05f);
    // With three chickens the steps come at about 0.05, 0.10 and 0.15 s; at index 2 the test 3 < 3
    // fails and the chain ends. An empty entry shows nothing but does not break the chain.
    if (index + 1 < chicken.size()) start_sequence(Wait(index + 1));
    if (SceneObject* c = chicken[index].get()) c->show();
}

}  // namespace hs
