// The enemies' templates in content/templates: each kind carries what makes it that kind,
// the bosses are wired to themselves, and a wave built from them plays: chickens fly in,
// the house sways, the flock dives and comes home, and a boss cycles its patterns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "enemies/boss.h"
#include "enemies/enemy_fire.h"
#include "enemies/enemy_shots.h"
#include "enemies/move_enemy.h"
#include "enemies/spawn_chicken.h"
#include "game/game_types.h"
#include "platform/animator.h"
#include "platform/contacts.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "platform/scenes.h"
#include "run/game_manager_behavior.h"
#include "run/level_manager.h"

namespace hs {
namespace {

// A power of two is exact in binary floating point, so summed steps stay exact and 64 frames make
// one second. The frame counts below rely on this.
constexpr float kStep = 1.0f / 64;

// GoogleTest builds a new fixture for each test, so each one gets its own engine and template
// pool, and counts such as `spawned` do not carry over from one test to the next.
class EnemyContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Types are registered before the templates load, because the content names its components
        // by type.
        register_game_types();
        engine = headless::make_engine();
        engine->scenes().load_templates();
    }
    TemplateRef tmpl(const char* name) {
        const Template* t = engine->pool().find(name);
        // EXPECT is used because a GoogleTest ASSERT cannot stand in a function that returns a
        // value. An unknown name is reported here, and the caller still gets a reference, holding
        // null.
        EXPECT_TRUE(t) << name;
        return TemplateRef{t};
    }
    SceneObject& spawn(const char* name) { return engine->pool().spawn(tmpl(name), {0, 0, 0}); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(kStep);
    }
    std::unique_ptr<Engine> engine;
};

TEST_F(EnemyContentTest, ChickenKindsCarryTheirValues) {
    struct Kind {
        const char* name;
        int value;
        bool hunts_alone, homing;
    } kinds[] = {{"ChickenPlain", 1, false, false},
                 {"ChickenStone", 2, false, false},
                 {"ChickenCarrier", 3, false, false},
                 {"ChickenHunter", 1, false, true},
                 {"ChickenDiver", 1, true, false}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        SceneObject& c = spawn(k.name);
        EXPECT_EQ(c.tag(), "enemy");
        ASSERT_TRUE(c.get<MoveEnemy>());
        EXPECT_TRUE(c.get<TriggerShape>());
        EXPECT_TRUE(c.get<Animator>());
        const MoveEnemy& m = *c.get<MoveEnemy>();
        EXPECT_EQ(m.ChickenValue, k.value);
        EXPECT_GT(m.scoreBonus, 0);
        EXPECT_TRUE(m.EF_PlayerDie);
        EXPECT_EQ(m.huntAlone, k.hunts_alone);
        auto* hunt = c.get<InstanBulletHunt>();
        // Checked in both directions: the hunter must have the homing component and the other four
        // kinds must not. The pointer is tested again below because for those four it is rightly
        // null.
        EXPECT_EQ(hunt != nullptr, k.homing);
        if (hunt) {
            ASSERT_TRUE(hunt->bulletHuntPrefab);
            EXPECT_EQ(hunt->bulletHuntPrefab.tmpl->name, "ShotHoming");
        }
    }
}

TEST_F(EnemyContentTest, EggsAndTheHomingShotAreEnemyShots) {
    for (const char* name : {"EggWhite", "EggBrown", "EggBig", "ShotHoming"}) {
        SCOPED_TRACE(name);
        SceneObject& o = spawn(name);
        EXPECT_EQ(o.tag(), "bulletenemy");  // what the rocket clears
        EXPECT_TRUE(o.get<TriggerShape>());
        // The three eggs take this branch and the homing shot takes the other. A template with
        // neither component stops at the ASSERT in the else branch, so none passes unchecked.
        if (auto* egg = o.get<BulletEnemy>()) {
            EXPECT_TRUE(egg->EF_PlayerDie);
            EXPECT_TRUE(egg->Prefab_BulletDestroy);
        } else {
            auto* homing = o.get<BulletDuoiPlayer>();
            ASSERT_TRUE(homing);
            EXPECT_GT(homing->timeDieBullet, 0);
            EXPECT_TRUE(homing->EF_PlayerDie);
        }
    }
}

TEST_F(EnemyContentTest, TheChickenHouseNamesEveryDrop) {
    SceneObject& house = spawn("ChickenHouse");
    auto* fire = house.get<RandomBulletEnemy>();
    ASSERT_TRUE(fire);
    EXPECT_EQ(house.get<Animator>()->controller, "chicken_house_sway");
    ASSERT_EQ(fire->bulletPrefab.size(), 3u);
    // The prototype is inspected directly, without spawning a copy. The test of `t` comes first so
    // that an empty entry fails the check and is not dereferenced.
    for (TemplateRef t : fire->bulletPrefab) EXPECT_TRUE(t && t.tmpl->prototype->get<BulletEnemy>());
    ASSERT_EQ(fire->GunPrefab.size(), 4u);
    for (TemplateRef t : fire->GunPrefab) EXPECT_TRUE(t);
    EXPECT_TRUE(fire->itemPrefab);
    EXPECT_TRUE(fire->PowerPrefab);
    EXPECT_TRUE(fire->chickenDieEF);
    EXPECT_LE(fire->minSpeedBullet, fire->maxSpeedBullet);
}

// A boss copy refers to its own parts: its path, its gun, its patterns and its bar.
TEST_F(EnemyContentTest, BossesAreWiredToThemselves) {
    for (const char* name : {"Boss1", "Boss2", "Boss3"}) {
        SCOPED_TRACE(name);
        SceneObject& root = spawn(name);
        SceneObject* body = root.find_child("Body");
        ASSERT_TRUE(body);
        EXPECT_EQ(body->tag(), "boss");
        auto* move = body->get<MoveEnemy>();
        ASSERT_TRUE(move);
        EXPECT_GT(move->Heath, 0);
        EXPECT_TRUE(move->loop);
        ASSERT_GE(move->waypoints.size(), 2u);
        // Being non-null is not enough. A waypoint that pointed into the template's prototype or
        // another boss's copy would also be set, but it would not lie under this root.
        for (const ObjectRef& p : move->waypoints.path().points())
            EXPECT_TRUE(p && p->is_descendant_of(&root));
        SceneObject* gun = root.find_child("Body/Gun");
        ASSERT_TRUE(gun);
        // The gun has to start hidden, since WaitBossBeginGun holds it in `shotBoss` to open fire
        // later. If it were active from the start, the boss would shoot during its entrance.
        EXPECT_FALSE(gun->active());
        EXPECT_EQ(body->get<WaitBossBeginGun>()->shotBoss.get(), gun);
        auto* control = gun->get<BulletBossControl>();
        ASSERT_TRUE(control);
        ASSERT_GE(control->Level.size(), 3u);
        // Each pattern is a direct child of the gun and points back to both the body and the gun,
        // so these checks cover the links in both directions.
        for (const ObjectRef& p : control->Level) {
            ASSERT_TRUE(p);
            EXPECT_EQ(p->parent(), gun);
            auto* shot = p->get<BossShot>();
            ASSERT_TRUE(shot);
            EXPECT_TRUE(boss::pattern(shot->valueStypeGun));
            EXPECT_GE(shot->totalBullet, 1);
            EXPECT_GT(shot->fireRate, 0);
            EXPECT_TRUE(shot->bulletPrefab);
            EXPECT_EQ(shot->Boss.get(), body);
            EXPECT_EQ(shot->bulletBossControl.get(), gun);
        }
        SceneObject* fill = root.find_child("HealthFill");
        ASSERT_TRUE(fill && fill->get<HealthBar>());
        EXPECT_EQ(fill->parent(), &root);  // what goes once the boss is beaten
    }
}

// A wave from the real templates: the spawner puts five chickens on a path, the last one
// sets the house swaying, and each picked chicken dives as the house passes the centre and
// comes home when it passes again.
TEST_F(EnemyContentTest, AWaveFliesInSwaysDivesAndComesHome) {
    Scenes& scenes = engine->scenes();
    // The five `enemyPrefab` entries pair with five `numberWave` counts of 1, which gives the
    // flock of 5 asserted below. "Wave" is staged hidden and is listed in the LevelManager's
    // `Level`, which shows it. With `willSpawnBullet` false, the test is about movement alone.
    StagedScene staged = scenes.read_text(R"({"objects": [
      {"name": "GameManager", "components": [{"type": "GameManagerBehavior", "scenesValue": 1}]},
      {"name": "LevelManager", "components": [{"type": "LevelManager", "Level": ["Wave"]}]},
      {"template": "ChickenHouse"},
      {"name": "ChickenStartHunt"},
      {"name": "Player_ingame", "position": [0, -4, 0], "children": [{"name": "Body", "tag": "Player"}]},
      {"name": "Path", "children": [
        {"name": "A", "position": [-3, 6]}, {"name": "B", "position": [-1, 3]},
        {"name": "C", "position": [1, 3]}]},
      {"name": "Wave", "shown": false, "components": [
        {"type": "SpawnChicken", "waypoints": ["Path/A", "Path/B", "Path/C"], "speedChicken": 3,
         "HeathChicken": 2, "timeSpawn": 0.4, "ChickenHouse": "ChickenHouse", "lastSpawnChicken": true,
         "waves": {"enemyPrefab": ["ChickenPlain", "ChickenStone", "ChickenCarrier", "ChickenPlain",
                                   "ChickenPlain"],
                   "numberWave": [1, 1, 1, 1, 1]}},
        {"type": "ChickenControl", "ChickenHouse": "ChickenHouse", "ChickenStartHunt": "ChickenStartHunt",
         "checkHunt": true, "timeHunt": 1.6, "timeBeginHunt": 1, "chicken": [], "willSpawnBullet": false}]}
    ]})");
    ASSERT_TRUE(staged.ok()) << staged.error;
    engine->activate_staged(staged.roots);
    SceneObject* house = engine->find("ChickenHouse");
    ASSERT_TRUE(house);

    auto* levels = engine->find("LevelManager")->get<LevelManager>();
    // The loop stops at the first frame with `spawnedAll` set, so the Idle check that follows sees
    // the house before it sways. The cap of 640 frames, 10 s, turns a wave that never completes
    // into a failed ASSERT, not a hang.
    for (int i = 0; i < 64 * 10 && !levels->spawnedAll; ++i) frames(1);  // shown 3 s in, then five chickens
    ASSERT_TRUE(levels->spawnedAll);
    EXPECT_EQ(house->get<Animator>()->current_state(), "Idle");
    std::vector<ObjectRef> flock;
    // The flock is recorded once, so index k means the same chicken for the whole watch, whatever
    // happens to the house's child list while chickens are out diving.
    for (SceneObject* c : house->children()) flock.emplace_back(c);
    ASSERT_EQ(flock.size(), 5u);
    // Watch each chicken's dive start and its return: the house must be passing the centre.
    std::vector<bool> diving(flock.size()), returning(flock.size());
    int dives = 0, returns = 0;
    for (int i = 0; i < 64 * 30; ++i) {
        frames(1);
        const float x = house->position().x;
        for (std::size_t k = 0; k < flock.size(); ++k) {
            auto* m = flock[k]->get<MoveEnemy>();
            if (m->beginHunt && !diving[k]) {
                // The house is read after the frame has run, so it may have moved a little past
                // the centre when the dive is seen. A return is held to a much tighter 0.01, as
                // the chicken rejoins the house there.
                EXPECT_LT(std::abs(x), 0.2f);
                ++dives;
            }
            if (!m->checkOutHunt && returning[k]) {
                EXPECT_LT(std::abs(x), 0.01f);
                EXPECT_EQ(flock[k]->parent(), house);
                ++returns;
            }
            // The flags are stored only after both comparisons. Stored earlier, they would equal
            // the current state and no change would ever be seen.
            diving[k] = m->beginHunt;
            returning[k] = m->checkOutHunt;
        }
    }
    EXPECT_EQ(house->get<Animator>()->current_state(), "Sway");  // started by the last chicken
    EXPECT_EQ(dives, 5);
    EXPECT_EQ(returns, 5);
}

TEST_F(EnemyContentTest, ABossFromItsTemplateOpensFireAndCyclesItsPatterns) {
    StagedScene staged = engine->scenes().read_text(R"({"objects": [
      {"name": "GameManager", "components": [{"type": "GameManagerBehavior", "scenesValue": 1}]},
      {"template": "ChickenHouse"},
      {"name": "Player_ingame", "position": [0, -4, 0], "children": [{"name": "Body", "tag": "Player"}]},
      {"template": "Boss1"}
    ]})");
    ASSERT_TRUE(staged.ok()) << staged.error;
    engine->activate_staged(staged.roots);
    SceneObject* gun = engine->find_path("Boss1/Body/Gun");
    ASSERT_TRUE(gun);
    const Template* egg = engine->pool().find("EggBrown");
    // For these 3 s the boss must hold its fire: the gun stays hidden and not one egg has been
    // spawned.
    frames(64 * 3);
    EXPECT_FALSE(gun->active());
    EXPECT_EQ(egg->spawned, 0u);
    auto* control = gun->get<BulletBossControl>();
    // `last` starts at -1, so the first pattern index read counts as a change too. Indices 0, 1, 2
    // in turn give 3, which is enough for a gun with three patterns.
    int patterns_seen = 0, last = -1;
    for (int i = 0; i < 64 * 60; ++i) {
        frames(1);
        if (control->level_current != last) {
            last = control->level_current;
            ++patterns_seen;
        }
    }
    EXPECT_TRUE(gun->active());
    EXPECT_GT(egg->spawned, 20u);
    EXPECT_GE(patterns_seen, static_cast<int>(control->Level.size()));
    // The boss flies its path at y 3 to 4, well inside the screen.
    const Vec3 at = engine->find_path("Boss1/Body")->position();
    EXPECT_LT(std::abs(at.x), 2);
    EXPECT_GT(at.y, 2.5f);
    EXPECT_LT(at.y, 4.5f);
}

}  // namespace
}  // namespace hs
