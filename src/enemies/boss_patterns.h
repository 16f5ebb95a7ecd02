// The boss's 29 volley patterns as data: each pattern is a short list of steps (one shot
// kind, a muzzle, a direction or a direction set, and on which volleys of the cycle it
// fires) and the pause it leaves before the next pattern. BossShot interprets them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/math.h"

namespace hs::boss {

// Direction sets, offsets about 8 units long, in firing order.
enum class Set : uint8_t { One, F7, F9, R9, L9, Ring31 };

enum class Shot : uint8_t {
    Fan,          // from the boss B to B + d
    AimedFan,     // from B through the craft, ending twice as far
    Drop,         // from B + m straight down to 10.5 below the boss
    Muzzle,       // from B + m to B + m + d
    Aimed,        // from B + m through the craft, ending twice as far
    StoreCraft,   // keeps the craft's position for AimedStored
    AimedStored,  // like Aimed, at the kept position
    Speed,        // Muzzle at speedBullet plus a per-volley boost
    SweepA,       // muzzle shots around Ring31's first 24 points, 0.07 s apart
    SweepB,       // fan shots out along the bottom and back, 0.07 s apart
};

// Which volleys of a cycle a step fires on; n counts the volleys already fired.
enum class When : uint8_t { Always, First, Later, Second, Third };
// The speed shot's boost: n, or n / 2 in whole numbers.
enum class Boost : uint8_t { None, PerVolley, PerTwoVolleys };

struct Step {
    Shot shot;
    Vec2 muzzle{};
    Set set = Set::One;
    Vec2 d{};  // the direction when set is One
    When when = When::Always;
    Boost boost = Boost::None;
};

enum class PauseKind : uint8_t { TimesC, Fixed, Keep };
struct Pause {
    PauseKind kind;
    float value = 0;  // times ConstanTimeWait, or seconds
};

struct Pattern {
    std::span<const Step> steps;
    Pause pause;
};

// Pattern 1 to 29, or nullptr for any other number.
const Pattern* pattern(int number);
std::span<const Vec2> directions(Set set);
bool fires_on(When when, int n);

// The sweep paths, and the point after p found by exact comparison (none after the last).
std::span<const Vec2> sweep_a_path();
std::span<const Vec2> sweep_b_path();
std::optional<Vec2> successor(std::span<const Vec2> path, Vec2 p);

}  // namespace hs::boss
