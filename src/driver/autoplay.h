// The autoplay bot and the untouchable switch of level validation.
//
// AutoplayBot plays the way a finger does: it presses on the craft's body and drags it,
// pushing touch events through the engine's input every frame, toward a point under the
// lowest chicken or a falling item while keeping clear of eggs, homing shots and diving
// chickens predicted a fraction of a second ahead. It never sets a position or a field.
// Untouchable turns off contacts between the craft's body and the layers of everything
// that can hit it, so a validation run cannot be lost.
//
// Both live on objects of their own that survive scene changes ("Autoplay", "Untouchable").
#pragma once

#include <cstdint>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/random.h"
#include "platform/registry.h"

namespace hs {

class Engine;
class GameManagerBehavior;

namespace driver {

class AutoplayBot : public Component {
public:
    static constexpr int kFinger = 1;  // touch id; 0 stays free for scripted touches
    static constexpr float kFieldX = 3.2f;
    static constexpr float kLowY = -3.5f, kHighY = -2.5f;

    uint64_t seed = 1;
    float fingerSpeed = 10;  // world units per game second, at most
    float lookahead = 0.9f;  // seconds of threat prediction

    // Where the finger is heading and where it is (world units); for tests and dumps.
    Vec3 goal() const { return goal_; }
    Vec3 finger() const { return finger_; }
    bool pressing() const { return down_; }

    void start() override;
    void update() override;
    void on_disable() override { lift(); }
    void on_destroy() override { lift(); }

    static void reflect(TypeBuilder<AutoplayBot>& t);

private:
    static constexpr int kSamples = 16;  // points in time along the look-ahead

    // Something seen this frame, with its velocity and acceleration from the last frames.
    struct Track {
        SceneObject* object;
        uint32_t generation;
        Vec3 position;
        Vec3 velocity;
        Vec3 acceleration;
        float radius;
        enum Kind : uint8_t { Threat, Enemy, Boss, Item } kind;
        uint8_t frames_seen;
        bool homing;             // it has turned to follow the craft: predicted as a pursuer
        Vec3 at(float t) const;  // predicted position t seconds ahead, flying on
    };
    struct Key {
        const SceneObject* object;
        uint32_t generation;
        uint32_t index;
    };

    SceneObject* find_craft();
    void scan(float dt, Vec3 craft);
    static bool key_less(const Key& a, const Key& b);
    const Track* previous(const SceneObject* o, uint32_t generation) const;
    Vec3 choose_goal(Vec3 craft, float craft_radius);
    float danger(Vec3 from, Vec3 to, float craft_radius) const;
    bool aim_point(Vec3 craft, Vec3& out);
    bool press(SceneObject& body);
    void send_move(Vec3 world);
    void lift();

    Random random_;
    ObjectRef craft_, body_;
    Ref<GameManagerBehavior> run_;
    std::vector<Track> tracks_, previous_;
    std::vector<Key> keys_, previous_keys_;
    std::vector<uint32_t> threats_;  // indices into tracks_ that may reach the craft's band
    float sample_time_[kSamples] = {};
    ObjectRef target_;  // the chicken being aimed at, kept while it lives
    Vec3 goal_, finger_;
    Vec3 craft_seen_;  // the craft's position at the last scan, for telling pursuers
    float wander_x_ = 0, wander_clock_ = 0, aim_jitter_ = 0;
    int slips_ = 0;             // frames in a row the craft has not followed the finger
    uint64_t next_lookup_ = 0;  // while there is no craft, the frame to look for it again
    bool down_ = false;
    uint16_t tag_threat_ = 0, tag_enemy_ = 0, tag_boss_ = 0;
    int item_layer_ = -1;
};

class Untouchable : public Component {
public:
    void start() override;
    void update() override;
    void on_disable() override { restore(); }
    void on_destroy() override { restore(); }

    static void reflect(TypeBuilder<Untouchable>&) {}

private:
    void shield_from(int body_layer, int layer);
    void restore();

    struct Change {
        int a, b;
        bool was;
    };
    std::vector<Change> changes_;
    std::vector<SceneObject*> found_;
    ObjectRef body_;
    bool warned_ = false;
};

void register_autoplay_types();

// Turns the bot on (an "Autoplay" object that survives scene changes, seeded) or off.
void set_autoplay(Engine& engine, bool on, uint64_t seed);
// Turns the untouchable switch of level validation on or off.
void set_untouchable(Engine& engine, bool on);

}  // namespace driver
}  // namespace hs
