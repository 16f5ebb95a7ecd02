// Records every level run: from the frame the level goes live to the scene change that ends it,
// the inputs the game got, what it read at its start and a state hash once a second. A run is
// saved (store.h) when its result shows and again when its scene ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/handle.h"
#include "platform/input.h"
#include "replay/format.h"

namespace hs {
class Engine;
class GameManagerBehavior;
class SceneObject;
}  // namespace hs

namespace replay {

class Recorder final : public hs::InputListener {
public:
    // Records into `replays_dir` (empty: keeps runs in memory only). Hooks the engine's input
    // and scene changes until destroyed.
    Recorder(hs::Engine& engine, std::string replays_dir, uint64_t content_hash);
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void heard(const hs::HeardInput& event) override;

    // While off nothing is recorded (a replay is being watched); a run under way is dropped.
    void set_enabled(bool on);
    bool recording() const { return recording_; }
    // The run under way, or the last one recorded (its header's level empty before any).
    const Replay& last_run() const { return run_; }
    // Where the last run was saved ("" when it was not).
    const std::string& last_path() const { return last_path_; }
    // Called after a run was saved, with its file.
    std::function<void(const std::string& path)> on_saved;

    // Every frame, from the tick object's update (frame step 5).
    void tick();
    // Ends the run under way now, as far as it went, and saves it (the destructor does too).
    void end();

private:
    void begin(const std::string& scene);
    void finish(uint32_t frames);
    void save(bool final);
    uint32_t offset(uint32_t ahead) const;

    hs::Engine& engine_;
    std::string dir_;
    uint64_t content_hash_;
    std::function<void(const std::string&)> chained_;  // a before_activation hook set before ours
    hs::SceneObject* tick_ = nullptr;
    bool enabled_ = true;
    bool recording_ = false;
    std::string saved_result_;  // the result the file holds, to save again when it changes
    hs::Ref<hs::GameManagerBehavior> run_state_;  // found once the level is live
    static constexpr uint32_t kVictoryFrames = 5 * 60, kDefeatFrames = 30 * 60;
    uint32_t result_frame_ = 0;  // the frame the result showed in
    uint64_t start_frame_ = 0;
    double start_time_ = 0;
    Replay run_;
    std::string last_path_;
};

// The engine's state as a level goes live, in a header (prefs, clock, random stream, steering).
void capture_start(hs::Engine& engine, const std::string& scene, Header& h);

}  // namespace replay
