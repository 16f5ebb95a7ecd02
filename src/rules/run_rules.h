// RunRules: what the run's announcements do to the rest of the level. The music follows the
// scene, the bonuses chime, the gun falls silent when the run ends, a lost heart halves the
// craft's gun, a resumed endless run gives the craft and the enemy fire back what they had,
// and the enemy fire quickens and helps as the wave groups go by. It joins every run.
#pragma once

#include "run/run_listener.h"

namespace hs {

class RunRules : public RunListener {
public:
    void menu_opened(GameManagerBehavior& run) override;
    void level_opened(GameManagerBehavior& run) override;
    void endless_resumed(GameManagerBehavior& run, const ResumedRun& resumed) override;
    void bonus_won(GameManagerBehavior& run, Bonus bonus) override;
    void heart_lost(GameManagerBehavior& run) override;
    void health_gone(GameManagerBehavior& run) override;
    void defeat(GameManagerBehavior& run) override;
    void victory(GameManagerBehavior& run) override;
    void wave_cleared(LevelManager& waves) override;
    void snapshot_due(LevelManager& waves, EndlessSnapshot& snapshot) override;
    void rescue_due(LevelManager& waves) override;
};

}  // namespace hs
