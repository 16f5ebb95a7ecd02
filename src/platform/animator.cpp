/*
 * Reads animation controllers from JSON and plays them on scene objects as a state machine over
 * keyframed clips. Parsing turns names into indices and checks them, so the playing code can index
 * without further tests. Each frame update advances the state's time, fires due events, takes at
 * most one transition and hands the clip to apply_pose, which combines its values with a base
 * remembered for each part. That bookkeeping in rt_ lets other code move or tint the object while
 * a clip runs, and lets restore take the clip's share out again.
 */
#include "platform/animator.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "platform/content_file.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/sprite.h"

namespace hs {

using Ctl = AnimatorController;

// The index returned is also the parameter's place in an animator's rt_.values, which reset sizes
// to match this list.
int Ctl::parameter(std::string_view name) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == name) return static_cast<int>(i);
    return -1;
}

int Ctl::state(std::string_view name) const {
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

// --- Reading a controller file.

namespace {

// Ties a track name in the file to its value slot in apply_pose and to the group bit that tells
// which part of the object the clip drives.
struct ChannelName {
    const char* name;
    Ctl::Channel channel;
    uint8_t group;
};
constexpr ChannelName kChannels[] = {
    {"position.x", Ctl::Channel::PosX, Ctl::kPosition}, {"position.y", Ctl::Channel::PosY, Ctl::kPosition},
    {"position.z", Ctl::Channel::PosZ, Ctl::kPosition}, {"rotation", Ctl::Channel::Rotation, Ctl::kRotation},
    {"scale.x", Ctl::Channel::ScaleX, Ctl::kScale},     {"scale.y", Ctl::Channel::ScaleY, Ctl::kScale},
    {"tint.r", Ctl::Channel::TintR, Ctl::kTint},        {"tint.g", Ctl::Channel::TintG, Ctl::kTint},
    {"tint.b", Ctl::Channel::TintB, Ctl::kTint},        {"tint.a", Ctl::Channel::TintA, Ctl::kTint},
    {"flash", Ctl::Channel::Flash, Ctl::kFlash},
};

// Carries a message from the nested readers up to parse_animator_controller, which catches it and
// hands the text back as its error.
struct Bad {
    std::string what;
};

// The check has to come first, because [] on a const json object requires the key to exist. The
// result refers into obj, so the document must outlive it.
const json& member(const json& obj, const char* key, const std::string& where) {
    if (!obj.is_object() || !obj.contains(key)) throw Bad{where + ": missing \"" + key + "\""};
    return obj[key];
}

// Guarantees what sample relies on: at least one key, and times that never decrease and stay
// inside the clip.
std::vector<std::pair<float, float>> read_keys(const json& j, float length, const std::string& where) {
    if (!j.is_array() || j.empty()) throw Bad{where + ": expected a list of [time, value] keys"};
    std::vector<std::pair<float, float>> keys;
    for (auto& k : j) {
        if (!k.is_array() || k.size() != 2 || !k[0].is_number() || !k[1].is_number())
            throw Bad{where + ": a key is not [time, value]"};
        float t = k[0].get<float>(), v = k[1].get<float>();
        if (t < 0 || t > length) throw Bad{where + ": key time " + k[0].dump() + " is outside the clip"};
        // Equal times are allowed and make a jump: with [0.5, 0] and [0.5, 1] the value changes at
        // once just after 0.5.
        if (!keys.empty() && t < keys.back().first) throw Bad{where + ": key times must not go back"};
        keys.emplace_back(t, v);
    }
    return keys;
}

Ctl::Clip read_clip(const std::string& name, const json& j) {
    std::string where = "clips." + name;
    Ctl::Clip clip;
    clip.name = name;
    // Read before the tracks and events because their times are checked against it. It must be
    // above 0, since update takes a remainder by it and fire_events divides by it.
    const json& len = member(j, "length", where);
    if (!len.is_number() || len.get<float>() <= 0)
        throw Bad{where + ": \"length\" must be a positive number"};
    clip.length = len.get<float>();
    if (j.contains("loop")) {
        if (!j["loop"].is_boolean()) throw Bad{where + ": \"loop\" must be true or false"};
        clip.loop = j["loop"].get<bool>();
    }
    const json& tracks = member(j, "tracks", where);
    if (!tracks.is_object()) throw Bad{where + ".tracks: expected an object"};
    for (auto& [channel, keys] : tracks.items()) {
        std::string at = where + ".tracks." + channel;
        // "scale" is both scale.x and scale.y.
        bool both = channel == "scale";
        // The loop does not stop at a match, since "scale" has to reach two rows of the table; its
        // keys then become two tracks. If a file drives one channel twice, say by "scale" and
        // "scale.x", apply_pose keeps the value of the later track.
        bool found = false;
        for (auto& c : kChannels) {
            if (both ? (c.channel == Ctl::Channel::ScaleX || c.channel == Ctl::Channel::ScaleY)
                     : channel == c.name) {
                clip.tracks.push_back({c.channel, read_keys(keys, clip.length, at)});
                // Collects the parts this clip drives, so apply_pose knows what to write and what
                // to give back.
                clip.groups |= c.group;
                found = true;
            }
        }
        if (!found) throw Bad{at + ": unknown channel"};
    }
    if (j.contains("events")) {
        const json& ev = j["events"];
        if (!ev.is_array()) throw Bad{where + ".events: expected a list of [time, \"operation\"]"};
        for (auto& e : ev) {
            if (!e.is_array() || e.size() != 2 || !e[0].is_number() || !e[1].is_string())
                throw Bad{where + ".events: an event is not [time, \"operation\"]"};
            float t = e[0].get<float>();
            if (t < 0 || t > clip.length) throw Bad{where + ".events: event time is outside the clip"};
            clip.events.push_back({t, e[1].get<std::string>()});
        }
    }
    return clip;
}

}  // namespace

// The order of the sections matters: states look up clips, and the default and the transitions
// look up states and parameters, so each list must be complete before it is searched. The first
// problem found ends the parse with nullptr and a message in error; on success error is left
// untouched.
std::shared_ptr<const Ctl> parse_animator_controller(const json& doc, std::string& error) {
    auto ctl = std::make_shared<Ctl>();
    try {
        if (!doc.is_object()) throw Bad{"expected an object"};
        if (doc.contains("parameters")) {
            const json& ps = doc["parameters"];
            if (!ps.is_object()) throw Bad{"parameters: expected an object"};
            for (auto& [name, type] : ps.items()) {
                if (type != "bool" && type != "trigger")
                    throw Bad{"parameters." + name + ": expected \"bool\" or \"trigger\""};
                ctl->parameters.push_back({name, type == "trigger"});
            }
        }
        if (doc.contains("clips")) {
            const json& cs = doc["clips"];
            if (!cs.is_object()) throw Bad{"clips: expected an object"};
            for (auto& [name, clip] : cs.items()) ctl->clips.push_back(read_clip(name, clip));
        }
        const json& states = member(doc, "states", "controller");
        if (!states.is_object() || states.empty())
            throw Bad{"states: expected an object with at least one state"};
        for (auto& [name, st] : states.items()) {
            // The clip index stays -1 for a null clip: such a state drives nothing, and
            // pick_transition counts its clip as finished at once.
            Ctl::State s{name, -1};
            const json& clip = member(st, "clip", "states." + name);
            if (!clip.is_null()) {
                if (!clip.is_string()) throw Bad{"states." + name + ": \"clip\" must be a clip name or null"};
                for (std::size_t i = 0; i < ctl->clips.size(); ++i)
                    if (ctl->clips[i].name == clip.get<std::string>()) s.clip = static_cast<int>(i);
                if (s.clip < 0) throw Bad{"states." + name + ": no clip named " + clip.dump()};
            }
            ctl->states.push_back(std::move(s));
        }
        const json& def = member(doc, "default", "controller");
        if (!def.is_string() || ctl->state(def.get<std::string>()) < 0)
            throw Bad{"default: " + def.dump() + " is not a state"};
        ctl->default_state = ctl->state(def.get<std::string>());
        if (doc.contains("transitions")) {
            const json& ts = doc["transitions"];
            if (!ts.is_array()) throw Bad{"transitions: expected a list"};
            for (std::size_t i = 0; i < ts.size(); ++i) {
                std::string where = "transitions[" + std::to_string(i) + "]";
                const json& t = ts[i];
                Ctl::Transition tr;
                const json& from = member(t, "from", where);
                const json& to = member(t, "to", where);
                // Tested before the state names, so as a source "any" means every state, even if a
                // state has that name. It is kept as -1, which pick_transition does not compare
                // with the current state.
                if (from == "any") {
                    tr.from = -1;
                } else if (!from.is_string() || (tr.from = ctl->state(from.get<std::string>())) < 0) {
                    throw Bad{where + ": \"from\" " + from.dump() + " is not a state or \"any\""};
                }
                if (!to.is_string() || (tr.to = ctl->state(to.get<std::string>())) < 0)
                    throw Bad{where + ": \"to\" " + to.dump() + " is not a state"};
                if (t.contains("exit")) {
                    if (!t["exit"].is_boolean()) throw Bad{where + ": \"exit\" must be true or false"};
                    tr.exit = t["exit"].get<bool>();
                }
                if (t.contains("when")) {
                    if (!t["when"].is_object()) throw Bad{where + ": \"when\" expected an object"};
                    for (auto& [name, value] : t["when"].items()) {
                        // Stored as an index that pick_transition uses on rt_.values without a
                        // bounds check, so an unknown name must be refused here.
                        int p = ctl->parameter(name);
                        if (p < 0) throw Bad{where + ": no parameter named \"" + name + "\""};
                        if (!value.is_boolean())
                            throw Bad{where + ".when." + name + ": expected true or false"};
                        tr.when.push_back({p, value.get<bool>()});
                    }
                }
                // Without either it would fire every frame.
                if (tr.when.empty() && !tr.exit) throw Bad{where + ": needs \"when\" or \"exit\""};
                ctl->transitions.push_back(std::move(tr));
            }
        }
    } catch (const Bad& b) {
        error = b.what;
        return nullptr;
    } catch (const json::exception& e) {
        error = e.what();
        return nullptr;
    }
    return ctl;
}

namespace {

// Controllers by file path, read once per thread; a failed read is remembered as nullptr.
std::shared_ptr<const Ctl> load_controller(const std::string& path) {
    // One cache per thread needs no lock. Entries are not dropped while the thread runs, so a
    // changed file is not read again, and animators that name the same controller share one
    // read-only object.
    thread_local std::unordered_map<std::string, std::shared_ptr<const Ctl>> cache;
    auto it = cache.find(path);
    if (it != cache.end()) return it->second;
    std::shared_ptr<const Ctl> ctl;
    std::string text, why;
    if (!read_content_file(path, kMaxDataFileBytes, text, &why)) {
        HS_ERROR("Animator: controller %s: %s", path.c_str(), why.c_str());
    } else {
        json doc = json::parse(text, nullptr, false);
        std::string error;
        if (doc.is_discarded())
            HS_ERROR("Animator: %s is not valid JSON", path.c_str());
        else if (!(ctl = parse_animator_controller(doc, error)))
            HS_ERROR("Animator: %s: %s", path.c_str(), error.c_str());
    }
    cache.emplace(path, ctl);
    return ctl;
}

// Gives the track's value at time t, holding the first value before the first key and the last
// value after the last. With keys (0, 0) and (0.5, 10), t = 0.25 is halfway along the span and
// gives 5. The track must have at least one key, which read_keys ensures.
float sample(const Ctl::Track& track, float t) {
    const auto& k = track.keys;
    if (t <= k.front().first) return k.front().second;
    if (t >= k.back().first) return k.back().second;
    // The scan needs no bounds check: t is below the last key's time here, so it stops at that key
    // at the latest.
    std::size_t i = 1;
    while (k[i].first < t) ++i;
    float span = k[i].first - k[i - 1].first;
    if (span <= 0) return k[i].second;
    return lerp(k[i - 1].second, k[i].second, (t - k[i - 1].first) / span);
}

// Position and rotation take the clip's value as an offset from a base. When someone else
// has changed the part since our last write, their value less our offset is the new base.
// Returns what to write.
template <class V>
V add_offset(V cur, bool held, V offset, V& base, V& last_offset, V& written) {
    // Not held means the clip did not drive this part last frame, so the current value is the
    // base. Example: base 10 and offset 2 write 12; if other code then sets 15, the base becomes
    // 15 - 2 = 13, and a new offset of 3 writes 16.
    if (!held)
        base = cur;
    else if (cur != written)
        base = cur - last_offset;
    last_offset = offset;
    written = base + offset;
    return written;
}

// The part without the clip's offset: the base if nobody moved it since, else their value less it.
template <class V>
V remove_offset(V cur, V base, V offset, V written) {
    // Returning the stored base when nothing changed, rather than subtracting, avoids a small
    // rounding error at each restore.
    return cur == written ? base : cur - offset;
}

// Scale takes the clip's x and y as factors of a base; a factor of 0 cannot be divided out.
Vec3 remove_factor(Vec3 cur, Vec3 factor) {
    // With factor 2 a current 6 gives back 3; with factor 0 the current value is kept as it is. z
    // passes through, as clips do not scale it.
    return {factor.x != 0 ? cur.x / factor.x : cur.x, factor.y != 0 ? cur.y / factor.y : cur.y, cur.z};
}

// current_state returns a reference, so the empty answer needs an object that outlives the call.
const std::string kNoState;

}  // namespace

// --- The component.

void Animator::awake() {
    rt_.sprite = Ref<SpriteRenderer>(object().get<SpriteRenderer>());
    // A later awake keeps the controller already looked up unless the field now names another one.
    if (!rt_.looked_up || rt_.loaded != controller) {
        rt_.looked_up = true;
        rt_.loaded = controller;
        // Leaves no controller. update then does nothing and the parameter methods find nothing,
        // so the object simply stands still.
        if (controller.empty()) {
            HS_ERROR("Animator on '%s' names no controller", object().path().c_str());
            rt_.ctl = nullptr;
        } else {
            rt_.ctl = load_controller(engine().config().content_dir + "/animators/" + controller + ".json");
        }
    }
    // Forgets earlier writes, so the next apply_pose takes the object's values at that moment as
    // its bases.
    rt_.applied = 0;
    reset();
}

// Clears all parameters, raised triggers included, and goes back to the default state. The pose is
// not touched: on_disable calls restore for that.
void Animator::reset() {
    rt_.values.assign(rt_.ctl ? rt_.ctl->parameters.size() : 0, 0);
    rt_.state = rt_.ctl ? rt_.ctl->default_state : -1;
    rt_.time = 0;
}

void Animator::on_disable() {
    // Hidden: put the object back as it would stand without the clip, start over next time.
    restore(rt_.applied);
    reset();
}

int Animator::find_parameter(std::string_view name) const {
    // No warning here, since awake and load_controller report a missing controller themselves.
    if (!rt_.ctl) return -1;
    int p = rt_.ctl->parameter(name);
    if (p < 0 && !rt_.warned) {
        rt_.warned = true;  // once per animator, not every frame
        HS_WARN("Animator on '%s': controller '%s' has no parameter '%.*s'", object().path().c_str(),
                controller.c_str(), static_cast<int>(name.size()), name.data());
    }
    return p;
}

// Bools and triggers share the same storage, so this also raises or lowers a trigger. An unknown
// name changes nothing.
void Animator::set_bool(std::string_view name, bool value) {
    int p = find_parameter(name);
    if (p >= 0) rt_.values[p] = value;
}

bool Animator::get_bool(std::string_view name) const {
    int p = find_parameter(name);
    return p >= 0 && rt_.values[p];
}

// The trigger stays raised over frames until pick_transition takes a transition that asks for it,
// or until reset_trigger or reset lowers it.
void Animator::set_trigger(std::string_view name) { set_bool(name, true); }
void Animator::set_bool(int index, bool value) {
    // The size test also covers an animator without a controller, whose list of values is empty.
    if (index >= 0 && static_cast<std::size_t>(index) < rt_.values.size()) rt_.values[index] = value;
}
void Animator::reset_trigger(std::string_view name) { set_bool(name, false); }

// Asks the controller directly rather than through find_parameter, so probing for a name neither
// logs nor uses up the single warning.
bool Animator::has_parameter(std::string_view name) const { return rt_.ctl && rt_.ctl->parameter(name) >= 0; }

const std::string& Animator::current_state() const {
    return rt_.ctl && rt_.state >= 0 ? rt_.ctl->states[rt_.state].name : kNoState;
}

// The first transition in file order that holds; its raised triggers are consumed.
int Animator::pick_transition() {
    const Ctl& ctl = *rt_.ctl;
    const auto& st = ctl.states[rt_.state];
    // Time is not wrapped for looping clips, so once the first pass is over this stays true: a
    // loop of 0.5 s at time 1.2 still counts as done, and an exit transition need not hit the
    // exact end.
    bool clip_done = st.clip < 0 || rt_.time >= ctl.clips[st.clip].length;
    for (const auto& tr : ctl.transitions) {
        if (tr.from >= 0 && tr.from != rt_.state) continue;
        if (tr.exit && !clip_done) continue;
        bool holds = true, consumes = false;
        // Conditions are joined by "and". An empty list holds, which the parser allows only
        // together with "exit".
        for (const auto& c : tr.when) {
            if (static_cast<bool>(rt_.values[c.parameter]) != c.value) holds = false;
            if (c.value && ctl.parameters[c.parameter].trigger) consumes = true;
        }
        if (!holds) continue;
        // From "any" into the state it is in only restarts it on a fresh trigger.
        if (tr.from < 0 && tr.to == rt_.state && !consumes) continue;
        // Lowered only now that the transition is certain, so a trigger whose other conditions
        // fail stays raised for a later frame. One that is required to be false is left alone.
        for (const auto& c : tr.when)
            if (c.value && ctl.parameters[c.parameter].trigger) rt_.values[c.parameter] = 0;
        return tr.to;
    }
    return -1;
}

void Animator::update() {
    float dt = engine().time.delta;
    if (!rt_.ctl || dt <= 0) return;  // frozen with game time
    const Ctl& ctl = *rt_.ctl;
    // The pointer goes into the controller's own list and is null for a state without a clip.
    auto clip_of = [&](int state) {
        int ci = ctl.states[state].clip;
        return ci >= 0 ? &ctl.clips[ci] : nullptr;
    };
    // Kept as the open end of the interval for fire_events, so an event on a frame boundary does
    // not fire twice.
    double from = rt_.time;
    rt_.time += dt;
    // Events up to this frame's time belong to the state being left, even on its way out.
    if (const Ctl::Clip* clip = clip_of(rt_.state); clip && !clip->events.empty()) {
        fire_events(*clip, from, rt_.time);
        // An event may have hidden the object, in which case on_disable has already put it back;
        // going on would write a pose over that.
        if (!object().active() || !rt_.ctl) return;
    }
    // Comes after the events, so a trigger raised by one of them can change the state in this same
    // frame.
    int next = pick_transition();
    if (next >= 0) {
        rt_.state = next;
        // Time beyond the old clip's end is not carried over; the new state starts with its pose
        // at 0.
        rt_.time = 0;
    }
    const Ctl::Clip* clip = clip_of(rt_.state);
    // A loop of 0.5 s at time 1.2 is sampled at 0.2; a clip that does not loop stays on its last
    // pose once it is over.
    double t = rt_.time;
    if (clip)
        t = clip->loop ? std::fmod(t, static_cast<double>(clip->length)) : std::min<double>(t, clip->length);
    apply_pose(clip, t);
    // The first frame of a state entered here has no interval behind it, so -1 stands for "before
    // the start" and lets events at 0 through. They run after apply_pose and so see the new
    // state's pose.
    if (next >= 0 && clip && !clip->events.empty()) fire_events(*clip, -1, 0);  // events at time 0
}

void Animator::apply_pose(const Ctl::Clip* clip, double time) {
    // One value per channel, in Channel order; untouched channels stay neutral.
    float v[] = {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0};
    // Without a clip no group is set, so the restore below gives back everything the last clip
    // drove.
    uint8_t groups = clip ? clip->groups : 0;
    if (clip)
        for (const auto& tr : clip->tracks)
            v[static_cast<int>(tr.channel)] = sample(tr, static_cast<float>(time));
    Vec3 off{v[0], v[1], v[2]}, scale{v[4], v[5], 1};
    float rot = v[3];
    Color tint{v[6], v[7], v[8], v[9]};
    // Parts that the last clip drove and this one does not go back to their base. This must happen
    // before rt_.applied is replaced at the end, or those parts would keep the old clip's values
    // for good.
    restore(rt_.applied & ~groups);
    SceneObject& o = object();
    // For each part: if someone else changed it since our last write, their value is
    // the new base; then write base combined with the clip's value.
    if (groups & Ctl::kPosition)
        o.set_local_position(add_offset(o.local_position(), rt_.applied & Ctl::kPosition, off, rt_.pos_base,
                                        rt_.pos_offset, rt_.pos_written));
    if (groups & Ctl::kRotation)
        o.set_local_rotation(add_offset(o.local_rotation(), rt_.applied & Ctl::kRotation, rot, rt_.rot_base,
                                        rt_.rot_offset, rt_.rot_written));
    if (groups & Ctl::kScale) {
        // Works as add_offset does, but with factors: base 2 and factor 1.5 write 3; if other code
        // then sets 6, the base becomes 6 / 1.5 = 4.
        Vec3 cur = o.local_scale();
        if (!(rt_.applied & Ctl::kScale))
            rt_.scale_base = cur;
        else if (cur != rt_.scale_written)
            rt_.scale_base = remove_factor(cur, rt_.scale_factor);
        rt_.scale_factor = scale;
        rt_.scale_written = {rt_.scale_base.x * scale.x, rt_.scale_base.y * scale.y, rt_.scale_base.z};
        o.set_local_scale(rt_.scale_written);
    }
    SpriteRenderer* sr = rt_.sprite.get();
    // Without a sprite the bit is dropped, so rt_.applied does not claim a write that never
    // happened. Flash is treated the same way below.
    if (!sr) groups &= ~Ctl::kTint;
    if (groups & Ctl::kTint) {
        Color cur = sr->color;
        // Unlike position and scale, a colour set by other code becomes the base whole; the last
        // tint is not divided out of it.
        if (!(rt_.applied & Ctl::kTint) || cur != rt_.tint_written) rt_.tint_base = cur;
        rt_.tint = tint;
        const Color& b = rt_.tint_base;
        rt_.tint_written = {b.r * tint.r, b.g * tint.g, b.b * tint.b, b.a * tint.a};
        sr->color = rt_.tint_written;
    }
    if (!sr) groups &= ~Ctl::kFlash;
    // Flash keeps no base: the clip's value replaces whatever is there, and restore sets it to 0.
    if (groups & Ctl::kFlash) sr->flash = v[10];
    rt_.applied = groups;
}

// Puts the given parts back to their base values (what they would be without the clip).
void Animator::restore(uint8_t groups) {
    // Only parts that were really written have a valid base, so a caller may pass any mask.
    groups &= rt_.applied;
    if (!groups) return;
    SceneObject& o = object();
    if (groups & Ctl::kPosition)
        o.set_local_position(remove_offset(o.local_position(), rt_.pos_base, rt_.pos_offset, rt_.pos_written));
    if (groups & Ctl::kRotation)
        o.set_local_rotation(remove_offset(o.local_rotation(), rt_.rot_base, rt_.rot_offset, rt_.rot_written));
    if (groups & Ctl::kScale) {
        Vec3 cur = o.local_scale();
        o.set_local_scale(cur == rt_.scale_written ? rt_.scale_base : remove_factor(cur, rt_.scale_factor));
    }
    if (groups & Ctl::kTint) {
        // A colour changed by other code since the last write is left as it stands.
        if (SpriteRenderer* sr = rt_.sprite.get(); sr && sr->color == rt_.tint_written)
            sr->color = rt_.tint_base;
    }
    if (groups & Ctl::kFlash)
        if (SpriteRenderer* sr = rt_.sprite.get()) sr->flash = 0;
    // With the bit cleared, the next clip to drive the part takes a fresh base.
    rt_.applied &= ~groups;
}

// Calls the operations of events whose time lies in (from, to]; a looping clip fires
// them on each pass. from < 0 means the state has just begun.
void Animator::fire_events(const Ctl::Clip& clip, double from, double to) {
    static const json kNoArgs = json::array();
    double len = clip.length;
    double lf = from, lt = to;
    bool wrapped = false;
    if (clip.loop) {
        // Brings both ends into one pass of the loop. For length 1, from 0.9 and to 1.2 the passes
        // are 0 and 1, so lf is 0.9, lt is 0.2 and wrapped is true. A negative from stays below 0,
        // so an event at time 0 lies after it.
        double cf = from < 0 ? 0 : std::floor(from / len), ct = std::floor(to / len);
        if (from >= 0) lf = from - cf * len;
        lt = to - ct * len;
        wrapped = ct != cf;
    }
    // After a wrap the interval has two pieces: in the example above, events later than 0.9 or up
    // to 0.2 are due. An event fires at most once in a call, and the order is that of the clip's
    // list, not of time.
    auto due = [&](float t) { return wrapped ? (t > lf || t <= lt) : (t > lf && t <= lt); };
    ReadContext ctx{engine()};
    SceneObject& o = object();
    for (const auto& ev : clip.events) {
        if (!due(ev.time)) continue;
        // Every component of the object is offered the event, this animator included. Going by
        // index and asking for the size each time keeps the loop in bounds if an operation changes
        // the list.
        for (std::size_t i = 0; i < o.components().size(); ++i) {
            Component& c = *o.components()[i];
            const OperationInfo* op = c.type() ? c.type()->operation(ev.operation) : nullptr;
            // Events carry no arguments, so an operation that takes some is passed over without a
            // message.
            if (!op || op->arity != 0) continue;
            try {
                op->call(c, kNoArgs, ctx);
            } catch (const std::exception& e) {
                // A failing operation is only logged; the remaining components and events still
                // get their turn.
                HS_ERROR("Animator on '%s': event '%s' failed: %s", o.path().c_str(), ev.operation.c_str(),
                         e.what());
            }
            if (!o.active()) return;  // the event hid the object: this animator has been reset
        }
    }
}

// The quoted names are what operations are found by at run time, as fire_events does with an
// event's text, so renaming one breaks data that uses it.
void Animator::reflect(TypeBuilder<Animator>& t) {
    t.field("controller", &Animator::controller);
    t.operation("set_bool", &Animator::op_set_bool);
    t.operation("get_bool", &Animator::op_get_bool);
    t.operation("set_trigger", &Animator::op_set_trigger);
    t.operation("reset_trigger", &Animator::op_reset_trigger);
    t.operation("has_parameter", &Animator::op_has_parameter);
    t.operation("current_state", &Animator::op_current_state);
}

}  // namespace hs
