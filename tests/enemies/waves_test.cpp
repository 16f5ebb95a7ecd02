// Wave spawning and the flock: the spawner's schedule and what it gives each chicken, the
// hand-off of the last chicken, the flock registration and the half-second picks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "enemies/enemy_fire.h"
#include "enemies/move_enemy.h"
#include "enemies/spawn_chicken.h"
#include "game/game_types.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "run/level_manager.h"

namespace hs {
namespace {

constexpr float kStep = 1.0f / 64;
constexpr Vec3 kCraft{-0.5f, -4.0f, 0};

// Notes the game time at which each copy of a test template was shown.
struct SpawnLog : Component {
    static inline std::vector<double>* times = nullptr;
    void on_enable() override {
        if (times) times->push_back(engine().time.time);
    }
};

class WavesTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_game_types();
        register_type<SpawnLog>("TestSpawnLog");
        SpawnLog::times = &spawn_times;
        engine = headless::make_engine();
        house = &engine->create("ChickenHouse", nullptr, Engine::Mode::Staged);
        fire = house->add<RandomBulletEnemy>();
        SceneObject& lm = engine->create("LevelManager", nullptr, Engine::Mode::Staged);
        levels = lm.add<LevelManager>();
        craft = &engine->create("Player_ingame", nullptr, Engine::Mode::Staged);
        craft->set_position(kCraft);
        dive_root = &engine->create("DiveRoot", nullptr, Engine::Mode::Staged);
        group = &engine->create("Wave1", nullptr, Engine::Mode::Staged);
        group->hide();
        engine->activate_staged({house, &lm, craft, dive_root, group});
        plain = make_hen("TestPlain", 0, {2, 7, 0});
        tough = make_hen("TestTough", 5, {-2, 7, 0});
    }
    void TearDown() override { SpawnLog::times = nullptr; }

    TemplateRef make_hen(const char* name, int heath, Vec3 at) {
        Template& t = engine->pool().add_template(name, "test");
        t.prototype = &engine->create(t.name, nullptr, Engine::Mode::Prototype);
        t.prototype->set_local_position(at);
        t.prototype->add<SpawnLog>();
        auto* m = t.prototype->add<MoveEnemy>();
        m->Heath = heath;
        m->speed = 9;
        return TemplateRef{&t};
    }
    void path(Waypoints& w, std::vector<Vec3> at) {
        std::vector<ObjectRef> refs;
        for (Vec3 p : at) {
            SceneObject& o = engine->create("Point");
            o.set_position(p);
            refs.emplace_back(&o);
        }
        w.path().assign(refs);
    }
    SpawnChicken& spawner(std::vector<TemplateRef> hens, std::vector<int> paths) {
        SceneObject& o = engine->create("Spawner", group);
        auto* s = o.add<SpawnChicken>();
        s->waves.enemyPrefab = std::move(hens);
        s->waves.numberWave = std::move(paths);
        s->ChickenHouse = ObjectRef(house);
        path(s->waypoints, {{0, 6, 0}, {0, 3, 0}});
        path(s->waypoints2, {{1, 6, 0}, {1, 3, 0}});
        return *s;
    }
    // A house of n parked chickens (not spawned: created in place).
    std::vector<MoveEnemy*> parked(int n) {
        std::vector<MoveEnemy*> out;
        for (int k = 0; k < n; ++k) {
            SceneObject& c = engine->create("Parked", house);
            c.set_position({-2.0f + 0.1f * static_cast<float>(k), 3, 0});
            auto* m = c.add<MoveEnemy>();
            m->beginMove = false;
            out.push_back(m);
        }
        return out;
    }
    ChickenControl& control(bool check_hunt = true) {
        SceneObject& o = engine->create("Flock", group);
        auto* c = o.add<ChickenControl>();
        c->ChickenHouse = ObjectRef(house);
        c->ChickenStartHunt = ObjectRef(dive_root);
        c->checkHunt = check_hunt;
        c->timeHunt = 1.5f;
        c->chicken.resize(40);
        return *c;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(kStep);
    }
    void seconds(double s) { frames(static_cast<int>(s * 64 + 0.5)); }

    std::unique_ptr<Engine> engine;
    std::vector<double> spawn_times;
    SceneObject* house = nullptr;
    SceneObject* craft = nullptr;
    SceneObject* dive_root = nullptr;
    SceneObject* group = nullptr;
    RandomBulletEnemy* fire = nullptr;
    LevelManager* levels = nullptr;
    TemplateRef plain, tough;
};

TEST_F(WavesTest, SpawnerReleasesItsListOnScheduleAndConfiguresEachChicken) {
    SpawnChicken& s = spawner({plain, tough, plain}, {1, 8, 2});
    s.timeBeginWaves = 0.5f;
    s.timeSpawn = 0.25f;
    s.speedChicken = 1.5f;
    s.HeathChicken = 3;
    s.loop = true;
    s.huntAlone = true;
    s.lastSpawnChicken = true;
    group->show();
    const double shown_at = engine->time.time;
    seconds(2);

    ASSERT_EQ(spawn_times.size(), 3u);
    // Each wait resumes after the frame's updates, so every gap runs up to a frame long.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(spawn_times[k] - shown_at, 0.5 + 0.25 * k, (k + 1.5) * kStep);
    ASSERT_EQ(house->child_count(), 3);
    MoveEnemy* hens[3];
    for (int k = 0; k < 3; ++k) hens[k] = house->child(k)->get<MoveEnemy>();
    for (MoveEnemy* m : hens) {
        EXPECT_EQ(m->speed, 1.5f);  // the template's 9 is always overridden
        EXPECT_TRUE(m->loop);
        EXPECT_TRUE(m->huntAlone);
    }
    EXPECT_EQ(hens[0]->Heath, 3);  // 0 in the template: the spawner's
    EXPECT_EQ(hens[1]->Heath, 5);  // its own
    EXPECT_TRUE(hens[0]->waypoints.shared_with(s.waypoints));
    EXPECT_FALSE(hens[1]->waypoints.is_shared());  // path number 8 keeps the template's path
    EXPECT_TRUE(hens[2]->waypoints.shared_with(s.waypoints2));
    EXPECT_FALSE(hens[0]->lastSpawnChicken);
    EXPECT_TRUE(hens[2]->lastSpawnChicken);
    EXPECT_TRUE(levels->spawnedAll);
    // The first took its start point from path 1; the second, with no path, stays where
    // its template put it.
    EXPECT_EQ(hens[0]->object().position().x, 0);
    EXPECT_LT(hens[0]->object().position().y, 6);
    EXPECT_EQ(hens[1]->object().position(), Vec3(-2, 7, 0));
}

TEST_F(WavesTest, OnlyTheMarkedSpawnerHandsOffAndOnlyAfterItsLastChicken) {
    SpawnChicken& marked = spawner({plain}, {1});
    marked.lastSpawnChicken = true;
    SpawnChicken& other = spawner({plain, plain, plain}, {2, 2, 2});
    other.timeSpawn = 1;
    control();
    group->show();
    seconds(0.4);
    EXPECT_FALSE(levels->spawnedAll);
    seconds(0.2);  // the marked spawner's only chicken is out: hand-off at once
    EXPECT_TRUE(levels->spawnedAll);
    EXPECT_EQ(other.i, 0);
    seconds(2.5);
    EXPECT_EQ(spawn_times.size(), 4u);
}

TEST_F(WavesTest, ShowingTheGroupAgainStartsTheListOver) {
    spawner({plain, plain}, {1, 1}).timeSpawn = 0.25f;
    group->show();
    seconds(1);
    EXPECT_EQ(spawn_times.size(), 2u);
    group->hide();
    group->show();
    seconds(1);
    EXPECT_EQ(spawn_times.size(), 4u);
}

TEST_F(WavesTest, FlockRegistrationTakesOneToFortyChildren) {
    for (int n : {0, 1, 40, 41}) {
        SCOPED_TRACE(n);
        for (SceneObject* c : std::vector<SceneObject*>(house->children())) engine->destroy_now(*c);
        std::vector<MoveEnemy*> hens = parked(n);
        ChickenControl& c = control();
        c.HeSovy = 0.3f;
        c.HeSoElapse_time = 4;
        c.timeBeginHunt = 1;
        group->show();
        c.MakeArrayWithChicken();
        const bool registers = n >= 1 && n <= 40;
        int filled = 0;
        for (auto& slot : c.chicken) filled += slot ? 1 : 0;
        EXPECT_EQ(filled, registers ? n : 0);
        for (MoveEnemy* m : hens) EXPECT_EQ(m->HeSovy, registers ? 0.3f : 0.0f);
        if (registers) {
            EXPECT_EQ(c.chicken.back().get() == &hens.back()->object(), n == 40);
        }
        seconds(1.1);
        EXPECT_TRUE(c.beginHunt);  // the wait runs whether or not anything registered
        group->hide();
        engine->destroy_now(c.object());
    }
}

// One pick every half second in slot order; a chicken killed before its turn is skipped
// within the same pick.
TEST_F(WavesTest, PicksOneChickenEveryHalfSecondSkippingTheKilled) {
    house->set_position({1, 0, 0});  // off centre: the picked chickens wait to dive
    std::vector<MoveEnemy*> hens = parked(5);
    ChickenControl& c = control();
    c.timeBeginHunt = 0;
    group->show();
    c.MakeArrayWithChicken();
    engine->destroy_now(hens[1]->object());
    frames(1);  // the wait of 0 s is over: the flock dive runs
    ASSERT_TRUE(c.beginHunt);

    seconds(0.5);
    EXPECT_FALSE(hens[0]->checkInHunt);
    frames(2);
    EXPECT_TRUE(hens[0]->checkInHunt);
    EXPECT_EQ(hens[0]->ChickenStartHunt.get(), dive_root);
    EXPECT_EQ(hens[0]->ChickenHouse.get(), house);
    EXPECT_EQ(hens[0]->timeHunt, 1.5f);
    const Vec3 from = hens[0]->object().position();
    EXPECT_FLOAT_EQ(hens[0]->vx, (kCraft.x - from.x) / 1.5f);
    EXPECT_FLOAT_EQ(hens[0]->vy, (kCraft.y - from.y + 9.9f * 1.5f * 1.5f) / 1.5f);
    EXPECT_FLOAT_EQ(hens[0]->PlayerY, kCraft.y);
    EXPECT_EQ(c.chickenCount, 1);

    seconds(0.5);
    EXPECT_TRUE(hens[2]->checkInHunt);  // slot 1 is gone: slot 2 in the same pick
    EXPECT_FALSE(hens[3]->checkInHunt);
    EXPECT_EQ(c.chickenCount, 3);

    craft->hide();  // picks wait for the craft, the clock keeps running
    seconds(2);
    EXPECT_FALSE(hens[3]->checkInHunt);
    EXPECT_GE(c.timeCount, 2.0f);
    craft->show();
    frames(1);
    EXPECT_TRUE(hens[3]->checkInHunt);
    EXPECT_FLOAT_EQ(c.timeCount, 0);
}

TEST_F(WavesTest, AtMostThirtyFiveDivesPerWave) {
    house->set_position({1, 0, 0});
    std::vector<MoveEnemy*> hens = parked(40);
    ChickenControl& c = control();
    c.timeBeginHunt = 0;
    group->show();
    c.MakeArrayWithChicken();
    seconds(40 * 0.6);
    for (int k = 0; k < 40; ++k) EXPECT_EQ(hens[k]->checkInHunt, k <= 34) << k;
    EXPECT_EQ(c.chickenCount, 35);
}

TEST_F(WavesTest, WithoutCheckHuntTheFlockNeverDives) {
    std::vector<MoveEnemy*> hens = parked(3);
    ChickenControl& c = control(false);
    c.timeBeginHunt = 0;
    group->show();
    c.MakeArrayWithChicken();
    seconds(3);
    EXPECT_FALSE(c.beginHunt);
    for (MoveEnemy* m : hens) EXPECT_FALSE(m->checkInHunt);
}

// A flock dive among chickens whose paths never end (loopers, lone divers): each picked
// chicken dives, flies home and takes up its path again; none is left hanging in the dive,
// which would keep the group from ever clearing.
TEST_F(WavesTest, LoopersAndLoneDiversComeHomeFromAFlockDive) {
    struct Case {
        const char* what;
        bool loop, alone;
    };
    for (const Case& k : {Case{"loopers", true, false}, Case{"lone divers", false, true},
                          Case{"looping lone divers", true, true}}) {
        SCOPED_TRACE(k.what);
        for (SceneObject* c : std::vector<SceneObject*>(house->children())) engine->destroy_now(*c);
        SpawnChicken& s = spawner({plain, plain, plain}, {3, 3, 3});
        path(s.waypoints3, {{2, 6, 0}, {2, 3, 0}, {-1, 3, 0}, {0, 2, 0}});
        s.timeSpawn = 0.3f;
        s.speedChicken = 3;
        s.loop = k.loop;
        s.huntAlone = k.alone;
        s.lastSpawnChicken = true;
        auto& c = *s.object().add<ChickenControl>();  // beside the marked spawner, as in a level
        c.ChickenHouse = ObjectRef(house);
        c.ChickenStartHunt = ObjectRef(dive_root);
        c.checkHunt = true;
        c.chicken.resize(40);
        c.timeBeginHunt = 0;
        c.timeHunt = 1;
        c.HeSovy = 1;  // the true arc: it lands where the craft was after timeHunt
        c.HeSoElapse_time = 1;
        group->show();

        std::vector<MoveEnemy*> hens;
        std::vector<bool> dived(3, false);
        for (int f = 0; f < 64 * 14; ++f) {
            frames(1);
            if (hens.empty() && house->child_count() == 3)
                for (int h = 0; h < 3; ++h) hens.push_back(house->child(h)->get<MoveEnemy>());
            for (std::size_t h = 0; h < hens.size(); ++h) dived[h] = dived[h] || hens[h]->beginHunt;
        }
        ASSERT_EQ(hens.size(), 3u);
        for (int h = 0; h < 3; ++h) {
            SCOPED_TRACE(h);
            MoveEnemy& m = *hens[static_cast<std::size_t>(h)];
            EXPECT_TRUE(dived[static_cast<std::size_t>(h)]);
            EXPECT_FALSE(m.checkInHunt || m.beginHunt || m.checkOutHunt);
            EXPECT_EQ(m.object().parent(), house);
            // Back on its path: it goes on to its next point.
            EXPECT_TRUE(m.beginMove);
            const Vec3 before = m.object().position();
            frames(8);
            EXPECT_NE(m.object().position(), before);
        }
        group->hide();
        for (SceneObject* o : std::vector<SceneObject*>(group->children())) engine->destroy_now(*o);
    }
}

TEST_F(WavesTest, FirstShowingOfTheGroupSetsTheEggSwitch) {
    ChickenControl& c = control();
    c.willSpawnBullet = true;
    EXPECT_FALSE(fire->begin);
    group->show();
    EXPECT_TRUE(fire->begin);
}

}  // namespace
}  // namespace hs
