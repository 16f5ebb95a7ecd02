// The boss fight: every volley pattern against the pattern table as the game's design
// writes it, the two sweeps, the volley clock, the pattern cycling with its endless-mode
// items, the gun's delayed start and the health bar.
#include "enemies/boss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "backends/headless/headless.h"
#include "enemies/enemy_fire.h"
#include "enemies/enemy_shots.h"
#include "enemies/move_enemy.h"
#include "game/game_types.h"
#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "run/game_manager_behavior.h"

namespace hs {
namespace {

// 1/64 has an exact binary form, so adding steps up brings no rounding error and 64 frames make
// exactly one second; the frame counts below rely on it.
constexpr float kStep = 1.0f / 64;
constexpr Vec2 kBoss{0.5f, 3};
constexpr Vec2 kCraft{-1, -4};
constexpr float kSpeed = 3;
constexpr float kC = 1.5f;  // ConstanTimeWait, not the default, so that 2C shows

// Lists the boss eggs in the order they were spawned.
struct EggLog : Component {
    // A static pointer, as the pool makes the eggs and they hold no link to the fixture. It is
    // null when no test is using it, and on_enable then records nothing. An egg that is enabled
    // again is listed again.
    static inline std::vector<ObjectRef>* spawned = nullptr;
    void on_enable() override {
        if (spawned) spawned->push_back(ObjectRef(&object()));
    }
};

// One expected shot: start, end, speed.
struct Shot {
    Vec2 s, e;
    float v = kSpeed;
};
using Shots = std::vector<Shot>;

// The direction sets, as the design lists them.
const std::vector<Vec2> F7 = {{-4, -6.92f},  {-2.6f, -7.5f}, {-1.4f, -7.9f}, {0, -8},
                              {1.4f, -7.9f}, {2.6f, -7.5f},  {4, -6.92f}};
const std::vector<Vec2> F9 = {{-5.15f, -6.13f}, {-4, -6.92f},  {-2.6f, -7.5f}, {-1.4f, -7.9f}, {0, -8},
                              {1.4f, -7.9f},    {2.6f, -7.5f}, {4, -6.92f},    {5.15f, -6.13f}};
const std::vector<Vec2> R9 = {{1.4f, -7.9f}, {6.13f, -5.15f}, {8, 0},         {6.13f, 5.15f}, {1.4f, 7.9f},
                              {-4, -6.92f},  {-7.5f, -2.73f}, {-7.5f, 2.73f}, {-4, 6.92f}};
// R9 with the sign of each x turned. The order matters here as in the other sets, because
// expect_shots compares shot by shot.
const std::vector<Vec2> L9 = {{-1.4f, -7.9f}, {-6.13f, -5.15f}, {-8, 0},       {-6.13f, 5.15f}, {-1.4f, 7.9f},
                              {4, -6.92f},    {7.5f, -2.73f},   {7.5f, 2.73f}, {4, 6.92f}};
// The order starts at the left, goes round below to the right and up to {4, 6.92}, then takes up
// the left side again from {-8, 0}. SweepTest cuts prefixes from it: the first 17 are the lower
// arc, the first 24 run on to {4, 6.92}. A gap stays open at the top.
const std::vector<Vec2> Ring31 = {
    {-7.9f, -1.4f},  {-7.5f, -2.6f},  {-6.9f, -4},   {-6.13f, -5.15f}, {-5.15f, -6.13f}, {-4, -6.92f},
    {-2.6f, -7.5f},  {-1.4f, -7.9f},  {0, -8},       {1.4f, -7.9f},    {2.6f, -7.5f},    {4, -6.92f},
    {5.15f, -6.13f}, {6.13f, -5.15f}, {6.9f, -4},    {7.5f, -2.6f},    {7.9f, -1.4f},    {8, 0},
    {7.9f, 1.4f},    {7.5f, 2.6f},    {6.9f, 4},     {6.13f, 5.15f},   {5.15f, 6.13f},   {4, 6.92f},
    {-8, 0},         {-7.9f, 1.4f},   {-7.5f, 2.6f}, {-6.9f, 4},       {-6.13f, 5.15f},  {-5.15f, 6.13f},
    {-4, 6.92f}};
// The way back, right to left, of pattern 4. Its coordinates lie 0.001 to 0.01 off those of the
// ring, which is more than the 1e-4 that expect_shots allows, so ring values cannot stand in for
// them.
const std::vector<Vec2> SweepBReturn = {
    {7.51f, -2.61f},   {6.91f, -4.01f},    {6.131f, -5.151f},  {5.151f, -6.131f}, {4.01f, -6.921f},
    {2.61f, -7.51f},   {1.41f, -7.91f},    {0.01f, -8.01f},    {-1.41f, -7.91f},  {-2.61f, -7.51f},
    {-4.01f, -6.921f}, {-5.151f, -6.131f}, {-6.131f, -5.151f}, {-6.91f, -4.01f},  {-7.51f, -2.61f}};

// The design's notation, for the boss at kBoss and the craft at kCraft.
Shots F(const std::vector<Vec2>& set) {
    Shots out;
    for (Vec2 d : set) out.push_back({kBoss, kBoss + d});
    return out;
}
// The end is twice as far as the craft, so the shot flies on past it: from {0.5, 3} towards {-1,
// -4} the step is {-1.5, -7}, and the end is {-2.5, -11}.
Shots aimedF() { return {{kBoss, kBoss + (kCraft - kBoss) * 2}}; }
// The fall of 10.5 is measured from the boss and not from the muzzle: with m = {0, -1.7} the shot
// starts at y 1.3 and ends at -7.5, whatever the muzzle's height.
Shots D(Vec2 m) { return {{kBoss + m, {kBoss.x + m.x, kBoss.y - 10.5f}}}; }
Shots M(Vec2 m, const std::vector<Vec2>& set, float v = kSpeed) {
    Shots out;
    for (Vec2 d : set) out.push_back({kBoss + m, kBoss + m + d, v});
    return out;
}
Shots M(Vec2 m, Vec2 d) { return M(m, std::vector<Vec2>{d}); }
Shots V(float v, Vec2 m, const std::vector<Vec2>& set) { return M(m, set, v); }
// Each muzzle takes its own aim, so shots from several muzzles cross at the craft instead of
// flying side by side. From m = {0, -1.7} the start is {0.5, 1.3} and the end {-2.5, -9.3}.
Shots aimedM(Vec2 m, Vec2 at = kCraft) { return {{kBoss + m, kBoss + m + (at - (kBoss + m)) * 2}}; }
Shots ring(Vec2 m) { return M(m, Ring31); }
Shots join(std::initializer_list<Shots> parts) {
    Shots out;
    for (const Shots& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

constexpr float kKept = -1;  // the row leaves timeWait as it was

struct Row {
    int pattern;
    int n;  // volleys already fired this cycle
    Shots shots;
    float pause;
};

const Vec2 down{0, -8};
// Patterns 3, 4 and 14 are absent because they fire over many frames; SweepTest has them. Rows
// that repeat a pattern with another n pin what changes within a cycle: 8 swaps its sets after the
// first volley, 13 goes from speed 3 to 5 at n = 2, and 19 and 26 move the ring from muzzle to
// muzzle and then fire nothing. The rows are built at start-up from the sets above, so they must
// stay below them.
const std::vector<Row> kRows = {
    {1, 0, F(F7), 2 * kC},
    {2, 0, aimedF(), 2 * kC},
    {5, 0,
     join({D({0, -1.7f}), D({0.92f, -1.55f}), D({-0.92f, -1.55f}), M({0.92f, -1.55f}, L9),
           M({-0.92f, -1.55f}, L9)}),
     2 * kC},
    {6, 0, join({aimedM({0, -1.7f}), aimedM({-0.92f, -1.55f}), aimedM({0.92f, -1.55f})}), kKept},
    {7, 0,
     join({aimedM({-0.92f, -1.55f}), M({0, -1.7f}, {-2.6f, -7.5f}), M({0, -1.7f}, {2.6f, -7.5f}),
           M({0, -1.7f}, down)}),
     2 * kC},
    {8, 0, join({M({0.64f, -0.3f}, R9), M({-0.64f, -0.3f}, R9), M({0, -1.16f}, L9)}), 2 * kC},
    {8, 1, join({M({0.64f, -0.3f}, L9), M({-0.64f, -0.3f}, L9), M({0, -1.16f}, R9)}), 2 * kC},
    {8, 4, join({M({0.64f, -0.3f}, L9), M({-0.64f, -0.3f}, L9), M({0, -1.16f}, R9)}), 2 * kC},
    {9, 0, join({M({0.64f, -0.3f}, F7), M({-0.64f, -0.3f}, F7), aimedM({0, -1.16f})}), 2 * kC},
    {10, 0, join({aimedM({0, -1.16f}), aimedM({-0.64f, -0.3f}), aimedM({0.64f, -0.3f})}), 2 * kC},
    {11, 0, M({0, -1.7f}, F7), 2 * kC},
    {12, 0, aimedM({0, -1.7f}), 2 * kC},
    {13, 0, V(kSpeed, {0, -1.7f}, F7), 2 * kC},
    {13, 2, V(kSpeed + 2, {0, -1.7f}, F7), 2 * kC},
    {15, 0, M({0, -1.1f}, F7), 2.5f * kC},
    {16, 0, ring({0, -1.1f}), 3.5f * kC},
    {17, 1, V(kSpeed + 1, {0, -1.1f}, F7), 2 * kC},
    {18, 0, join({M({0, -1.1f}, {-1.4f, -7.9f}), M({-0.3f, -1.1f}, down), M({0.3f, -1.1f}, {1.4f, -7.9f})}),
     3},
    {19, 0, ring({0, -0.8f}), 3 * kC},
    {19, 1, ring({-1.65f, -1.2f}), 3 * kC},
    {19, 2, ring({1.65f, -1.2f}), 3 * kC},
    {19, 3, {}, 3 * kC},
    {20, 0,
     join({aimedM({-2.1f, -1.2f}), aimedM({-1.65f, -1.2f}), aimedM({2.1f, -1.2f}), aimedM({1.65f, -1.2f})}),
     2 * kC},
    {21, 0,
     join({M({-2.1f, -1.2f}, down), M({-1.65f, -1.2f}, down), M({-0.5f, -1.25f}, down),
           M({2.1f, -1.2f}, down), M({1.65f, -1.2f}, down), M({0.5f, -1.25f}, down)}),
     2 * kC},
    {22, 0,
     join({M({-2.1f, -1.2f}, down), M({-1.65f, -1.2f}, down), M({-0.5f, -1.25f}, down),
           M({2.1f, -1.2f}, down), M({1.65f, -1.2f}, down), M({0.5f, -1.25f}, down)}),
     4},
    {23, 0, join({M({0.7f, -0.65f}, down), M({0, 0.3f}, down), M({-0.7f, -0.65f}, down)}), 3},
    {24, 0, join({aimedM({-0.7f, -0.65f}), aimedM({0.7f, -0.65f}), aimedM({0, -0.3f})}), 2 * kC},
    {25, 0, join({aimedM({-0.7f, -0.65f}), aimedM({0.7f, -0.65f}), aimedM({0, -0.3f})}), 2 * kC},
    {26, 0, ring({0, -0.3f}), 2 * kC},
    {26, 1, ring({-0.7f, -0.65f}), 2 * kC},
    {26, 2, ring({0.7f, -0.65f}), 2 * kC},
    {26, 5, {}, 2 * kC},
    {27, 0, V(kSpeed, {0, -0.3f}, F7), 2 * kC},
    {27, 1, V(kSpeed, {0, -0.3f}, F7), 2 * kC},
    {27, 3, V(kSpeed + 1, {0, -0.3f}, F7), 2 * kC},
    {28, 0, M({0, -0.3f}, F9), 2.5f * kC},
    {29, 0, join({D({0.7f, -0.65f}), D({-0.7f, -0.65f})}), 2 * kC},
};

class BossTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_game_types();
        register_type<EggLog>("TestEggLog");
        EggLog::spawned = &eggs;
        engine = headless::make_engine();
        SceneObject& gm_obj = engine->create("GameManager", nullptr, Engine::Mode::Staged);
        run = gm_obj.add<GameManagerBehavior>();
        run->scenesValue = scene_value;
        SceneObject& house = engine->create("ChickenHouse", nullptr, Engine::Mode::Staged);
        fire = house.add<RandomBulletEnemy>();
        craft = &engine->create("Player_ingame", nullptr, Engine::Mode::Staged);
        // The craft sits at z -2 while expect_shots wants z 0 at both ends of a shot, so an aim
        // that took over the craft's depth would be noticed.
        craft->set_position({kCraft.x, kCraft.y, -2});
        SceneObject& body = engine->create("Body", craft, Engine::Mode::Staged);
        body.set_tag("Player");
        holder = &engine->create("BossHolder", nullptr, Engine::Mode::Staged);
        boss = &engine->create("Boss", holder, Engine::Mode::Staged);
        boss->set_tag("boss");
        boss->set_position({kBoss.x, kBoss.y, 0});
        boss_move = boss->add<MoveEnemy>();
        boss_move->beginMove = false;
        boss_move->Heath = 40;
        gun = &engine->create("Gun", boss, Engine::Mode::Staged);
        // Hidden, so that the gun's own clock fires nothing and a test can call Shoot by hand.
        // Tests of the timing show it themselves.
        gun->hide();
        control = gun->add<BulletBossControl>();

        Template& t = engine->pool().add_template("TestBossEgg", "test");
        t.prototype = &engine->create(t.name, nullptr, Engine::Mode::Prototype);
        t.prototype->add<EggLog>();
        t.prototype->add<BulletEnemy>();
        egg = TemplateRef{&t};
        Template& i = engine->pool().add_template("TestItem", "test");
        i.prototype = &engine->create(i.name, nullptr, Engine::Mode::Prototype);
        fire->itemPrefab = TemplateRef{&i};
        engine->activate_staged({&gm_obj, &house, craft, holder});
    }
    void TearDown() override { EggLog::spawned = nullptr; }

    // Each call adds to control->Level, so the order of calls gives the index at which control
    // shows a pattern. The object is hidden at once and waits for control or the test to show it.
    // The reference stays usable as long as engine keeps the object.
    BossShot& pattern(int number, int volleys = 1, float rate = 0.5f) {
        SceneObject& o = engine->create("Pattern" + std::to_string(number), gun);
        o.hide();
        auto* s = o.add<BossShot>();
        s->valueStypeGun = number;
        s->totalBullet = volleys;
        s->fireRate = rate;
        s->speedBullet = kSpeed;
        s->ConstanTimeWait = kC;
        s->bulletPrefab = egg;
        s->Boss = ObjectRef(boss);
        s->bulletBossControl = ObjectRef(gun);
        control->Level.emplace_back(&o);
        return *s;
    }
    void clear_eggs() {
        for (auto& r : eggs)
            if (SceneObject* o = r.get()) engine->pool().recycle(*o);
        eggs.clear();
    }
    void expect_shots(const Shots& want) {
        ASSERT_EQ(eggs.size(), want.size());
        for (std::size_t k = 0; k < want.size(); ++k) {
            SCOPED_TRACE(k);
            SceneObject* o = eggs[k].get();
            ASSERT_TRUE(o);
            auto* b = o->get<BulletEnemy>();
            EXPECT_NEAR(b->startPosition.x, want[k].s.x, 1e-4);
            EXPECT_NEAR(b->startPosition.y, want[k].s.y, 1e-4);
            EXPECT_NEAR(b->targetPosition.x, want[k].e.x, 1e-4);
            EXPECT_NEAR(b->targetPosition.y, want[k].e.y, 1e-4);
            EXPECT_EQ(b->startPosition.z, 0);
            EXPECT_EQ(b->targetPosition.z, 0);
            EXPECT_FLOAT_EQ(b->speed, want[k].v);
            EXPECT_EQ(o->position(), b->startPosition);
            const Vec2 d = want[k].e - want[k].s;
            // Rotation 0 stands for flight straight up, so 90 degrees come off the angle of
            // flight: straight down has an angle of -90 and a turn of -180, straight right 0 and
            // -90.
            EXPECT_NEAR(o->rotation(), std::atan2(d.y, d.x) * 180 / 3.1415927f - 90, 1e-3);
        }
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(kStep);
    }

    int scene_value = 1;
    std::unique_ptr<Engine> engine;
    std::vector<ObjectRef> eggs;
    GameManagerBehavior* run = nullptr;
    RandomBulletEnemy* fire = nullptr;
    SceneObject* craft = nullptr;
    SceneObject* holder = nullptr;
    SceneObject* boss = nullptr;
    MoveEnemy* boss_move = nullptr;
    SceneObject* gun = nullptr;
    BulletBossControl* control = nullptr;
    TemplateRef egg;
};

// Every pattern's volley: shots in order with their start, end, speed and turn, and the
// pause it leaves when the volley ends the cycle.
TEST_F(BossTest, EveryPatternFiresItsRowOfTheTable) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << "pattern " << row.pattern << ", n = " << row.n);
        // With n volleys counted out of n + 1, this Shoot is the last of its cycle, so one call
        // shows the shots for that n and the pause after them. For pattern 8 at n = 4, countBullet
        // is 4 and totalBullet 5.
        BossShot& s = pattern(row.pattern, row.n + 1);
        s.countBullet = row.n;
        control->spawnedAll = false;
        // 7.25 is not the pause of any row, so a row marked kKept passes only if Shoot left
        // timeWait alone.
        control->timeWait = 7.25f;
        s.Shoot();
        expect_shots(row.shots);
        EXPECT_TRUE(control->spawnedAll);
        EXPECT_EQ(s.countBullet, 0);
        EXPECT_FLOAT_EQ(control->timeWait, row.pause == kKept ? 7.25f : row.pause);
        clear_eggs();
    }
}

TEST_F(BossTest, VolleysBeforeTheLastOnlyCount) {
    BossShot& s = pattern(11, 3);
    s.Shoot();
    EXPECT_EQ(eggs.size(), 7u);
    EXPECT_EQ(s.countBullet, 1);
    EXPECT_FALSE(control->spawnedAll);
}

TEST_F(BossTest, PatternNumbersOutsideTheTableFireNothingAndNeverCount) {
    for (int number : {0, 30, -3}) {
        BossShot& s = pattern(number, 1);
        s.Shoot();
        EXPECT_TRUE(eggs.empty());
        EXPECT_EQ(s.countBullet, 0);
        EXPECT_FALSE(control->spawnedAll);
    }
}

// 24 aims a whole cycle at where the craft was at its first volley; 25 follows the craft.
TEST_F(BossTest, PatternTwentyFourKeepsItsAimAndTwentyFiveFollows) {
    const Vec2 moved{1.5f, -3};
    for (int number : {24, 25}) {
        SCOPED_TRACE(number);
        craft->set_position({kCraft.x, kCraft.y, -2});
        BossShot& s = pattern(number, 3);
        s.Shoot();
        clear_eggs();
        craft->set_position({moved.x, moved.y, -2});
        s.Shoot();
        const Vec2 at = number == 24 ? kCraft : moved;
        expect_shots(join({aimedM({-0.7f, -0.65f}, at), aimedM({0.7f, -0.65f}, at), aimedM({0, -0.3f}, at)}));
        clear_eggs();
    }
}

class SweepTest : public BossTest, public ::testing::WithParamInterface<int> {};

// A sweep is one volley: it counts at once, fires its points 0.07 s apart, and ends the
// cycle itself after the last one.
TEST_P(SweepTest, FiresItsPathPointByPoint) {
    const int number = GetParam();
    Shots want;
    if (number == 4) {
        // 17 ring points there and 15 back make the 32 shots of pattern 4. The others fire the
        // ring's first 24, pattern 3 from the boss's own position and 14 from a muzzle 1.7 below
        // it.
        want = F(std::vector<Vec2>(Ring31.begin(), Ring31.begin() + 17));
        Shots back = F(SweepBReturn);
        want.insert(want.end(), back.begin(), back.end());
    } else {
        want = M(number == 3 ? Vec2{0, 0} : Vec2{0, -1.7f},
                 std::vector<Vec2>(Ring31.begin(), Ring31.begin() + 24));
    }
    for (Shot& shot : want) shot.v = 0;  // eggs that stay where they start, to be read afterwards
    gun->show();
    // A fireRate of 1000 s keeps the clock from starting another volley while the sweep runs, so
    // the one Shoot call below accounts for the eggs.
    BossShot& s = pattern(number, 1, 1000);
    s.speedBullet = 0;
    s.object().show();
    s.Shoot();
    EXPECT_EQ(s.countBullet, 1);
    EXPECT_TRUE(eggs.empty());
    std::vector<double> times;
    const double began = engine->time.time;
    // At most 256 frames, or 4 s. 0.07 s is about 4.5 frames, so a point comes on every fifth
    // frame, and 32 points need about 2.5 s; the limit ends the loop if spawnedAll is never set.
    for (int i = 0; i < 64 * 4 && !control->spawnedAll; ++i) {
        const std::size_t before = eggs.size();
        frames(1);
        if (eggs.size() != before) times.push_back(engine->time.time);
        EXPECT_LE(eggs.size() - before, 1u);
    }
    expect_shots(want);
    EXPECT_EQ(want.size(), number == 4 ? 32u : 24u);
    ASSERT_FALSE(times.empty());
    EXPECT_GE(times[0] - began, 0.07);
    for (std::size_t k = 1; k < times.size(); ++k) {
        EXPECT_GE(times[k] - times[k - 1], 0.07 - 1e-9);
        EXPECT_LT(times[k] - times[k - 1], 0.07 + kStep + 1e-9);
    }
    EXPECT_TRUE(control->spawnedAll);
    EXPECT_EQ(s.countBullet, 0);
    EXPECT_FLOAT_EQ(control->timeWait, 2 * kC);
}

INSTANTIATE_TEST_SUITE_P(Sweeps, SweepTest, ::testing::Values(3, 14, 4),
                         [](const auto& info) { return "pattern_" + std::to_string(info.param); });

// Volleys come fireRate apart until the cycle is full; then the pattern is hidden, the
// pause passes, the next pattern shows, and after the last the first comes back.
TEST_F(BossTest, PatternsCycleAfterTheirPause) {
    BossShot& first = pattern(1, 3, 0.5f);
    BossShot& second = pattern(12, 1, 0.25f);
    first.lastShotTime = 1e6f;  // hold the first volley until the clock is set below
    gun->show();
    EXPECT_TRUE(first.object().active());
    EXPECT_FALSE(second.object().active());
    first.lastShotTime = static_cast<float>(engine->time.time);

    std::vector<double> volleys;
    while (first.object().active()) {
        const std::size_t before = eggs.size();
        frames(1);
        if (eggs.size() != before) volleys.push_back(engine->time.time);
        // Guards the loop: a pattern that never hides fails the test after 10 s of game time and
        // does not hang it. The later loops have the same guard with later limits.
        ASSERT_LT(engine->time.time, 10);
    }
    ASSERT_EQ(volleys.size(), 3u);
    EXPECT_NEAR(volleys[1] - volleys[0], 0.5, 2 * kStep);
    EXPECT_NEAR(volleys[2] - volleys[1], 0.5, 2 * kStep);
    const double hidden_at = engine->time.time;
    while (!second.object().active()) {
        frames(1);
        ASSERT_LT(engine->time.time, 20);
    }
    EXPECT_NEAR(engine->time.time - hidden_at, 2 * kC, 2 * kStep);
    EXPECT_EQ(control->level_current, 1);
    EXPECT_FALSE(control->spawnedAll);
    while (!first.object().active()) {
        frames(1);
        ASSERT_LT(engine->time.time, 30);
    }
    EXPECT_EQ(control->level_current, 0);
}

TEST_F(BossTest, WithoutTheCraftNoVolleyAndNoSwitch) {
    BossShot& s = pattern(1, 1, 0.25f);
    pattern(12);
    gun->show();
    craft->hide();
    frames(64);
    EXPECT_TRUE(eggs.empty());
    EXPECT_GT(s.lastShotTime, 0.5f);  // the clock restarted all the same
    s.Shoot();                        // a cycle ends while the craft is away: the switch waits for it
    // 5 s is longer than the 3 s pause, so it is the craft's absence that holds the pattern on.
    // The hiding comes before the pause, so a single frame after the craft's return is enough for
    // it.
    frames(64 * 5);
    EXPECT_TRUE(s.object().active());
    craft->show();
    frames(1);
    EXPECT_FALSE(s.object().active());
}

TEST_F(BossTest, TheGunComesOnAfterItsWait) {
    pattern(1);
    SceneObject& starter = engine->create("Starter", boss);
    auto* w = starter.add<WaitBossBeginGun>();
    w->shotBoss = ObjectRef(gun);
    // 254 frames are 3.97 s and the gun is still off; 3 more make 4.02 s and it is on, which pins
    // the wait at 4 s to within two frames.
    frames(4 * 64 - 2);
    EXPECT_FALSE(gun->active());
    frames(3);
    EXPECT_TRUE(gun->active());
    EXPECT_TRUE(control->Level[0]->active());
}

struct EndlessItems {
    int power;
    int items;
};
// Failure messages and test names read "power 3, 2 items" and "power_3", not raw bytes.
void PrintTo(const EndlessItems& c, std::ostream* os) { *os << "power " << c.power << ", " << c.items << " items"; }

class EndlessBossTest : public BossTest, public ::testing::WithParamInterface<EndlessItems> {
protected:
    void SetUp() override {
        // Set before the base SetUp, which copies scene_value into run->scenesValue; 40 makes the
        // run an endless one, while the default 1 stays in the campaign.
        scene_value = 40;
        BossTest::SetUp();
    }
};

// Moving to an odd pattern index in the endless mode drops items by the run's power.
TEST_P(EndlessBossTest, OddPatternsDropItemsForAWeakCraft) {
    frames(1);
    run->power = GetParam().power;
    pattern(1);
    pattern(1);
    pattern(1);
    gun->show();
    // NextLevel is called by hand, so no volleys or pauses are needed to get from index 0 to 1.
    // Three patterns exist, so the second call goes on to 2 and does not wrap to 0.
    control->NextLevel();
    EXPECT_EQ(static_cast<int>(fire->itemPrefab.tmpl->live), GetParam().items);
    if (GetParam().items == 2) {
        std::vector<float> xs;
        engine->for_each_live([&](SceneObject& o) {
            if (o.from_template() == fire->itemPrefab.tmpl) xs.push_back(o.position().x);
        });
        std::sort(xs.begin(), xs.end());
        EXPECT_EQ(xs, (std::vector<float>{kBoss.x - 0.5f, kBoss.x}));
    }
    control->NextLevel();  // index 2: even, nothing
    EXPECT_EQ(static_cast<int>(fire->itemPrefab.tmpl->live), GetParam().items);
}

// The powers sit at the edges of the bands: 3 still gives two items and 4 only one, 8 still one
// and 9 none.
INSTANTIATE_TEST_SUITE_P(Power, EndlessBossTest,
                         ::testing::Values(EndlessItems{1, 2}, EndlessItems{3, 2}, EndlessItems{4, 1},
                                           EndlessItems{8, 1}, EndlessItems{9, 0}),
                         [](const auto& info) { return "power_" + std::to_string(info.param.power); });

TEST_F(BossTest, CampaignPatternsDropNothing) {
    pattern(1);
    pattern(1);
    gun->show();
    run->power = 1;
    control->NextLevel();
    EXPECT_EQ(fire->itemPrefab.tmpl->live, 0u);
}

// TEST_F runs this once without a parameter, so GetParam must not be called in it, though the
// fixture has one for the tests above.
TEST_F(EndlessBossTest, EndlessSlowsEachPatternOnceAndResetsItsPauseUnit) {
    BossShot& s = pattern(1, 1, 100);
    s.ConstanTimeWait = 3;
    gun->show();  // shows pattern 0: its first showing
    for (int showing = 0; showing < 3; ++showing) {
        s.object().show();
        // 3 * 2 / 3 gives 2 on the first showing and stays 2; slowing again on the second would
        // give 1.33. count stays at 1 in the same way.
        EXPECT_FLOAT_EQ(s.speedBullet, kSpeed * 2 / 3);
        EXPECT_EQ(s.ConstanTimeWait, 1);
        EXPECT_EQ(s.count, 1);
        s.object().hide();
    }
}

TEST_F(BossTest, HealthBarFollowsTheBossAndGoesASecondAfterZero) {
    SceneObject& bar = engine->create("Bar", holder);
    bar.set_local_scale({2, 0.5f, 1});
    auto* health = bar.add<HealthBar>();
    frames(1);
    EXPECT_EQ(HealthBar::instance, health);
    EXPECT_EQ(health->maxHealth, 40);
    EXPECT_EQ(health->currentHealth, 40);
    health->currentHealth = 10;
    frames(1);
    // 10 of 40 is a quarter, so the x scale of 2 set above becomes 0.5: the bar scales from its
    // starting width, and y is left alone.
    EXPECT_FLOAT_EQ(bar.local_scale().x, 0.5f);
    EXPECT_FLOAT_EQ(bar.local_scale().y, 0.5f);
    health->currentHealth = 0;
    frames(63);
    EXPECT_TRUE(holder->active());
    frames(3);
    EXPECT_FALSE(holder->active());
}

TEST_F(BossTest, ABossWithNoHealthGetsAnEmptyBar) {
    boss_move->Heath = 0;
    SceneObject& bar = engine->create("Bar", holder);
    auto* health = bar.add<HealthBar>();
    frames(1);
    EXPECT_EQ(health->maxHealth, 0);
    // 0 health over a maximum of 0 would be NaN in floating point; the bar has to show zero width
    // instead.
    EXPECT_EQ(bar.local_scale().x, 0);
    EXPECT_FALSE(std::isnan(bar.local_scale().x));
}

}  // namespace
}  // namespace hs
