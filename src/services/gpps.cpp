#include "services/gpps.h"

#include <algorithm>

#include "audio/sound_manager.h"
#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/scenes.h"
#include "platform/services.h"
#include "services/settings.h"

namespace hs {

void GPPS::awake() {
    if (!btn_LeaderBoard) return;
    Ref<GPPS> self(this);
    btn_LeaderBoard->add_listener([self] {
        if (self) self->Show_LeaderBoard_SignIn();
    });
}

void GPPS::compute_totals() {
    if (SoundManager::Sound) SoundManager::Sound->Sound_ClickButton();
    const Preferences& p = engine().prefs();
    const int done = keys::read(p, keys::TotalLevelDone);
    // Records of the levels 1 to done + 1; a stored count beyond the campaign reads no
    // further than its last level, and a negative one as none won.
    // Without a readable map there is no campaign size to stop at.
    const int size = campaign_size(engine().scenes().folder());
    const int last = (size > 0 ? std::clamp(done, 0, size - 1) : std::max(done, 0)) + 1;
    TotalHighScore = 0;
    for (int level = 1; level <= last; ++level) TotalHighScore += keys::read_high_score(p, level);
    levels = last;
}

void GPPS::Show_LeaderBoard_SignIn() {
    compute_totals();
    Leaderboards* boards = engine().services().leaderboards.get();
    if (!boards) return;
    stop_sequences();  // a press now stands for any sign-in still waited for
    if (!boards->signed_in()) {
        boards->sign_in();
        if (!boards->signed_in()) {
            start_sequence(OpenOnceSignedIn());
            return;
        }
    }
    submit_and_show(*boards);
}

void GPPS::submit_and_show(Leaderboards& boards) {
    const Preferences& p = engine().prefs();
    boards.submit(settings::LeaderboardLevelScore, TotalHighScore);
    boards.submit(settings::LeaderboardLevels, levels);
    boards.submit(settings::LeaderboardEndlessWave, keys::read(p, keys::EndLessHighScore));
    boards.submit(settings::LeaderboardEndlessScore, keys::read(p, keys::HighScoreEL));
    boards.show_boards();
}

// A sign-in that answers later (a phone's service does): the boards open when it succeeds.
Task GPPS::OpenOnceSignedIn() {
    const double give_up_at = engine().time.unscaled_time + kSignInWaitSeconds;
    co_await until([this, give_up_at] {
        Leaderboards* b = engine().services().leaderboards.get();
        return !b || b->signed_in() || engine().time.unscaled_time >= give_up_at;
    });
    Leaderboards* boards = engine().services().leaderboards.get();
    if (boards && boards->signed_in()) submit_and_show(*boards);
}

// Opens the boards without recomputing, submitting or checking the sign-in.
void GPPS::showLeaderBoad() {
    if (Leaderboards* boards = engine().services().leaderboards.get()) boards->show_boards();
}

void GPPS::LDConect() { compute_totals(); }

void GPPS::reflect(TypeBuilder<GPPS>& t) {
    t.field("btn_LeaderBoard", &GPPS::btn_LeaderBoard);
    t.field("TotalHighScore", &GPPS::TotalHighScore);
    t.field("levels", &GPPS::levels);
    t.operation("Show_LeaderBoard_SignIn", &GPPS::Show_LeaderBoard_SignIn);
    t.operation("showLeaderBoad", &GPPS::showLeaderBoad);
    t.operation("LDConect", &GPPS::LDConect);
}

}  // namespace hs
