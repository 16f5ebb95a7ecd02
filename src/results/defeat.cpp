/*
 * Pays and records a lost run the moment the panel is enabled, then plays the count on the labels
 * one step per frame until the buttons are revealed. The labels themselves hold the progress of
 * the count: update reads their numbers back, so whoever reuses the screen must zero them first.
 * From the buttons control goes to the shop panel, to another scene, or through a rewarded advert
 * to TakeHealthFinish and later ContinueGame. The same object can be shown again after a continue,
 * so countTakeHeath and paid_ outlive a showing while countUnHideBtn starts over with each one.
 */
#include "results/defeat.h"

#include "audio/sound_manager.h"
#include "keys/keys.h"
#include "platform/animator.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "player/player.h"
#include "run/game_manager_behavior.h"
#include "run/peers.h"
#include "run/scene_lookup.h"
#include "screens/before_play.h"
#include "services/gold.h"
#include "services/send_msg_android_util.h"
#include "ui/click_cue.h"
#include "ui/hand_off.h"
#include "ui/tally.h"

namespace hs {

void Defeat::reflect(TypeBuilder<Defeat>& t) {
    t.field("text_Score", &Defeat::text_Score);
    t.field("text_Time", &Defeat::text_Time);
    t.field("text_Bonus", &Defeat::text_Bonus);
    t.field("text_Total", &Defeat::text_Total);
    t.field("text_HighScore", &Defeat::text_HighScore);
    t.field("text_wave", &Defeat::text_wave);
    t.field("text_HighScoreEL", &Defeat::text_HighScoreEL);
    t.field("text_GOLD", &Defeat::text_GOLD);
    t.field("btn_Replay", &Defeat::btn_Replay);
    t.field("btn_TakeHeath", &Defeat::btn_TakeHeath);
    t.field("btn_Back", &Defeat::btn_Back);
    t.field("panel_Defeat", &Defeat::panel_Defeat);
    t.field("panel_BeforePlay", &Defeat::panel_BeforePlay);
    t.field("Player_Ingame", &Defeat::Player_Ingame);
    t.field("endlessOnly", &Defeat::endlessOnly);
    t.field("campaignOnly", &Defeat::campaignOnly);
    t.field("box", &Defeat::box);
    t.field("campaignLowered", &Defeat::campaignLowered);
    t.field("campaignRaised", &Defeat::campaignRaised);
    t.field("campaignSpare", &Defeat::campaignSpare);
    t.field("gameManager", &Defeat::gameManager);
    t.field("TextTime", &Defeat::TextTime);
    t.field("countTakeHeath", &Defeat::countTakeHeath);
    t.field("countUnHideBtn", &Defeat::countUnHideBtn);
    t.field("GOLDbonus", &Defeat::GOLDbonus);
    t.operation("UnHideBtn", &Defeat::UnHideBtn);
    t.operation("OnClick_Replay", &Defeat::OnClick_Replay);
    t.operation("OnClick_Back", &Defeat::OnClick_Back);
    t.operation("OnClick_TakeHeath", &Defeat::OnClick_TakeHeath);
    t.operation("TakeHealthFinish", &Defeat::TakeHealthFinish);
    t.operation("ContinueGame", &Defeat::ContinueGame);
}

// Read from the preferences at each call, so the layout, the payment and the exits all follow the
// stored mode; nothing is cached here.
bool Defeat::endless() const { return keys::read(engine().prefs(), keys::EndLess) != 0; }

// Closes the box up around the rows the mode shows; the data's positions are the endless
// layout, read once so every showing starts from them.
void Defeat::lay_out() {
    // The original height and positions are captured once. Read again on a later showing, they
    // would already contain the campaign shift and the box would shrink a little more every time.
    if (!laid_) {
        laid_ = true;
        if (box) box_height_ = box->size.y;
        for (const ObjectRef& o : campaignLowered)
            if (o) placed_.push_back({o, o->local_position(), -1});
        for (const ObjectRef& o : campaignRaised)
            if (o) placed_.push_back({o, o->local_position(), 1});
    }
    // With campaignSpare at 80, a campaign result gets a box 80 shorter, lowered rows at -40 and
    // raised ones at +40 from their stored places. In the endless mode spare is 0, which puts
    // everything back.
    const float spare = endless() ? 0 : campaignSpare;
    if (box) box->size.y = box_height_ - spare;
    for (const Placed& p : placed_)
        if (p.object) p.object->set_local_position(p.at + Vec3{0, p.shift * spare / 2, 0});
}

// The run state is looked up before on_enable needs it. Later uses still check for null and fall
// back to a score, time and level of 0.
void Defeat::awake() { gameManager = find_run_state(engine()); }

// Settles the lost run; every showing does it again.
void Defeat::on_enable() {
    Preferences& prefs = engine().prefs();
    set_shown(btn_TakeHeath, false);
    set_shown(btn_Back, false);
    set_shown(btn_Replay, false);
    countUnHideBtn = 0;
    // TakeHealthFinish hides this label, so a second defeat after a continue has to bring it back
    // before the count starts.
    tally::show(text_Score);
    // The wave and the endless best score belong to the endless mode's result only.
    set_shown(text_wave, endless());
    set_shown(text_HighScoreEL, endless());
    for (const ObjectRef& o : endlessOnly) set_shown(o, endless());
    for (const ObjectRef& o : campaignOnly) set_shown(o, !endless());
    lay_out();
    GameManagerBehavior* run = gameManager.get();
    // The campaign branch pays nothing and leaves GOLDbonus as it was, 0 by default, so CoinFlight
    // launches no coins for it.
    if (!endless()) {
        int level = run ? run->scenesValue : 0;
        if (text_HighScore) text_HighScore->set_text(std::to_string(keys::read_high_score(prefs, level)));
    } else {
        int wave = (run ? run->Wave() : 0) + 1;  // the wave number as play showed it
        int score = run ? run->Score() : 0;
        // 30 coins per 5000 points; after a continue only the points since the first defeat pay.
        GOLDbonus = 30 * (score / 5000) - paid_;
        // A score worth less than what was already paid gives a negative difference; at 0 the
        // balance is left alone instead of being reduced.
        if (GOLDbonus < 0) GOLDbonus = 0;
        // Remembers the payment for the next defeat of this run. Lost at 12000 points, it pays 30
        // * 2 = 60; continued and lost again at 17000, it pays 30 * 3 - 60 = 30.
        paid_ += GOLDbonus;
        add_gold(engine(), GOLDbonus);
        if (text_GOLD) text_GOLD->set_text("+" + std::to_string(GOLDbonus));
        // EndLessHighScore holds the best wave and HighScoreEL the best score. Each is raised on
        // its own, and both are written before the labels below read them back, so a new best
        // shows at once.
        if (keys::read(prefs, keys::EndLessHighScore) < wave)
            keys::write(prefs, keys::EndLessHighScore, wave);
        if (keys::read(prefs, keys::HighScoreEL) < score) keys::write(prefs, keys::HighScoreEL, score);
        tally::write(text_wave, wave);
        tally::write(text_HighScore, keys::read(prefs, keys::EndLessHighScore));
        tally::write(text_HighScoreEL, keys::read(prefs, keys::HighScoreEL));
        reset_endless_snapshot(prefs, false);  // the continue flag stays with the run
    }
    tally::start_counting_sound();
    if (SoundManager* s = SoundManager::Sound) s->Sound_Defeat();
    tally::stop_music();
}

void Defeat::start() {
    report_click(engine(), "GameOver", true);
    instance = this;
    // Listeners are added here and not in on_enable, which runs at every showing and would add
    // them again.
    if (btn_Replay) btn_Replay->add_listener([this] { OnClick_Replay(); });
    if (btn_Back) btn_Back->add_listener([this] { OnClick_Back(); });
    if (btn_TakeHeath) btn_TakeHeath->add_listener([this] { OnClick_TakeHeath(); });
}

void Defeat::on_destroy() {
    // Clears the pointer only while it is still this screen's, so a screen that has since taken
    // over stays reachable.
    if (instance == this) instance = nullptr;
}

// One step of the tally: the score, then the time, then the total.
void Defeat::update() {
    GameManagerBehavior* run = gameManager.get();
    const int S = run ? run->Score() : 0;
    const int T = run ? run->TIME() : 0;
    const int s = tally::read(text_Score), t = tally::read(text_Time), n = tally::read(text_Total);
    if (tally::count_score_then_time(text_Score, text_Time, S, T, s, t, TextTime)) {
        // this frame's step went to the score or the time
    } else if (n >= S && S != 0) {
        // The last step can overshoot, so the total is set to exactly S. The test on S keeps a
        // scoreless run out of this branch, where 0 >= 0 would hold before the time and the other
        // labels were written.
        tally::write(text_Total, S);
        tally::stop_counting_sound();
        if (countUnHideBtn == 0) UnHideBtn();
    } else {
        TextTime = false;
        tally::write(text_Time, T);
        // The endless result reveals its buttons on the first frame after score and time are
        // counted, whereas a campaign result with points waits for the total to reach S.
        if (endless()) {
            tally::stop_counting_sound();
            if (countUnHideBtn == 0) UnHideBtn();
        } else {
            tally::show(text_Bonus);
            tally::show(text_Total);
        }
        // With no points there is no total to wait for, so the buttons come now. This branch can
        // run on many frames; countUnHideBtn makes the reveal happen once per showing.
        if (S == 0) {
            tally::stop_counting_sound();
            if (countUnHideBtn == 0) UnHideBtn();
        }
        tally::write(text_Total, n + tally::step(S, 50));
    }
}

// Two records of a used continue: countTakeHeath lives with this object, while SaveKorbloADS is
// stored and so also covers an endless run resumed from its snapshot. A campaign level ignores the
// stored flag.
bool Defeat::continue_offered() const {
    if (countTakeHeath != 0) return false;
    return !(endless() && keys::read(engine().prefs(), keys::SaveKorbloADS) == 1);
}

void Defeat::UnHideBtn() {
    countUnHideBtn = 1;
    set_shown(btn_TakeHeath, continue_offered());
    set_shown(btn_Back, true);
    set_shown(btn_Replay, true);
}

void Defeat::OnClick_Replay() {
    report_click(engine(), "OnClick_Replay", true);
    click_cue();
    set_shown(panel_Defeat, false);
    set_shown(panel_BeforePlay, true);
    tally::stop_channels();
    // A run that already took the rewarded continue leaves without an interstitial; OnClick_Back
    // keeps the same rule.
    if (countTakeHeath == 0) tally::interstitial(engine());
}

void Defeat::OnClick_Back() {
    Engine& e = engine();
    report_click(e, "GameOverOnClick_Back", true);
    click_cue();
    hand_off(e, endless() ? "Main" : "Map_Level");
    tally::stop_channels();
    if (countTakeHeath == 0) tally::interstitial(e);
}

// The continue is paid for with a rewarded advert; its reward turns the defeat into the offer.
void Defeat::OnClick_TakeHeath() {
    // Nothing on the screen changes until the reward arrives, so an advert that gives none leaves
    // the offer standing. The callback checks its Defeat pointer because the screen may be gone by
    // then.
    report_click(engine(), "OnClick_TakeHeath", true);
    click_cue();
    SendMsgAndroidUtil::get(engine()).ClickWatchAdBtn(kContinueAdvert,
                                                      RewardAction::on(this, [](Engine&, Defeat* d) {
                                                          if (d) d->TakeHealthFinish();
                                                      }));
}

void Defeat::TakeHealthFinish() {
    Preferences& prefs = engine().prefs();
    if (keys::read(prefs, keys::EndLess) == 1) {
        // The stored count is one less than the hearts shown: 0 here goes with "X 1". The
        // preference is set to match the live run.
        if (GameManagerBehavior* run = gameManager.get()) {
            if (run->text_heart) run->text_heart->set_text("X 1");
            run->healthPlayerEndless = 0;
        }
        keys::write(prefs, keys::SaveHealth, 0);
        keys::write(prefs, keys::SaveKorbloADS, 1);
    }
    TextTime = true;
    ++countTakeHeath;
    // update takes these labels as its counters. Left at the old numbers, the next defeat would
    // resume from them instead of counting from 0.
    for (const Ref<Text>* label : {&text_Score, &text_Time, &text_Total, &text_Bonus}) {
        if (!*label) continue;
        (*label)->set_text("0");
        (*label)->object().hide();
    }
    set_shown(panel_Defeat, false);
    set_shown(panel_BeforePlay, true);
    if (SceneObject* shop_panel = panel_BeforePlay.get())
        if (auto* shop = shop_panel->get<BeforePlay>()) {
            set_shown(shop->btn_Back, false);
            set_shown(shop->btn_Continue, true);
            set_shown(shop->btn_Start, false);
        }
}

void Defeat::ContinueGame() {
    report_click(engine(), "ContinueGame", true);
    if (GameManagerBehavior* run = gameManager.get()) run->gameOver = false;
    if (SceneObject* craft = Player_Ingame.get()) {
        // The craft is moved before it is shown, so it never appears at the spot where it was
        // lost.
        craft->set_position({0, -3, 0});
        craft->show();
        if (auto* anim = craft->get_in_children<Animator>(true)) anim->set_trigger("bool");
        // Back among enemies and eggs, the craft is shielded for a moment.
        if (auto* body = craft->get_in_children<Player>(true)) body->Protect(kContinueGrace);
    }
    // on_enable stopped the music for the defeat, so play has to start it again.
    tally::level_music();
}

}  // namespace hs
