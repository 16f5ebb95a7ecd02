/*
 * Computes, stores and pays the result of a won run as soon as the panel is enabled, and
 * afterwards only animates it. bonusScore, totalScore and GOLDbonus are fixed at that point and
 * serve as targets for update, which reads the current numbers back from the labels and moves them
 * one step per frame. When the total arrives, UnHideBtn opens the ways out: Replay swaps to the
 * shop panel, while Next and Back both go to the map.
 */
#include "results/victory.h"

#include "audio/sound_manager.h"
#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "platform/prefs.h"
#include "run/game_manager_behavior.h"
#include "run/peers.h"
#include "run/scene_lookup.h"
#include "services/gold.h"
#include "ui/click_cue.h"
#include "ui/hand_off.h"
#include "ui/tally.h"

namespace hs {

void Victory::reflect(TypeBuilder<Victory>& t) {
    t.field("text_Score", &Victory::text_Score);
    t.field("text_Time", &Victory::text_Time);
    t.field("text_Bonus", &Victory::text_Bonus);
    t.field("text_Total", &Victory::text_Total);
    t.field("text_HighScore", &Victory::text_HighScore);
    t.field("text_GOLD", &Victory::text_GOLD);
    t.field("btn_Replay", &Victory::btn_Replay);
    t.field("btn_Next", &Victory::btn_Next);
    t.field("btn_Back", &Victory::btn_Back);
    t.field("panel_Victory", &Victory::panel_Victory);
    t.field("panel_BeforePlay", &Victory::panel_BeforePlay);
    t.field("NewRecord", &Victory::NewRecord);
    t.field("endlessOnly", &Victory::endlessOnly);
    t.field("campaignOnly", &Victory::campaignOnly);
    t.field("particle", &Victory::particle);
    t.field("gameManager", &Victory::gameManager);
    t.field("TextTime", &Victory::TextTime);
    t.field("bonusScore", &Victory::bonusScore);
    t.field("totalScore", &Victory::totalScore);
    t.field("GOLDbonus", &Victory::GOLDbonus);
    t.field("countUnhideBtn", &Victory::countUnhideBtn);
    t.operation("UnHideBtn", &Victory::UnHideBtn);
    t.operation("OnClick_Replay", &Victory::OnClick_Replay);
    t.operation("OnClick_Next", &Victory::OnClick_Next);
    t.operation("OnClick_Back", &Victory::OnClick_Back);
}

// on_enable reads score, time and level through this reference, so it has to be found first.
void Victory::awake() { gameManager = find_run_state(engine()); }

// Settles the won run: everything is recorded and paid here, before any counting.
void Victory::on_enable() {
    Engine& e = engine();
    Preferences& prefs = e.prefs();
    set_shown(btn_Back, false);
    set_shown(btn_Replay, false);
    set_shown(btn_Next, false);
    set_shown(NewRecord, false);
    countUnhideBtn = 0;
    keys::write(prefs, keys::CountVictory, 1);
    tally::interstitial(e);
    // The label takes the old balance before add_gold raises the stored one; the gap between the
    // two is what update counts through.
    tally::write(text_GOLD, keys::read(prefs, keys::GOLD));
    tally::show(text_Score);
    GameManagerBehavior* run = gameManager.get();
    const int score = run ? run->Score() : 0;
    const int level = run ? run->scenesValue : 0;
    // A score of 6000 in a time of 90 gives a bonus of 6000 - 900 = 5100 and a total of 11100. A
    // slow run can go negative: 500 in 80 gives -300 and a total of 200.
    bonusScore = score - 10 * (run ? run->TIME() : 0);
    totalScore = score + bonusScore;
    const bool endless = keys::read(prefs, keys::EndLess) != 0;
    for (const ObjectRef& o : endlessOnly) set_shown(o, endless);
    for (const ObjectRef& o : campaignOnly) set_shown(o, !endless);
    if (endless) {
        keys::write(prefs, keys::EndLessHighScore, run ? run->Wave() : 0);
        tally::write(text_HighScore, keys::read(prefs, keys::EndLessHighScore));
        // Compared before the write below, since afterwards the stored best would equal the total
        // and no record could be seen. An equal total is not a record.
        new_record_ = keys::read(prefs, keys::HighScoreEL) < totalScore;
        if (new_record_) keys::write(prefs, keys::HighScoreEL, totalScore);
        reset_endless_snapshot(prefs, true);
    } else {
        const int best = keys::read_high_score(prefs, level);
        tally::write(text_HighScore, best);  // the previous best, not this run's
        new_record_ = best < totalScore;
        if (new_record_) keys::write_high_score(prefs, level, totalScore);
        // Raised only, so winning an earlier level again does not take back progress.
        if (keys::read(prefs, keys::TotalLevelDone) < level) keys::write(prefs, keys::TotalLevelDone, level);
    }
    // The reward uses the plain score, without the time bonus: level 3 with 12000 points pays 45 +
    // 60 = 105. CoinFlight reads GOLDbonus on its first update, so it must be set by now.
    GOLDbonus = coin_reward(level, score);
    add_gold(e, GOLDbonus);
    if (particle) e.pool().spawn(particle, Vec3{0, 2.76f, 0});
    tally::start_counting_sound();
    if (SoundManager* s = SoundManager::Sound) s->Sound_Victory();
    tally::stop_music();
}

void Victory::start() {
    report_click(engine(), "Victory", true);
    if (btn_Replay) btn_Replay->add_listener([this] { OnClick_Replay(); });
    if (btn_Back) btn_Back->add_listener([this] { OnClick_Back(); });
    if (btn_Next) btn_Next->add_listener([this] { OnClick_Next(); });
}

// One step of the tally: score, time, bonus (the time runs down meanwhile), total; the
// coins count alongside.
void Victory::update() {
    GameManagerBehavior* run = gameManager.get();
    const int S = run ? run->Score() : 0;
    const int T = run ? run->TIME() : 0;
    const int B = bonusScore, N = totalScore;
    const int s = tally::read(text_Score), t = tally::read(text_Time);
    const int b = tally::read(text_Bonus), n = tally::read(text_Total);
    if (tally::count_score_then_time(text_Score, text_Time, S, T, s, t, TextTime)) {
        // this frame's step went to the score or the time
    } else if (b < B) {
        // The time label falls below T from here on, so the flag marks its upward count as
        // finished. A bonus of 0 or less skips this stage when its label stands at 0.
        TextTime = false;
        tally::show(text_Bonus);
        tally::write(text_Bonus, b + tally::step(B, 50));
        // The division is whole: a time of 120 drops by 2 a frame, while one under 50 stands still
        // until the total stage sets it to 0.
        if (t < 1)
            tally::write(text_Time, 0);
        else
            tally::write(text_Time, t - T / 50);
    } else if (n >= N) {
        // Removes any overshoot of the last step. This branch repeats on every later frame, so
        // countUnhideBtn guards the reveal.
        tally::write(text_Total, N);
        if (countUnhideBtn == 0) UnHideBtn();
        tally::stop_counting_sound();
    } else {
        // The bonus may have stepped past B and the time may not have reached 0, so both are set
        // to their final values while the total counts.
        tally::write(text_Bonus, B);
        tally::write(text_Time, 0);
        tally::show(text_Total);
        tally::write(text_Total, n + tally::step(S, 50));
    }
    // Outside the chain above, so the coins count from the first frame whichever stage the score
    // is in. Reading the stored balance each time lets the label settle on it even after an
    // overshoot or a change elsewhere.
    const int g = tally::read(text_GOLD);
    const int G = keys::read(engine().prefs(), keys::GOLD);
    if (g < G)
        tally::write(text_GOLD, gold_sum(g, tally::step(GOLDbonus, 40)));
    else
        tally::write(text_GOLD, G);
}

void Victory::UnHideBtn() {
    countUnhideBtn = 1;
    set_shown(btn_Back, true);
    set_shown(btn_Replay, true);
    set_shown(btn_Next, true);
    // The mark was decided in on_enable but waits until here, so it does not give the result away
    // during the count.
    set_shown(NewRecord, new_record_);
}

void Victory::OnClick_Replay() {
    report_click(engine(), "OnClick_Replay", true);
    click_cue();
    if (SceneObject* p = panel_Victory.get()) p->hide();
    if (SceneObject* p = panel_BeforePlay.get()) p->show();
    // on_enable stopped the music, and the shop panel opens in this same scene, so it is started
    // again here.
    tally::level_music();
    tally::stop_channels();
}

// Next and Back share this path and differ only in the name reported; no following level is chosen
// here.
void Victory::leave_to_map(const char* control) {
    report_click(engine(), control, true);
    click_cue();
    hand_off(engine(), "Map_Level");
    tally::stop_channels();
}

void Victory::OnClick_Next() { leave_to_map("OnClick_Next"); }
void Victory::OnClick_Back() { leave_to_map("VictoryOnClick_Back"); }

}  // namespace hs
