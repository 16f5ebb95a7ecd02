/*
 * Takes the place of sound and the platform services: calls are appended with a stamp to lists
 * that to_json later writes out, so a run can be examined afterwards. Some recorders only note
 * what was asked, but the audio recorder also keeps channels and works out from the clock whether
 * a clip would still be sounding, the web recorder answers from a local folder, and the capture
 * recorder writes a real PNG. The audio and host lists drop their older half when they grow long,
 * while the others keep their entries.
 */
#include "backends/headless/recorders.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/picture_header.h"
#include "platform/synth.h"

namespace hs::headless {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

json stamp_json(const Stamp& s) { return json{{"time", s.time}, {"frame", s.frame}}; }

// A float setting as it was meant (0.6, not 0.6000000238).
double level(float v) { return std::round(double(v) * 1e6) / 1e6; }

// The list of calls as JSON objects, each opening with its stamp.
template <class T, class F>
json list_json(const std::vector<T>& items, F&& fill) {
    json a = json::array();
    for (const T& item : items) {
        json j = stamp_json(item.at);
        fill(j, item);
        a.push_back(std::move(j));
    }
    return a;
}

}  // namespace

// Indexes by the value of op with no range check, so the names must stand in the order of the
// enum.
const char* to_string(AudioRecorder::Op op) {
    static const char* const names[] = {"play",  "one_shot", "stop",  "mute",
                                        "pitch", "volume",   "pause", "resume"};
    return names[static_cast<int>(op)];
}

// --- Audio.

int AudioRecorder::load_catalogue(const std::string& sounds_dir) {
    // With an error code, a folder that cannot be opened gives no entries, and the method returns
    // 0 instead of throwing.
    std::error_code ec;
    std::vector<fs::path> files;
    for (auto& entry : fs::directory_iterator(sounds_dir, ec))
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    // Directory order is unspecified. Sorting gives the clips the same ids on each run over the
    // same files, and when two files carry one name the later path wins.
    std::sort(files.begin(), files.end());
    int added = 0;
    for (auto& file : files) {
        std::ifstream in(file);
        json j = json::parse(in, nullptr, false);
        if (!j.is_object() || !j.contains("name") || !j["name"].is_string()) continue;
        AudioClipData data;
        data.name = j["name"].get<std::string>();
        data.length = j.value("length", 0.0);
        data.loop = j.value("loop", false);
        add_clip(data.name, data);
        ++added;
    }
    return added;
}

int AudioRecorder::add_clip(std::string_view name, const AudioClipData& data) {
    double length = data.length;
    if (length <= 0 && data.sample_rate > 0) length = double(data.samples.size()) / data.sample_rate;
    Clip clip{std::string(name), length, data.loop};
    // A known name is replaced in place: ids are indexes into clips_, so channels and recorded
    // calls that hold this id stay valid and see the new clip.
    if (auto it = clip_ids_.find(name); it != clip_ids_.end()) {
        clips_[it->second] = std::move(clip);
        return it->second;
    }
    int id = static_cast<int>(clips_.size());
    clip_ids_.emplace(clip.name, id);
    clips_.push_back(std::move(clip));
    return id;
}

int AudioRecorder::clip_id(std::string_view name) const {
    auto it = clip_ids_.find(name);
    return it == clip_ids_.end() ? -1 : it->second;
}

std::string_view AudioRecorder::clip_name(int clip) const {
    return clip >= 0 && clip < static_cast<int>(clips_.size()) ? std::string_view(clips_[clip].name) : "";
}

// Takes a closed slot before growing the list, so an id may have belonged to another channel
// earlier. opened_ numbers the openings, which lets find_channel tell the newest, and the label's
// own id lets recorded calls keep their channel's name after the slot goes to another.
int AudioRecorder::open_channel(std::string_view label) {
    Channel ch;
    ch.label.assign(label);
    ch.opened = ++opened_;
    auto known = label_ids_.find(label);
    if (known == label_ids_.end()) {
        known = label_ids_.emplace(std::string(label), static_cast<int>(labels_.size())).first;
        labels_.emplace_back(label);
    }
    ch.label_id = known->second;
    if (!free_channels_.empty()) {
        const int id = free_channels_.back();
        free_channels_.pop_back();
        channels_[static_cast<std::size_t>(id)] = std::move(ch);
        return id;
    }
    channels_.push_back(std::move(ch));
    return static_cast<int>(channels_.size()) - 1;
}

// Among channels with the same label the one opened last wins. Closed channels are found too,
// until their slot is reused; -1 means none.
int AudioRecorder::find_channel(std::string_view label) const {
    int best = -1;
    for (int i = 0; i < static_cast<int>(channels_.size()); ++i)
        if (channels_[i].label == label && (best < 0 || channels_[i].opened > channels_[best].opened)) best = i;
    return best;
}

// Gives nullptr for a closed or unknown channel, which lets the callers ignore such ids. Do not
// keep the pointer across open_channel, which may overwrite the slot.
AudioRecorder::Channel* AudioRecorder::channel_at(int channel) {
    if (channel < 0 || channel >= static_cast<int>(channels_.size()) || !channels_[channel].open)
        return nullptr;
    return &channels_[channel];
}

// The position is the value banked at mark plus the time since, scaled by the size of the pitch:
// 1.0 banked, 2 seconds gone and pitch 1.5 give 4.0. The result is neither clamped nor wrapped at
// the clip's length.
double AudioRecorder::position_now(const Channel& ch) const {
    if (!ch.playing || paused_) return ch.position;
    return ch.position + (real_now() - ch.mark) * std::fabs(ch.pitch);
}

// Copies the channel's settings as they stand, so callers change the state first. Channel -1 is
// for calls on all channels and gets neutral values.
void AudioRecorder::record(Op op, int channel, int clip) {
    // Past the limit the older half goes: the list stays bounded at amortised constant cost.
    if (calls.size() >= 2 * kMaxCalls) {
        // The cut leaves the newest kMaxCalls entries, so indexes and references into calls do not
        // survive it; dropped_calls tells how many are gone.
        calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(kMaxCalls));
        dropped_calls += kMaxCalls;
    }
    const Channel* ch = channel >= 0 ? &channels_[static_cast<std::size_t>(channel)] : nullptr;
    calls.push_back({stamp(), op, channel, clip, ch && op == Op::Play && ch->loop, ch && ch->mute,
                     ch ? ch->pitch : 1.0f, ch ? ch->volume : 1.0f, ch ? ch->label_id : -1});
}

void AudioRecorder::close_channel(int channel) {
    if (Channel* ch = channel_at(channel)) {
        // Must come before open is cleared, since stop refuses a closed channel. The playing flag
        // stays set when a clip merely runs out, so such a channel logs a stop here too.
        if (ch->playing) stop(channel);
        ch->open = false;
        free_channels_.push_back(channel);
    }
}

void AudioRecorder::play(int channel, int clip, bool loop) {
    Channel* ch = channel_at(channel);
    if (!ch || clip < 0 || clip >= static_cast<int>(clips_.size())) return;
    ch->clip = clip;
    ch->loop = loop;
    ch->playing = true;
    ch->position = 0;
    // A clip started during a pause stays at 0, because pause_all moves mark forward on resume.
    ch->mark = real_now();
    record(Op::Play, channel, clip);
}

// Leaves the channel's own clip and position alone, so is_playing and clip_of do not show
// one-shots.
void AudioRecorder::play_one_shot(int channel, int clip) {
    if (!channel_at(channel) || clip < 0 || clip >= static_cast<int>(clips_.size())) return;
    record(Op::OneShot, channel, clip);
}

void AudioRecorder::stop(int channel) {
    Channel* ch = channel_at(channel);
    if (!ch) return;
    // The clip is kept, so clip_of still names it. The call is logged even when nothing was
    // playing.
    ch->playing = false;
    ch->position = 0;
    record(Op::Stop, channel, ch->clip);
}

void AudioRecorder::set_mute(int channel, bool mute) {
    Channel* ch = channel_at(channel);
    // Setting the same value again is not logged, so a game that sets it every frame does not fill
    // the list; set_pitch and set_volume do likewise.
    if (!ch || ch->mute == mute) return;
    ch->mute = mute;
    record(Op::Mute, channel, ch->clip);
}

void AudioRecorder::set_pitch(int channel, float pitch) {
    Channel* ch = channel_at(channel);
    if (!ch || ch->pitch == pitch) return;
    // The clip has run at the old pitch until now.
    ch->position = position_now(*ch);
    // Time before the change is banked and counted no more: 2 seconds at pitch 1, then 1 at pitch
    // 2, give 4, where scaling all 3 seconds by 2 would give 6.
    ch->mark = real_now();
    ch->pitch = pitch;
    record(Op::Pitch, channel, ch->clip);
}

void AudioRecorder::set_volume(int channel, float volume) {
    Channel* ch = channel_at(channel);
    if (!ch || ch->volume == volume) return;
    ch->volume = volume;
    record(Op::Volume, channel, ch->clip);
}

bool AudioRecorder::is_playing(int channel) const {
    if (channel < 0 || channel >= static_cast<int>(channels_.size())) return false;
    const Channel& ch = channels_[channel];
    if (!ch.open || !ch.playing) return false;
    // A looping clip plays until it is stopped. Any other ends when its position reaches the
    // length, though the playing flag stays set.
    return ch.loop || position_now(ch) < clips_[ch.clip].length;
}

int AudioRecorder::clip_of(int channel) const {
    if (channel < 0 || channel >= static_cast<int>(channels_.size()) || !channels_[channel].open) return -1;
    return channels_[channel].clip;
}

void AudioRecorder::pause_all(bool paused) {
    if (paused == paused_) return;
    double now = real_now();
    for (auto& ch : channels_) {
        // Banked while paused_ is still false, because position_now returns the stored value once
        // it is true. On resume only mark moves, so the paused time is not counted.
        if (paused) ch.position = position_now(ch);
        ch.mark = now;
    }
    paused_ = paused;
    record(paused ? Op::Pause : Op::Resume, -1, -1);
}

json AudioRecorder::to_json() const {
    json chans = json::array();
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        const Channel& ch = channels_[i];
        if (!ch.open) continue;
        chans.push_back({{"channel", ch.label},
                         {"clip", clip_name(ch.clip)},
                         {"playing", is_playing(static_cast<int>(i))},
                         {"loop", ch.loop},
                         {"mute", ch.mute},
                         {"pitch", level(ch.pitch)},
                         {"volume", level(ch.volume)}});
    }
    json list = list_json(calls, [&](json& j, const Call& c) {
        j["call"] = to_string(c.op);
        if (c.channel >= 0) j["channel"] = label(c);
        switch (c.op) {
            case Op::Play:
                j["loop"] = c.loop;
                [[fallthrough]];
            case Op::OneShot:
                j["clip"] = clip_name(c.clip);
                j["pitch"] = level(c.pitch);
                j["mute"] = c.mute;
                break;
            case Op::Mute:
                j["mute"] = c.mute;
                break;
            case Op::Pitch:
                j["pitch"] = level(c.pitch);
                break;
            case Op::Volume:
                j["volume"] = level(c.volume);
                break;
            default:
                break;
        }
    });
    json out = {{"calls", list}, {"channels", chans}, {"paused", paused_}};
    if (dropped_calls > 0) out["dropped_calls"] = dropped_calls;
    return out;
}

// --- Host, adverts, analytics, leaderboards.

void HostRecorder::invoke(std::string_view java_class, std::string_view method, std::string_view message) {
    if (messages.size() >= 2 * kMaxMessages) {
        messages.erase(messages.begin(), messages.begin() + static_cast<std::ptrdiff_t>(kMaxMessages));
        dropped_messages += kMaxMessages;
    }
    // Only the first kMaxMessageBytes of each string are kept, while the message's full size is
    // stored as well, which is how to_json can tell that it was cut.
    auto start = [](std::string_view s) { return std::string(s.substr(0, kMaxMessageBytes)); };
    messages.push_back({stamp(), start(java_class), start(method), start(message), message.size()});
}

json HostRecorder::to_json() const {
    return list_json(messages, [](json& j, const Message& m) {
        j["class"] = m.java_class;
        j["method"] = m.method;
        j["message"] = m.message;
        if (m.length > m.message.size()) j["length"] = m.length;
    });
}

void AdvertRecorder::show_banner() {
    banner_shown = true;
    record("show_banner");
}

void AdvertRecorder::hide_banner() {
    banner_shown = false;
    record("hide_banner");
}

json AdvertRecorder::to_json() const {
    return list_json(calls, [](json& j, const Call& c) { j["call"] = c.what; });
}

json AnalyticsRecorder::to_json() const {
    return list_json(views, [](json& j, const View& v) { j["screen"] = v.name; });
}

void LeaderboardRecorder::sign_in() {
    calls.push_back({stamp(), "sign_in", "", 0});
    if (sign_in_succeeds) connected = true;
}

// Scores are logged whether or not connected is set.
void LeaderboardRecorder::submit(std::string_view board_id, long score) {
    calls.push_back({stamp(), "submit", std::string(board_id), score});
}

void LeaderboardRecorder::show_boards() { calls.push_back({stamp(), "show_boards", "", 0}); }

json LeaderboardRecorder::to_json() const {
    return list_json(calls, [](json& j, const Call& c) {
        j["call"] = c.what;
        if (c.what == "submit") {
            j["board"] = c.board;
            j["score"] = c.score;
        }
    });
}

// --- Web.

namespace {

// The file an address stands for, or an empty path with `error` set.
// Like the desktop, only http(s) addresses may start: file:// and the rest are refused.
fs::path web_file(std::string_view url, const std::string& root, std::string& error) {
    if (!is_web_address(url)) {
        error = "not an http or https address: \"" + std::string(url) + "\"";
        return {};
    }
    if (root.empty()) {
        error = "cannot reach " + std::string(url);
        return {};
    }
    // Drops the scheme and host, then the query and fragment: host/data/a.json?v=1 becomes
    // data/a.json, whichever host it was.
    std::string_view rest = url.substr(url.find("//") + 2);
    auto slash = rest.find('/');
    std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    path = path.substr(0, path.find_first_of("?#"));
    fs::path rel = fs::path(std::string(path)).lexically_normal();
    if (!rel.empty() && *rel.begin() == "..") {
        error = "outside the served folder: " + std::string(url);
        return {};
    }
    if (path.empty() || path.back() == '/') rel /= "index.html";
    return fs::path(root) / rel;
}

}  // namespace

// The answer is settled here at once, from the file; poll merely holds it back for the latency.
// Failures also get an id and an entry, their reason left in the result for poll.
int WebRecorder::start(std::string_view url, Kind kind, Limits limits) {
    Request r;
    r.at = stamp();
    // Ids count from 1 and equal the index plus one, so requests must not be erased or reordered.
    r.id = static_cast<int>(requests.size()) + 1;
    r.url.assign(url);
    r.kind = kind;
    r.result.state = State::Failed;
    fs::path file = web_file(url, root, r.result.error);
    if (!file.empty()) {
        std::error_code ec;
        std::ifstream in(file, std::ios::binary);
        if (!fs::is_regular_file(file, ec) || !in) {
            r.result.error = "not found: " + std::string(url);
        } else if (fs::file_size(file, ec) > limits.max_bytes) {
            r.result.error = "answer larger than " + std::to_string(limits.max_bytes) + " bytes";
        } else {
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
            if (kind == Kind::Text)
                r.result.text.assign(bytes.begin(), bytes.end());
            else
                r.result.bytes = std::move(bytes);
            r.result.state = State::Done;
        }
    }
    requests.push_back(std::move(r));
    return requests.back().id;
}

WebRecorder::Request* WebRecorder::find(int id) {
    if (id < 1 || id > static_cast<int>(requests.size()) || requests[id - 1].released) return nullptr;
    return &requests[id - 1];
}

Web::Result WebRecorder::poll(int id) {
    Request* r = find(id);
    if (!r) return {State::Failed, {}, {}, "unknown request"};
    // Started in frame 10 with a latency of 3, a request gives a default Result until frame 13.
    // With no clock the answer comes at once.
    if (clock_ && clock_->frame < r->at.frame + static_cast<uint64_t>(std::max(latency_frames, 0))) return {};
    return r->result;
}

void WebRecorder::cancel(int id) {
    // Only marked, so that its entry stays in the log and the other ids keep their places.
    if (Request* r = find(id)) r->released = true;
}

json WebRecorder::to_json() const {
    return list_json(requests, [](json& j, const Request& r) {
        j["id"] = r.id;
        j["url"] = r.url;
        j["kind"] = r.kind == Kind::Text ? "text" : "image";
        j["outcome"] = r.result.state == State::Done ? "done" : "failed";
        if (r.result.state == State::Done)
            j["size"] = r.kind == Kind::Text ? r.result.text.size() : r.result.bytes.size();
        else
            j["error"] = r.result.error;
    });
}

// --- Pictures.

bool PictureRecorder::add(std::string_view name, const std::vector<uint8_t>& bytes, const PictureLimits& limits,
                          std::string* error) {
    Added a;
    a.at = stamp();
    a.name = std::string(name);
    // The checks the desktop makes before it decodes; nothing is decoded here.
    std::optional<PictureHeader> header =
        check_picture(bytes.data(), bytes.size(), limits.max_bytes, limits.max_side, &a.error);
    if (header) {
        a.ok = true;
        a.width = header->width;
        a.height = header->height;
    }
    if (!a.ok && error) *error = a.error;
    added.push_back(std::move(a));
    return added.back().ok;
}

// Searches from the newest back and skips failures, so a failed replacement leaves the earlier
// picture on show. The pointer lasts until the next add, which may move the list.
const PictureRecorder::Added* PictureRecorder::shown(std::string_view name) const {
    for (auto it = added.rbegin(); it != added.rend(); ++it)
        if (it->ok && it->name == name) return &*it;
    return nullptr;
}

json PictureRecorder::to_json() const {
    return list_json(added, [](json& j, const Added& a) {
        j["name"] = a.name;
        j["ok"] = a.ok;
        if (a.ok) j["size"] = {a.width, a.height};
        else j["error"] = a.error;
    });
}

// --- Web addresses, sharing, the device.

bool UrlRecorder::launch(std::string_view url) {
    opened.push_back({stamp(), std::string(url)});
    return true;
}

json UrlRecorder::to_json() const {
    return list_json(opened, [](json& j, const Opened& o) { j["url"] = o.url; });
}

bool ShareRecorder::share_image(std::string_view path, std::string_view text) {
    std::error_code ec;
    // Nothing is shared: success means that the path is an existing file. An error while looking
    // counts as failure.
    bool ok = fs::is_regular_file(fs::path(std::string(path)), ec);
    shares.push_back({stamp(), std::string(path), std::string(text), ok});
    return ok;
}

json ShareRecorder::to_json() const {
    return list_json(shares, [](json& j, const Share& s) {
        j["path"] = s.path;
        j["text"] = s.text;
        j["ok"] = s.ok;
    });
}

void DeviceRecorder::vibrate() {
    ++vibrations;
    calls.push_back({stamp(), "vibrate", false});
}

void DeviceRecorder::set_keep_awake(bool keep) {
    keep_awake = keep;
    calls.push_back({stamp(), "keep_awake", keep});
}

void DeviceRecorder::quit() {
    quit_asked = true;
    calls.push_back({stamp(), "quit", false});
    // The flag and the entry are set before the handler runs, so code it calls can already see
    // them. make_engine points it at the engine's request_quit.
    if (on_quit) on_quit();
}

json DeviceRecorder::to_json() const {
    return list_json(calls, [](json& j, const Call& c) {
        j["call"] = c.what;
        if (c.what == "keep_awake") j["on"] = c.on;
    });
}

bool CaptureRecorder::capture_png(const std::string& path) {
    // A width or height of zero or less gives no bytes: the file may still be created or emptied,
    // but ok is false.
    std::vector<uint8_t> png = encode_png(width, height, fill);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Closing first flushes the buffer, so a write that fails only then is still seen in the
    // stream's state.
    out.close();
    bool ok = !png.empty() && static_cast<bool>(out);
    captures.push_back({stamp(), path, width, height, ok});
    return ok;
}

json CaptureRecorder::to_json() const {
    return list_json(captures, [](json& j, const Capture& c) {
        j["path"] = c.path;
        j["width"] = c.width;
        j["height"] = c.height;
        j["ok"] = c.ok;
    });
}

}  // namespace hs::headless
