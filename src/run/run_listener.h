// What the run state and the wave progression announce, for the parts of the game they do not
// know: the music, the sounds, the craft and the enemy fire. A listener overrides the
// announcements it cares for. Each run state and wave progression keeps a small fixed list,
// filled when it awakes (its scene loads) with the listeners that join every run.
#pragma once

#include <array>
#include <cstddef>

namespace hs {

class GameManagerBehavior;
class LevelManager;
struct EndlessSnapshot;

// What an endless run brought back from its snapshot holds for the others.
struct ResumedRun {
    int power = 1;  // the gun level the craft had
    int stype = 0;  // its gun style; 0 leaves the scene's
    float timeSpawnBullet = 0, minSpeedBullet = 0, maxSpeedBullet = 0;  // the enemy fire's pace
};

enum class Bonus { Rocket, Heart, WaveRocket };

class RunListener {
public:
    virtual ~RunListener() = default;

    // The run state of the menu (scenesValue 0) or of a level became active.
    virtual void menu_opened(GameManagerBehavior&) {}
    virtual void level_opened(GameManagerBehavior&) {}
    // An endless run went on from its snapshot; the run state's own values are already back.
    virtual void endless_resumed(GameManagerBehavior&, const ResumedRun&) {}
    // The endless run earned a rocket or a heart.
    virtual void bonus_won(GameManagerBehavior&, Bonus) {}
    // The endless run lost a heart and goes on; the run's power is already lowered.
    virtual void heart_lost(GameManagerBehavior&) {}
    // Health reached 0; the run is over.
    virtual void health_gone(GameManagerBehavior&) {}
    // The run ends lost or won; the result panel shows a moment later.
    virtual void defeat(GameManagerBehavior&) {}
    virtual void victory(GameManagerBehavior&) {}

    // Every enemy of the wave group is gone and the craft is in play (after the run state
    // heard of the next wave).
    virtual void wave_cleared(LevelManager&) {}
    // The endless snapshot of a new wave group is about to be written: add what is yours.
    virtual void snapshot_due(LevelManager&, EndlessSnapshot&) {}
    // A weak craft late in an endless run is helped at the start of a wave group.
    virtual void rescue_due(LevelManager&) {}
};

class RunListeners {
public:
    static constexpr std::size_t kMax = 4;

    // Adds a listener (told after those added before it); one already there, or one past
    // kMax, is left out. Returns whether it was added.
    bool add(RunListener& listener);
    void remove(RunListener& listener);
    // Adds every listener that joins every run.
    void add_joiners();
    std::size_t size() const { return count_; }

    // Tells each listener in turn: tell(&RunListener::victory, run).
    template <class... P, class... A>
    void tell(void (RunListener::*what)(P...), A&&... args) const {
        for (std::size_t i = 0; i < count_; ++i) (list_[i]->*what)(args...);
    }

    // A listener every run state and wave progression gets when it awakes; set once, with
    // the registration of the game's types.
    static bool join_every_run(RunListener& listener);

private:
    std::array<RunListener*, kMax> list_{};
    std::size_t count_ = 0;
};

}  // namespace hs
