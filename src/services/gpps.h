// GPPS: the leaderboard button. Signed in, a press submits the four results from the stored
// records (the sum of the campaign level records, the levels reached, the best endless wave
// and score) and opens the service's boards; signed out, it starts the sign-in, and once that
// succeeds (at once, or within kSignInWaitSeconds) it submits and opens the boards as well,
// so one press is enough. A sign-in refused or cancelled opens nothing.
#pragma once

#include <cstdint>

#include "platform/component.h"
#include "platform/task.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace hs {

class Leaderboards;

class GPPS : public Component {
public:
    Ref<Button> btn_LeaderBoard;
    int64_t TotalHighScore = 0;  // the sum of the level records, recomputed on each press
    int levels = 0;              // the campaign levels reached, recomputed on each press
    static constexpr double kSignInWaitSeconds = 30;  // real seconds a started sign-in is waited for

    void Show_LeaderBoard_SignIn();
    void showLeaderBoad();
    // The music manager's call at its start: the click cue and the two totals only.
    void LDConect();

    void awake() override;

    static void reflect(TypeBuilder<GPPS>& t);

private:
    void compute_totals();
    void submit_and_show(Leaderboards& boards);
    Task OpenOnceSignedIn();
};

}  // namespace hs
