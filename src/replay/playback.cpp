/*
 * Replays a recorded run on an engine and checks that it unfolds the same way. begin() restores
 * the preferences and installs a scene hook and a ticker; the hook sets the clock and random
 * stream as the level goes live. From then on before_frame() feeds in one frame's events and the
 * ticker calls check() to compare state hashes. The event and hash cursors only move forward, so
 * both lists must be in frame order.
 */
#include "replay/playback.h"

#include "driver/autoplay.h"
#include "run/game_manager_behavior.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/scenes.h"
#include "platform/ui.h"
#include "replay/state.h"
#include "replay/ticker.h"

namespace replay {

Playback::Playback(hs::Engine& engine, const Replay& replay) : engine_(engine), replay_(replay) {}

Playback::~Playback() {
    engine_.scenes().before_activation = std::move(chained_);
    engine_.input().set_replaying(false);
    if (ticker_) {
        // The callback captures this playback, so it is emptied before the object is destroyed.
        if (auto* t = ticker_->get<ReplayTicker>()) t->tick = nullptr;
        engine_.destroy(*ticker_);
    }
}

bool Playback::begin(std::string& error) {
    const Header& h = replay_.header;
    // A name that resolves to anything but itself is refused before any preference is overwritten.
    if (engine_.scenes().resolve(h.level) != h.level) {
        error = "the content has no level " + h.level;
        return false;
    }
    hs::Preferences& prefs = engine_.prefs();
    for (const auto& [key, value] : h.prefs) {
        if (auto* i = std::get_if<int>(&value)) prefs.set_int(key, *i);
        else if (auto* f = std::get_if<float>(&value)) prefs.set_float(key, *f);
        else prefs.set_string(key, std::get<std::string>(value));
    }
    hs::driver::set_untouchable(engine_, h.untouchable);
    engine_.input().set_replaying(true);
    engine_.input().steer({h.steer_x, h.steer_y});
    summary_.level = h.level;
    summary_.result = "unfinished";
    chained_ = std::move(engine_.scenes().before_activation);
    engine_.scenes().before_activation = [this](const std::string& scene) {
        if (chained_) chained_(scene);
        // The earlier hook has already run, so the values below override any it set. Once live, a
        // second activation of the level does not rewind the clock.
        if (live_ || scene != replay_.header.level) return;
        // The clock and the random stream exactly as the recording's level went live.
        const Header& hd = replay_.header;
        engine_.time.time = hd.time;
        engine_.time.unscaled_time = hd.unscaled_time;
        engine_.time.frame = hd.frame;
        engine_.time.time_scale = hd.time_scale;
        engine_.time.delta = hd.delta;
        engine_.time.unscaled_delta = hd.unscaled_delta;
        engine_.random.set_state(hd.random_state);
        live_ = true;
    };
    // Hook and ticker must exist before the level loads; make_ticker keeps its object across the
    // scene change.
    ticker_ = &make_ticker(engine_, "ReplayPlayer", [this] { check(); });
    if (!h.between_frames) {
        engine_.scenes().load(h.level);  // live at step 1 of frame 0, as it was
        return true;
    }
    // Loaded at once by a tool: live before frame 1, the first the run played.
    for (; next_event_ < replay_.events.size() && replay_.events[next_event_].frame == 0; ++next_event_) {
    }
    if (!engine_.scenes().load_now(h.level, &error)) return false;
    // Frame 0 is not played here: with 61 recorded frames, before_frame() returns true 60 times,
    // for frames 1 to 60.
    next_frame_ = 1;
    return true;
}

void Playback::inject(const Event& e, uint32_t& queued) {
    using K = hs::HeardInput::Kind;
    hs::Input& in = engine_.input();
    const hs::Vec2 p{e.x, e.y};
    switch (e.kind) {
        case K::Down: in.touch_down(e.id, p), ++queued; break;
        case K::Move: in.touch_move(e.id, p), ++queued; break;
        case K::Up: in.touch_up(e.id), ++queued; break;
        case K::Back: in.back(), ++queued; break;
        case K::Key: in.key_down(static_cast<hs::Input::Key>(e.id)), ++queued; break;
        case K::Navigate: in.navigate(static_cast<hs::NavKey>(e.id)), ++queued; break;
        case K::Submit: in.submit(), ++queued; break;
        case K::Shortcut: in.shortcut(e.text), ++queued; break;
        case K::Steer: in.steer(p); break;
        case K::PressShortcut:
            if (live_) in.press_shortcut(e.text);
            break;
        case K::Message: engine_.send_message(e.object, e.method, e.text); break;
        case K::Cover:
            // Bit 1 of the id picks the immediate call and bit 0 is the value: 3 sets the cover
            // now, 1 goes through cover_script. That call also gets the number of inputs queued
            // before it this frame, 2 after a touch down and a move.
            if (e.id & 2) in.set_cover_now(e.id & 1);
            else in.cover_script(queued, e.id & 1);
            break;
        case K::Tool:
            hs::driver::set_untouchable(engine_, e.id != 0);
            break;
        case K::Click:
            if (hs::SceneObject* o = engine_.find_path(e.text); o && o->active())
                if (auto* b = o->get<hs::Button>()) b->click();
            break;
    }
}

bool Playback::before_frame() {
    if (finished()) return false;
    const auto& events = replay_.events;
    uint32_t queued = 0;
    while (next_event_ < events.size() && events[next_event_].frame <= next_frame_) inject(events[next_event_++], queued);
    ++next_frame_;
    return true;
}

void Playback::check() {
    if (!live_) return;
    // Counted from the recorded start: engine frame 560 with a header frame of 500 gives 60.
    const uint32_t frame = static_cast<uint32_t>(engine_.time.frame - replay_.header.frame);
    if (!run_) run_ = find_run(engine_);
    hs::GameManagerBehavior* run = run_.get();
    if (run) {
        summary_.score = run->score;
        summary_.wave = run->wave;
        summary_.result = result_of(run);
    }
    // The time stands still once a result shows, and follows the clock again if the result returns
    // to unfinished.
    if (summary_.result == "unfinished") summary_.time = static_cast<float>(engine_.time.time - replay_.header.time);
    const auto& hashes = replay_.hashes;
    while (next_hash_ < hashes.size() && hashes[next_hash_].frame < frame) ++next_hash_;
    // Most frames have no recorded hash and stop here.
    if (next_hash_ >= hashes.size() || hashes[next_hash_].frame != frame) return;
    const StateHash& want = hashes[next_hash_++];
    const StateHash got = take_hash(engine_, run, frame);
    // Only the first mismatch is kept, so a difference at frame 180 reports second 3 whatever
    // follows; playback itself carries on.
    if (desync_second_ < 0 && got.hash != want.hash) {
        desync_second_ = static_cast<int>(frame / kHashFrames);
        desync_ = describe_difference(want, got);
    }
}

RunSummary Playback::summary() const { return summary_; }

}  // namespace replay
