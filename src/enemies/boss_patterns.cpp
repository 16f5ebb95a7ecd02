/*
 * Spells out the boss's attacks as constant data and answers lookups on it. Direction tables feed
 * the steps, short builder functions write the steps, and kPatterns joins each array of steps to
 * its pause. The caller gets a pattern by number, tests its steps with fires_on and expands a
 * step's set through directions. The two sweeps differ: their paths are walked one point at a time
 * with successor.
 */
#include "enemies/boss_patterns.h"

#include <array>

namespace hs::boss {

namespace {

constexpr Vec2 kF7[] = {{-4, -6.92f},  {-2.6f, -7.5f}, {-1.4f, -7.9f}, {0, -8},
                        {1.4f, -7.9f}, {2.6f, -7.5f},  {4, -6.92f}};
constexpr Vec2 kF9[] = {{-5.15f, -6.13f}, {-4, -6.92f},  {-2.6f, -7.5f}, {-1.4f, -7.9f}, {0, -8},
                        {1.4f, -7.9f},    {2.6f, -7.5f}, {4, -6.92f},    {5.15f, -6.13f}};
// A full circle in 40-degree steps: -80, -40, 0, 40 and 80 degrees up the right side, then the
// left side from bottom to top. kL9 negates every x, which puts its shots midway between these,
// for example at -60 and -20 on either side of -40.
constexpr Vec2 kR9[] = {{1.4f, -7.9f}, {6.13f, -5.15f}, {8, 0},         {6.13f, 5.15f}, {1.4f, 7.9f},
                        {-4, -6.92f},  {-7.5f, -2.73f}, {-7.5f, 2.73f}, {-4, 6.92f}};
constexpr Vec2 kL9[] = {{-1.4f, -7.9f}, {-6.13f, -5.15f}, {-8, 0},       {-6.13f, 5.15f}, {-1.4f, 7.9f},
                        {4, -6.92f},    {7.5f, -2.73f},   {7.5f, 2.73f}, {4, 6.92f}};
// 10-degree steps all round except 70 to 110 degrees.
constexpr Vec2 kRing31[] = {
    {-7.9f, -1.4f},  {-7.5f, -2.6f},  {-6.9f, -4},   {-6.13f, -5.15f}, {-5.15f, -6.13f}, {-4, -6.92f},
    {-2.6f, -7.5f},  {-1.4f, -7.9f},  {0, -8},       {1.4f, -7.9f},    {2.6f, -7.5f},    {4, -6.92f},
    {5.15f, -6.13f}, {6.13f, -5.15f}, {6.9f, -4},    {7.5f, -2.6f},    {7.9f, -1.4f},    {8, 0},
    {7.9f, 1.4f},    {7.5f, 2.6f},    {6.9f, 4},     {6.13f, 5.15f},   {5.15f, 6.13f},   {4, 6.92f},
    {-8, 0},         {-7.9f, 1.4f},   {-7.5f, 2.6f}, {-6.9f, 4},       {-6.13f, 5.15f},  {-5.15f, 6.13f},
    {-4, 6.92f}};
// Entries 0 to 23 run without a gap from (-7.9, -1.4) through the bottom and up to (4, 6.92).
// Entry 24 is (-8, 0), on the other side, so a longer prefix would make the sweep jump.
constexpr std::size_t kSweepALength = 24;
// Out along the bottom (Ring31's first 17), then back on points 0.01 off the outgoing ones,
// which is what tells the return leg apart.
constexpr Vec2 kSweepB[] = {{-7.9f, -1.4f},    {-7.5f, -2.6f},     {-6.9f, -4},
                            {-6.13f, -5.15f},  {-5.15f, -6.13f},   {-4, -6.92f},
                            {-2.6f, -7.5f},    {-1.4f, -7.9f},     {0, -8},
                            {1.4f, -7.9f},     {2.6f, -7.5f},      {4, -6.92f},
                            {5.15f, -6.13f},   {6.13f, -5.15f},    {6.9f, -4},
                            {7.5f, -2.6f},     {7.9f, -1.4f},      {7.51f, -2.61f},
                            {6.91f, -4.01f},   {6.131f, -5.151f},  {5.151f, -6.131f},
                            {4.01f, -6.921f},  {2.61f, -7.51f},    {1.41f, -7.91f},
                            {0.01f, -8.01f},   {-1.41f, -7.91f},   {-2.61f, -7.51f},
                            {-4.01f, -6.921f}, {-5.151f, -6.131f}, {-6.131f, -5.151f},
                            {-6.91f, -4.01f},  {-7.51f, -2.61f}};

// The notation of the pattern table.
constexpr Step F(Set s) { return {Shot::Fan, {}, s}; }
constexpr Step aimedF() { return {Shot::AimedFan}; }
constexpr Step D(Vec2 m) { return {Shot::Drop, m}; }
constexpr Step M(Vec2 m, Set s) { return {Shot::Muzzle, m, s}; }
constexpr Step M(Vec2 m, Vec2 d) { return {Shot::Muzzle, m, Set::One, d}; }
constexpr Step aimedM(Vec2 m) { return {Shot::Aimed, m}; }
constexpr Step keepCraft() { return {Shot::StoreCraft, {}, Set::One, {}, When::First}; }
constexpr Step aimedKept(Vec2 m) { return {Shot::AimedStored, m}; }
constexpr Step V(Vec2 m, Set s, Boost b) { return {Shot::Speed, m, s, {}, When::Always, b}; }
constexpr Step ring(Vec2 m, When w = When::Always) { return {Shot::Muzzle, m, Set::Ring31, {}, w}; }
constexpr Step sweepA(Vec2 m) { return {Shot::SweepA, m}; }
constexpr Step sweepB() { return {Shot::SweepB}; }
constexpr Step on(When w, Step s) {
    s.when = w;
    return s;
}
constexpr Pause C(float k) { return {PauseKind::TimesC, k}; }
constexpr Pause seconds(float s) { return {PauseKind::Fixed, s}; }
constexpr Pause keep() { return {PauseKind::Keep}; }

constexpr Vec2 down{0, -8};

constexpr Step k1[] = {F(Set::F7)};
constexpr Step k2[] = {aimedF()};
constexpr Step k3[] = {sweepA({0, 0})};
constexpr Step k4[] = {sweepB()};
constexpr Step k5[] = {D({0, -1.7f}), D({0.92f, -1.55f}), D({-0.92f, -1.55f}), M({0.92f, -1.55f}, Set::L9),
                       M({-0.92f, -1.55f}, Set::L9)};
constexpr Step k6[] = {aimedM({0, -1.7f}), aimedM({-0.92f, -1.55f}), aimedM({0.92f, -1.55f})};
constexpr Step k7[] = {aimedM({-0.92f, -1.55f}), M({0, -1.7f}, Vec2{-2.6f, -7.5f}),
                       M({0, -1.7f}, Vec2{2.6f, -7.5f}), M({0, -1.7f}, down)};
// The side muzzles and the centre use opposite sets, and from the second volley on they swap. As
// kR9 and kL9 interleave, a muzzle's second volley flies through the gaps of its first.
constexpr Step k8[] = {
    on(When::First, M({0.64f, -0.3f}, Set::R9)),  on(When::First, M({-0.64f, -0.3f}, Set::R9)),
    on(When::First, M({0, -1.16f}, Set::L9)),     on(When::Later, M({0.64f, -0.3f}, Set::L9)),
    on(When::Later, M({-0.64f, -0.3f}, Set::L9)), on(When::Later, M({0, -1.16f}, Set::R9))};
constexpr Step k9[] = {M({0.64f, -0.3f}, Set::F7), M({-0.64f, -0.3f}, Set::F7), aimedM({0, -1.16f})};
constexpr Step k10[] = {aimedM({0, -1.16f}), aimedM({-0.64f, -0.3f}), aimedM({0.64f, -0.3f})};
constexpr Step k11[] = {M({0, -1.7f}, Set::F7)};
constexpr Step k12[] = {aimedM({0, -1.7f})};
constexpr Step k13[] = {V({0, -1.7f}, Set::F7, Boost::PerVolley)};
constexpr Step k14[] = {sweepA({0, -1.7f})};
constexpr Step k15[] = {M({0, -1.1f}, Set::F7)};
constexpr Step k16[] = {ring({0, -1.1f})};
constexpr Step k17[] = {V({0, -1.1f}, Set::F7, Boost::PerVolley)};
constexpr Step k18[] = {M({0, -1.1f}, Vec2{-1.4f, -7.9f}), M({-0.3f, -1.1f}, down),
                        M({0.3f, -1.1f}, Vec2{1.4f, -7.9f})};
// One ring per volley, each from another muzzle: the centre at n = 0, the left at 1, the right at
// 2. No step matches n = 3 or more, so a longer cycle would add only empty volleys.
constexpr Step k19[] = {ring({0, -0.8f}, When::First), ring({-1.65f, -1.2f}, When::Second),
                        ring({1.65f, -1.2f}, When::Third)};
constexpr Step k20[] = {aimedM({-2.1f, -1.2f}), aimedM({-1.65f, -1.2f}), aimedM({2.1f, -1.2f}),
                        aimedM({1.65f, -1.2f})};
constexpr Step k21[] = {M({-2.1f, -1.2f}, down), M({-1.65f, -1.2f}, down), M({-0.5f, -1.25f}, down),
                        M({2.1f, -1.2f}, down),  M({1.65f, -1.2f}, down),  M({0.5f, -1.25f}, down)};
constexpr Step k23[] = {M({0.7f, -0.65f}, down), M({0, 0.3f}, down), M({-0.7f, -0.65f}, down)};
// The store step stands first so that the position is already kept when the aimed steps of the
// same volley need it.
constexpr Step k24[] = {keepCraft(), aimedKept({-0.7f, -0.65f}), aimedKept({0.7f, -0.65f}),
                        aimedKept({0, -0.3f})};
constexpr Step k25[] = {aimedM({-0.7f, -0.65f}), aimedM({0.7f, -0.65f}), aimedM({0, -0.3f})};
constexpr Step k26[] = {ring({0, -0.3f}, When::First), ring({-0.7f, -0.65f}, When::Second),
                        ring({0.7f, -0.65f}, When::Third)};
// n / 2 in whole numbers gives boosts of 0, 0, 1, 1, 2 over five volleys.
constexpr Step k27[] = {V({0, -0.3f}, Set::F7, Boost::PerTwoVolleys)};
constexpr Step k28[] = {M({0, -0.3f}, Set::F9)};
constexpr Step k29[] = {D({0.7f, -0.65f}), D({-0.7f, -0.65f})};

// Slot i holds pattern i + 1, so inserting an entry renumbers those after it. Pattern 22 has no
// array of its own: it is k21 with a fixed 4 second pause, so a change to k21 alters both.
const std::array<Pattern, 29> kPatterns = {{
    {k1, C(2)},  {k2, C(2)},  {k3, C(2)},     {k4, C(2)},        {k5, C(2)},        {k6, keep()},
    {k7, C(2)},  {k8, C(2)},  {k9, C(2)},     {k10, C(2)},       {k11, C(2)},       {k12, C(2)},
    {k13, C(2)}, {k14, C(2)}, {k15, C(2.5f)}, {k16, C(3.5f)},    {k17, C(2)},       {k18, seconds(3)},
    {k19, C(3)}, {k20, C(2)}, {k21, C(2)},    {k21, seconds(4)}, {k23, seconds(3)}, {k24, C(2)},
    {k25, C(2)}, {k26, C(2)}, {k27, C(2)},    {k28, C(2.5f)},    {k29, C(2)},
}};

}  // namespace

// Numbers start at 1: 22 gives slot 21, while 0 and 30 give nullptr. The range test comes before
// the cast, which would turn a negative number into a huge index.
const Pattern* pattern(int number) {
    return number >= 1 && number <= static_cast<int>(kPatterns.size())
               ? &kPatterns[static_cast<std::size_t>(number - 1)]
               : nullptr;
}

std::span<const Vec2> directions(Set set) {
    switch (set) {
        case Set::F7:
            return kF7;
        case Set::F9:
            return kF9;
        case Set::R9:
            return kR9;
        case Set::L9:
            return kL9;
        case Set::Ring31:
            return kRing31;
        // A single shot keeps its direction in Step::d, so the caller gets an empty span and has
        // to read d instead.
        case Set::One:
            break;
    }
    return {};
}

bool fires_on(When when, int n) {
    switch (when) {
        case When::Always:
            return true;
        case When::First:
            return n == 0;
        case When::Later:
            return n != 0;
        case When::Second:
            return n == 1;
        case When::Third:
            return n == 2;
    }
    return false;
}

std::span<const Vec2> sweep_a_path() { return std::span<const Vec2>(kRing31).first(kSweepALength); }
std::span<const Vec2> sweep_b_path() { return kSweepB; }

// The first match wins, so a path must not repeat a point. On sweep B (7.9, -1.4) leads to (7.51,
// -2.61) and then (6.91, -4.01); were the return point exactly (7.5, -2.6), the search would find
// the outgoing entry and go back to (7.9, -1.4) for ever.
std::optional<Vec2> successor(std::span<const Vec2> path, Vec2 p) {
    // Written as i + 1 < size because size() - 1 would wrap round on an empty path. The last point
    // is never tested, so it gives nullopt, as does a point not on the path.
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
        if (path[i] == p) return path[i + 1];
    return std::nullopt;
}

}  // namespace hs::boss
