// Headless stand-ins for the sound backend and every phone service. Each records what it
// was asked, in order and stamped with the game clock, in plain lists the tests and the
// driver read, and answers plainly. Nothing makes a sound or leaves the machine.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/services.h"
#include "platform/string_map.h"

namespace hs::headless {

// When a call was made: game seconds and frame number.
struct Stamp {
    double time = 0;
    uint64_t frame = 0;
};

// Stamps calls with an engine's clock; without one (a recorder on its own) every stamp is 0.
class Recorder {
public:
    void set_clock(const Clock* clock) { clock_ = clock; }

protected:
    Stamp stamp() const { return clock_ ? Stamp{clock_->time, clock_->frame} : Stamp{}; }
    const Clock* clock_ = nullptr;
};

// Silent audio that keeps time: a clip that does not loop ends after its length divided by
// the channel's pitch, in real (unscaled) seconds, unless paused.
class AudioRecorder : public Audio, public Recorder {
public:
    struct Clip {
        std::string name;
        double length = 0;  // seconds
        bool loop = false;
    };
    struct Channel {
        std::string label;
        bool open = true;
        int clip = -1;
        bool loop = false, playing = false, mute = false;
        float pitch = 1, volume = 1;
        double position = 0;  // seconds into the clip at `mark`
        double mark = 0;      // real time of the last change
        uint64_t opened = 0;  // order of opening, for find_channel
        int label_id = -1;
    };
    enum class Op { Play, OneShot, Stop, Mute, Pitch, Volume, Pause, Resume };
    // One request, with the channel's settings as they were when it was made. Settings
    // that do not change anything are not recorded.
    struct Call {
        Stamp at;
        Op op = Op::Play;
        int channel = -1;
        int clip = -1;
        bool loop = false, mute = false;
        float pitch = 1, volume = 1;
        int label = -1;  // the channel's label as it was (a closed channel's number is reused): see label()
    };
    // The most recent requests: a long run keeps the last kMaxCalls or more and counts the rest.
    static constexpr std::size_t kMaxCalls = 20000;
    std::vector<Call> calls;
    std::size_t dropped_calls = 0;

    // Adds a clip for every sound recipe in a folder (name, length and loop, no samples);
    // recipes that cannot be read are skipped. Returns how many were added.
    int load_catalogue(const std::string& sounds_dir);

    const std::vector<Clip>& clips() const { return clips_; }
    const std::vector<Channel>& channels() const { return channels_; }
    // The channel opened with this label most recently (open, or closed and not yet reused), or -1.
    int find_channel(std::string_view label) const;
    // A call's channel label.
    std::string_view label(const Call& c) const {
        return c.label >= 0 ? std::string_view(labels_[static_cast<std::size_t>(c.label)]) : std::string_view();
    }
    bool paused() const { return paused_; }
    nlohmann::json to_json() const;

    int add_clip(std::string_view name, const AudioClipData& data) override;
    int clip_id(std::string_view name) const override;
    std::string_view clip_name(int clip) const override;
    int open_channel(std::string_view label) override;
    void close_channel(int channel) override;
    void play(int channel, int clip, bool loop) override;
    void play_one_shot(int channel, int clip) override;
    void stop(int channel) override;
    void set_mute(int channel, bool mute) override;
    void set_pitch(int channel, float pitch) override;
    void set_volume(int channel, float volume) override;
    bool is_playing(int channel) const override;
    int clip_of(int channel) const override;
    void pause_all(bool paused) override;

private:
    Channel* channel_at(int channel);
    double real_now() const { return clock_ ? clock_->unscaled_time : 0; }
    double position_now(const Channel& ch) const;
    void record(Op op, int channel, int clip = -1);

    std::vector<Clip> clips_;
    StringMap<int> clip_ids_;
    std::vector<Channel> channels_;  // closed ones are reused, so the list stays as long as the most open at once
    std::vector<int> free_channels_;
    uint64_t opened_ = 0;
    std::vector<std::string> labels_;  // every channel label seen, once
    StringMap<int> label_ids_;
    bool paused_ = false;
};

class HostRecorder : public HostBridge, public Recorder {
public:
    struct Message {
        Stamp at;
        std::string java_class, method, message;  // the message's first kMaxMessageBytes
        std::size_t length = 0;                   // the whole message's bytes
    };
    // As the audio recorder's calls: a long run keeps the last kMaxMessages or more and counts
    // the rest; a long message keeps its start and its length.
    static constexpr std::size_t kMaxMessages = 5000;
    static constexpr std::size_t kMaxMessageBytes = 1024;
    bool present = true;  // what available() answers
    std::vector<Message> messages;
    std::size_t dropped_messages = 0;

    bool available() override { return present; }
    void invoke(std::string_view java_class, std::string_view method, std::string_view message) override;
    nlohmann::json to_json() const;
};

class AdvertRecorder : public Adverts, public Recorder {
public:
    struct Call {
        Stamp at;
        std::string what;  // "interstitial", "show_banner", "hide_banner"
    };
    std::vector<Call> calls;
    bool banner_shown = false;
    bool banners = true;  // what shows_banners() answers: a phone's banner service

    void request_interstitial() override { record("interstitial"); }
    void show_banner() override;
    void hide_banner() override;
    bool shows_banners() const override { return banners; }
    nlohmann::json to_json() const;

private:
    void record(const char* what) { calls.push_back({stamp(), what}); }
};

class AnalyticsRecorder : public Analytics, public Recorder {
public:
    struct View {
        Stamp at;
        std::string name;
    };
    std::vector<View> views;

    void screen_view(std::string_view name) override { views.push_back({stamp(), std::string(name)}); }
    nlohmann::json to_json() const;
};

// Not signed in until sign_in(), which succeeds at once unless told otherwise.
class LeaderboardRecorder : public Leaderboards, public Recorder {
public:
    struct Call {
        Stamp at;
        std::string what;  // "sign_in", "submit", "show_boards"
        std::string board;
        long score = 0;
    };
    std::vector<Call> calls;
    bool connected = false;
    bool sign_in_succeeds = true;

    bool signed_in() override { return connected; }
    void sign_in() override;
    void submit(std::string_view board_id, long score) override;
    void show_boards() override;
    nlohmann::json to_json() const;
};

// Answers http(s) addresses from files under `root` (the address's path, "index.html" for a
// folder) when it is set; fails otherwise. Other addresses (file:// too) are refused, as on
// the desktop.
// An answer is ready `latency_frames` frames after the request, as a download would be.
class WebRecorder : public Web, public Recorder {
public:
    struct Request {
        Stamp at;
        int id = 0;
        std::string url;
        Kind kind = Kind::Text;
        Result result;  // what the request comes to
        bool released = false;
    };
    std::string root;
    int latency_frames = 1;
    std::vector<Request> requests;

    int start(std::string_view url, Kind kind, Limits limits) override;
    Result poll(int id) override;
    void cancel(int id) override;
    nlohmann::json to_json() const;

private:
    Request* find(int id);
};

class UrlRecorder : public UrlOpener, public Recorder {
public:
    struct Opened {
        Stamp at;
        std::string url;
    };
    std::vector<Opened> opened;
    nlohmann::json to_json() const;

protected:
    bool launch(std::string_view url) override;
};

// Answers true when the picture file exists.
class ShareRecorder : public Sharing, public Recorder {
public:
    struct Share {
        Stamp at;
        std::string path, text;
        bool ok = false;
    };
    std::vector<Share> shares;

    bool share_image(std::string_view path, std::string_view text) override;
    nlohmann::json to_json() const;
};

class DeviceRecorder : public Device, public Recorder {
public:
    struct Call {
        Stamp at;
        std::string what;  // "vibrate", "keep_awake", "quit"
        bool on = false;   // keep_awake's value
    };
    std::vector<Call> calls;
    ScreenSize size{1080, 1920};
    int vibrations = 0;
    bool keep_awake = false;
    bool quit_asked = false;
    std::function<void()> on_quit;  // make_engine: ends the engine's run

    void vibrate() override;
    void set_keep_awake(bool keep) override;
    ScreenSize screen_size() const override { return size; }
    void quit() override;
    nlohmann::json to_json() const;
};

// Writes a plain picture of the frame size as a real PNG file.
class CaptureRecorder : public ScreenCapture, public Recorder {
public:
    struct Capture {
        Stamp at;
        std::string path;
        int width = 0, height = 0;
        bool ok = false;
    };
    int width = 1080, height = 1920;
    uint8_t fill[3] = {16, 24, 48};
    std::vector<Capture> captures;

    bool capture_png(const std::string& path) override;
    nlohmann::json to_json() const;
};

// Takes PNG and JPEG pictures whose header is sound and within the limits, reading their
// size from it (no pixels are decoded headless); anything else is refused with a reason.
class PictureRecorder : public Pictures, public Recorder {
public:
    struct Added {
        Stamp at;
        std::string name;
        int width = 0, height = 0;
        bool ok = false;
        std::string error;
    };
    std::vector<Added> added;

    bool add(std::string_view name, const std::vector<uint8_t>& bytes, const PictureLimits& limits,
             std::string* error) override;
    // The picture shown under name now, or nullptr.
    const Added* shown(std::string_view name) const;
    nlohmann::json to_json() const;
};

// A plain RGB picture as PNG bytes (for the capture recorder and tests).
std::vector<uint8_t> encode_png(int width, int height, const uint8_t rgb[3]);

const char* to_string(AudioRecorder::Op op);

}  // namespace hs::headless
