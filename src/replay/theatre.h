// Watching replays in the game: the engine's hs::Replays service. A watch starts between frames,
// sets the player's preferences aside (nothing a replay does reaches the saved records, coins or
// progress), quiets the services that would pay, submit or show adverts, stops recording, and
// plays the run's inputs on the game's own engine while the backend draws it. Back restores all
// of it and hands off to the screen the watch came from.
#pragma once

#include <memory>
#include <string>

#include "platform/services.h"
#include "replay/format.h"

namespace hs {
class Engine;
}

namespace replay {

class Playback;
class Recorder;

class Theatre final : public hs::Replays {
public:
    // `recorder` may be nullptr (nothing recorded here); `replays_dir` holds the best runs.
    Theatre(hs::Engine& engine, Recorder* recorder, std::string replays_dir);
    ~Theatre() override;

    // hs::Replays, for the game's buttons.
    bool has_last_run() const override;
    bool has_best_run(std::string_view level) const override;
    void watch_last_run() override;
    void watch_best_run(std::string_view level) override;

    // Watches a replay file; false with the reason when it cannot be read or played here.
    bool watch_file(const std::string& path, std::string& error, std::string back_to = "Main");

    // The backend's frame: while watching, plays the recorded frames of one step (none while
    // paused, up to four at ×4) instead of the game's own and returns how many; -1 when not
    // watching (the backend runs the game as usual). A paused replay is drawn by the backend.
    int step();
    bool watching() const { return playback_ != nullptr || pending_ != nullptr; }

    // The watching controls.
    bool paused() const { return paused_; }
    void set_paused(bool on) { paused_ = on; }
    int speed() const { return speed_; }
    void set_speed(int times);  // 1, 2 or 4
    void restart();
    void back();
    // How far the replay is, 0 to 1, and what it is of.
    float progress() const;
    const RunSummary& run() const;
    bool ended() const;

private:
    bool start_pending(std::string& error);
    void stop();

    hs::Engine& engine_;
    Recorder* recorder_;
    std::string dir_;
    std::unique_ptr<Replay> pending_, watched_;
    std::string back_to_ = "Map_Level";
    std::unique_ptr<Playback> playback_;
    hs::Services quiet_;  // the real host, adverts, analytics and boards while they are set aside
    bool paused_ = false;
    int speed_ = 1;
};

}  // namespace replay
