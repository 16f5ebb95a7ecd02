// Chicken movement: the path with exact arrival, the lone dive on a shared path, the flock
// dive following the house, and what a chicken's body does to the craft.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../support/level_fixture.h"
#include "backends/headless/headless.h"
#include "enemies/move_enemy.h"
#include "game/game_types.h"
#include "keys/keys.h"
#include "platform/animator.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "player/player.h"
#include "run/game_manager_behavior.h"

namespace hs {
namespace {

class ChickenMoveTest : public testing::LevelTest {
protected:
    void SetUp() override {
        stage_run();
        stage_house();
        house->add<Animator>()->controller = "chicken_house_sway";
        stage_craft();
        dive_root = &engine->create("DiveRoot", nullptr, Engine::Mode::Staged);
        activate({dive_root});

        burst = TemplateRef{&add_template("TestCraftBurst")};
        Template& h = add_template("TestHen");
        h.prototype->set_tag("enemy");
        h.prototype->add<MoveEnemy>();
        hen = TemplateRef{&h};
    }

    SceneObject& point(float x, float y) {
        SceneObject& p = engine->create("P");
        p.set_position({x, y, 0});
        return p;
    }
    // A chicken in the house, on its own copy of a path through the given points.
    MoveEnemy& chicken(std::vector<SceneObject*> points, float speed, SceneObject* parent = nullptr) {
        SceneObject& c = engine->create("Hen", parent ? parent : house);
        c.set_tag("enemy");
        auto* m = c.add<MoveEnemy>();
        std::vector<ObjectRef> refs;
        for (auto* p : points) refs.emplace_back(p);
        m->waypoints.path().assign(refs);
        m->speed = speed;
        m->EF_PlayerDie = burst;
        return *m;
    }

    SceneObject* dive_root = nullptr;
    TemplateRef burst;
    TemplateRef hen;
};

// Arrival is exact and comes on the frame the rest is within one step, also for a chicken
// whose world position goes through a displaced house.
TEST_F(ChickenMoveTest, ReachesEachPointExactlyOnTheFrameWithinOneStep) {
    for (float house_x : {0.0f, 0.37f, -1.13f}) {
        SCOPED_TRACE(house_x);
        house->set_position({house_x, 0.3f, 0});
        MoveEnemy& m = chicken({&point(0, 0), &point(1, 0), &point(1, 1)}, 0.9f);
        // 1 / (0.9 / 64) = 71.1 steps: the 72nd lands.
        frames(71);
        EXPECT_EQ(m.currentWaypoint, 0);
        EXPECT_NE(m.object().position(), Vec3(1, 0, 0));
        frames(1);
        EXPECT_EQ(m.currentWaypoint, 1);
        EXPECT_NEAR(m.object().position().x, 1, 1e-6);
        frames(72);
        EXPECT_FALSE(m.beginMove);  // no loop: parked at the last point
        EXPECT_EQ(m.currentWaypoint, 1);
        EXPECT_NEAR(m.object().position().y, 1, 1e-6);
    }
}

TEST_F(ChickenMoveTest, ShortPathsLoopsAndStandstill) {
    struct Case {
        bool loop;
        float speed;
        Vec3 after;
        bool moving;
    } cases[] = {
        {false, 2, {1, 0, 0}, false},  // two entries: flies to entry 1 and stops
        {true, 2, {1, 0, 0}, true},    // with loop it holds entry 1, reaching it every frame
        {false, 0, {0, 0, 0}, true},   // speed 0 never leaves the start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop);
        MoveEnemy& m = chicken({&point(0, 0), &point(1, 0)}, c.speed, dive_root);
        m.loop = c.loop;
        frames(100);
        EXPECT_EQ(m.object().position(), c.after);
        EXPECT_EQ(m.beginMove, c.moving);
        EXPECT_EQ(m.currentWaypoint, 0);
    }
}

TEST_F(ChickenMoveTest, LastChickenOfTheWaveStartsTheHouseSway) {
    MoveEnemy& m = chicken({&point(0, 0), &point(0.5f, 0)}, 4);
    m.lastSpawnChicken = true;
    frames(1);
    EXPECT_EQ(house->get<Animator>()->current_state(), "Idle");
    frames(10);
    EXPECT_FALSE(m.beginMove);
    EXPECT_EQ(house->get<Animator>()->current_state(), "Sway");
}

// A lone diver rewrites entries 0 and 1 of the path it shares: a chicken still heading for
// entry 1 turns toward the aim marker, and one spawned later starts at the diver. Once the
// diver and its marker are gone, both entries keep their last positions.
TEST_F(ChickenMoveTest, LoneDiveRewritesTheSharedPathAndOutlivesTheDiver) {
    SceneObject& start = point(-1, 2);
    SceneObject& end = point(1, 2);
    Waypoints shared;
    shared.path().assign({ObjectRef(&start), ObjectRef(&end)});

    // A pool copy, as spawned chickens are: a kill recycles it at once.
    MoveEnemy& diver = *engine->pool().spawn(hen, {}).get<MoveEnemy>();
    diver.speed = 8;
    diver.waypoints.share(shared);
    diver.huntAlone = true;
    MoveEnemy& slow = chicken({}, 0.5f, dive_root);
    slow.waypoints.share(shared);
    frames(17);  // 2 units at 8 per second: the diver is at the end, and dives
    ASSERT_TRUE(diver.beginMove);
    EXPECT_EQ(diver.currentWaypoint, 0);
    WaypointPath& path = shared.path();
    EXPECT_EQ(path.entry(0).get(), &diver.object());
    ASSERT_TRUE(diver.Dot);
    EXPECT_EQ(path.entry(1).get(), diver.Dot.get());
    EXPECT_EQ(diver.Dot->position(), kCraft);

    // The slow chicken now flies at the marker, not at the old end point.
    Vec3 before = slow.object().position();
    frames(1);
    Vec3 step = slow.object().position() - before;
    Vec3 toward = Vec3(kCraft.x, kCraft.y, 0) - before;
    EXPECT_NEAR(step.x / step.length(), toward.x / toward.length(), 1e-4);
    EXPECT_NEAR(step.y / step.length(), toward.y / toward.length(), 1e-4);

    // The diver is shot mid-dive: its marker goes with it.
    frames(10);
    const Vec3 diver_last = diver.object().position();
    engine->pool().recycle(diver.object());
    frames(1);  // the marker is destroyed at the end of this frame
    EXPECT_FALSE(path.entry(0));
    EXPECT_FALSE(path.entry(1));

    MoveEnemy& late = chicken({}, 0.5f, dive_root);
    late.waypoints.share(shared);
    frames(1);  // placed at entry 0, then one step of 0.5 / 64 on
    EXPECT_NEAR(distance(late.object().position(), diver_last), 0.5f * kStep, 1e-4);

    // The slow chicken still reaches where the marker stood, and stops there.
    frames(64 * 30);
    EXPECT_FALSE(slow.beginMove);
    EXPECT_EQ(slow.object().position(), Vec3(kCraft.x, kCraft.y, 0));
}

TEST_F(ChickenMoveTest, LoneDiveWaitsForAnAbsentCraft) {
    craft_root->hide();
    MoveEnemy& m = chicken({&point(0, 2), &point(1, 2)}, 4, dive_root);
    m.huntAlone = true;
    frames(64);
    EXPECT_TRUE(m.beginHuntAlone);
    EXPECT_FALSE(m.beginMove);
    EXPECT_FALSE(m.Dot);

    craft_root->set_position({-1, -3, 0});
    craft_root->show();
    frames(1);
    EXPECT_FALSE(m.beginHuntAlone);
    EXPECT_TRUE(m.beginMove);
    ASSERT_TRUE(m.Dot);
    EXPECT_EQ(m.Dot->position(), Vec3(-1, -3, 0));
    EXPECT_EQ(m.waypoints.path().entry(1).get(), m.Dot.get());
}

// The dive waits for the house to pass the centre, flies the arc along the chicken's own
// axes down to the craft's height, and returns into the house only when it is centred.
TEST_F(ChickenMoveTest, FlockDiveFollowsTheHouse) {
    for (float turn : {0.0f, 180.0f}) {
        SCOPED_TRACE(turn);
        house->set_position({0.5f, 0, 0});
        MoveEnemy& m = chicken({&point(0, 2), &point(0.5f, 2)}, 3);
        frames(20);  // parked at (0.5, 2)
        ASSERT_FALSE(m.beginMove);
        m.object().set_rotation(turn);
        m.HeSovy = 0.1f;
        m.HeSoelapse_time = 2;
        m.checkInHunt = true;
        m.ChickenHouse = ObjectRef(house);
        m.ChickenStartHunt = ObjectRef(dive_root);
        m.moveparabol(m.object().position(), kCraft, 1.25f);
        EXPECT_FLOAT_EQ(m.vx, (0.5f - 0.5f) / 1.25f);
        EXPECT_FLOAT_EQ(m.vy, (-4 - 2 + 9.9f * 1.25f * 1.25f) / 1.25f);
        EXPECT_FLOAT_EQ(m.PlayerY, -4);
        frames(30);
        EXPECT_TRUE(m.checkInHunt);  // the house stands at 0.5

        house->set_position({0.15f, 0, 0});
        const Vec3 at = m.object().position();
        const float clock = m.elapse_time;
        frames(1);
        EXPECT_EQ(m.object().parent(), dive_root);
        EXPECT_TRUE(m.beginHunt);
        const float sign = turn == 0 ? 1.0f : -1.0f;
        EXPECT_NEAR(m.object().position().y - at.y, sign * 0.1f * kStep * (m.vy - 19.8f * clock), 1e-5);
        EXPECT_EQ(m.object().position().z, -1);
        EXPECT_FLOAT_EQ(m.elapse_time, clock + kStep * 2);
        m.object().set_rotation(0);  // turned upside down it would climb for ever

        for (int i = 0; i < 64 * 20 && m.beginHunt; ++i) frames(1);
        EXPECT_TRUE(m.checkOutHunt);
        frames(64 * 10);  // back at the last point, but the house is 0.15 off centre
        EXPECT_TRUE(m.checkOutHunt);
        EXPECT_EQ(m.object().position(), Vec3(0.5f, 2, 1));
        house->set_position({0.005f, 0, 0});
        frames(2);
        EXPECT_FALSE(m.checkOutHunt);
        EXPECT_EQ(m.object().parent(), house);
        EXPECT_GT(m.elapse_time, clock);  // never reset: the next dive goes on from here
        engine->destroy(m.object());
        frames(1);
    }
}

TEST_F(ChickenMoveTest, KillScoresFiveTimesTheBonus) {
    MoveEnemy& m = chicken({&point(0, 0), &point(1, 0)}, 1);
    m.scoreBonus = 7;
    frames(1);
    run->set_Score(100);
    m.ScoreAdd();
    EXPECT_EQ(run->score, 135);
}

struct ContactCase {
    const char* what;
    bool endless;
    int hearts;  // endless lives before the hit
    bool shield;
    const char* tag;
    int vibrate;
    // Expected.
    bool craft_shown, game_over, chicken_gone, effect;
    int hearts_after;
};
void PrintTo(const ContactCase& c, std::ostream* os) { *os << c.what; }  // not the raw bytes

class BodyContactTest : public ChickenMoveTest, public ::testing::WithParamInterface<ContactCase> {
protected:
    void SetUp() override {
        scene_value = GetParam().endless ? 40 : 1;
        ChickenMoveTest::SetUp();
    }
};

TEST_P(BodyContactTest, CostsTheCraftUnlessTheShieldTakesIt) {
    const ContactCase& c = GetParam();
    keys::write(engine->prefs(), keys::Vibrate, c.vibrate);
    run->healthPlayerEndless = c.hearts;
    craft->saveZone = c.shield;
    shield->set_shown(c.shield);
    MoveEnemy& m = chicken({&point(0, 0), &point(0, 1)}, 1);
    m.object().set_tag(c.tag);
    frames(1);

    m.on_trigger(*body);
    EXPECT_EQ(craft_root->active(), c.craft_shown);
    EXPECT_EQ(run->gameOver, c.game_over);
    EXPECT_FALSE(craft->saveZone);
    EXPECT_FALSE(shield->active());
    EXPECT_EQ(!m.object().active() || m.object().destroy_pending(), c.chicken_gone);
    EXPECT_EQ(burst.tmpl->live, c.effect ? 1u : 0u);
    EXPECT_EQ(vibrations(), c.vibrate);
    if (c.endless) {
        EXPECT_EQ(run->healthPlayerEndless, c.hearts_after);
    }
    EXPECT_EQ(craft->Power, !c.shield);  // the power-bullet mode is made to end
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BodyContactTest,
    ::testing::Values(
        ContactCase{"campaign", false, 2, false, "enemy", 1, false, true, true, true, 0},
        ContactCase{"shield", false, 2, true, "enemy", 1, true, false, true, false, 0},
        ContactCase{"no_vibration", false, 2, false, "enemy", 0, false, true, true, true, 0},
        ContactCase{"endless_hearts_left", true, 3, false, "enemy", 1, true, false, true, true, 2},
        ContactCase{"endless_last_heart", true, 0, false, "enemy", 1, false, true, true, true, -1},
        ContactCase{"boss_stays", false, 2, false, "boss", 1, false, true, false, true, 0}),
    [](const auto& info) { return info.param.what; });

TEST_F(ChickenMoveTest, ContactWithAnythingButTheCraftIsIgnored) {
    MoveEnemy& m = chicken({&point(0, 0), &point(0, 1)}, 1);
    SceneObject& other = engine->create("Shot");
    other.set_tag("bulletenemy");
    frames(1);
    m.on_trigger(other);
    EXPECT_TRUE(m.object().active());
    EXPECT_TRUE(craft_root->active());
    EXPECT_FALSE(run->gameOver);
}

}  // namespace
}  // namespace hs
