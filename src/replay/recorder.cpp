#include "replay/recorder.h"

#include <mutex>

#include "driver/autoplay.h"
#include "run/game_manager_behavior.h"
#include "game/game_types.h"
#include "platform/platform_types.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/registry.h"
#include "platform/scenes.h"
#include "replay/state.h"
#include "replay/store.h"
#include "replay/ticker.h"

namespace replay {

void register_replay_types() {
    // Once, before any engine of a verifying thread: the registry is only read after this.
    static std::once_flag once;
    std::call_once(once, [] {
        hs::register_platform_types();
        hs::register_game_types();
        hs::driver::register_autoplay_types();
        hs::register_type<ReplayTicker>("ReplayTicker");
    });
}

hs::SceneObject& make_ticker(hs::Engine& engine, const char* name, std::function<void()> tick) {
    register_replay_types();
    hs::SceneObject& o = engine.create(name);
    engine.keep_across_scenes(o);
    o.add<ReplayTicker>()->tick = std::move(tick);
    return o;
}

void capture_start(hs::Engine& engine, const std::string& scene, Header& h) {
    h.level = scene;
    h.seed = engine.config().seed;
    h.time = engine.time.time;
    h.unscaled_time = engine.time.unscaled_time;
    h.frame = engine.time.frame;
    h.time_scale = engine.time.time_scale;
    h.delta = engine.time.delta;
    h.unscaled_delta = engine.time.unscaled_delta;
    h.random_state = engine.random.state();
    h.untouchable = engine.find_path("Untouchable") != nullptr;
    h.between_frames = !engine.in_frame();
    const hs::Vec2 steer = engine.input().steer_direction();
    h.steer_x = steer.x, h.steer_y = steer.y;
    h.prefs.clear();
    engine.prefs().for_each([&](const std::string& key, const hs::PrefValue& v) { h.prefs.emplace_back(key, v); });
}

Recorder::Recorder(hs::Engine& engine, std::string replays_dir, uint64_t content_hash)
    : engine_(engine), dir_(std::move(replays_dir)), content_hash_(content_hash) {
    engine_.input().set_listener(this);
    chained_ = std::move(engine_.scenes().before_activation);
    engine_.scenes().before_activation = [this](const std::string& scene) {
        if (chained_) chained_(scene);
        end();
        if (enabled_ && is_level(scene)) begin(scene);
    };
    tick_ = &make_ticker(engine_, "ReplayRecorder", [this] { tick(); });
}

Recorder::~Recorder() {
    end();  // the run under way, as far as it went
    if (engine_.input().listener() == this) engine_.input().set_listener(nullptr);
    engine_.scenes().before_activation = std::move(chained_);
    if (auto* t = tick_ ? tick_->get<ReplayTicker>() : nullptr) t->tick = nullptr;
}

void Recorder::set_enabled(bool on) {
    enabled_ = on;
    if (!on) recording_ = false;
}

uint32_t Recorder::offset(uint32_t ahead) const {
    return static_cast<uint32_t>(engine_.time.frame + ahead - start_frame_);
}

void Recorder::begin(const std::string& scene) {
    run_ = Replay{};
    capture_start(engine_, scene, run_.header);
    run_.header.content_hash = content_hash_;
    run_.header.summary.level = scene;
    run_.header.summary.result = "unfinished";
    run_.events.reserve(8192);
    run_.hashes.reserve(256);
    start_frame_ = engine_.time.frame;
    start_time_ = engine_.time.time;
    run_state_ = {};
    saved_result_.clear();
    last_path_.clear();
    recording_ = true;
}

void Recorder::heard(const hs::HeardInput& e) {
    if (!recording_) return;
    using K = hs::HeardInput::Kind;
    // Inside a frame, queued input is the frame's own; what comes from outside is due next frame.
    uint32_t ahead = 1;
    if (engine_.in_frame()) {
        const bool now = e.kind != K::Message && e.kind != K::Click && e.kind != K::PressShortcut;
        ahead = now || (e.kind == K::Message && engine_.messages_due_this_frame()) ? 0 : 1;
    }
    Event ev;
    ev.frame = offset(ahead);
    ev.kind = e.kind;
    ev.id = e.id;
    ev.x = e.value.x, ev.y = e.value.y;
    ev.text = e.text, ev.object = e.object, ev.method = e.method;
    // Events are kept in the order they came; one due in an earlier frame than the last
    // cannot be (a tool clicking in the middle of a frame), so it keeps the later frame.
    if (!run_.events.empty() && ev.frame < run_.events.back().frame) ev.frame = run_.events.back().frame;
    run_.events.push_back(std::move(ev));
}

void Recorder::tick() {
    if (!recording_) return;
    if (!run_state_) run_state_ = find_run(engine_);
    hs::GameManagerBehavior* run = run_state_.get();
    const uint32_t frame = offset(0);
    run_.header.frames = frame + 1;
    if (frame > 0 && frame % kHashFrames == 0) run_.hashes.push_back(take_hash(engine_, run, frame));
    RunSummary& s = run_.header.summary;
    if (run) {
        s.score = run->score;
        s.wave = run->wave;
        s.result = result_of(run);
    }
    if (s.result == "unfinished") {
        s.time = static_cast<float>(engine_.time.time - start_time_);
        result_frame_ = 0;
        return;
    }
    if (s.result != saved_result_) {
        result_frame_ = frame;
        save(false);
    }
    // The run ends a while after its result shows: at once after the victory's count, later
    // after a defeat, whose continue may take the run on.
    const uint32_t linger = s.result == "victory" ? kVictoryFrames : kDefeatFrames;
    if (frame - result_frame_ >= linger) finish(frame + 1);
}

void Recorder::end() {
    // The frames played: inside a frame (a scene change at its step 1) those before it.
    finish(offset(engine_.in_frame() ? 0 : 1));
}

void Recorder::finish(uint32_t frames) {
    if (!recording_) return;
    recording_ = false;
    run_state_ = {};
    run_.header.frames = frames;
    std::erase_if(run_.events, [&](const Event& e) { return e.frame >= run_.header.frames; });
    save(true);
}

void Recorder::save(bool final) {
    saved_result_ = run_.header.summary.result;
    if (dir_.empty()) return;
    std::string error;
    std::string path = store_run(dir_, run_, last_path_, error);
    if (path.empty()) {
        HS_WARN("replay of %s not saved: %s", run_.header.level.c_str(), error.c_str());
        return;
    }
    last_path_ = path;
    if (final && on_saved) on_saved(path);
}

}  // namespace replay
