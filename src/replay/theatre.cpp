/*
 * Runs a replay on the live engine in two stages. The watch methods only load a replay into
 * pending_; the next step() moves it to watched_, swaps out preferences, services and recording,
 * and builds the Playback that feeds the engine. stop() undoes that swap and is shared by failed
 * starts, restarts, leaving and destruction, so whatever start_pending sets aside must be put back
 * there.
 */
#include "replay/theatre.h"

#include "backends/headless/recorders.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scenes.h"
#include "replay/playback.h"
#include "replay/recorder.h"
#include "replay/store.h"
#include "ui/hand_off.h"

namespace replay {

namespace {

// Succeeds only for a file that reads, decodes and carries this game's version; each error is
// prefixed with the path. `out` may already be filled when the version test fails.
bool load_replay(const std::string& path, Replay& out, std::string& error) {
    std::vector<std::byte> bytes;
    if (!read_file(path, bytes, error)) {
        error = path + ": " + error;
        return false;
    }
    if (!decode(bytes, out, error)) {
        error = path + ": " + error;
        return false;
    }
    if (out.header.game_version != kGameVersion) {
        error = path + ": recorded by " + out.header.game_version + ", this is " + kGameVersion;
        return false;
    }
    return true;
}

}  // namespace

Theatre::Theatre(hs::Engine& engine, Recorder* recorder, std::string replays_dir)
    : engine_(engine), recorder_(recorder), dir_(std::move(replays_dir)) {}

// Stopping uses engine_ and recorder_, so both must outlive the theatre.
Theatre::~Theatre() { stop(); }

bool Theatre::has_last_run() const {
    return recorder_ && !recorder_->last_run().header.level.empty() && recorder_->last_run().header.frames > 0;
}

bool Theatre::has_best_run(std::string_view level) const {
    return !dir_.empty() && !best_run_path(dir_, std::string(level)).empty();
}

void Theatre::watch_last_run() {
    if (!has_last_run() || watching()) return;
    recorder_->end();  // the run just ended, to its last frame
    // The watch gets a Replay of its own, made after end() so that it includes the closing frames.
    pending_ = std::make_unique<Replay>(recorder_->last_run());
    back_to_ = "Map_Level";
}

void Theatre::watch_best_run(std::string_view level) {
    if (watching()) return;
    std::string error;
    auto rp = std::make_unique<Replay>();
    if (!load_replay(best_run_path(dir_, std::string(level)), *rp, error)) {
        HS_WARN("replay: %s", error.c_str());
        return;
    }
    pending_ = std::move(rp);
    back_to_ = "Map_Level";
}

// True means the replay is queued, not yet playing: a failure to begin shows up later, in step().
bool Theatre::watch_file(const std::string& path, std::string& error, std::string back_to) {
    auto rp = std::make_unique<Replay>();
    if (!load_replay(path, *rp, error)) return false;
    if (engine_.scenes().resolve(rp->header.level) != rp->header.level) {
        error = path + ": this game has no level " + rp->header.level;
        return false;
    }
    // Comes after all the checks, so a file that is refused leaves a running watch undisturbed.
    stop();
    pending_ = std::move(rp);
    back_to_ = std::move(back_to);
    return true;
}

bool Theatre::start_pending(std::string& error) {
    // The move empties pending_, so a failed start is not tried again on the next step(). Setting
    // watched_ first also matters because stop() does nothing when both it and playback_ are null.
    watched_ = std::move(pending_);
    if (recorder_) recorder_->set_enabled(false);
    engine_.prefs().set_aside();
    // Nothing the replayed run asks for is paid, submitted, logged or shown.
    hs::Services& s = engine_.services();
    quiet_.host = std::exchange(s.host, std::make_unique<hs::headless::HostRecorder>());
    quiet_.adverts = std::exchange(s.adverts, std::make_unique<hs::headless::AdvertRecorder>());
    quiet_.analytics = std::exchange(s.analytics, std::make_unique<hs::headless::AnalyticsRecorder>());
    quiet_.leaderboards = std::exchange(s.leaderboards, std::make_unique<hs::headless::LeaderboardRecorder>());
    paused_ = false;
    playback_ = std::make_unique<Playback>(engine_, *watched_);
    if (!playback_->begin(error)) {
        stop();
        return false;
    }
    return true;
}

// Leaves pending_ alone, and may be called when nothing plays.
void Theatre::stop() {
    if (!playback_ && !watched_) return;
    // Playback goes first, while the replay it was built from and the quiet services are still in
    // place.
    playback_.reset();
    hs::Services& s = engine_.services();
    if (quiet_.host) s.host = std::move(quiet_.host);
    if (quiet_.adverts) s.adverts = std::move(quiet_.adverts);
    if (quiet_.analytics) s.analytics = std::move(quiet_.analytics);
    if (quiet_.leaderboards) s.leaderboards = std::move(quiet_.leaderboards);
    if (engine_.prefs().aside()) engine_.prefs().restore();
    if (recorder_) recorder_->set_enabled(true);
    watched_.reset();
}

// Returns 0 while paused, which still tells the backend not to run the game's own frame. At speed
// 4 with two frames left it plays both, pauses and returns 2.
int Theatre::step() {
    if (pending_ && !playback_) {
        std::string error;
        if (!start_pending(error)) {
            HS_WARN("replay: %s", error.c_str());
            return -1;
        }
    }
    if (!playback_) return -1;
    int played = 0;
    for (; !paused_ && played < speed_; ++played) {
        // Must precede the engine's frame each time; false means there are no more frames to play.
        if (!playback_->before_frame()) {
            paused_ = true;  // the end: it stands there until restart or back
            break;
        }
        engine_.frame(playback_->step());
    }
    return played;
}

// Rounds down to a supported speed: 3 becomes 2, 7 becomes 4, and 0 or less becomes 1.
void Theatre::set_speed(int times) { speed_ = times >= 4 ? 4 : times >= 2 ? 2 : 1; }

void Theatre::restart() {
    if (!watched_) return;
    // Copied because stop() frees watched_. The copy begins at the next step(), unpaused and at
    // the current speed.
    auto again = std::make_unique<Replay>(*watched_);
    const std::string back_to = back_to_;
    stop();
    pending_ = std::move(again);
    back_to_ = back_to;
}

void Theatre::back() {
    if (!watching()) return;
    pending_.reset();
    // Preferences and services are restored before the hand-off, so the next screen works with the
    // player's own.
    stop();
    hs::hand_off(engine_, back_to_);
}

float Theatre::progress() const {
    if (!playback_ || playback_->frames() == 0) return 0;
    return static_cast<float>(playback_->frame()) / static_cast<float>(playback_->frames());
}

// The reference points into the held replay, so it must not be kept past the end of the watch;
// with none held it refers to an empty summary.
const RunSummary& Theatre::run() const {
    static const RunSummary none;
    const Replay* r = watched_ ? watched_.get() : pending_.get();
    return r ? r->header.summary : none;
}

bool Theatre::ended() const { return playback_ && playback_->finished(); }

}  // namespace replay
