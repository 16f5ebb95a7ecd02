/*
 * Simulates an emitter in two parallel arrays, one with what is drawn and one with motion and age,
 * where the first count entries of both are alive. awake() sizes the arrays, play() arms a cycle,
 * and each update() ages the living before it emits, so a new particle spends its first frame at
 * its origin. Once emission has ended and the last particle is gone, update() runs the stop
 * action, once per play().
 */
#include "platform/particles.h"

#include <algorithm>
#include <cmath>

#include "platform/det_math.h"
#include "platform/engine.h"
#include "platform/enum_names.h"
#include "platform/pool.h"
#include "platform/registry.h"

namespace hs {

namespace {
// Used for both reading and writing, so a new StopAction needs an entry here.
constexpr EnumName<StopAction> kStopActions[] = {
    {"none", StopAction::None}, {"hide", StopAction::Hide}, {"recycle", StopAction::Recycle}};

// A value between the two ends of a range, whichever way round the file gives them.
float between(Random& rnd, Vec2 ends) { return rnd.range(std::min(ends.x, ends.y), std::max(ends.x, ends.y)); }
}  // namespace

void read_field(const json& j, StopAction& out, const ReadContext&) { read_enum_name(j, out, kStopActions); }
json write_field(const StopAction& v) { return write_enum_name(v, kStopActions); }

void ParticleEffect::awake() {
    // The only allocation: buffers grow to maxParticles once and are reused after that.
    auto n = static_cast<std::size_t>(std::max(maxParticles, 0));
    sim_.drawn.resize(n);
    sim_.motion.resize(n);
    sim_.count = 0;
    emitting_ = false;
    burst_due_ = false;
    // Nothing has played yet, so an idle effect must not run its stop action on the first update;
    // play() clears this.
    stop_done_ = true;
    if (playOnAwake) play();
}

void ParticleEffect::play() {
    emitting_ = true;
    burst_due_ = true;
    stop_done_ = false;
    cycle_time_ = 0;
    rate_carry_ = 0;
}

void ParticleEffect::stop() {
    emitting_ = false;
    // A burst still waiting is dropped. The stop action is left to update(), which runs it once
    // the living particles are gone.
    burst_due_ = false;
}

// Adds up to n particles at the end of the living range. When the storage is full the remainder is
// dropped, not postponed; a zero or negative n adds none.
void ParticleEffect::emit(int n, Vec3 origin, float base_angle) {
    Random& rnd = engine().effects_random;
    float half = angle * 0.5f;
    for (int i = 0; i < n && sim_.count < sim_.drawn.size(); ++i) {
        // The spread lies evenly about the base: angle 60 around 90 gives 60 to 120 degrees.
        float a = (base_angle + rnd.range(-half, half)) * kDeg2Rad;
        float v = between(rnd, speed);
        float life = between(rnd, lifetime);
        Particle& p = sim_.drawn[sim_.count];
        Motion& m = sim_.motion[sim_.count];
        p = {origin, startSize, startColor};
        m = {Vec3(det::cos(a) * v, det::sin(a) * v, 0), 0, life};
        ++sim_.count;
    }
}

void ParticleEffect::update() {
    float dt = engine().time.delta;
    if (dt <= 0) return;  // frozen with game time
    // Age and move the living; the dead swap with the last.
    for (std::size_t i = 0; i < sim_.count;) {
        Motion& m = sim_.motion[i];
        m.age += dt;
        if (m.age >= m.life) {
            // The last living particle takes the freed slot in both arrays, and i stays put
            // because that particle has not been aged yet this frame. Order among the particles is
            // not kept.
            --sim_.count;
            sim_.drawn[i] = sim_.drawn[sim_.count];
            sim_.motion[i] = sim_.motion[sim_.count];
            continue;
        }
        Particle& p = sim_.drawn[i];
        m.velocity.y -= gravity * dt;
        p.position += m.velocity * dt;
        // Age is below life here, so k stays under 1: an age of 0.5 in a life of 2 gives 0.25, a
        // quarter of the way from the start to the end values.
        float k = m.life > 0 ? m.age / m.life : 1;
        p.size = lerp(startSize, endSize, k);
        p.color = lerp(startColor, endColor, k);
        ++i;
    }
    if (emitting_) {
        SceneObject& o = object();
        Vec3 origin = o.position();
        float base = o.rotation() + direction;
        // The burst goes before the rate, so it has first claim on the free slots.
        if (burst_due_) {
            emit(burst, origin, base);
            burst_due_ = false;
        }
        // Rate emission over this frame's part of the cycle.
        double window = dt;
        // Only the part of the frame inside the duration emits: with duration 1, 0.75 elapsed and
        // a frame of 0.5, the window is 0.25.
        if (!loop) window = std::clamp(duration - cycle_time_, 0.0, static_cast<double>(dt));
        // Fractions carry over between frames, or a low rate would never emit: at 10 per second
        // and 0.04 s frames, 0.4 is added each time and the third frame emits one and keeps 0.2.
        rate_carry_ += static_cast<float>(rate * window);
        int n = static_cast<int>(rate_carry_);
        rate_carry_ -= static_cast<float>(n);
        emit(n, origin, base);
        cycle_time_ += dt;
        if (loop) {
            // A new cycle: its burst goes out next frame.
            if (duration > 0 && cycle_time_ >= duration) {
                // Keeps the overshoot so cycles do not drift: 1.25 with duration 1 continues at
                // 0.25. A frame spanning several cycles still gives one burst.
                cycle_time_ = std::fmod(cycle_time_, static_cast<double>(duration));
                burst_due_ = burst > 0;
            }
        } else if (cycle_time_ >= duration) {
            // With a duration of 0 this is reached on the first frame, after the burst, which
            // makes a pure burst effect.
            emitting_ = false;
        }
    }
    // Comes last because the action may recycle the object this effect belongs to.
    if (!stop_done_ && is_stopped()) end_stopped();
}

void ParticleEffect::end_stopped() {
    stop_done_ = true;
    switch (stopAction) {
        case StopAction::Hide:
            object().hide();
            break;
        case StopAction::Recycle:
            engine().pool().recycle(object());
            break;
        case StopAction::None:
            break;
    }
}

// Registers fields and operations by name. The queries go through the op_ wrappers, which are
// non-const and give the count as an int.
void ParticleEffect::reflect(TypeBuilder<ParticleEffect>& t) {
    t.field("playOnAwake", &ParticleEffect::playOnAwake);
    t.field("loop", &ParticleEffect::loop);
    t.field("duration", &ParticleEffect::duration);
    t.field("rate", &ParticleEffect::rate);
    t.field("burst", &ParticleEffect::burst);
    t.field("maxParticles", &ParticleEffect::maxParticles);
    t.field("lifetime", &ParticleEffect::lifetime);
    t.field("speed", &ParticleEffect::speed);
    t.field("angle", &ParticleEffect::angle);
    t.field("direction", &ParticleEffect::direction);
    t.field("gravity", &ParticleEffect::gravity);
    t.field("startSize", &ParticleEffect::startSize);
    t.field("endSize", &ParticleEffect::endSize);
    t.field("startColor", &ParticleEffect::startColor);
    t.field("endColor", &ParticleEffect::endColor);
    t.field("sprite", &ParticleEffect::sprite);
    t.field("stopAction", &ParticleEffect::stopAction);
    t.operation("play", &ParticleEffect::play);
    t.operation("stop", &ParticleEffect::stop);
    t.operation("is_stopped", &ParticleEffect::op_is_stopped);
    t.operation("is_playing", &ParticleEffect::op_is_playing);
    t.operation("particle_count", &ParticleEffect::op_particle_count);
}

}  // namespace hs
