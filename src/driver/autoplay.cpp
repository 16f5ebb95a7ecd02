#include "driver/autoplay.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "run/game_manager_behavior.h"
#include "platform/contacts.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"

namespace hs::driver {

namespace {

constexpr float kMidY = -3.0f;
constexpr float kGridStep = 0.2f;       // candidate points across the field
constexpr float kMargin = 0.35f;        // beyond touching, still uncomfortably close
constexpr float kTouchCost = 1000;      // a predicted touch
constexpr float kNearCost = 20;         // a near miss, at its closest
constexpr float kWallBand = 2.4f;       // nearer the side than this, the craft can be cornered
constexpr float kBodyPad = 0.12f;       // the extra berth for chickens and pursuers
constexpr float kMaxAcceleration = 40;  // beyond this a change of speed is a change of course
constexpr float kAccelerationHorizon = 0.5f;
constexpr float kEmergencyLow = -4.1f, kEmergencyHigh = -1.9f;  // rows left only to dodge
constexpr float kEmergencyCost = 4;
constexpr float kHomingCos = 0.995f;  // within about 6 degrees of the craft
constexpr float kHomingTurn = 0.3f;
constexpr float kSwitchMargin = 0.4f;  // a new goal must be this much better to be taken
constexpr float kShotSpeed = 12;       // about how fast the craft's shots climb, to lead a target
constexpr float kTopOfField = 5.4f;    // chickens above this are out of the shots' reach
constexpr float kSlip = 0.05f;         // the craft is this far from where the finger was: not held
constexpr int kSlipFrames = 4;
constexpr uint64_t kCraftLookupFrames = 15;  // while there is no craft, look again this often
constexpr std::size_t kMaxThreats = 64;        // threats weighed at most, the nearest

float flat_distance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The shape's reach around its object's position: a circle's radius, half a box's longer side.
float reach(const SceneObject& o, const TriggerShape& s) {
    Vec3 sc = o.world_scale();
    float sx = std::fabs(sc.x), sy = std::fabs(sc.y);
    if (s.shape == "box") return 0.5f * std::max(s.size.x * sx, s.size.y * sy);
    return s.radius * std::max(sx, sy);
}

Vec3 shape_centre(const SceneObject& o, const TriggerShape& s) {
    Vec3 sc = o.world_scale();
    return o.position() + Vec3(s.offset.x * sc.x, s.offset.y * sc.y, 0);
}

SceneObject* tagged_descendant(SceneObject& root, std::string_view tag) {
    if (root.tag() == tag && root.get<TriggerShape>()) return &root;
    for (SceneObject* ch : root.children())
        if (SceneObject* found = tagged_descendant(*ch, tag)) return found;
    return nullptr;
}

}  // namespace

void AutoplayBot::reflect(TypeBuilder<AutoplayBot>& t) {
    t.field("seed", &AutoplayBot::seed);
    t.field("fingerSpeed", &AutoplayBot::fingerSpeed);
    t.field("lookahead", &AutoplayBot::lookahead);
}

Vec3 AutoplayBot::Track::at(float t) const {
    const float ta = std::min(t, kAccelerationHorizon);
    return position + velocity * t + acceleration * (0.5f * ta * ta);
}

void AutoplayBot::start() {
    random_.reseed(seed);
    // Denser near the present, where a wrong guess costs the most.
    for (int k = 0; k < kSamples; ++k)
        sample_time_[k] = lookahead * std::pow(static_cast<float>(k + 1) / kSamples, 1.5f);
    Engine& e = engine();
    tag_threat_ = e.tag_id("bulletenemy");
    tag_enemy_ = e.tag_id("enemy");
    tag_boss_ = e.tag_id("boss");
    item_layer_ = e.contacts().layer_id("Item");
    tracks_.reserve(512);
    previous_.reserve(512);
    keys_.reserve(512);
    previous_keys_.reserve(512);
    threats_.reserve(512);
}

void AutoplayBot::update() {
    if (engine().input().replaying()) {  // a replay plays: its own finger is the one recorded
        lift();
        return;
    }
    Engine& e = engine();
    const float dt = e.time.delta;
    SceneObject* root = find_craft();
    scan(dt, root ? root->position() : craft_seen_);

    SceneObject* body = body_.get();
    const GameManagerBehavior* run = run_.get();
    if (!root || !body || !body->active() || (run && run->gameOver)) {
        lift();  // the finger comes off; it presses again once the craft is back in play
        return;
    }

    const Vec3 craft = root->position();
    if (!down_) {
        goal_ = craft;
        press(*body);
        return;
    }
    // The drag holds while the craft sits where the finger was sent last frame.
    if (flat_distance(craft, finger_) > kSlip) {
        if (++slips_ > kSlipFrames) {
            lift();
            return;
        }
    } else {
        slips_ = 0;
    }

    auto* shape = body->get<TriggerShape>();
    goal_ = choose_goal(craft, shape ? reach(*body, *shape) : 0.4f);
    Vec3 next = move_towards(Vec3(finger_.x, finger_.y, 0), Vec3(goal_.x, goal_.y, 0), fingerSpeed * dt);
    send_move(next);
}

SceneObject* AutoplayBot::find_craft() {
    SceneObject* root = craft_.get();
    if (root) return root->active() ? root : nullptr;
    body_ = {};
    const uint64_t frame = engine().time.frame;
    if (frame < next_lookup_) return nullptr;
    root = engine().find("Player_ingame");
    if (!root) {
        next_lookup_ = frame + kCraftLookupFrames;
        return nullptr;
    }
    craft_ = root;
    body_ = tagged_descendant(*root, "Player");
    SceneObject* gm = engine().find("GameManager");  // the run state of the craft's scene, if any
    run_ = Ref<GameManagerBehavior>(gm ? gm->get<GameManagerBehavior>() : nullptr);
    return root;
}

// Everything that can hit the craft or be aimed at or taken, with its velocity.
void AutoplayBot::scan(float dt, Vec3 craft) {
    std::swap(tracks_, previous_);
    std::swap(keys_, previous_keys_);
    tracks_.clear();
    keys_.clear();
    threats_.clear();
    Engine& e = engine();
    e.for_each_live([&](SceneObject& o) {
        if (!o.active()) return;
        Track::Kind kind;
        if (o.tag_id() == tag_threat_)
            kind = Track::Threat;
        else if (o.tag_id() == tag_enemy_)
            kind = Track::Enemy;
        else if (o.tag_id() == tag_boss_)
            kind = Track::Boss;
        else if (o.layer() == item_layer_)
            kind = Track::Item;
        else
            return;
        auto* shape = o.get<TriggerShape>();
        if (!shape) return;  // nothing to touch
        Track t{&o, o.generation(), shape_centre(o, *shape), {}, {}, reach(o, *shape), kind, 0, false};
        if (const Track* before = previous(&o, o.generation())) {
            t.frames_seen = static_cast<uint8_t>(std::min(before->frames_seen + 1, 3));
            if (dt <= 0) {
                t.velocity = before->velocity;
                t.acceleration = before->acceleration;
            } else {
                t.velocity = (t.position - before->position) / dt;
                if (before->frames_seen >= 1) {
                    Vec3 a = (t.velocity - before->velocity) / dt;
                    if (a.length() <= kMaxAcceleration) t.acceleration = a;
                }
                // A shot that turns and keeps heading at where the craft was follows it.
                const Vec3 to_craft = craft_seen_ - before->position;
                const float v = std::hypot(t.velocity.x, t.velocity.y),
                            c = std::hypot(to_craft.x, to_craft.y);
                const bool aimed =
                    v > 0 && c > 0 &&
                    (t.velocity.x * to_craft.x + t.velocity.y * to_craft.y) / (v * c) > kHomingCos;
                t.homing = kind == Track::Threat &&
                           (before->homing || (aimed && t.acceleration.length() > kHomingTurn));
            }
        }
        keys_.push_back({&o, o.generation(), static_cast<uint32_t>(tracks_.size())});
        tracks_.push_back(t);
    });
    craft_seen_ = craft;
    std::sort(keys_.begin(), keys_.end(), key_less);

    // Only what can come near the craft's band within the look-ahead is weighed as a threat.
    const float band_low = kLowY - 1.5f, band_high = kHighY + 1.5f;
    for (uint32_t i = 0; i < tracks_.size(); ++i) {
        const Track& t = tracks_[i];
        if (t.kind == Track::Item) continue;
        float y_end = t.at(lookahead).y;
        float lo = std::min(t.position.y, y_end) - t.radius, hi = std::max(t.position.y, y_end) + t.radius;
        if (hi < band_low || lo > band_high || std::fabs(t.position.x) > kFieldX + 2) continue;
        threats_.push_back(i);
    }
    // The bot's work is bounded: in a storm of shots only the nearest are weighed, which are
    // the ones that can reach the craft first.
    if (threats_.size() > kMaxThreats) {
        auto nearer = [&](uint32_t a, uint32_t b) {
            const float da = flat_distance(tracks_[a].position, craft), db = flat_distance(tracks_[b].position, craft);
            return da < db || (da == db && a < b);
        };
        std::nth_element(threats_.begin(), threats_.begin() + kMaxThreats, threats_.end(), nearer);
        threats_.resize(kMaxThreats);
        std::sort(threats_.begin(), threats_.end());  // weighed in scene order, as before
    }
}

// Last frame's tracks are found by object and generation; the order is for searching only,
// so nothing the bot decides depends on where objects happen to lie in memory.
bool AutoplayBot::key_less(const Key& a, const Key& b) {
    return std::less<const SceneObject*>()(a.object, b.object) ||
           (a.object == b.object && a.generation < b.generation);
}

const AutoplayBot::Track* AutoplayBot::previous(const SceneObject* o, uint32_t generation) const {
    auto it = std::lower_bound(previous_keys_.begin(), previous_keys_.end(), Key{o, generation, 0}, key_less);
    if (it == previous_keys_.end() || it->object != o || it->generation != generation) return nullptr;
    return &previous_[it->index];
}

// How bad it is to head from `from` to `to` at finger speed: every threat's predicted
// position is compared with the craft's along the way and after it has arrived. A touch
// costs far more than any number of near misses, and a sooner one more than a later one.
float AutoplayBot::danger(Vec3 from, Vec3 to, float craft_radius) const {
    const Vec3 d(to.x - from.x, to.y - from.y, 0);
    const float len = std::hypot(d.x, d.y);
    Vec3 along[kSamples];
    for (int k = 0; k < kSamples; ++k) {
        const float travel = std::min(len, fingerSpeed * sample_time_[k]);
        along[k] = len > 0 ? from + d * (travel / len) : from;
    }
    float cost = 0;
    for (uint32_t i : threats_) {
        const Track& tr = tracks_[i];
        // Chickens swerve and pursuers steer: both get a wider berth than a straight shot.
        const float touch =
            craft_radius + tr.radius + (tr.kind == Track::Threat && !tr.homing ? 0.0f : kBodyPad);
        float nearest = std::numeric_limits<float>::max();
        int first_touch = -1;
        const float speed = std::hypot(tr.velocity.x, tr.velocity.y);
        Vec3 chaser = tr.position;
        for (int k = 0; k < kSamples; ++k) {
            Vec3 p;
            if (tr.homing) {
                // A pursuer steers at where the craft is at every step of the way.
                const float step = sample_time_[k] - (k ? sample_time_[k - 1] : 0.0f);
                chaser = move_towards(chaser, k ? along[k - 1] : from, speed * step);
                p = chaser;
            } else {
                p = tr.at(sample_time_[k]);
            }
            const float dist = flat_distance(along[k], p);
            nearest = std::min(nearest, dist);
            if (dist < touch) {
                first_touch = k;
                break;
            }
        }
        if (first_touch >= 0)
            cost += kTouchCost * (2.0f - static_cast<float>(first_touch) / kSamples);
        else if (nearest < touch + kMargin)
            cost += kNearCost * (1 - (nearest - touch) / kMargin);
    }
    return cost;
}

// Where the craft wants to be: under a falling item it can still reach, else under the
// lowest chicken on screen (kept as the target while it lives), leading it a little.
bool AutoplayBot::aim_point(Vec3 craft, Vec3& out) {
    const Track* item = nullptr;
    float soonest = std::numeric_limits<float>::max();
    for (const Track& t : tracks_) {
        if (t.kind != Track::Item || std::fabs(t.position.x) > kFieldX + 0.1f) continue;
        const float fall = std::max(-t.velocity.y, 0.5f);
        const float arrive = (t.position.y - kHighY) / fall;
        if (t.position.y < craft.y - 0.3f || arrive < 0) continue;
        if (std::fabs(t.position.x - craft.x) / fingerSpeed > arrive + 0.15f) continue;
        if (arrive < soonest) {
            soonest = arrive;
            item = &t;
        }
    }
    if (item) {
        out = {std::clamp(item->position.x, -kFieldX, kFieldX), kHighY, 0};
        return true;
    }

    auto on_screen = [&](const Track& t) {
        return (t.kind == Track::Enemy || t.kind == Track::Boss) &&
               std::fabs(t.position.x) < kFieldX + 0.1f && t.position.y < kTopOfField &&
               t.position.y > craft.y;
    };
    const Track* lowest = nullptr;
    const Track* kept = nullptr;
    for (const Track& t : tracks_) {
        if (!on_screen(t)) continue;
        if (!lowest || t.position.y < lowest->position.y) lowest = &t;
        if (target_.get() == t.object && target_.generation() == t.generation) kept = &t;
    }
    const Track* chosen = kept && lowest && lowest->position.y > kept->position.y - 1.5f ? kept : lowest;
    if (!chosen) {
        target_ = {};
        return false;
    }
    target_ = ObjectRef(chosen->object);
    const float climb = std::max(chosen->position.y - craft.y, 0.0f) / kShotSpeed;
    const float x = chosen->position.x + chosen->velocity.x * climb + aim_jitter_;
    out = {std::clamp(x, -kFieldX, kFieldX), kMidY, 0};
    return true;
}

Vec3 AutoplayBot::choose_goal(Vec3 craft, float craft_radius) {
    wander_clock_ -= engine().time.delta;
    if (wander_clock_ <= 0) {
        // A fresh small offset of the aim and a fresh idle spot every couple of seconds, so
        // that different seeds play differently.
        wander_clock_ = random_.range(1.5f, 3.0f);
        wander_x_ = random_.range(-2.0f, 2.0f);
        aim_jitter_ = random_.range(-0.12f, 0.12f);
    }
    Vec3 aim;
    const bool aiming = aim_point(craft, aim);
    const Vec3 from(craft.x, craft.y, 0);

    auto cost_of = [&](Vec3 q) {
        float cost = danger(from, q, craft_radius);
        cost += aiming ? 2.0f * std::fabs(q.x - aim.x) + 1.0f * std::fabs(q.y - aim.y)
                       : 0.5f * std::fabs(q.x - wander_x_) + 0.5f * std::fabs(q.y - kMidY);
        const float wall = std::max(std::fabs(q.x) - kWallBand, 0.0f);
        cost += 6 * wall * wall;
        if (q.y < kLowY || q.y > kHighY) cost += kEmergencyCost;
        return cost;
    };
    // The last goal stays unless another point is clearly better: no dithering between
    // two equal ways round a threat.
    Vec3 best(std::clamp(goal_.x, -kFieldX, kFieldX), std::clamp(goal_.y, kEmergencyLow, kEmergencyHigh), 0);
    float best_cost = cost_of(best) - kSwitchMargin;
    auto consider = [&](Vec3 q) {
        const float cost = cost_of(q);
        if (cost < best_cost) {
            best_cost = cost;
            best = q;
        }
    };
    consider(
        Vec3(std::clamp(craft.x, -kFieldX, kFieldX), std::clamp(craft.y, kEmergencyLow, kEmergencyHigh), 0));
    for (float y : {kLowY, kMidY, kHighY, kEmergencyLow, kEmergencyHigh}) {
        const int columns = static_cast<int>(std::lround(2 * kFieldX / kGridStep));
        for (int i = 0; i <= columns; ++i) consider(Vec3(-kFieldX + kGridStep * static_cast<float>(i), y, 0));
    }
    return best;
}

bool AutoplayBot::press(SceneObject& body) {
    Engine& e = engine();
    auto* shape = body.get<TriggerShape>();
    const Vec3 at = shape ? shape_centre(body, *shape) : body.position();
    const Vec2 screen = e.camera.world_to_screen(at);
    // A control over the craft, or a shape nearer the viewer that is not the craft's own (its
    // grab area is), would take the press.
    if (e.input().control_at(screen)) return false;
    const SceneObject* picked = e.contacts().pick(Vec3(at.x, at.y, 0));
    const SceneObject* craft = body.parent() ? body.parent() : &body;
    if (!picked || (picked != craft && !picked->is_descendant_of(craft))) return false;
    e.input().touch_down(kFinger, screen);
    down_ = true;
    slips_ = 0;
    finger_ = Vec3(at.x, at.y, 0);
    return true;
}

void AutoplayBot::send_move(Vec3 world) {
    finger_ = world;
    engine().input().touch_move(kFinger, engine().camera.world_to_screen(world));
}

void AutoplayBot::lift() {
    if (!down_) return;
    down_ = false;
    slips_ = 0;
    engine().input().touch_up(kFinger);
}

// --- Untouchable.

void Untouchable::start() {
    changes_.reserve(8);
    found_.reserve(256);
}

void Untouchable::update() {
    Engine& e = engine();
    SceneObject* body = body_.get();
    if (!body || !body->active()) {
        body = e.find_with_tag("Player");
        body_ = body;
    }
    if (!body) return;
    const int layer = body->layer();
    // The layers the templates use, before anything of them is shown, then whatever
    // layer a shown chicken, boss or enemy shot is actually on.
    shield_from(layer, e.contacts().layer_id("Enemy"));
    shield_from(layer, e.contacts().layer_id("EnemyShot"));
    for (const char* tag : {"enemy", "boss", "bulletenemy"}) {
        e.find_all_with_tag(tag, found_);
        for (SceneObject* o : found_) shield_from(layer, o->layer());
    }
}

void Untouchable::shield_from(int body_layer, int layer) {
    if (layer < 0) return;
    if (layer == body_layer) {
        if (!warned_)
            HS_WARN(
                "untouchable: the craft's body shares contact layer %d with what hits it; "
                "those hits still count",
                layer);
        warned_ = true;
        return;
    }
    for (const Change& c : changes_)
        if (c.a == body_layer && c.b == layer) return;
    Contacts& contacts = engine().contacts();
    changes_.push_back({body_layer, layer, contacts.collides(body_layer, layer)});
    contacts.set_collides(body_layer, layer, false);
}

void Untouchable::restore() {
    Contacts& contacts = engine().contacts();
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it)
        contacts.set_collides(it->a, it->b, it->was);
    changes_.clear();
}

// --- Switches.

void register_autoplay_types() {
    register_type<AutoplayBot>("AutoplayBot");
    register_type<Untouchable>("Untouchable");
}

namespace {

SceneObject& tool_object(Engine& engine, const char* name) {
    SceneObject* o = engine.find_path(name);
    if (o && !o->destroy_pending()) return *o;
    SceneObject& made = engine.create(name);
    engine.keep_across_scenes(made);
    return made;
}

void drop_tool_object(Engine& engine, const char* name) {
    SceneObject* o = engine.find_path(name);
    if (o && !o->destroy_pending()) engine.destroy(*o);
}

}  // namespace

void set_autoplay(Engine& engine, bool on, uint64_t seed) {
    register_autoplay_types();
    if (!on) {
        drop_tool_object(engine, "Autoplay");
        return;
    }
    SceneObject& o = tool_object(engine, "Autoplay");
    auto* bot = o.get<AutoplayBot>();
    if (!bot) bot = o.add<AutoplayBot>();
    bot->seed = seed;
}

void set_untouchable(Engine& engine, bool on) {
    register_autoplay_types();
    if (!on) {
        drop_tool_object(engine, "Untouchable");
        return;
    }
    SceneObject& o = tool_object(engine, "Untouchable");
    if (!o.get<Untouchable>()) o.add<Untouchable>();
}

}  // namespace hs::driver
