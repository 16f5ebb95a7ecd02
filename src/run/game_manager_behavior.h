// GameManagerBehavior: the run state of a level (score, wave, time, power, endless lives
// and rockets), its heads-up labels, the clock, and the victory and defeat sequences.
// In the menu scene (scenesValue 0) it only writes the first-launch defaults. What it does
// not own (music, sounds, the craft, the enemy fire) it announces to its listeners.
#pragma once

#include <string>
#include <string_view>

#include "platform/component.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "run/run_listener.h"

namespace hs {

class Player;

class GameManagerBehavior : public Component {
public:
    static constexpr int kEndlessScene = 40;
    static constexpr int kCampaignLevels = 32;

    Ref<Player> player;  // the craft; when unset, the object tagged "Player"
    int scenesValue = 0;
    int healthPlayerEndless = 2;
    int count_bonusRocket = 0;
    int count_bonusheart = 0;
    float onesecond = 0;
    Ref<Text> waveLabel, waveMax, finalwave, Level_Infor, timeText, powerText;
    Ref<Text> currentWaveEndLess, currentWaveEndLessInscenes, text_rocket, text_heart;
    bool gameOver = false;
    bool death = false;
    ObjectRef panel_Defeat, panel_Victory, heartEndLess1, heartEndLess2, icon_rocket, btn_rocket;
    Ref<Text> scoreIngame, healthLabel;
    int score = 0;
    int wave = 0;
    int maxwave = 0;
    int health = 0;
    int time = 0;
    int power = 0;

    RunListeners listeners;  // told what happens to the run; filled on awake

    int Score() const { return score; }
    void set_Score(int value);
    int Wave() const { return wave; }
    void set_Wave(int value);
    int MaxWave() const { return maxwave; }
    void set_MaxWave(int value);
    int TIME() const { return time; }
    void set_TIME(int value);
    int Power() const { return power; }
    void set_Power(int value);
    int Health() const { return health; }
    void set_Health(int value);

    void Defeat();
    // Whether Defeat called now ends the run: always outside the endless mode; there, when
    // it leaves no life (a hit inside the hit latch costs none).
    bool hit_ends_run() const;
    void Victory();

    void awake() override;
    void on_enable() override;
    void start() override;
    void update() override;

    // The field table (run/game_manager_fields.h). A template: `player` is a reference to the
    // craft's component, which only the registry of every type (game/) knows whole.
    template <class Builder>
    static void reflect(Builder& t);

private:
    bool endless() const;
    void resume_endless();
    void show_hearts();
    void show_rocket_stock();
    void set_counter(const Ref<Text>& label, std::string_view key, std::string_view name, int n);
    void show_counters();
    Task UnHideWave();
    Task WaitDefeat();
    Task WaitVictory();
    Task WaitDeath();

    std::string label_text_;    // the counter being written, kept so that it allocates once
    unsigned texts_shown_ = 0;  // the texts' revision the counters were written in
};

}  // namespace hs
