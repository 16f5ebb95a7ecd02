/*
 * Keeps a level's counters, writes each change to its label as it is set, and decides whether the
 * run goes on, is lost or is won. on_enable settles the mode in the "EndLess" preference, which
 * the setters then branch on; start resets the counters and, for a saved endless run, loads the
 * saved values over them. From there set_Wave can lead to Victory, and Defeat either takes a life
 * or ends the run. The timed sequences hide banners, show the end panels and release the hit
 * latch.
 */
#include "run/game_manager_behavior.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/services.h"
#include "run/level_manager.h"
#include "run/peers.h"

namespace hs {

namespace {

// The label reads prefix then n ("X 3", "/ 12": the same in every language); built on the
// stack, as these change mid-fight.
void set_label(const Ref<Text>& label, std::string_view prefix, int n) {
    if (!label) return;
    char buf[64];
    // Twelve bytes are kept back for the number: a 32-bit int needs at most 11 characters
    // ("-2147483648"), so a longer prefix is cut at 52 and to_chars has room.
    const std::size_t len = std::min(prefix.size(), sizeof buf - 12);
    std::memcpy(buf, prefix.data(), len);
    char* end = std::to_chars(buf + len, buf + sizeof buf, n).ptr;
    label->set_text(std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

}  // namespace

// The label shows the key's text with n for its placeholder, in the language now chosen. The
// text is made in the component's own buffer: the score changes with every kill, and once its
// longest text was made nothing is allocated for it.
void GameManagerBehavior::set_counter(const Ref<Text>& label, std::string_view key, std::string_view name,
                                      int n) {
    if (!label) return;
    engine().texts().format_into(label_text_, key, {{name, n}});
    label->set_text(label_text_);
}

// Every counter again, as the language changed: the wave banners keep whether they show.
void GameManagerBehavior::show_counters() {
    // Written straight to the labels: going through set_Score or set_Wave could pay a bonus or put
    // a banner up again.
    set_counter(Level_Infor, "hud.level", "level", scenesValue);
    set_counter(scoreIngame, "hud.score", "score", score);
    set_counter(timeText, "hud.time", "time", time);
    set_counter(powerText, "hud.power", "power", power);
    if (keys::read(engine().prefs(), keys::EndLess) != 0) {
        // wave counts from 0 and the labels from 1, so wave 9 reads as 10.
        set_counter(currentWaveEndLess, "hud.wave_banner", "wave", wave + 1);
        set_counter(currentWaveEndLessInscenes, "hud.wave", "wave", wave + 1);
    } else {
        set_counter(waveLabel, "hud.wave_banner", "wave", wave + 1);
    }
}

bool GameManagerBehavior::endless() const { return keys::read(engine().prefs(), keys::EndLess) == 1; }

void GameManagerBehavior::awake() {
    // Has to come before on_enable, which already tells the listeners that a level or the menu
    // opened.
    listeners.add_joiners();
    report_click(engine(), "KorbloLogo", true);
}

void GameManagerBehavior::on_enable() {
    Engine& e = engine();
    Preferences& prefs = e.prefs();
    e.time.time_scale = 1;
    if (scenesValue != 0) {
        // Told before "EndLess" is written below, so the key may still hold the mode of the level
        // played before; a listener should not rely on it here.
        listeners.tell(&RunListener::level_opened, *this);
        if (scenesValue != kEndlessScene) {
            keys::write(prefs, keys::EndLess, 0);
            return;
        }
        if (e.services().analytics) e.services().analytics->screen_view("Play EndLess mode ");
        keys::write(prefs, keys::EndLess, 1);
        // A new run has three lives and no rockets. The label texts are literals and must change
        // along with these values. When a run is resumed, start puts the saved ones over them.
        healthPlayerEndless = 3;
        set_shown(heartEndLess1, true);
        set_shown(text_heart, true);
        if (text_heart) text_heart->set_text("X 3");
        set_shown(Level_Infor, false);
        set_shown(currentWaveEndLessInscenes, true);
        set_shown(icon_rocket, true);
        set_shown(text_rocket, true);
        if (text_rocket) text_rocket->set_text("X 0");
        keys::write(prefs, keys::rocket, 0);
        set_shown(btn_rocket, true);
        return;
    }
    // Once FirstOnApp is 1 this block is skipped, so later visits to the menu keep the player's
    // settings and Money.
    if (keys::read(prefs, keys::FirstOnApp) == 0) {
        keys::write(prefs, keys::Music, 1);
        keys::write(prefs, keys::Sound, 1);
        keys::write(prefs, keys::Vibrate, 1);
        keys::write(prefs, keys::FirstOnApp, 1);
        keys::write(prefs, keys::Money, 0);
        prefs.flush();
    }
    // Told after the defaults are written, so a listener that reads the Music or Sound setting
    // finds it set even on a first launch.
    listeners.tell(&RunListener::menu_opened, *this);
}

void GameManagerBehavior::start() {
    Engine& e = engine();
    if (e.services().device) e.services().device->set_keep_awake(true);
    if (scenesValue == 0) return;
    // Noted so that update rewrites the counters only when the texts change after this point.
    texts_shown_ = e.texts().revision();
    set_counter(Level_Infor, "hud.level", "level", scenesValue);
    set_TIME(0);
    set_Score(0);
    set_Power(1);
    const Preferences& prefs = e.prefs();
    // A saved score of 0 counts as no saved run: the level then starts from the beginning.
    if (keys::read(prefs, keys::SaveScore) >= 1 && keys::read(prefs, keys::EndLess) == 1) resume_endless();
}

// Continues an endless run at the start of the saved wave group.
void GameManagerBehavior::resume_endless() {
    Engine& e = engine();
    Preferences& prefs = e.prefs();
    // The bonus counts are not restored yet, so a high saved score can make set_Score pay a rocket
    // and a heart here. The saved lives and rocket stock are written over that below and must stay
    // after this call.
    set_Score(keys::read(prefs, keys::SaveScore));
    set_TIME(keys::read(prefs, keys::SaveTime));
    // The wave is only restored here; LevelManager announces it once the wave count is
    // known. Going through the setter now would pay a tenth wave's bonus again, though the
    // saved rocket stock already holds it.
    int saved_wave = keys::read(prefs, keys::SaveWave);
    wave = saved_wave;
    // Moves the wave manager to the same group; its WaitFirstTurn reads level_current only after
    // its wait and so shows this one.
    if (SceneObject* lm_obj = e.find("LevelManager"))
        if (auto* lm = lm_obj->get<LevelManager>()) lm->level_current = saved_wave;
    ResumedRun resumed;
    resumed.power = keys::read(prefs, keys::SavePower);
    set_Power(resumed.power);
    healthPlayerEndless = keys::read(prefs, keys::SaveHealth);
    show_hearts();
    keys::write(prefs, keys::rocket, keys::read(prefs, keys::SaveRocket));
    show_rocket_stock();
    resumed.stype = keys::read(prefs, keys::SaveStype);
    // The bonuses the saved score has already earned. A score of 350000 gives 3 rockets and 2
    // hearts, so the next ones come at 400000 and 375000.
    count_bonusRocket = score / 100000;
    count_bonusheart = score / 125000;
    resumed.timeSpawnBullet = keys::read(prefs, keys::SaveTimeSpawn);
    resumed.minSpeedBullet = keys::read(prefs, keys::SaveMinSpeed);
    resumed.maxSpeedBullet = keys::read(prefs, keys::SaveMaxSpeed);
    // Told last, when the run already holds its restored values.
    listeners.tell(&RunListener::endless_resumed, *this, resumed);
}

void GameManagerBehavior::update() {
    if (scenesValue == 0) return;
    if (engine().texts().revision() != texts_shown_) {
        texts_shown_ = engine().texts().revision();
        show_counters();
    }
    // The clock stops with the run, but the check above goes on, so the labels still follow a
    // change of language after the end.
    if (gameOver) return;
    // Counts down and adds a second on passing below 0. From the default 0, the first frame that
    // takes time already brings the clock to 1.
    onesecond -= engine().time.delta;
    if (onesecond < 0) {
        onesecond = 1;  // the remainder is dropped
        set_TIME(time + 1);
    }
}

// The lives the run has: the hits it takes before it ends. A run left with a count of 0 (after
// a continue) still takes one, so it shows 1, as the continue itself does.
void GameManagerBehavior::show_hearts() { set_label(text_heart, "X ", std::max(healthPlayerEndless, 1)); }

void GameManagerBehavior::show_rocket_stock() {
    set_label(text_rocket, "X ", keys::read(engine().prefs(), keys::rocket));
}

void GameManagerBehavior::set_Score(int value) {
    score = value;
    set_counter(scoreIngame, "hud.score", "score", score);
    if (!endless()) return;
    Preferences& prefs = engine().prefs();
    // One call pays at most one rocket and one heart. A jump from 90000 to 210000 passes two
    // rocket marks: the first is paid now, the second at the next set_Score.
    if (count_bonusRocket < score / 100000) {
        ++count_bonusRocket;
        keys::write(prefs, keys::rocket, keys::read(prefs, keys::rocket) + 1);
        show_rocket_stock();
        listeners.tell(&RunListener::bonus_won, *this, Bonus::Rocket);
    }
    if (count_bonusheart < score / 125000) {
        ++count_bonusheart;
        ++healthPlayerEndless;
        show_hearts();
        listeners.tell(&RunListener::bonus_won, *this, Bonus::Heart);
    }
}

void GameManagerBehavior::set_Wave(int value) {
    const bool reached = value != wave;  // announcing the wave it holds pays nothing again
    wave = value;
    // Waves count from 0, so with five groups wave 4 shows the final banner and wave 5, reached
    // when the last group is cleared, wins. Both cases return before the ordinary banner and the
    // wave bonus.
    if (value == maxwave) {
        Victory();
        return;
    }
    if (value == maxwave - 1) {
        set_shown(waveLabel, false);
        set_shown(waveMax, false);
        set_shown(finalwave, true);
        start_sequence(UnHideWave());
        return;
    }
    Preferences& prefs = engine().prefs();
    if (keys::read(prefs, keys::EndLess) != 0) {
        set_counter(currentWaveEndLess, "hud.wave_banner", "wave", wave + 1);
        set_shown(currentWaveEndLess, true);
        set_counter(currentWaveEndLessInscenes, "hud.wave", "wave", wave + 1);
        // Pays at waves 10, 20, 30 and so on; the test against 5 keeps out wave 0, which also
        // divides by 10.
        if (reached && wave % 10 == 0 && wave > 5) {
            if (engine().services().adverts) engine().services().adverts->request_interstitial();
            keys::write(prefs, keys::rocket, keys::read(prefs, keys::rocket) + 1);
            show_rocket_stock();
            listeners.tell(&RunListener::bonus_won, *this, Bonus::WaveRocket);
        }
    } else {
        set_counter(waveLabel, "hud.wave_banner", "wave", wave + 1);
        set_shown(waveLabel, true);
        set_shown(waveMax, true);
    }
    start_sequence(UnHideWave());
}

void GameManagerBehavior::set_MaxWave(int value) {
    maxwave = value;
    // The endless mode keeps the total for set_Wave's tests but does not write it to the label.
    if (keys::read(engine().prefs(), keys::EndLess) == 0) set_label(waveMax, "/ ", maxwave);
}

void GameManagerBehavior::set_TIME(int value) {
    time = value;
    set_counter(timeText, "hud.time", "time", value);
}

void GameManagerBehavior::set_Power(int value) {
    power = value;
    set_counter(powerText, "hud.power", "power", value);
}

void GameManagerBehavior::set_Health(int value) {
    health = value;
    // gameOver makes this fire once, however often the health is set to 0 or below afterwards. It
    // stops the clock but does not call Defeat.
    if (health <= 0 && !gameOver) {
        gameOver = true;
        listeners.tell(&RunListener::health_gone, *this);
    }
}

bool GameManagerBehavior::hit_ends_run() const {
    if (!endless()) return true;
    // Mirrors the life count in Defeat and must change with it. With 2 lives a hit leaves 1 and
    // the run goes on; with 1 it leaves 0 and ends it. While the latch is up the count stays as it
    // is. Ask before calling Defeat, which changes both values.
    const int left = death ? healthPlayerEndless : healthPlayerEndless - 1;
    return left < 1;
}

void GameManagerBehavior::Defeat() {
    Preferences& prefs = engine().prefs();
    if (keys::read(prefs, keys::EndLess) != 0) {
        // The latch lets a burst of hits take a single life until WaitDeath releases it.
        if (!death) {
            death = true;
            --healthPlayerEndless;
            start_sequence(WaitDeath());
        }
        // Saved at once rather than at the next group start, so a run left and resumed in between
        // does not get the life back.
        keys::write(prefs, keys::SaveHealth, healthPlayerEndless);
        if (healthPlayerEndless >= 1) {
            show_hearts();
            // Whole-number halving with a floor of 1: 5 becomes 2, and 1 becomes 0 and then 1.
            // This must come before heart_lost, whose handler in RunRules divides by the new
            // power.
            set_Power(power / 2);
            if (power == 0) set_Power(1);
            listeners.tell(&RunListener::heart_lost, *this);
            return;
        }
        if (text_heart) text_heart->set_text("X 0");
    }
    // Reached outside the endless mode or with no life left. The listeners hear of it before
    // gameOver is set and before the panel shows.
    listeners.tell(&RunListener::defeat, *this);
    gameOver = true;
    start_sequence(WaitDefeat());
}

void GameManagerBehavior::Victory() {
    listeners.tell(&RunListener::victory, *this);
    gameOver = true;
    start_sequence(WaitVictory());
}

// Serves each kind of banner set_Wave puts up, so it hides them all without asking which one is
// showing.
Task GameManagerBehavior::UnHideWave() {
    co_await wait(2);
    set_shown(waveLabel, false);
    set_shown(finalwave, false);
    set_shown(waveMax, false);
    if (currentWaveEndLess) set_shown(currentWaveEndLess, false);
}

Task GameManagerBehavior::WaitDefeat() {
    co_await wait(0.2);
    set_shown(panel_Defeat, true);
}

Task GameManagerBehavior::WaitVictory() {
    co_await wait(0.5);
    set_shown(panel_Victory, true);
}

Task GameManagerBehavior::WaitDeath() {
    co_await wait(0.2);
    // Without this release, no later hit would take a life.
    death = false;
}

}  // namespace hs
