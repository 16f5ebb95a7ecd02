// Plays a recorded run again on an engine: restores what the run read at its start, loads its
// level, and before each frame hands the input layer the events the recording heard for it.
// Live input is ignored meanwhile; each second's state hash is compared with the recorded one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/handle.h"
#include "replay/format.h"

namespace hs {
class Engine;
class SceneObject;
class GameManagerBehavior;
}  // namespace hs

namespace replay {

class Playback {
public:
    // The replay must outlive the playback. The engine's preferences are overwritten with the
    // run's: give it a store of its own (or one set aside while watching).
    Playback(hs::Engine& engine, const Replay& replay);
    ~Playback();
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    // Sets the engine up and asks for the level; false with `error` (an unknown level).
    bool begin(std::string& error);
    // Hands over the next frame's input; call before each engine.frame(step()). False once
    // every recorded frame has been played.
    bool before_frame();
    float step() const { return replay_.header.unscaled_delta > 0 ? replay_.header.unscaled_delta : replay_.header.step; }
    uint32_t frame() const { return next_frame_; }
    uint32_t frames() const { return replay_.header.frames; }
    bool finished() const { return next_frame_ >= replay_.header.frames; }

    // The first second whose hash differed (-1: none so far), and what differed.
    int desync_second() const { return desync_second_; }
    const std::string& desync() const { return desync_; }
    // The run as the playback has it so far.
    RunSummary summary() const;

private:
    void check();
    void inject(const Event& e, uint32_t& queued);

    hs::Engine& engine_;
    const Replay& replay_;
    std::function<void(const std::string&)> chained_;
    hs::SceneObject* ticker_ = nullptr;
    hs::Ref<hs::GameManagerBehavior> run_;  // found once the level is live
    std::size_t next_event_ = 0, next_hash_ = 0;
    uint32_t next_frame_ = 0;
    bool live_ = false;  // the level has gone live
    int desync_second_ = -1;
    std::string desync_;
    RunSummary summary_;
};

}  // namespace replay
