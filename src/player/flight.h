// What the craft's projectiles and the falling items share: a straight flight from a start
// to a target at a fixed speed, clocked from the first frame after each spawn.
#pragma once

#include "platform/handle.h"
#include "platform/math.h"

namespace hs {

class GameManagerBehavior;
class Engine;

// The point reached after `elapsed` seconds at `speed`: the linear interpolation with t
// clamped to 0..1, landing exactly on the target once t reaches 1 (arrival is tested by
// equality). A flight of length 0 is already there.
inline Vec3 flight_position(Vec3 from, Vec3 to, float distance, float speed, double elapsed) {
    if (distance <= 0) return to;
    double t = elapsed * speed / distance;
    if (t >= 1) return to;
    return lerp(from, to, static_cast<float>(t));
}

// Clocks a flight from now: its start time and its length, taken again at every spawn.
inline void begin_flight(double now, Vec3 from, Vec3 to, float& start_time, float& length) {
    start_time = static_cast<float>(now);
    length = distance(from, to);
}

// A value that copying leaves alone: the pool copies a template's fields into a reused
// object, and what a copy has already looked up should survive that.
template <class T>
struct KeepOnCopy {
    T value{};
    KeepOnCopy() = default;
    KeepOnCopy(const KeepOnCopy&) {}
    KeepOnCopy& operator=(const KeepOnCopy&) { return *this; }
};

// The run state, "GameManager": the cached one while it lives, else looked up again.
Ref<GameManagerBehavior> run_state(Engine& engine, KeepOnCopy<Ref<GameManagerBehavior>>& cache);

}  // namespace hs
