// ParticleEffect: a small emitter simulated on game time. Particles live in world space
// (they stay where they were emitted as the object moves); the backend draws particles().
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/math.h"

namespace hs {

template <class T>
class TypeBuilder;
struct ReadContext;

// What happens to the effect's own object once it has stopped.
enum class StopAction { None, Hide, Recycle };
void read_field(const nlohmann::json& j, StopAction& out, const ReadContext&);
nlohmann::json write_field(const StopAction& v);

class ParticleEffect : public Component {
public:
    // What the renderer draws.
    struct Particle {
        Vec3 position;  // world
        float size = 0;
        Color color;
    };

    bool playOnAwake = true;
    bool loop = false;
    float duration = 1;     // seconds of emission per cycle
    float rate = 10;        // particles per second while emitting
    int burst = 0;          // emitted at the start of each cycle
    int maxParticles = 50;  // storage, sized once when the object awakes
    Vec2 lifetime{1, 1};    // [min, max] seconds
    Vec2 speed{1, 1};       // [min, max] world units per second
    float angle = 360;      // spread in degrees, centred on direction
    float direction = 90;   // degrees counter-clockwise from +x, plus the object's rotation
    float gravity = 0;      // world units per second squared, downwards
    float startSize = 0.2f, endSize = 0.2f;
    Color startColor, endColor{1, 1, 1, 0};
    std::string sprite;  // manifest name; empty draws a plain dot
    StopAction stopAction = StopAction::None;

    // Starts (or restarts) emission; particles already alive carry on.
    void play();
    // Ends emission; particles already alive live out their lifetime.
    void stop();
    // True while emission runs.
    bool is_playing() const { return emitting_; }
    // True once emission has ended and no particle is left. A non-looping effect gets
    // there by itself after its duration and the last particle's lifetime.
    bool is_stopped() const { return !emitting_ && sim_.count == 0; }
    std::size_t particle_count() const { return sim_.count; }
    std::span<const Particle> particles() const { return {sim_.drawn.data(), sim_.count}; }

    void awake() override;
    void update() override;

    static void reflect(TypeBuilder<ParticleEffect>& t);

private:
    struct Motion {
        Vec3 velocity;
        float age = 0, life = 1;
    };
    // Storage: copying a component (pool reuse) keeps the copy's own buffers.
    struct Sim {
        std::vector<Particle> drawn;
        std::vector<Motion> motion;
        std::size_t count = 0;
        Sim() = default;
        Sim(const Sim&) : Sim() {}
        Sim& operator=(const Sim&) { return *this; }
    };

    void emit(int n, Vec3 origin, float base_angle);
    void end_stopped();
    bool op_is_stopped() { return is_stopped(); }
    bool op_is_playing() { return is_playing(); }
    int op_particle_count() { return static_cast<int>(particle_count()); }

    Sim sim_;
    bool emitting_ = false;
    bool burst_due_ = false;  // the cycle's burst goes out on the next frame
    bool stop_done_ = true;   // the stop action has run for the last play
    double cycle_time_ = 0;
    float rate_carry_ = 0;  // fractional particles owed by the rate
};

}  // namespace hs
